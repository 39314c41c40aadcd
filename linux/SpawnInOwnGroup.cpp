// posix_spawn with a process group, signal state and descriptors of the child's own.
#include "linux/SpawnInOwnGroup.h"

#include <cerrno>
#include <csignal>

extern char** environ;

int SpawnInOwnGroup(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions, pid_t* pid,
                    char* const* environment)
{
    if (argv.empty())
        return EINVAL;
    // wx opens its sockets without close-on-exec: a unit's connection or a download must not live on in a
    // child, least of all in one stuck in the kernel.
    posix_spawn_file_actions_addclosefrom_np(actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> arguments;
    for (const std::string& argument : argv)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    const int error = posix_spawnp(pid, argv[0].c_str(), actions, &attributes, arguments.data(),
                                   environment ? environment : environ);
    posix_spawnattr_destroy(&attributes);
    return error;
}
