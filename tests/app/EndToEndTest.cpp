// The program as a user meets it, with every real peer at once: a unit announced through the Avahi daemon and
// answering as a fake unit reaches the chooser and leaves it with its announcement; "Show Drive" mounts the
// unit's share from the Samba on 127.0.0.1 through GVfs, opens it in the file manager and closes the window;
// "Help" loads the web module and opens a new help browser at each click. On a machine without a file manager
// the mounted drive is not taken as shown: the user learns what is missing and the window stays; a mount that
// fails after its wait was cancelled leaves the next viewer its whole wait; the shares of a typed address's
// unit are listed while the window shows its wait, which Cancel ends.
#include "Announcement.h"
#include "AppTestSupport.h"
#include "DriveTestSupport.h"
#include "MainFrameTestAccess.h"
#include "PlatformTestSupport.h"
#include "ViewerTestSupport.h"
#include "support/FakeUnit.h"

#include "app/MainFrame.h"
#include "linux/DiskSharing.h"

#include <gtest/gtest.h>

#include <wx/combobox.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <gio/gio.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using apptest::AnnouncedUnit;
using apptest::DriveMessages;
using apptest::NewDiscoveringMainFrame;
using apptest::PrivateHome;
using apptest::PumpFor;
using apptest::PumpUntil;
using apptest::TempFolder;
using platformtest::UnmountLoopbackShares;

namespace
{
bool ComboHas(MainFrame* frame, const wxString& name)
{
    return MainFrameTestAccess::Combo(frame)->FindString(name, true) != wxNOT_FOUND;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A fake unit of this version on 127.0.0.1, where the test Samba serves the units' drives, with none of the
// shares mounted yet.
std::unique_ptr<FakeUnit> StartUnitBesideTheTestSamba(const std::string& version,
                                                      const std::string& model = "")
{
    UnmountLoopbackShares();
    FakeUnitState state;
    state.version = version;
    if (!model.empty())
        state.model = model;
    auto unit = std::make_unique<FakeUnit>("127.0.0.1", state);
    std::string error;
    EXPECT_TRUE(unit->Start(false, &error)) << error;
    return unit;
}
} // namespace

TEST(EndToEnd, AnnouncedUnitAppearsInTheChooserAndLeavesWithItsAnnouncement)
{
    PrivateHome home;
    FakeUnitState state;
    state.version = "1.8.20090101";
    state.model = "Nadrix";
    FakeUnit unit("", state);
    std::string error;
    ASSERT_TRUE(unit.StartOnFreeAddress("127.0.3.", 1, 250, false, &error)) << error;

    // A name of its own (other test programs announce on the same daemon), with a non-ASCII letter.
    const std::string pid = std::to_string(getpid());
    const std::string name = "Stüdio E2E " + pid;
    const std::string hostName = "nadrix-e2e-" + pid + ".local";
    AnnouncedUnit announced(name, hostName, unit.Address());

    MainFrame* frame = NewDiscoveringMainFrame();
    wxWeakRef<MainFrame> alive(frame);
    const wxString unitName = wxString::FromUTF8(name.c_str());
    ASSERT_TRUE(PumpUntil([&] { return ComboHas(frame, unitName); }, 15))
        << "the announced unit never reached the chooser";

    NadrixDescriptionList& units = MainFrameTestAccess::Units(frame);
    bool found = false;
    const unsigned uid = units.FindUidByName(unitName, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(unit.Address(), std::string(units.Find(uid)->address.utf8_str()));
    EXPECT_EQ("1.8.20090101", std::string(units.Find(uid)->version.utf8_str()));
    EXPECT_TRUE(MainFrameTestAccess::ShowDriveButton(frame)->IsShown()) << "a Nadrix model shows Show Drive";
    if (MainFrameTestAccess::Combo(frame)->GetCount() == 1)
    {
        EXPECT_EQ(unitName, MainFrameTestAccess::Combo(frame)->GetValue()) << "the first unit is selected";
    }

    announced.Withdraw();
    EXPECT_TRUE(PumpUntil([&] { return !ComboHas(frame, unitName); }, 15))
        << "the unit stayed in the chooser after its announcement went away";

    if (alive)
        frame->Destroy();
    PumpFor(0.2);
}

// The unit on 127.0.0.1, where the test Samba serves its drive; version 1.7 means the share "Hard Drive".
TEST(EndToEnd, ShowDriveMountsTheUnitsShareOpensItAndClosesTheWindow)
{
    PrivateHome home;
    std::unique_ptr<FakeUnit> unit = StartUnitBesideTheTestSamba("1.7.20081010", "Nadrix");
    ASSERT_FALSE(HasFailure());

    // A stand-in file manager that records what it was asked to open.
    TempFolder bin;
    const std::string openLog = std::string(home.Path().utf8_str()) + "/xdg-open.log";
    const std::string standIn = std::string(bin.Path().utf8_str()) + "/xdg-open";
    std::ofstream(standIn) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << openLog << "'\n";
    chmod(standIn.c_str(), 0755);
    wxString savedPath;
    wxGetEnv("PATH", &savedPath);
    wxSetEnv("PATH", bin.Path() + ":" + savedPath);
    DriveMessages driveMessages;
    std::vector<wxString>& messages = driveMessages.texts;

    MainFrame* frame = NewMainFrame();
    wxWeakRef<MainFrame> alive(frame);
    frame->AddNadrixList("Drive Unit", 0x7F000001);
    ASSERT_TRUE(PumpUntil([&] { return ComboHas(frame, "Drive Unit"); }, 10));

    ClickButton(frame, 10003);
    EXPECT_TRUE(PumpUntil([&] { return !alive; }, 40)) << "the window stayed open after the drive was shown";
    EXPECT_TRUE(messages.empty()) << "unexpected message: "
                                  << (messages.empty() ? "" : messages[0].utf8_str());

    const std::string opened = ReadFile(openLog);
    EXPECT_NE(std::string::npos, opened.find("share=hard%20drive"))
        << "the file manager was asked to open: " << opened;
    EXPECT_EQ(std::string::npos, opened.find("xgvf")) << "the password reached the file manager's arguments";
    EXPECT_EQ(std::string::npos, ReadFile(std::string(home.SettingsFile().utf8_str())).find("xgvf"))
        << "the program must never write the share password";

    if (alive)
        frame->Destroy();
    wxSetEnv("PATH", savedPath);
    UnmountLoopbackShares();
}

// An address typed into the chooser, of a unit of version 1.8 that is not announced: its name is not known,
// so its drive is found among its shares (the test Samba serves "Hard Drive" and "Studio A HD"), mounted and
// shown. The unit's account reaches smbclient in a file, never on its command line, where any user could read
// it.
TEST(EndToEnd, ShowDriveOfATypedAddressFindsTheUnitsOwnDrive)
{
    PrivateHome home;
    std::unique_ptr<FakeUnit> unit = StartUnitBesideTheTestSamba("1.8.20090101");
    ASSERT_FALSE(HasFailure());

    // Stand-ins that record their arguments: the file manager, and smbclient before it runs the real one.
    TempFolder bin;
    wxString savedPath;
    wxGetEnv("PATH", &savedPath);
    const std::string openLog = std::string(home.Path().utf8_str()) + "/xdg-open.log";
    const std::string smbLog = std::string(home.Path().utf8_str()) + "/smbclient.log";
    const std::string folder(bin.Path().utf8_str());
    std::ofstream(folder + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << openLog << "'\n";
    std::ofstream(folder + "/smbclient") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << smbLog << "'\nPATH='"
                                         << savedPath.utf8_str() << "' exec smbclient \"$@\"\n";
    chmod((folder + "/xdg-open").c_str(), 0755);
    chmod((folder + "/smbclient").c_str(), 0755);
    wxSetEnv("PATH", bin.Path() + ":" + savedPath);
    DriveMessages driveMessages;
    std::vector<wxString>& messages = driveMessages.texts;

    MainFrame* frame = NewMainFrame();
    wxWeakRef<MainFrame> alive(frame);
    MainFrameTestAccess::Combo(frame)->SetValue("127.0.0.1");
    ClickButton(frame, 10003);
    EXPECT_TRUE(PumpUntil([&] { return !alive; }, 40))
        << "the window stayed open; messages: " << (messages.empty() ? "" : messages[0].utf8_str());
    EXPECT_TRUE(messages.empty()) << "unexpected message: "
                                  << (messages.empty() ? "" : messages[0].utf8_str());
    const std::string opened = ReadFile(openLog);
    EXPECT_NE(std::string::npos, opened.find("share=studio%20a%20hd"))
        << "the file manager was asked to open: " << opened;
    const std::string asked = ReadFile(smbLog);
    EXPECT_NE(std::string::npos, asked.find("--list=127.0.0.1")) << "smbclient was run with: " << asked;
    EXPECT_EQ(std::string::npos, asked.find("xgvf")) << "the password was on smbclient's command line";
    EXPECT_EQ(std::string::npos, asked.find("Atrld")) << "the account was on smbclient's command line";

    if (alive)
        frame->Destroy();
    wxSetEnv("PATH", savedPath);
    UnmountLoopbackShares();
}

// The same for a unit whose SMB server takes the connection and never answers: the window shows its wait
// with Cancel while the unit lists its shares, Cancel ends the listing at once and silently, and the next
// "Show Drive" has its whole wait again, which ends with a message that says why the drive was not found.
TEST(EndToEnd, ShowDriveOfATypedAddressWaitsWithCancelWhileTheUnitListsItsShares)
{
    PrivateHome home;
    const char* const address = "127.0.0.94";
    platformtest::SilentSmbServer server(address);
    ASSERT_TRUE(server.Listening()) << "nothing could listen on " << address << ":445";
    FakeUnitState state;
    state.version = "1.8.20090101";
    FakeUnit unit(address, state);
    std::string error;
    ASSERT_TRUE(unit.Start(false, &error)) << error;
    DriveMessages driveMessages;
    std::vector<wxString>& messages = driveMessages.texts;
    const auto listing = [&] { return platformtest::ShareListingRuns(address); };

    MainFrame* frame = NewMainFrame();
    wxWeakRef<MainFrame> alive(frame);
    MainFrameTestAccess::Combo(frame)->SetValue(address);
    ClickButton(frame, 10003);
    ASSERT_TRUE(PumpUntil(listing, 20)) << "the unit's shares were never asked for while the window ran";
    EXPECT_TRUE(MainFrameTestAccess::Gauge(frame)->IsShown()) << "no wait is shown while the unit is asked";
    EXPECT_FALSE(MainFrameTestAccess::ShowDriveButton(frame)->IsEnabled());

    ClickButton(frame, 10010);
    EXPECT_FALSE(listing()) << "Cancel left smbclient asking the unit";
    EXPECT_FALSE(MainFrameTestAccess::Gauge(frame)->IsShown());
    EXPECT_TRUE(MainFrameTestAccess::Combo(frame)->IsEnabled());
    PumpFor(1.5);
    EXPECT_TRUE(messages.empty()) << "a cancelled listing said: " << messages[0].utf8_str();
    ASSERT_TRUE(alive) << "Cancel closed the window";

    ClickButton(frame, 10003);
    ASSERT_TRUE(PumpUntil(listing, 20)) << "the second Show Drive did not ask the unit";
    EXPECT_TRUE(MainFrameTestAccess::Gauge(frame)->IsShown());
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }, 30)) << "the listing's end was never told";
    EXPECT_NE(wxNOT_FOUND, messages[0].Find("could not be listed")) << messages[0].utf8_str();
    EXPECT_TRUE(PumpUntil([&] { return !MainFrameTestAccess::Gauge(frame)->IsShown(); }, 5))
        << "the wait went on after its failure was told";
    EXPECT_TRUE(alive) << "a drive that was not found closed the window";

    if (alive)
        frame->Destroy();
    PumpFor(0.2);
}

TEST(EndToEnd, EveryHelpClickOpensItsOwnHelpBrowser)
{
    PrivateHome home;
    MainFrame* frame = NewMainFrame();

    ClickButton(frame, 10013);
    ClickButton(frame, 10013);

    // The help browser comes from the web module, which the program loads on the first click.
    std::vector<wxWindow*> browsers;
    for (wxWindow* child : frame->GetChildren())
        if (child->GetClassInfo()->GetClassName() == wxString("HelpDeskBrowser"))
            browsers.push_back(child);
    ASSERT_EQ(2u, browsers.size()) << "each click opens its own help browser";
    for (wxWindow* browser : browsers)
    {
        EXPECT_TRUE(browser->IsShown());
        EXPECT_EQ("Belvan Remote Control - Help", browser->GetLabel());
        wxWindow* webView = wxWindow::FindWindowById(10002, browser);
        ASSERT_TRUE(webView) << "the help browser holds no web view";
        EXPECT_EQ(wxString("wxWebKitCtrl"), webView->GetClassInfo()->GetClassName());
    }
    frame->Destroy();
    PumpFor(0.3);
}

// A unit of version 1.8 named "Nowhere" has the share "Nowhere HD", which the Samba on 127.0.0.1 does not
// serve: the mount fails, the user is told once, and the wait ends then instead of running to its limit.
TEST(EndToEnd, ShowDriveWhoseShareCannotBeMountedEndsTheWaitAtOnce)
{
    PrivateHome home;
    std::unique_ptr<FakeUnit> unit = StartUnitBesideTheTestSamba("1.8.20090101");
    ASSERT_FALSE(HasFailure());
    DriveMessages driveMessages;
    std::vector<wxString>& messages = driveMessages.texts;

    MainFrame* frame = NewMainFrame();
    wxWeakRef<MainFrame> alive(frame);
    frame->AddNadrixList("Nowhere", 0x7F000001);
    ASSERT_TRUE(PumpUntil([&] { return ComboHas(frame, "Nowhere"); }, 10));
    ClickButton(frame, 10003);
    wxGauge* gauge = MainFrameTestAccess::Gauge(frame);
    ASSERT_TRUE(gauge->IsShown()) << "the mount is waited for";

    ASSERT_TRUE(PumpUntil([&] { return !messages.empty(); }, 40)) << "the failed mount was not reported";
    EXPECT_EQ(messages[0], "Unable to find the unit's drive.  Please check your connections and try again.");
    EXPECT_TRUE(PumpUntil([&] { return !gauge->IsShown(); }, 3)) << "the wait went on after the failure";
    EXPECT_LT(gauge->GetValue(), gauge->GetRange()) << "the failure ran to the time limit";
    PumpFor(1.5);
    EXPECT_TRUE(alive) << "a failure never closes the window";
    EXPECT_EQ(messages.size(), 1u) << "told once";
    EXPECT_TRUE(MainFrameTestAccess::ShowDriveButton(frame)->IsEnabled());

    if (alive)
        frame->Destroy();
    UnmountLoopbackShares();
}

// As found: "Show Drive" with no file manager installed. The drive mounts, xdg-open finds no way to show it;
// the program says what is missing, and the window stays instead of closing as if the drive were shown.
TEST(EndToEnd, ShowDriveWithoutAFileManagerSaysWhatIsMissingAndTheWindowStays)
{
    PrivateHome home;
    UnmountLoopbackShares();
    FakeUnitState state;
    state.version = "1.7.20081010";
    FakeUnit unit("127.0.0.1", state);
    std::string error;
    ASSERT_TRUE(unit.Start(false, &error)) << error;
    DriveMessages driveMessages;
    std::vector<wxString>& messages = driveMessages.texts;
    platformtest::WithoutAFileManager noFileManager;

    MainFrame* frame = NewMainFrame();
    wxWeakRef<MainFrame> alive(frame);
    ASSERT_FALSE(MainFrameTestAccess::KeepOpen(frame)->GetValue()) << "success would close the window";
    frame->AddNadrixList("Drive Unit", 0x7F000001);
    ASSERT_TRUE(PumpUntil([&] { return ComboHas(frame, "Drive Unit"); }, 10));
    ClickButton(frame, 10003);
    wxGauge* gauge = MainFrameTestAccess::Gauge(frame);
    ASSERT_TRUE(PumpUntil([&] { return !messages.empty() || !alive; }, 40)) << "nothing was told";
    ASSERT_TRUE(alive) << "the window closed as if the drive had been shown";
    EXPECT_NE(messages[0].Find("no file manager is installed"), wxNOT_FOUND) << messages[0];
    EXPECT_NE(messages[0].Find("share=hard%20drive"), wxNOT_FOUND) << "where the drive is: " << messages[0];
    EXPECT_TRUE(PumpUntil([&] { return !gauge->IsShown(); }, 3)) << "the wait went on after the failure";
    EXPECT_LT(gauge->GetValue(), gauge->GetRange()) << "the failure ran to the time limit";
    PumpFor(1.5);
    EXPECT_TRUE(alive) << "a drive that was not shown never closes the window";
    EXPECT_EQ(messages.size(), 1u) << "told once";
    EXPECT_TRUE(MainFrameTestAccess::ShowDriveButton(frame)->IsEnabled());

    if (alive)
        frame->Destroy();
    UnmountLoopbackShares();
}

// A mount that fails after its wait was cancelled is told, but its failure belongs to that cancelled
// operation: the next "Open Viewer" gets its whole five-tick wait instead of ending at its first tick.
TEST(EndToEnd, MountFailingAfterItsWaitWasCancelledLeavesTheViewerItsWholeWait)
{
    PrivateHome home;
    UnmountLoopbackShares();
    apptest::ViewerSupportFolder support;
    support.SetMode("noconnect");
    FakeUnitState state;
    state.version = "1.8.20090101";
    FakeUnit unit("127.0.0.1", state);
    std::string error;
    ASSERT_TRUE(unit.Start(false, &error)) << error;
    DriveMessages driveMessages;
    apptest::MessageRecorder mainMessages;

    MainFrame* frame = NewMainFrame();
    wxWeakRef<MainFrame> alive(frame);
    MainFrameTestAccess::KeepOpen(frame)->SetValue(true);
    frame->AddNadrixList("Nowhere", 0x7F000001);
    ASSERT_TRUE(PumpUntil([&] { return ComboHas(frame, "Nowhere"); }, 10));
    ClickButton(frame, 10003);
    ClickButton(frame, 10010);
    wxGauge* gauge = MainFrameTestAccess::Gauge(frame);
    EXPECT_FALSE(gauge->IsShown()) << "Cancel ends the wait at once";
    ASSERT_TRUE(PumpUntil([&] { return !driveMessages.texts.empty(); }, 40))
        << "the failed mount was not told";

    ClickButton(frame, 10004);
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10)) << "the viewer did not start";
    ASSERT_TRUE(PumpUntil([&] { return !gauge->IsShown(); }, 15)) << "the wait never ended";
    EXPECT_EQ(gauge->GetValue(), gauge->GetRange()) << "the viewer's wait ended on the drive's old failure";
    EXPECT_TRUE(mainMessages.messages.empty()) << mainMessages.messages[0].text;

    if (alive)
        frame->Destroy();
    UnmountLoopbackShares();
}
