// Starting a command in a process group of its own, collecting the first line of its error output, and
// stopping the whole group at its bound.
#include "linux/BoundedCommand.h"

#include "linux/SpawnInOwnGroup.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Exit codes of commands that did not run to their own end, as timeout(1) and the shell report them.
constexpr int kNotStarted = 127;
constexpr int kTimedOut = 124;
// How long a command stopped at its bound may take to go away before it is left to GLib to reap.
constexpr int kKillGraceMilliseconds = 2000;

// Turns an errno value into the text that follows "could not be started: " in an outcome's reason.
std::string ErrorText(int error)
{
    return std::strerror(error);
}

// Returns the first line that has anything besides spaces, tabs and carriage returns, trimmed at
// both ends, so "\n  mount: no such device\r\n" gives "mount: no such device"; text made only of
// blank lines gives an empty string.
std::string FirstLine(const std::string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos)
            return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        start = end + 1;
    }
    return std::string();
}

// Drains fd until it would block, keeping at most limit bytes in text: with 8000 bytes held and
// 1024 read, only 192 are added. Bytes past the limit are still read and dropped, so the command
// is not held up by a full pipe. open turns false at end of file or on an error other than EINTR
// or EAGAIN; EINTR reads again.
void ReadAvailable(int fd, std::string& text, bool& open, size_t limit = 8192)
{
    char buffer[1024];
    for (;;)
    {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0)
        {
            if (text.size() < limit)
                text.append(buffer, std::min(size_t(got), limit - text.size()));
            continue;
        }
        if (got == 0 || (errno != EINTR && errno != EAGAIN))
            open = false;
        if (got < 0 && errno == EINTR)
            continue;
        return;
    }
}

// "/sbin/mount" gives "mount", the name that starts every reason.
std::string BaseName(const std::string& program)
{
    size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

// This program's environment with the entries of `replacing` in place of those of their names.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& replacing)
{
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry)
    {
        const std::string text = *entry;
        // The name keeps its "=", so "PATH=" matches "PATH=..." but not "PATHX=...". With
        // replacing {"LC_ALL=C"}, this program's "LC_ALL=en_US.UTF-8" is left out and "LC_ALL=C"
        // is appended at the end.
        const std::string name = text.substr(0, text.find('=') + 1);
        if (std::none_of(replacing.begin(), replacing.end(),
                         [&](const std::string& own) { return own.compare(0, name.size(), name) == 0; }))
            environment.push_back(text);
    }
    environment.insert(environment.end(), replacing.begin(), replacing.end());
    return environment;
}

// The runner of both forms: output, when given, receives the command's standard output.
CommandOutcome RunBounded(const std::vector<std::string>& argv, int seconds,
                          std::chrono::steady_clock::time_point until, std::string* output, size_t maxOutput,
                          const std::atomic<bool>* stop, const CommandInput& input)
{
    CommandOutcome outcome;
    const std::string name = argv.empty() ? std::string() : BaseName(argv[0]);
    int pipeEnds[2];
    int outputEnds[2] = {-1, -1};
    // Both pipe ends are close-on-exec, so the command holds only the copies moved onto its
    // descriptors 1 and 2. An empty argv is reported as EINVAL with an empty name.
    if (argv.empty() || pipe2(pipeEnds, O_CLOEXEC) != 0)
    {
        outcome.code = kNotStarted;
        outcome.reason = name + " could not be started: " + ErrorText(argv.empty() ? EINVAL : errno);
        return outcome;
    }
    if (output && pipe2(outputEnds, O_CLOEXEC) != 0)
    {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        outcome.code = kNotStarted;
        outcome.reason = name + " could not be started: " + ErrorText(errno);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Without a given input the command reads /dev/null, so it never waits on this program's own
    // standard input.
    if (input.standardInput >= 0)
        posix_spawn_file_actions_adddup2(&actions, input.standardInput, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, outputEnds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Error output always goes to the pipe, because its first line becomes the reason for a
    // non-zero exit.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    // The command leads a process group of its own, so that stopping it also stops the helpers it started
    // (mount runs mount.TYPE helpers).
    pid_t pid = -1;
    std::vector<std::string> environment;
    std::vector<char*> environmentEntries;
    // Entries point into the strings of environment, which lives until the function returns and so
    // outlasts the spawn.
    if (!input.environment.empty())
    {
        environment = EnvironmentWith(input.environment);
        for (std::string& entry : environment)
            environmentEntries.push_back(&entry[0]);
        environmentEntries.push_back(nullptr);
    }
    int spawnError = SpawnInOwnGroup(argv, &actions, &pid,
                                     environmentEntries.empty() ? nullptr : environmentEntries.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends at once, so that reads reach end of file when the command's
    // side closes them.
    close(pipeEnds[1]);
    if (output)
        close(outputEnds[1]);
    if (spawnError != 0)
    {
        close(pipeEnds[0]);
        if (output)
            close(outputEnds[0]);
        outcome.code = kNotStarted;
        outcome.reason = name + " could not be started: " + ErrorText(spawnError);
        return outcome;
    }

    const int readEnd = pipeEnds[0];
    // Non-blocking reads let ReadAvailable return at EAGAIN instead of stalling the wait loop.
    fcntl(readEnd, F_SETFL, fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    const int outputEnd = outputEnds[0];
    bool outputOpen = output != nullptr;
    if (output)
        fcntl(outputEnd, F_SETFL, fcntl(outputEnd, F_GETFL) | O_NONBLOCK);
    using Clock = std::chrono::steady_clock;
    // The earlier of until and now plus seconds: with seconds 30 and until 10 seconds away, the
    // bound is 10 seconds.
    const Clock::time_point deadline = std::min(until, Clock::now() + std::chrono::seconds(seconds));
    std::string errors;
    bool pipeOpen = true;
    int status = 0;
    bool ended = false;
    bool lost = false;
    for (;;)
    {
        // Checks for the end of the command before each wait, so a command that has ended is
        // reaped with its status even at the deadline.
        pid_t waited = waitpid(pid, &status, WNOHANG);
        if (waited == pid)
        {
            ended = true;
            break;
        }
        if (waited < 0 && errno != EINTR)
        {
            lost = true;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || (stop && *stop))
            break;
        pollfd watch[2];
        nfds_t watched = 0;
        if (pipeOpen)
            watch[watched++] = {readEnd, POLLIN, 0};
        if (outputOpen)
            watch[watched++] = {outputEnd, POLLIN, 0};
        // Each poll lasts at most 20 ms, so exit and the stop flag are checked often; with 5 ms
        // left it lasts 5 ms. With no pipe open, poll only sleeps.
        int wait = int(std::min<long long>(left, 20));
        if (poll(watched ? watch : nullptr, watched, wait) > 0)
        {
            if (pipeOpen)
                ReadAvailable(readEnd, errors, pipeOpen);
            if (outputOpen)
                ReadAvailable(outputEnd, *output, outputOpen, maxOutput);
        }
    }
    if (!ended && !lost)
    {
        // The negative pid sends SIGKILL to the whole group, including the helpers the command
        // started.
        kill(-pid, SIGKILL);
        const Clock::time_point graceEnd = Clock::now() + std::chrono::milliseconds(kKillGraceMilliseconds);
        bool reaped = false;
        while (!reaped && Clock::now() < graceEnd)
        {
            reaped = waitpid(pid, &status, WNOHANG) == pid;
            if (!reaped)
                poll(nullptr, 0, 10);
        }
        // A process stuck in the kernel (a drive that does not answer) ends later; GLib reaps it then.
        if (!reaped)
            g_child_watch_add(
                pid, [](GPid, gint, gpointer) {}, nullptr);
        outcome.code = kTimedOut;
        outcome.reason = stop && *stop
                             ? name + " was stopped"
                             : name + " did not finish within " + std::to_string(seconds) + " seconds";
    }
    // Collects whatever the command wrote before it ended or was killed.
    if (pipeOpen)
        ReadAvailable(readEnd, errors, pipeOpen);
    close(readEnd);
    if (output)
    {
        if (outputOpen)
            ReadAvailable(outputEnd, *output, outputOpen, maxOutput);
        close(outputEnd);
    }
    // A lost child gives code 1. A normal exit gives its own status, with the first error line as
    // reason. A signal gives 128 plus its number, so SIGTERM (15) gives 143. A command killed at
    // its bound keeps 124 even when reaped, since ended stays false.
    if (lost)
    {
        outcome.code = 1;
        outcome.reason = name + " ended with an unknown status";
    }
    else if (ended && WIFEXITED(status))
    {
        outcome.code = WEXITSTATUS(status);
        if (outcome.code != 0)
            outcome.reason = FirstLine(errors);
        if (outcome.code != 0 && outcome.reason.empty())
            outcome.reason = name + " exited with status " + std::to_string(outcome.code);
    }
    else if (ended && WIFSIGNALED(status))
    {
        outcome.code = 128 + WTERMSIG(status);
        outcome.reason = name + " was ended by signal " + std::to_string(WTERMSIG(status));
    }
    return outcome;
}
} // namespace

// No standard output is collected, there is no stop flag, and standard input is /dev/null.
CommandOutcome RunBoundedCommand(const std::vector<std::string>& argv, int seconds,
                                 std::chrono::steady_clock::time_point until)
{
    return RunBounded(argv, seconds, until, nullptr, 0, nullptr, CommandInput());
}

CommandOutcome RunBoundedCommandWithOutput(const std::vector<std::string>& argv, int seconds,
                                           std::string* output, size_t maxOutput,
                                           const std::atomic<bool>* stop, const CommandInput& input)
{
    // Clearing first makes maxOutput count only this command's output; with until at its maximum,
    // only seconds bounds the run.
    output->clear();
    return RunBounded(argv, seconds, std::chrono::steady_clock::time_point::max(), output, maxOutput, stop,
                      input);
}
