// Programs started and watched as the viewer and xdg-open are: the end reported with the exit status and the
// last of what the program printed, a program that cannot be started, a process group of its own with nothing
// of this program's files, and the printed text made fit for a message box whatever bytes came.
#include "linux/WatchedChild.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using platformtest::RunUntil;

namespace
{
struct Ending
{
    bool ended = false;
    int status = 0;
    wxString printed;
};

long StartShell(const std::string& script, bool keepOutput, Ending& ending, wxString* error = nullptr)
{
    wxString ignored;
    return WatchedChild::Start(
        {"/bin/sh", "-c", script}, keepOutput,
        [&ending](int status, const wxString& printed)
        {
            ending.ended = true;
            ending.status = status;
            ending.printed = printed;
        },
        error ? error : &ignored);
}

TEST(WatchedChildTest, EndIsReportedWithTheExitStatusAndTheLastOfWhatWasPrinted)
{
    Ending ending;
    ASSERT_NE(0, StartShell("echo 'first line'; echo 'Connection refused' >&2; exit 3", true, ending));
    ASSERT_TRUE(RunUntil([&] { return ending.ended; })) << "the end was never reported";
    EXPECT_TRUE(WIFEXITED(ending.status));
    EXPECT_EQ(3, WEXITSTATUS(ending.status));
    EXPECT_FALSE(WatchedChild::Succeeded(ending.status));
    EXPECT_EQ("exit status 3", WatchedChild::StatusText(ending.status));
    EXPECT_EQ("first line\nConnection refused", ending.printed) << "standard output and error, in order";
}

TEST(WatchedChildTest, OutputNotKeptIsNotReported)
{
    Ending ending;
    ASSERT_NE(0, StartShell("echo something; exit 0", false, ending));
    ASSERT_TRUE(RunUntil([&] { return ending.ended; }));
    EXPECT_TRUE(WatchedChild::Succeeded(ending.status));
    EXPECT_EQ("", ending.printed);
}

TEST(WatchedChildTest, ProgramEndedByASignalSaysWhichOne)
{
    Ending ending;
    ASSERT_NE(0, StartShell("kill -9 $$", true, ending));
    ASSERT_TRUE(RunUntil([&] { return ending.ended; }));
    EXPECT_EQ("signal 9", WatchedChild::StatusText(ending.status));
    EXPECT_FALSE(WatchedChild::Succeeded(ending.status));
}

TEST(WatchedChildTest, ProgramThatCannotBeStartedGivesNoProcessAndSaysWhy)
{
    bool called = false;
    wxString error;
    const long pid = WatchedChild::Start(
        {"/nonexistent/viewer"}, true, [&](int, const wxString&) { called = true; }, &error);
    EXPECT_EQ(0, pid);
    EXPECT_FALSE(error.empty());
    platformtest::RunFor(0.3);
    EXPECT_FALSE(called) << "a program that never started has no end to report";
}

// The program leads a process group of its own, reads nothing from this program's input and holds none of its
// files (here a pipe opened without close-on-exec, as wx opens its sockets).
TEST(WatchedChildTest, ProgramLeadsItsOwnGroupWithNothingOfThisProgramsFiles)
{
    int leaked[2];
    ASSERT_EQ(0, pipe(leaked));
    Ending ending;
    const long pid = StartShell("[ \"$(ps -o pgid= -p $$ | tr -d ' ')\" = \"$$\" ] && echo group-leader; "
                                "cat; ls /proc/$$/fd",
                                true, ending);
    ASSERT_NE(0, pid);
    ASSERT_TRUE(RunUntil([&] { return ending.ended; }));
    close(leaked[0]);
    close(leaked[1]);
    EXPECT_TRUE(ending.printed.StartsWith("group-leader\n")) << ending.printed;
    EXPECT_EQ(wxNOT_FOUND, ending.printed.Find(wxString::Format("\n%d\n", leaked[1]))) << ending.printed;
    EXPECT_TRUE(ending.printed.EndsWith("\n0\n1\n2") || ending.printed.EndsWith("\n0\n1\n2\n255"))
        << "only the three standard files: " << ending.printed;
}

struct TailRow
{
    const char* what;
    std::string bytes;
    bool wasCut;
    const char* expected;
};

TEST(WatchedChildTest, PrintedTextIsMadeFitForAMessage)
{
    const std::string longLine(300, 'x');
    std::string manyLines;
    for (int line = 1; line <= 20; ++line)
        manyLines += "line " + std::to_string(line) + "\n";
    const TailRow rows[] = {
        {"nothing", "", false, ""},
        {"blank lines and trailing blanks go", "\n\n  refused  \n\n", false, "refused"},
        {"Windows line ends", "one\r\ntwo\r\n", false, "one\ntwo"},
        {"a line drawn over itself shows its last state", "10%\r50%\rdone\n", false, "done"},
        {"escape sequences and other control bytes go", "\x1b[31mred\x1b[0m\x07\n", false, "[31mred[0m"},
        {"tabs become blanks", "a\tb\n", false, "a b"},
        {"bytes that are not UTF-8 are replaced", "caf\xe9 ok\n", false, "caf\xEF\xBF\xBD ok"},
        {"UTF-8 stays", "Caf\xC3\xA9 \xE2\x9C\x93\n", false, "Caf\xC3\xA9 \xE2\x9C\x93"},
        {"a cut output loses its partial first line", "tail of a line\nwhole line\n", true, "whole line"},
        {"only the last lines are kept", manyLines, false,
         "line 9\nline 10\nline 11\nline 12\nline 13\nline 14\nline 15\nline 16\nline 17\nline 18\nline 19\n"
         "line 20"},
    };
    for (const TailRow& row : rows)
        EXPECT_EQ(wxString::FromUTF8(row.expected), WatchedChild::PrintableTail(row.bytes, row.wasCut))
            << row.what;

    const wxString cut = WatchedChild::PrintableTail(longLine + "\n", false);
    EXPECT_EQ(201u, cut.length()) << "a long line is cut, with an ellipsis";
    EXPECT_TRUE(cut.EndsWith(wxString::FromUTF8("\xE2\x80\xA6")));
}

// A program that prints far more than a message can hold: only its end is read back.
TEST(WatchedChildTest, LongOutputIsReadBackOnlyAtItsEnd)
{
    Ending ending;
    ASSERT_NE(0, StartShell("i=0; while [ $i -lt 20000 ]; do echo \"noise $i\"; i=$((i+1)); done; "
                            "echo 'the reason'",
                            true, ending));
    ASSERT_TRUE(RunUntil([&] { return ending.ended; }, 30));
    EXPECT_TRUE(ending.printed.EndsWith("noise 19999\nthe reason")) << ending.printed;
    EXPECT_LE(ending.printed.Freq('\n'), 11) << "at most twelve lines";
}
} // namespace
