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
