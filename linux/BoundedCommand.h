// Running a system command as an argument vector (never through a shell) with a bound on how long it may
// take: for the mount, unmount and eject commands, which a bad disc or a busy drive can hold up, and for
// asking an SMB server for its shares.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

// What a command left behind: its exit status (127 when it could not be started, 124 when it was stopped at
// its bound, 128 plus the signal when a signal ended it) and a line that says why it failed.
struct CommandOutcome
{
    int code = 0;
    std::string reason;
};

// Runs argv[0] (looked up on PATH) with the arguments as they stand, no shell; waits at most seconds, then
// stops the command's whole process group. Standard input and output are /dev/null; the first line the
// command writes to standard error becomes the reason. A bound that several commands share (seconds from
// the first one's start) ends at `until`: a command started at or after it is stopped at once.
CommandOutcome
RunBoundedCommand(const std::vector<std::string>& argv, int seconds,
                  std::chrono::steady_clock::time_point until = std::chrono::steady_clock::time_point::max());

// What a command gets beside its arguments: a descriptor of this program's as its standard input (-1:
// /dev/null), and environment entries ("NAME=VALUE") in place of this program's of those names.
struct CommandInput
{
    int standardInput = -1;
    std::vector<std::string> environment;
};

// The same, with the command's standard output collected into output (at most maxOutput bytes; the rest is
// read and dropped, so that the command never waits on a full pipe). Another thread that sets *stop ends the
// command as its bound would, at once.
CommandOutcome RunBoundedCommandWithOutput(const std::vector<std::string>& argv, int seconds,
                                           std::string* output, size_t maxOutput = 1 << 20,
                                           const std::atomic<bool>* stop = nullptr,
                                           const CommandInput& input = CommandInput());
