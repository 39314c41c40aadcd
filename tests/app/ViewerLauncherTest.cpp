// The viewer launcher against a fake unit on loopback and a stand-in viewer in a fixture support folder: the
// display chosen by the unit's version, the viewer's exact arguments, the connection seen in the kernel's
// connection table, killing the viewer's process group, and the main window's five-second wait around it.
#include "MainFrameTestAccess.h"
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
    void StartUnit(const std::string& version = "1.8.20090101", bool viewerPorts = true)
    {
        FakeUnitState state;
        state.version = version;
        unit.reset(new FakeUnit("", state));
        std::string error;
        ASSERT_TRUE(unit->StartOnFreeAddress(addressPrefix, 1, 250, viewerPorts, &error)) << error;
    }

    NadrixDescription Record(const wxString& name, const wxString& version)
    {
        NadrixDescription record(name, wxString::FromUTF8(unit->Address()), 7);
        record.version = version;
        return record;
    }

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

    const std::vector<wxString> expected = {support.Viewer(),
                                            "--PasswordFile",
                                            support.Folder() + "/passwd",
                                            "--Display",
                                            "0",
                                            "--WindowName",
                                            name,
                                            wxString::FromUTF8(unit->Address())};
    EXPECT_EQ(support.Arguments(), expected);
    EXPECT_FALSE(wxFileExists("injected"));
    EXPECT_FALSE(wxFileExists(support.Folder() + "/injected"));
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
    const Row rows[] = {{"1.7.5", "1", 5901, 5900}, {"1.8.0", "0", 5900, 5901}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        StartUnit();
        wxString address = wxString::FromUTF8(unit->Address());
        OpenEditor launcher;
        ASSERT_TRUE(launcher.Open(Record("Studio A", row.version))) << "a viewer is launched and awaited";
        EXPECT_EQ(launcher.GetDisplay(), atoi(row.display));
        EXPECT_TRUE(launcher.IsWaiting());
        ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
        ASSERT_GE(support.Arguments().size(), 5u);
        EXPECT_EQ(support.Arguments()[4], row.display);

        EXPECT_TRUE(IsEstablishedConnection(address, row.port)) << "the viewer is on port " << row.port;
        EXPECT_FALSE(IsEstablishedConnection(address, row.otherPort));
        EXPECT_EQ(launcher.CheckConnection(), 0) << "the connection on the display's port ends the wait";
        EXPECT_FALSE(launcher.IsWaiting());
        EXPECT_EQ(launcher.CheckConnection(), 0);
        EXPECT_EQ(VersionCalls(), 0u) << "a known version is not asked for";

        launcher.Close();
        long viewer = support.ReadPid("viewer.pid");
        EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(viewer); }, 5));
        unit.reset();
        wxRemoveFile(support.Folder() + "/started");
        wxRemoveFile(support.Folder() + "/argv");
    }
}

TEST_F(ViewerLauncherTest, EmptyVersionAsksTheUnitOnce)
{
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
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(5900);
    inet_pton(AF_INET, unit->Address().c_str(), &peer.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer), 0);

    OpenEditor launcher;
    EXPECT_FALSE(launcher.Open(Record("Studio A", "1.8.0"))) << "nothing new is launched";
    EXPECT_FALSE(launcher.IsWaiting());
    EXPECT_EQ(launcher.GetProcess(), nullptr);
    PumpFor(0.5);
    EXPECT_FALSE(support.Launched());
    close(fd);
}

TEST_F(ViewerLauncherTest, NoWaitBeforeOpenOrAfterClose)
{
    StartUnit();
    OpenEditor launcher;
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
    EXPECT_EQ(launcher.CheckConnection(), 2) << "an ended viewer never connects: the wait has failed";
    EXPECT_EQ(launcher.CheckConnection(), 0) << "the failure is reported once";
    launcher.Close();
    EXPECT_FALSE(launcher.IsWaiting());
    PumpFor(0.3);
    EXPECT_TRUE(log.errors.empty()) << "first log entry: " << (log.errors.empty() ? "" : log.errors[0]);
}

TEST_F(ViewerLauncherTest, MissingViewerIsReportedAtOnceWithWhereItWasLookedFor)
{
    StartUnit();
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
    EXPECT_EQ(launcher.GetProcess(), current);
    launcher.Close();
    EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(second); }, 5));
}

// The main window's side: the viewer opened for the selected unit, watched once a second for five seconds.
class ViewerWaitTest : public ViewerLauncherTest
{
protected:
    void OpenWindowWithUnit(const std::string& version = "1.8.20090101")
    {
        StartUnit(version);
        frame = NewMainFrame();
        window = frame;
        frame->AddNadrixList("Studio A", IpFromDotted(unit->Address()));
        ASSERT_TRUE(PumpUntil([&] { return Access::Combo(frame)->GetString(0) == "Studio A"; }, 10))
            << "the unit was not described";
    }
    void TearDown() override
    {
        if (window)
            window->Destroy();
        PumpUntil([this] { return !window; }, 5);
    }

    MessageRecorder messages;
    MainFrame* frame = nullptr;
    wxWeakRef<wxWindow> window;
};

TEST_F(ViewerWaitTest, ConnectedViewerEndsTheWaitAndClosesTheWindow)
{
    OpenWindowWithUnit();
    ClickButton(frame, 10004);
    EXPECT_TRUE(Access::Gauge(frame)->IsShown());
    EXPECT_EQ(Access::Gauge(frame)->GetRange(), 5);
    EXPECT_TRUE(PumpUntil([this] { return !window; }, 10)) << "success closes the window";
    long viewer = support.ReadPid("viewer.pid");
    EXPECT_FALSE(ViewerSupportFolder::ProcessGone(viewer)) << "the viewer outlives the window";
}

TEST_F(ViewerWaitTest, ConnectedViewerLeavesTheWindowOpenWithKeepOpen)
{
    OpenWindowWithUnit();
    Access::KeepOpen(frame)->SetValue(true);
    ClickButton(frame, 10004);
    ASSERT_TRUE(PumpUntil([&] { return !Access::Gauge(frame)->IsShown(); }, 10));
    EXPECT_TRUE(window);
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
    EXPECT_FALSE(PumpUntil([this] { return !window; }, 2.5)) << "a cancelled wait is no success";
}

TEST_F(ViewerWaitTest, MissingViewerStartsNoWait)
{
    OpenWindowWithUnit();
    wxRemoveFile(support.Viewer());
    ClickButton(frame, 10004);
    ASSERT_EQ(messages.messages.size(), 1u) << "one message, at once";
    EXPECT_NE(messages.messages[0].text.Find(support.Viewer()), wxNOT_FOUND) << messages.messages[0].text;
    EXPECT_FALSE(Access::Gauge(frame)->IsShown()) << "no \"Searching...\" for a viewer that cannot start";
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
}

TEST_F(ViewerWaitTest, InstallationDriverOpensTheViewerThroughTheWindow)
{
    OpenWindowWithUnit("1.7.20080101");
    Access::KeepOpen(frame)->SetValue(true);
    NadrixDescription record("Studio A", wxString::FromUTF8(unit->Address()), 0);
    frame->OpenViewerFor(record);
    EXPECT_TRUE(Access::Gauge(frame)->IsShown()) << "a five-second wait starts";
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10));
    EXPECT_EQ(support.Arguments()[4], "1");
    ASSERT_TRUE(PumpUntil([&] { return !Access::Gauge(frame)->IsShown(); }, 10));
}
} // namespace
