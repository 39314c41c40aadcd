// Starts the fake_unit program as a child process and stops it again.
#include "support/FakeUnit.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

FakeUnitProcess::~FakeUnitProcess()
{
    // Stop returns at once when no child is running (pid <= 0), so destroying an object that was
    // never started or was already stopped sends no signal.
    Stop();
}

bool FakeUnitProcess::Start(const std::string& program, const std::vector<std::string>& args,
                            std::string* error)
{
    std::string ignored;
    // The failure paths assign to `why` without checking for null: it is the caller's string when
    // one was given and a local one that is thrown away otherwise.
    std::string& why = error ? *error : ignored;
    int out[2];
    if (pipe(out) != 0)
    {
        why = std::string("pipe: ") + strerror(errno);
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its standard output into the pipe; both original ends are closed in the
    // child, so the read end sees end of file once the child exits or closes its output.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read returns 0 when the child ends, rather than
    // waiting for the ten-second poll timeout.
    close(out[1]);
    if (rc != 0)
    {
        pid = -1;
        close(out[0]);
        why = "cannot start " + program + ": " + strerror(rc);
        return false;
    }

    // The program says "ready" once it listens; it says something else (or nothing) when it cannot.
    std::string said;
    char buffer[256];
    for (;;)
    {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        said.append(buffer, static_cast<size_t>(n));
        // Reading stops at the first newline, so only the first line decides. "ready\n" passes and
        // "bind failed\n" does not, and so does no output at all.
        if (said.find('\n') != std::string::npos)
            break;
    }
    close(out[0]);
    if (said.compare(0, 5, "ready") != 0)
    {
        why = "fake_unit did not get ready: " + said;
        // A child that started but never said ready is terminated and reaped here, which leaves
        // pid at -1.
        Stop();
        return false;
    }
    return true;
}

int FakeUnitProcess::Stop()
{
    if (pid <= 0)
        return -1;
    kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    pid = -1;
    // A child ended by the default action of SIGTERM yields -1; only a program that catches
    // SIGTERM and exits reports a real status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
