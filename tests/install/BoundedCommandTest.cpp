// The bounded command runner on its own: what a command it starts may hold of this program.
#include "linux/BoundedCommand.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The program's sockets and files (the unit's connection, a download) stay its own: a mount or eject that
// hangs in the kernel must not keep them open, nor may a command read or write them.
TEST(BoundedCommand, TheProgramsOpenDescriptorsAreNotHandedToTheCommand)
{
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0); // as wx makes its sockets: no close-on-exec
    const int fileFd = open("/proc/self/status", O_RDONLY);
    ASSERT_GE(socketFd, 0);
    ASSERT_GE(fileFd, 0);
    const std::string check = "for fd in " + std::to_string(socketFd) + " " + std::to_string(fileFd) +
                              "; do [ -e /proc/$$/fd/$fd ] && echo \"descriptor $fd was handed over\" >&2 && "
                              "exit 1; done; exit 0";
    const CommandOutcome outcome = RunBoundedCommand({"sh", "-c", check}, 10);
    EXPECT_EQ(0, outcome.code) << outcome.reason;
    close(socketFd);
    close(fileFd);
}

TEST(BoundedCommand, StandardStreamsAreNullAndTheErrorLineIsTheReason)
{
    const CommandOutcome outcome = RunBoundedCommand(
        {"sh", "-c", "read line; echo out; printf '\\n  first line \\nsecond\\n' >&2; exit 3"}, 10);
    EXPECT_EQ(3, outcome.code);
    EXPECT_EQ("first line", outcome.reason);
}

// What the caller hands over: a descriptor as the command's standard input, and environment entries in place
// of the program's own of those names (the others stay).
TEST(BoundedCommand, TheCommandReadsTheGivenInputAndEnvironment)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ASSERT_EQ(write(ends[1], " a line \n", 9), 9);
    close(ends[1]);
    setenv("NADRIX_TEST_REPLACED", "old", 1);
    CommandInput input;
    input.standardInput = ends[0];
    input.environment = {"NADRIX_TEST_REPLACED=new", "NADRIX_TEST_ADDED=added"};
    std::string output;
    const CommandOutcome outcome = RunBoundedCommandWithOutput(
        {"sh", "-c",
         "IFS= read -r line; echo \"[$line]\"; echo \"$NADRIX_TEST_REPLACED $NADRIX_TEST_ADDED\"; "
         "env | grep -c '^NADRIX_TEST_REPLACED='; [ -n \"$PATH\" ] && echo path"},
        10, &output, 1 << 20, nullptr, input);
    close(ends[0]);
    unsetenv("NADRIX_TEST_REPLACED");
    EXPECT_EQ(0, outcome.code) << outcome.reason;
    EXPECT_EQ("[ a line ]\nnew added\n1\npath\n", output);
}

TEST(BoundedCommand, OutputIsCollectedUpToItsLimitWithoutHoldingTheCommand)
{
    std::string output;
    CommandOutcome outcome =
        RunBoundedCommandWithOutput({"sh", "-c", "echo first; echo err >&2; echo second"}, 10, &output);
    EXPECT_EQ(0, outcome.code) << outcome.reason;
    EXPECT_EQ("first\nsecond\n", output);

    // Far more than the limit: the rest is read and dropped, so the command ends on its own.
    outcome = RunBoundedCommandWithOutput({"head", "-c", "3000000", "/dev/zero"}, 10, &output, 1000);
    EXPECT_EQ(0, outcome.code) << outcome.reason;
    EXPECT_EQ(1000u, output.size());
}
} // namespace
