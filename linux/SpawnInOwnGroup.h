// Starting a program as an argument vector (never through a shell) as the leader of a process group of its
// own, for the commands and child programs that this program watches and may have to stop as a whole.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

// Starts argv[0] (looked up on PATH when it holds no "/") with the other entries as its arguments, after the
// caller's file actions (its standard input, output and error); every other descriptor of this program is
// closed in the child. The child leads a new process group and starts with the default signal handling and
// no signal blocked, whatever this program's threads have set. Its environment is `environment` (entries
// ending in a null), or this program's when that is null. Returns 0 with pid set, or an errno value.
int SpawnInOwnGroup(const std::vector<std::string>& argv, posix_spawn_file_actions_t* actions, pid_t* pid,
                    char* const* environment = nullptr);
