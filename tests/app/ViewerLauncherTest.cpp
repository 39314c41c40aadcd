// The viewer launcher against a fake unit on loopback and a stand-in viewer in a fixture support folder: the
// display chosen by the unit's version, the viewer's exact arguments, the connection seen in the kernel's
// connection table, killing the viewer's process group, and the main window's five-second wait around it.
#include "MainFrameTestAccess.h"
#include "DriveTestSupport.h"
#include "ViewerTestSupport.h"

#include "app/CleanupProcess.h"
#include "app/OpenEditor.h"
#include "linux/ConnectionTable.h"
#include "support/FakeUnit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace apptest;
using Access = MainFrameTestAccess;

namespace
{
const char* const addressPrefix = "127.0.2.";

class ViewerLauncherTest : public testing::Test
{
protected:
    // Replaces any earlier unit with a new one that reports the given version, and passes
    // viewerPorts to StartOnFreeAddress. ASSERT_TRUE in a void helper returns only from this
    // helper, so a failed start does not stop the calling test by itself.
    void StartUnit(const std::string& version = "1.8.20090101", bool viewerPorts = true)
    {
        FakeUnitState state;
        state.version = version;
        unit.reset(new FakeUnit("", state));
        std::string error;
        ASSERT_TRUE(unit->StartOnFreeAddress(addressPrefix, 1, 250, viewerPorts, &error)) << error;
    }

    // Builds the description the launcher is opened with: the given name, the fake unit's current
    // address and 7, with the version set afterwards. An empty version makes Open ask the unit for
    // it, as EmptyVersionAsksTheUnitOnce shows.
    NadrixDescription Record(const wxString& name, const wxString& version)
    {
        NadrixDescription record(name, wxString::FromUTF8(unit->Address()), 7);
        record.version = version;
        return record;
    }

    // Counts the fake unit's recorded version requests. Adding the comparison adds 0 or 1, so
    // requests [GetVersionInfo, other, GetVersionInfo] give 2.
    size_t VersionCalls()
    {
        size_t calls = 0;
        for (const FakeUnitRequest& request : unit->Requests())
            calls += request.method == "Nadrix::GetVersionInfo";
        return calls;
    }

    PrivateHome home;
    ViewerSupportFolder support;
    LogRecorder log;
    std::unique_ptr<FakeUnit> unit;
};

TEST_F(ViewerLauncherTest, ViewerGetsEachArgumentWholeAndInOrder)
{
    StartUnit();
    // Blanks, quotes, a dollar and a semicolon: all of it is the window's name, none of it a command.
    const wxString name = "Bob's \"Studio\" $HOME; touch injected";
    OpenEditor launcher;
    ASSERT_TRUE(launcher.Open(Record(name, "1.8.0")));
    ASSERT_TRUE(PumpUntil([&] { return support.Launched(); }, 10)) << "the viewer did not start";

    // Pins all eight arguments and their order: the viewer's path, the password file flag and
    // path, the display flag and value, the window name flag and the name, and the unit's address
    // last.
    const std::vector<wxString> expected = {support.Viewer(),
                                            "--PasswordFile",
                                            support.Folder() + "/passwd",
                                            "--Display",
                                            "0",
                                            "--WindowName",
                                            name,
                                            wxString::FromUTF8(unit->Address())};
    EXPECT_EQ(support.Arguments(), expected);
    // Neither the working folder nor the support folder holds a file named injected. So the text
    // after the semicolon was never run as a command.
    EXPECT_FALSE(wxFileExists("injected"));
    EXPECT_FALSE(wxFileExists(support.Folder() + "/injected"));
    // Close ends the viewer, so it does not outlive the test.
    launcher.Close();
}

TEST_F(ViewerLauncherTest, UnitVersionChoosesDisplayAndPort)
{
    struct Row
    {
        const char* version;
        const char* display;
        int port;
        int otherPort;
    };
    // A 1.7 version picks display 1 and port 5901; 1.8 picks display 0 and port 5900. Each row
    // also checks the other port, which proves the viewer connected only where its display points.
    const Row rows[] = {{"1.7.5", "1", 5901, 5900}, {"1.8.0", "0", 5900, 5901}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        StartUnit();
        wxString address = wxString::FromUTF8(unit->Address());
        OpenEditor launcher;
        // Open returns true when it launched a viewer and now waits for that viewer's connection.
        ASSERT_TRUE(launcher.Open(Record("Studio A", row.version))) << "a viewer is launched and awaited";
        EXPECT_EQ(launcher.GetDisplay(), atoi(row.display));
        EXPECT_TRUE(launcher.IsWaiting());
        ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
        // The display value is the fifth argument (index 4), right after "--Display".
        ASSERT_GE(support.Arguments().size(), 5u);
        EXPECT_EQ(support.Arguments()[4], row.display);

        EXPECT_TRUE(IsEstablishedConnection(address, row.port)) << "the viewer is on port " << row.port;
        EXPECT_FALSE(IsEstablishedConnection(address, row.otherPort));
        // CheckConnection returns 0 here because the connection on the display's port has already
        // ended the wait. A second call returns 0 as well, since no wait is left.
        EXPECT_EQ(launcher.CheckConnection(), 0) << "the connection on the display's port ends the wait";
        EXPECT_FALSE(launcher.IsWaiting());
        EXPECT_EQ(launcher.CheckConnection(), 0);
        // The record already carries a version, so the unit is never asked for one.
        EXPECT_EQ(VersionCalls(), 0u) << "a known version is not asked for";

        launcher.Close();
        long viewer = support.ReadPid("viewer.pid");
        EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(viewer); }, 5));
        // Dropping the unit and deleting the started and argv marker files before the next row
        // means its Started and Arguments can only come from the new viewer.
        unit.reset();
        wxRemoveFile(support.Folder() + "/started");
        wxRemoveFile(support.Folder() + "/argv");
    }
}

TEST_F(ViewerLauncherTest, EmptyVersionAsksTheUnitOnce)
{
    // The record carries no version, so Open asks the unit exactly once. The 1.7 answer then gives
    // display 1, the same as the table row for 1.7.
    StartUnit("1.7.20080101");
    OpenEditor launcher;
    ASSERT_TRUE(launcher.Open(Record("Studio A", "")));
    EXPECT_EQ(VersionCalls(), 1u);
    EXPECT_EQ(launcher.GetDisplay(), 1);
    ASSERT_TRUE(PumpUntil([&] { return support.Launched(); }, 10));
    EXPECT_EQ(support.Arguments()[4], "1");
    launcher.Close();
}

TEST_F(ViewerLauncherTest, UnitThatDoesNotAnswerGetsDisplayOne)
{
    StartUnit();
    std::string address = unit->Address();
    // With the unit destroyed, the version request gets no answer. The launcher still starts a
    // viewer and falls back to display 1, as it does for a 1.7 unit.
    unit.reset(); // nothing listens at the address any more
    OpenEditor launcher;
    NadrixDescription record("Studio A", wxString::FromUTF8(address), 7);
    ASSERT_TRUE(launcher.Open(record));
    EXPECT_EQ(launcher.GetDisplay(), 1);
    ASSERT_TRUE(PumpUntil([&] { return support.Launched(); }, 10));
    EXPECT_EQ(support.Arguments()[4], "1");
    launcher.Close();
}

TEST_F(ViewerLauncherTest, ViewerAlreadyConnectedIsOnlyBroughtToTheFront)
{
    StartUnit();
    // The test's own socket, connected to port 5900 on the unit, looks in the connection table
    // like a viewer already on display 0. Display 0 is what version 1.8.0 picks.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(5900);
    inet_pton(AF_INET, unit->Address().c_str(), &peer.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);

    OpenEditor launcher;
    // Because that connection already exists, Open returns false, sets up no wait and keeps no
    // child-process object.
    EXPECT_FALSE(launcher.Open(Record("Studio A", "1.8.0"))) << "nothing new is launched";
    EXPECT_FALSE(launcher.IsWaiting());
    EXPECT_EQ(launcher.GetProcess(), nullptr);
    PumpFor(0.5);
    EXPECT_FALSE(support.Launched());
    // The socket stays open until this point, so the connection exists for the whole check.
    close(fd);
}

TEST_F(ViewerLauncherTest, NoWaitBeforeOpenOrAfterClose)
{
    StartUnit();
    OpenEditor launcher;
    // Across these tests CheckConnection returns 0 when no wait is running, 1 while the viewer has
    // started but not connected, and 2 once, when the viewer ended before connecting.
    EXPECT_EQ(launcher.CheckConnection(), 0);
    support.SetMode("noconnect");
    ASSERT_TRUE(launcher.Open(Record("Studio A", "1.8.0")));
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
    EXPECT_EQ(launcher.CheckConnection(), 1) << "still waiting without a connection";
    launcher.Close();
    EXPECT_EQ(launcher.CheckConnection(), 0);
}

TEST_F(ViewerLauncherTest, CloseKillsTheViewersWholeProcessGroup)
{
    StartUnit();
    support.SetMode("noconnect");
    OpenEditor launcher;
    ASSERT_TRUE(launcher.Open(Record("Studio A", "1.8.0")));
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
    long viewer = support.ReadPid("viewer.pid");
    long child = support.ReadPid("child.pid");
    ASSERT_GT(viewer, 0);
    ASSERT_GT(child, 0);
    // The viewer's group id equals its own pid, and its child's group id equals the viewer's pid.
    // So a signal sent to the group reaches both.
    EXPECT_EQ(getpgid(viewer), viewer) << "the viewer leads a process group of its own";
    EXPECT_EQ(getpgid(child), viewer);

    launcher.Close();
    EXPECT_FALSE(launcher.IsWaiting());
    EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(viewer); }, 5))
        << "viewer still runs";
    EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(child); }, 5))
        << "its child still runs";
    EXPECT_TRUE(PumpUntil([&] { return launcher.GetProcess() == nullptr; }, 5))
        << "the launcher forgets the ended viewer";
    // Killing the group logs no error, even though both processes end together.
    EXPECT_TRUE(log.errors.empty()) << "first log entry: " << (log.errors.empty() ? "" : log.errors[0]);
}

TEST_F(ViewerLauncherTest, CloseAfterTheViewerEndedKillsNothingAndLogsNothing)
{
    StartUnit();
    support.SetMode("exit");
    MessageRecorder messages;
    OpenEditor launcher;
    ASSERT_TRUE(launcher.Open(Record("Studio A", "1.8.0")));
    ASSERT_TRUE(PumpUntil([&] { return launcher.GetProcess() == nullptr; }, 10))
        << "the child-process object goes when the viewer ends";
    // The ended viewer turns the wait into a failure, reported as 2 on the first call and 0 on
    // every later call.
    EXPECT_EQ(launcher.CheckConnection(), 2) << "an ended viewer never connects: the wait has failed";
    EXPECT_EQ(launcher.CheckConnection(), 0) << "the failure is reported once";
    launcher.Close();
    EXPECT_FALSE(launcher.IsWaiting());
    // Pumping gives any late end notification time to log something before the log is checked.
    PumpFor(0.3);
    EXPECT_TRUE(log.errors.empty()) << "first log entry: " << (log.errors.empty() ? "" : log.errors[0]);
}

struct EndedRow
{
    const char* mode;
    const char* said; // what the message must hold of the viewer's end
};

// A viewer that gives up at once (here the unit refused its connection) ends the wait with a message that
// says so, with what the viewer printed or, when it printed nothing, how it ended.
TEST_F(ViewerLauncherTest, ViewerThatEndsBeforeConnectingSaysSoWithWhatItPrinted)
{
    // "refused" tests the branch for a viewer that printed something; "exit" tests the branch for
    // one that printed nothing and reports its exit status instead.
    const EndedRow rows[] = {
        {"refused", "It printed:\nNadrix Remote Viewer: unable to connect to "},
        {"exit", "It printed nothing and ended with exit status 0."},
    };
    for (const EndedRow& row : rows)
    {
        SCOPED_TRACE(row.mode);
        StartUnit();
        support.SetMode(row.mode);
        MessageRecorder messages;
        OpenEditor launcher;
        ASSERT_TRUE(launcher.Open(Record("Studio A", "1.8.0")));
        ASSERT_TRUE(PumpUntil([&] { return !messages.messages.empty(); }, 10))
            << "the viewer's end was not told";
        ASSERT_EQ(messages.messages.size(), 1u);
        const wxString& text = messages.messages[0].text;
        // The message names the unit and puts its address in parentheses, so either field can be
        // checked by the user.
        EXPECT_TRUE(text.StartsWith("The Nadrix Remote Viewer ended before it connected to Studio A (" +
                                    wxString::FromUTF8(unit->Address()) + ")."))
            << text;
        EXPECT_NE(text.Find(row.said), wxNOT_FOUND) << text;
        if (wxString(row.mode) == "refused")
        {
            // Version 1.8.0 picks display 0, so the refused connection was on port 5900.
            EXPECT_TRUE(text.EndsWith(":5900: Connection refused")) << text;
        }
        EXPECT_EQ(messages.messages[0].caption, "Belvan Remote Control");
        EXPECT_EQ(launcher.CheckConnection(), 2) << "the wait has failed";
        EXPECT_FALSE(launcher.IsWaiting());
        EXPECT_EQ(launcher.CheckConnection(), 0);
        // Deleting argv keeps the next row's launch from finding this row's arguments.
        wxRemoveFile(support.Folder() + "/argv");
    }
}

// A viewer that ends after the launcher stopped waiting for it (it connected, or it was closed) is no
// failure.
TEST_F(ViewerLauncherTest, ViewerEndingAfterTheWaitSaysNothing)
{
    StartUnit();
    support.SetMode("noconnect");
    MessageRecorder messages;
    OpenEditor launcher;
    ASSERT_TRUE(launcher.Open(Record("Studio A", "1.8.0")));
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
    // Close stops the wait first and only then kills the viewer. So the viewer's end comes when
    // nothing is waiting and gives no message.
    launcher.Close();
    // The ended viewer's child-process object has to be cleared before the checks, so any message
    // it would cause has already been sent.
    ASSERT_TRUE(PumpUntil([&] { return launcher.GetProcess() == nullptr; }, 10));
    PumpFor(0.3);
    EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
    EXPECT_EQ(launcher.CheckConnection(), 0);
}

TEST_F(ViewerLauncherTest, MissingViewerIsReportedAtOnceWithWhereItWasLookedFor)
{
    StartUnit();
    // With the viewer's file removed, Open fails before any process starts. The single message
    // must name the path that was looked up.
    wxRemoveFile(support.Viewer());
    MessageRecorder messages;
    OpenEditor launcher;
    EXPECT_FALSE(launcher.Open(Record("Studio A", "1.8.0"))) << "nothing to wait for";
    EXPECT_FALSE(launcher.IsWaiting());
    EXPECT_EQ(launcher.GetProcess(), nullptr);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].text.Find("The Nadrix Remote Viewer is not installed"), wxNOT_FOUND);
    EXPECT_NE(messages.messages[0].text.Find(support.Viewer()), wxNOT_FOUND) << messages.messages[0].text;
    EXPECT_EQ(launcher.CheckConnection(), 0);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(ViewerLauncherTest, ViewerOutlivesTheLauncherAndEndsSafely)
{
    StartUnit();
    support.SetMode("noconnect");
    long viewer;
    {
        OpenEditor launcher;
        ASSERT_TRUE(launcher.Open(Record("Studio A", "1.8.0")));
        ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
        viewer = support.ReadPid("viewer.pid");
    }
    EXPECT_FALSE(ViewerSupportFolder::ProcessGone(viewer))
        << "deleting the launcher leaves the viewer running";
    // The viewer ending now reaches only its own child-process object, not the deleted launcher.
    kill(-viewer, SIGKILL);
    EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(viewer); }, 5));
    // Pumping lets the end notification be delivered after the launcher is gone. The test passes
    // as long as nothing touches the deleted launcher.
    PumpFor(0.3);
}

TEST_F(ViewerLauncherTest, SecondLaunchKeepsTrackOfTheNewViewer)
{
    StartUnit();
    support.SetMode("noconnect");
    OpenEditor launcher;
    ASSERT_TRUE(launcher.Open(Record("Studio A", "1.8.0")));
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
    long first = support.ReadPid("viewer.pid");
    // Deleting started makes the next PumpUntil wait for the second viewer and not return on the
    // first one's marker.
    wxRemoveFile(support.Folder() + "/started");
    ASSERT_TRUE(launcher.Open(Record("Studio A", "1.8.0")));
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
    long second = support.ReadPid("viewer.pid");
    ASSERT_NE(first, second);
    const CleanupProcess* current = launcher.GetProcess();
    ASSERT_NE(current, nullptr);

    // The first viewer ending must not make the launcher forget the second.
    kill(-first, SIGKILL);
    ASSERT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(first); }, 5));
    PumpFor(0.3);
    // The launcher still points at the same child-process object it had after the second launch,
    // not at nothing.
    EXPECT_EQ(launcher.GetProcess(), current);
    launcher.Close();
    EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(second); }, 5));
}

// The main window's side: the viewer opened for the selected unit, watched once a second for five seconds.
class ViewerWaitTest : public ViewerLauncherTest
{
protected:
    // Starts a unit with the given version, opens the main window, announces the unit, and waits
    // until the chooser's first entry is the unit's name rather than the placeholder.
    void OpenWindowWithUnit(const std::string& version = "1.8.20090101")
    {
        StartUnit(version);
        frame = NewMainFrame();
        window = frame;
        frame->AddNadrixList("Studio A", IpFromDotted(unit->Address()));
        ASSERT_TRUE(PumpUntil([&] { return Access::Combo(frame)->GetString(0) == "Studio A"; }, 10))
            << "the unit was not described";
    }
    // window is a weak reference, so it becomes empty once the window is destroyed. A window that
    // closed itself after a successful connection is not destroyed a second time.
    void TearDown() override
    {
        if (window)
            window->Destroy();
        PumpUntil([this] { return !window; }, 5);
    }

    MessageRecorder messages;
    MainFrame* frame = nullptr;
    // Lets tests check whether the main window still exists after it may have closed and destroyed
    // itself.
    wxWeakRef<wxWindow> window;
};

TEST_F(ViewerWaitTest, ConnectedViewerEndsTheWaitAndClosesTheWindow)
{
    OpenWindowWithUnit();
    ClickButton(frame, 10004);
    EXPECT_TRUE(Access::Gauge(frame)->IsShown());
    // The gauge counts the five one-second checks.
    EXPECT_EQ(Access::Gauge(frame)->GetRange(), 5);
    EXPECT_TRUE(PumpUntil([this] { return !window; }, 10)) << "success closes the window";
    long viewer = support.ReadPid("viewer.pid");
    // Closing the window after success leaves the viewer process running.
    EXPECT_FALSE(ViewerSupportFolder::ProcessGone(viewer)) << "the viewer outlives the window";
}

TEST_F(ViewerWaitTest, ConnectedViewerLeavesTheWindowOpenWithKeepOpen)
{
    OpenWindowWithUnit();
    Access::KeepOpen(frame)->SetValue(true);
    ClickButton(frame, 10004);
    ASSERT_TRUE(PumpUntil([&] { return !Access::Gauge(frame)->IsShown(); }, 10));
    EXPECT_TRUE(window);
    // The window's launcher is cast to OpenEditor so its wait state can be read.
    auto* launcher = static_cast<OpenEditor*>(Access::Launcher(frame));
    EXPECT_FALSE(launcher->IsWaiting()) << "the connection was seen";
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
    EXPECT_TRUE(Access::Combo(frame)->IsEnabled());
}

TEST_F(ViewerWaitTest, ViewerWithoutAConnectionIsKilledAfterFiveSeconds)
{
    OpenWindowWithUnit();
    support.SetMode("noconnect");
    ClickButton(frame, 10004);
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
    long viewer = support.ReadPid("viewer.pid");
    long child = support.ReadPid("child.pid");
    // The 15-second limit is well past the five-second wait, so this checks that the wait ends by
    // itself.
    ASSERT_TRUE(PumpUntil([&] { return !Access::Gauge(frame)->IsShown(); }, 15)) << "the wait has a limit";
    EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(viewer); }, 5));
    EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(child); }, 5));
    EXPECT_TRUE(window) << "a time-out never closes the window";
    EXPECT_TRUE(messages.messages.empty()) << "the time-out is silent";
    EXPECT_TRUE(log.errors.empty());
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
}

TEST_F(ViewerWaitTest, CancelWhileWaitingKillsTheViewerAndKeepsTheWindow)
{
    OpenWindowWithUnit();
    support.SetMode("noconnect");
    ClickButton(frame, 10004);
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
    long viewer = support.ReadPid("viewer.pid");
    ClickButton(frame, 10010);
    EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(viewer); }, 5));
    // PumpUntil is expected to time out: for 2.5 seconds after the cancel, the window does not
    // close.
    EXPECT_FALSE(PumpUntil([this] { return !window; }, 2.5)) << "a cancelled wait is no success";
}

// As found: the viewer stand-in says "Connection refused" and ends at once. The wait ends with the message
// (and what the viewer printed) instead of showing "Searching..." to its limit; the window stays.
TEST_F(ViewerWaitTest, ViewerThatEndsAtOnceEndsTheWaitWithWhatItPrinted)
{
    OpenWindowWithUnit();
    support.SetMode("refused");
    ClickButton(frame, 10004);
    wxGauge* gauge = Access::Gauge(frame);
    ASSERT_TRUE(gauge->IsShown());
    ASSERT_TRUE(PumpUntil([&] { return !gauge->IsShown(); }, 10)) << "the wait never ended";
    // A gauge still below its range shows the wait ended on the viewer's failure, not by running
    // out its five ticks.
    EXPECT_LT(gauge->GetValue(), gauge->GetRange()) << "the wait ran to its limit after the viewer had ended";
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].text.Find("ended before it connected"), wxNOT_FOUND)
        << messages.messages[0].text;
    EXPECT_NE(messages.messages[0].text.Find("Connection refused"), wxNOT_FOUND) << messages.messages[0].text;
    // Pumping past the next tick shows that a late tick does not close the window either.
    PumpFor(1.5);
    EXPECT_TRUE(window) << "a viewer that failed never closes the window";
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
    EXPECT_TRUE(Access::Combo(frame)->IsEnabled());
    EXPECT_TRUE(log.errors.empty());
}

// "Show Drive" on a unit that does not answer the ping fails at once and starts no wait; its failure belongs
// to it. The next "Open Viewer" gets its whole wait (five ticks, then the viewer that never connected is
// stopped) instead of ending at its first tick on that old failure.
TEST_F(ViewerWaitTest, DriveFailureThatNoWaitCollectedLeavesTheViewerItsWholeWait)
{
    OpenWindowWithUnit();
    Access::KeepOpen(frame)->SetValue(true);
    DriveMessages driveMessages;
    {
        // The silent ping lasts only for this click, so only that click meets an unreachable unit.
        SilentPing unreachable;
        ClickButton(frame, 10003);
    }
    EXPECT_EQ(driveMessages.texts.size(), 1u) << "the unreachable unit is reported";
    EXPECT_FALSE(Access::Gauge(frame)->IsShown()) << "nothing to wait for";

    support.SetMode("noconnect");
    ClickButton(frame, 10004);
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
    long viewer = support.ReadPid("viewer.pid");
    wxGauge* gauge = Access::Gauge(frame);
    ASSERT_TRUE(PumpUntil([&] { return !gauge->IsShown(); }, 15)) << "the wait never ended";
    // The gauge reaching its full range means the viewer got all five ticks. The wait did not end
    // at its first tick because of the drive's earlier failure.
    EXPECT_EQ(gauge->GetValue(), gauge->GetRange())
        << "the viewer's wait ended early, on the drive's failure";
    EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(viewer); }, 5))
        << "the viewer is stopped at the limit";
    EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
    // The drive's single message is still the only one, so the viewer's wait reported nothing of
    // its own.
    EXPECT_EQ(driveMessages.texts.size(), 1u);
}

TEST_F(ViewerWaitTest, MissingViewerStartsNoWait)
{
    OpenWindowWithUnit();
    wxRemoveFile(support.Viewer());
    ClickButton(frame, 10004);
    ASSERT_EQ(messages.messages.size(), 1u) << "one message, at once";
    EXPECT_NE(messages.messages[0].text.Find(support.Viewer()), wxNOT_FOUND) << messages.messages[0].text;
    // No wait starts, and the button stays enabled for another try.
    EXPECT_FALSE(Access::Gauge(frame)->IsShown()) << "no \"Searching...\" for a viewer that cannot start";
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
}

TEST_F(ViewerWaitTest, InstallationDriverOpensTheViewerThroughTheWindow)
{
    OpenWindowWithUnit("1.7.20080101");
    Access::KeepOpen(frame)->SetValue(true);
    // This record has no version and 0 in place of the 7 the fixture uses. So the window asks the
    // 1.7 unit for its version and the viewer gets display 1.
    NadrixDescription record("Studio A", wxString::FromUTF8(unit->Address()), 0);
    frame->OpenViewerFor(record);
    EXPECT_TRUE(Access::Gauge(frame)->IsShown()) << "a five-second wait starts";
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
    EXPECT_EQ(support.Arguments()[4], "1");
    // The connected viewer ends the wait, and the window stays open because of keep open.
    ASSERT_TRUE(PumpUntil([&] { return !Access::Gauge(frame)->IsShown(); }, 10));
}
} // namespace
