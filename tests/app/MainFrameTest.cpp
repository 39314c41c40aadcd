// The main window without units on the network: its controls and first state, its settings, the buttons'
// actions and the timed operation with its progress gauge, the About box and quitting. Drive sharing is a
// stand-in here (its real mounts are tested with Samba elsewhere); everything else is the real window.
#include "AppTestSupport.h"
#include "MainFrameTestAccess.h"

#include "app/AboutDialog.h"
#include "unitlink/BuildDate.h"
#include "Settings.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <vector>

using namespace apptest;
using Access = MainFrameTestAccess;

namespace
{
// Packs the four parts of a dotted address into one integer, highest part first. For example,
// IpOf(127, 0, 2, 250) is 127·16777216 + 2·256 + 250 = 2130707194. Each part must be below 256, or
// its bits spill into the neighbouring part's byte.
unsigned IpOf(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// Fixture for every window test. Each test gets its own home, whose settings file it writes and
// reads back through home, and a recorder that collects message boxes instead of showing them. The
// window is also held through a weak reference, so a test can tell when wx has really destroyed
// it.
class MainFrameTest : public testing::Test
{
protected:
    // Opens a fresh main window, optionally with a unit as given on the command line. frame is the
    // pointer used for calls, and window is the reference that turns null once wx destroys the
    // window. Loops that call this again first destroy the earlier window and wait for it.
    void Open(const wxString& preselect = wxString())
    {
        frame = NewMainFrame(preselect);
        window = frame;
    }

    // A unit as the unit list holds it once described; nothing answers at its address.
    unsigned AddDescribedUnit(const wxString& name, unsigned ip, const wxString& model = "Nadrix 8")
    {
        frame->AddNadrixList(name, ip);
        // The list assigns the uid, so the entry is found again by name to fill it in as a
        // description would.
        unsigned uid = Access::Units(frame).FindUidByName(name, nullptr);
        NadrixDescription* unit = Access::Units(frame).Find(uid);
        unit->version = "1.8.0";
        unit->info = model;
        // The version and model are set before the frame is told, so they are already in place
        // when it handles the notice.
        frame->OnNadrixDescribed(uid);
        return uid;
    }

    // Pumps events until wx has destroyed the window, and returns false if that takes longer than
    // the given seconds. Top-level windows are deleted later by wx, so a check made right after
    // Close() would still see the window.
    bool WaitForClose(double seconds = 5)
    {
        return PumpUntil([this] { return !window; }, seconds);
    }

    // Destroys any window a test left open and waits for it, so the next test never meets a frame
    // from an earlier one. A time-out here is ignored.
    void TearDown() override
    {
        if (window)
            window->Destroy();
        PumpUntil([this] { return !window; }, 5);
    }

    // Holds the settings file that the tests write before Open and read after closing.
    PrivateHome home;
    // Collects each message box as text, caption and style, so no dialog blocks the test.
    MessageRecorder messages;
    MainFrame* frame = nullptr;
    // Turns null by itself when wx destroys the window, unlike frame.
    wxWeakRef<wxWindow> window;
};

// One expected control: its window id, its label with the mnemonic ampersand, and its tooltip,
// where an empty text means no tooltip.
struct ControlRow
{
    wxWindowID id;
    const char* label;
    const char* tooltip;
};

TEST_F(MainFrameTest, ControlsCarryTheirIdsLabelsAndTooltips)
{
    Open();
    const ControlRow rows[] = {
        {10003, "Show &Drive", "Click to open a window for Nadrix's hard drive"},
        {10004, "Open &Viewer", "Click to open Nadrix's editor window"},
        {10006, "&Keep this window open", "Keep this window open after opening editor or hard drive window"},
        {10008, "&Plantory", "Click to install plugins on Nadrix"},
        {10010, "Cancel", ""},
        {10013, "&Help", "Click here for help"},
        {10014, "About", ""},
    };
    for (const ControlRow& row : rows)
    {
        wxWindow* control = wxWindow::FindWindowById(row.id, frame);
        // ASSERT stops the loop at the first missing id, since reading the label of a null control
        // would crash.
        ASSERT_NE(control, nullptr) << "no control with id " << row.id;
        EXPECT_EQ(control->GetLabel(), row.label) << "label of control " << row.id;
        EXPECT_EQ(control->GetToolTipText(), row.tooltip) << "tooltip of control " << row.id;
    }
    wxComboBox* combo = Access::Combo(frame);
    EXPECT_EQ(combo->GetId(), 10000);
    EXPECT_EQ(combo->GetToolTipText(), "Choose a Nadrix from the list or type in an IP address");
    EXPECT_EQ(Access::Gauge(frame)->GetId(), 10005);
    // The panel and the empty text have no label to compare, so only their presence is checked.
    EXPECT_NE(wxWindow::FindWindowById(10001, frame), nullptr) << "the panel";
    EXPECT_NE(wxWindow::FindWindowById(10011, frame), nullptr) << "the progress row's empty text";
    EXPECT_EQ(frame->GetId(), 10002);
    EXPECT_EQ(frame->GetName(), "frame");
    // A fixed-size window: no resize border, no maximise box.
    EXPECT_FALSE(frame->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(frame->HasFlag(wxMAXIMIZE_BOX));
}

TEST_F(MainFrameTest, StartsWithThePlaceholderSelectedAndTheActionsDisabled)
{
    Open();
    wxComboBox* combo = Access::Combo(frame);
    // Before any unit is found, the list holds exactly one placeholder entry, which is selected
    // but counts as no unit.
    ASSERT_EQ(combo->GetCount(), 1u);
    EXPECT_EQ(combo->GetString(0), "Scanning for Devices...");
    EXPECT_EQ(combo->GetSelection(), 0);
    EXPECT_EQ(combo->GetValue(), "Scanning for Devices...");
    EXPECT_EQ(frame->GetUnitText(), "") << "the placeholder is no unit text";
    EXPECT_FALSE(Access::OpenViewerButton(frame)->IsEnabled());
    EXPECT_FALSE(Access::ShowDriveButton(frame)->IsEnabled());
    EXPECT_FALSE(Access::PlantoryButton(frame)->IsEnabled());
    EXPECT_TRUE(Access::HelpButton(frame)->IsEnabled());
    EXPECT_EQ(frame->GetDefaultItem(), Access::HelpButton(frame)) << "Help is the default button";
    EXPECT_FALSE(Access::Gauge(frame)->IsShown()) << "the progress row starts hidden";
    EXPECT_FALSE(wxWindow::FindWindowById(10010, frame)->IsShown()) << "Cancel starts hidden";
    EXPECT_TRUE(wxWindow::FindWindowById(10011, frame)->IsShown());
}

TEST_F(MainFrameTest, FirstRunStartsWithoutDriveAndPlantoryButtons)
{
    Open();
    EXPECT_FALSE(Access::KeepOpen(frame)->GetValue());
    EXPECT_EQ(Access::Preselect(frame), "");
    // This default is why the Drive and Plantory buttons are hidden below; the next test stores 0
    // and gets them shown.
    EXPECT_TRUE(Access::LastUnitWasBelvanBox(frame)) << "the flag defaults to true";
    EXPECT_FALSE(Access::ShowDriveButton(frame)->IsShown());
    EXPECT_FALSE(Access::PlantoryButton(frame)->IsShown());
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsShown());
}

TEST_F(MainFrameTest, ReadsTheStoredSettings)
{
    // Settings are stored as key=value lines, one key per line.
    home.WriteSettings("StayOpen=1\nNadrix=Studio A\nLastUnitWasBelvanBox=0\n");
    Open();
    EXPECT_TRUE(Access::KeepOpen(frame)->GetValue());
    EXPECT_EQ(Access::Preselect(frame), "Studio A");
    EXPECT_FALSE(Access::LastUnitWasBelvanBox(frame));
    EXPECT_TRUE(Access::ShowDriveButton(frame)->IsShown());
    EXPECT_TRUE(Access::PlantoryButton(frame)->IsShown());
}

TEST_F(MainFrameTest, CommandLineUnitReplacesTheRememberedOne)
{
    home.WriteSettings("Nadrix=Studio A\n");
    // A unit given to Open takes the place of the Nadrix value read from the settings.
    Open("10.0.0.7");
    EXPECT_EQ(Access::Preselect(frame), "10.0.0.7");
}

TEST_F(MainFrameTest, ClosingWritesTheThreeSettingsInOrder)
{
    Open();
    AddDescribedUnit("Studio A", IpOf(127, 0, 2, 250));
    Access::KeepOpen(frame)->SetValue(true);
    frame->Close();
    ASSERT_TRUE(WaitForClose()) << "an ordinary close destroys the window";
    // The whole file is compared, so the order counts: keep-open first, then the flag, then the
    // unit name. The flag reads 0 here after the added unit, as in the typed-text test below.
    EXPECT_EQ(home.ReadSettings(), "StayOpen=1\nLastUnitWasBelvanBox=0\nNadrix=Studio A\n");
}

// Values that look like environment variables are text: a unit named "$HOME" must come back as "$HOME" to be
// preselected, and a password with a "$" must reach the mount unchanged.
TEST_F(MainFrameTest, SettingsReadBackExactlyAsWritten)
{
    // Each value goes round twice: through a close and a reopen as the unit name, and directly
    // through the settings store as the password.
    for (const char* value : {"$HOME", "${USER}x", "\\$HOME", "%HOME%", "a$b$", "\\n"})
    {
        SCOPED_TRACE(value);
        Open();
        // As in the closing test above, the added unit is what closing stores as Nadrix.
        AddDescribedUnit(wxString::FromUTF8(value), IpOf(127, 0, 2, 250));
        frame->Close();
        ASSERT_TRUE(WaitForClose());
        Open();
        EXPECT_EQ(Access::Preselect(frame), wxString::FromUTF8(value))
            << "settings file: " << home.ReadSettings();
        // Destroy sends no close event, so the reopened window stores nothing and the file stays
        // as the first close wrote it.
        window->Destroy();
        ASSERT_TRUE(WaitForClose());

        // The password key is written and read without any window, through the same store that
        // holds the window's settings.
        OpenSettings()->Write("SmbPassword", wxString::FromUTF8(value));
        EXPECT_EQ(OpenSettings()->Read("SmbPassword", ""), wxString::FromUTF8(value));
    }
}

TEST_F(MainFrameTest, ClosingWithOnlyThePlaceholderStoresNoUnit)
{
    home.WriteSettings("StayOpen=0\nLastUnitWasBelvanBox=1\nNadrix=Studio A\n");
    Open();
    frame->Close();
    ASSERT_TRUE(WaitForClose());
    // With only the placeholder, the stored name is emptied rather than kept as "Studio A", while
    // the other two keys are written back as they were read.
    EXPECT_EQ(home.ReadSettings(), "StayOpen=0\nLastUnitWasBelvanBox=1\nNadrix=\n");
}

TEST_F(MainFrameTest, ClosingWithTypedTextThatIsNoEntryStoresNoUnit)
{
    Open();
    AddDescribedUnit("Studio A", IpOf(127, 0, 2, 250));
    // Typed text that matches no entry counts as no unit for storing, even though a described unit
    // is in the list.
    Access::Combo(frame)->SetValue("Studio B");
    frame->Close();
    ASSERT_TRUE(WaitForClose());
    EXPECT_EQ(home.ReadSettings(), "StayOpen=0\nLastUnitWasBelvanBox=0\nNadrix=\n");
}

TEST_F(MainFrameTest, TypedTextEnablesTheActionsAndTextThatNamesNoUnitGetsAClearMessage)
{
    Open();
    wxComboBox* combo = Access::Combo(frame);
    // Any non-empty text enables the three actions and makes Open Viewer the default button,
    // before the text is checked against the list.
    combo->SetValue("10.0.0.7");
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
    EXPECT_TRUE(Access::ShowDriveButton(frame)->IsEnabled());
    EXPECT_TRUE(Access::PlantoryButton(frame)->IsEnabled());
    EXPECT_EQ(frame->GetDefaultItem(), Access::OpenViewerButton(frame));

    // Text that is neither a listed unit nor an address: the user learns what to type instead.
    combo->SetValue("Studio Z");
    ClickButton(frame, 10004);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "\"Studio Z\" is neither a unit in the list nor an IP address.\n\n"
                                         "Choose a unit from the list, or type its name or its IPv4 address "
                                         "(such as 192.168.1.20).");
    EXPECT_EQ(messages.messages[0].caption, "Belvan Remote Control");
    // The timer is null until some operation first creates it; here the text is rejected before
    // that.
    EXPECT_EQ(Access::ProgressTimer(frame), nullptr) << "no operation starts";

    // An address where no unit answers: it is asked as a wait of its own, then said so, with the address.
    messages.messages.clear();
    // An address in the loopback range where no unit answers, so the query runs until it gives up;
    // hence the 15-second wait.
    combo->SetValue("127.0.2.254");
    ClickButton(frame, 10003);
    EXPECT_TRUE(Access::Gauge(frame)->IsShown()) << "the address is asked with \"Searching...\"";
    ASSERT_TRUE(PumpUntil([&] { return !messages.messages.empty(); }, 15)) << "no answer was told";
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_TRUE(messages.messages[0].text.StartsWith("No Nadrix unit answers at 127.0.2.254."))
        << messages.messages[0].text;
    EXPECT_FALSE(Access::Gauge(frame)->IsShown()) << "the wait ends with the answer";
    // By now the timer exists, but it is stopped because nothing follows a failed search.
    EXPECT_FALSE(Access::ProgressTimer(frame)->IsRunning()) << "no operation follows";
    EXPECT_TRUE(Access::Combo(frame)->IsEnabled());

    // Emptying the text disables the actions again and hands the default back to Help.
    combo->SetValue("");
    EXPECT_FALSE(Access::OpenViewerButton(frame)->IsEnabled());
    EXPECT_EQ(frame->GetDefaultItem(), Access::HelpButton(frame));
}

TEST_F(MainFrameTest, ShowDriveWithoutAUnitOnlyReports)
{
    Open();
    // State 1 is the state the running-mount tests use, yet no open happens, because without a
    // unit the click only reports.
    auto* sharing = new StandInDiskSharing(1);
    Access::ReplaceDiskSharing(frame, sharing);
    ClickButton(frame, 10003);
    ASSERT_EQ(messages.messages.size(), 1u);
    // The single message must be a real report, not a debug box.
    EXPECT_NE(messages.messages[0].caption, "DEBUG");
    EXPECT_TRUE(sharing->openedNames.empty());
    EXPECT_FALSE(Access::Gauge(frame)->IsShown());
}

TEST_F(MainFrameTest, ShowDriveOfAMountedDriveStartsNoOperation)
{
    Open();
    AddDescribedUnit("Studio A", IpOf(127, 0, 2, 250));
    // Created in state 0, the drive counts as mounted already, so opening it finishes at once and
    // needs no progress.
    auto* sharing = new StandInDiskSharing(0);
    Access::ReplaceDiskSharing(frame, sharing);
    ClickButton(frame, 10003);
    ASSERT_EQ(sharing->openedNames.size(), 1u);
    EXPECT_EQ(sharing->openedNames[0], "Studio A");
    EXPECT_EQ(Access::ProgressTimer(frame), nullptr);
    EXPECT_FALSE(Access::Gauge(frame)->IsShown());
    // Pumping 1.5 seconds gives any pending tick time to fire; the window must still be there
    // afterwards.
    PumpFor(1.5);
    EXPECT_TRUE(window) << "the window stays";
}

TEST_F(MainFrameTest, FinishedMountClosesTheWindowOnTheNextTick)
{
    Open();
    AddDescribedUnit("Studio A", IpOf(127, 0, 2, 250));
    auto* sharing = new StandInDiskSharing(1);
    Access::ReplaceDiskSharing(frame, sharing);
    ClickButton(frame, 10003);

    wxGauge* gauge = Access::Gauge(frame);
    EXPECT_TRUE(gauge->IsShown());
    EXPECT_TRUE(wxWindow::FindWindowById(10010, frame)->IsShown()) << "Cancel shows with the gauge";
    // The gauge has ten steps and the click already counts the first one. Each timer tick adds one
    // step, and reaching the range is the time limit.
    EXPECT_EQ(gauge->GetRange(), 10);
    EXPECT_EQ(gauge->GetValue(), 1);
    EXPECT_FALSE(Access::Combo(frame)->IsEnabled());
    EXPECT_FALSE(Access::OpenViewerButton(frame)->IsEnabled());
    EXPECT_FALSE(Access::ShowDriveButton(frame)->IsEnabled());
    EXPECT_FALSE(Access::PlantoryButton(frame)->IsEnabled());
    EXPECT_TRUE(Access::HelpButton(frame)->IsEnabled());

    // Reaching step 2 proves the timer ticks while the mount is still running.
    ASSERT_TRUE(PumpUntil([&] { return gauge->GetValue() == 2; }, 5)) << "one step per tick";
    // State 0 now marks the mount as finished. The next tick sees it and, with keep-open clear,
    // closes the window.
    sharing->state = 0;
    EXPECT_TRUE(WaitForClose()) << "success closes the window when keep-open is clear";
    EXPECT_NE(home.ReadSettings().find("Nadrix=Studio A"), std::string::npos) << "closing kept the settings";
}

TEST_F(MainFrameTest, KeepOpenOrAnOpenPlantoryWindowKeepsTheWindowAfterSuccess)
{
    for (bool plantory : {false, true})
    {
        SCOPED_TRACE(plantory ? "Plantory window open" : "keep-open set");
        Open();
        AddDescribedUnit("Studio A", IpOf(127, 0, 2, 250));
        // Either condition alone must keep the window after a success, so each case sets only one
        // of them.
        if (plantory)
            Access::SetPlantoryOpen(frame, true);
        else
            Access::KeepOpen(frame)->SetValue(true);
        auto* sharing = new StandInDiskSharing(1);
        Access::ReplaceDiskSharing(frame, sharing);
        ClickButton(frame, 10003);
        sharing->state = 0;

        // Ending the operation hides the gauge, and that is the sign the success was handled.
        ASSERT_TRUE(PumpUntil([&] { return !Access::Gauge(frame)->IsShown(); }, 5)) << "the operation ends";
        EXPECT_TRUE(window) << "the window stays";
        EXPECT_FALSE(Access::ProgressTimer(frame)->IsRunning());
        EXPECT_TRUE(Access::Combo(frame)->IsEnabled());
        EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
        EXPECT_TRUE(Access::ShowDriveButton(frame)->IsEnabled());
        // Destroyed directly so the next pass opens its window alone.
        window->Destroy();
        PumpUntil([this] { return !window; }, 5);
    }
}

TEST_F(MainFrameTest, UnitThatDoesNotAnswerStartsNoOperation)
{
    Open();
    AddDescribedUnit("Studio A", IpOf(127, 0, 2, 250));
    // State 2 from the start means the failure is known at the click, before any operation could
    // begin.
    auto* sharing = new StandInDiskSharing(2);
    Access::ReplaceDiskSharing(frame, sharing);
    ClickButton(frame, 10003);
    EXPECT_EQ(sharing->openedNames.size(), 1u);
    EXPECT_EQ(Access::ProgressTimer(frame), nullptr)
        << "a failure reported at once leaves nothing to wait for";
    EXPECT_FALSE(Access::Gauge(frame)->IsShown());
    EXPECT_TRUE(Access::ShowDriveButton(frame)->IsEnabled());
}

TEST_F(MainFrameTest, MountThatFailsEndsTheOperationAtOnceAndTheWindowStays)
{
    Open();
    AddDescribedUnit("Studio A", IpOf(127, 0, 2, 250));
    auto* sharing = new StandInDiskSharing(1);
    Access::ReplaceDiskSharing(frame, sharing);
    ClickButton(frame, 10003);
    ASSERT_TRUE(Access::Gauge(frame)->IsShown());
    sharing->state = 2; // the mount ended without the share, and the user was told

    // Up to 15 seconds are allowed, but the failure must end the operation before the gauge fills.
    ASSERT_TRUE(PumpUntil([&] { return !Access::Gauge(frame)->IsShown(); }, 15))
        << "the operation never ended";
    EXPECT_LT(Access::Gauge(frame)->GetValue(), 10) << "the failure ran to the time limit";
    PumpFor(1.5);
    EXPECT_TRUE(window) << "a failure never closes the window";
    EXPECT_EQ(sharing->state, 0) << "a failure left standing would keep later operations from succeeding";
    EXPECT_TRUE(messages.messages.empty()) << "drive sharing has told the user already";
    EXPECT_TRUE(Access::Combo(frame)->IsEnabled());
    EXPECT_TRUE(Access::ShowDriveButton(frame)->IsEnabled());
}

TEST_F(MainFrameTest, MountStillRunningAtTheLimitIsCancelled)
{
    Open();
    AddDescribedUnit("Studio A", IpOf(127, 0, 2, 250));
    Access::KeepOpen(frame)->SetValue(false);
    auto* sharing = new StandInDiskSharing(1);
    Access::ReplaceDiskSharing(frame, sharing);
    // StartOperation is called directly with 3 steps instead of the ten a click uses, so the limit
    // comes after a few ticks.
    frame->StartOperation(3);
    // The state stays 1 throughout, so the operation reaches its limit and the mount must be
    // cancelled exactly once.
    sharing->state = 1;
    ASSERT_TRUE(PumpUntil([&] { return !Access::Gauge(frame)->IsShown(); }, 10));
    EXPECT_EQ(sharing->cancels, 1);
    EXPECT_TRUE(window) << "a time-out never closes the window";
}

TEST_F(MainFrameTest, CancelDuringAMountEndsTheOperationAndTheWindowStays)
{
    Open();
    AddDescribedUnit("Studio A", IpOf(127, 0, 2, 250));
    auto* sharing = new StandInDiskSharing(1);
    Access::ReplaceDiskSharing(frame, sharing);
    ClickButton(frame, 10003);
    // Cancel is clicked right after the start, before any tick.
    ClickButton(frame, 10010);
    EXPECT_EQ(sharing->cancels, 1);
    EXPECT_FALSE(Access::Gauge(frame)->IsShown()) << "Cancel ends the operation at once";
    EXPECT_TRUE(Access::Combo(frame)->IsEnabled());
    // Waiting 2.5 seconds, longer than a tick, shows that no late close follows.
    EXPECT_FALSE(WaitForClose(2.5)) << "a cancelled operation is no success: the window stays";
}

TEST_F(MainFrameTest, AboutButtonShowsTheAboutBoxModally)
{
    Open();
    wxString title, version;
    // The About box is modal, so ClickButton returns only once it closes. The check is therefore
    // queued with CallAfter to run inside the modal loop, read the texts and end the box with OK.
    wxTheApp->CallAfter(
        [&]
        {
            // The box is found by id across all windows rather than among the frame's children. If
            // it is not there yet, the lambda does nothing and the checks on title and version
            // fail.
            auto* about = wxDynamicCast(wxWindow::FindWindowById(10015), AboutDialog);
            if (!about)
                return;
            title = about->GetTitle();
            version = about->versionText->GetLabel();
            about->EndModal(wxID_OK);
        });
    ClickButton(frame, 10014);
    EXPECT_EQ(title, "About");
    EXPECT_EQ(version, "Version 1.4." + ProgramBuildDate());
    EXPECT_EQ(wxWindow::FindWindowById(10015), nullptr) << "the box is gone once closed";
}

// Help and Plantory without their local pages: a message names the file that is missing (where it was looked
// for), at each click, and no empty white window opens.
TEST_F(MainFrameTest, WebWindowsWithoutTheirPagesSayWhichFileIsMissingInsteadOfOpening)
{
    // The five pages the Plantory window needs; the third case copies all of them but the last.
    const char* plantoryPages[] = {"index.htm", "error_nadrix_connection_failed.htm",
                                   "error_already_installing.htm", "help_network.htm",
                                   "error_web_connection_failed.htm"};
    const struct
    {
        const char* what;
        wxWindowID button;
        std::vector<const char*> present; // pages the support folder holds
        const char* named;                // the file the message names
        const char* text;
    } cases[] = {
        {"help, no pages", 10013, {}, "help.htm", "help pages"},
        {"Plantory, no pages", 10008, {}, "index.htm", "Plantory pages"},
        {"Plantory, only the error page for the store missing",
         10008,
         {plantoryPages[0], plantoryPages[1], plantoryPages[2], plantoryPages[3]},
         "error_web_connection_failed.htm",
         "Plantory pages"},
    };
    wxString previous;
    // The data folder is pointed at a temporary folder through NADRIX_DATA_DIR, so any earlier
    // value is kept here and restored at the end.
    const bool hadPrevious = wxGetEnv("NADRIX_DATA_DIR", &previous);
    Open();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder support;
        // Only the empty HTML folder is made, so every page is missing unless the case copies it
        // in.
        wxFileName::Mkdir(support.Path() + "/HTML", 0755, wxPATH_MKDIR_FULL);
        for (const char* page : c.present)
            wxCopyFile(wxString(NADRIX_SOURCE_DIR) + "/HTML/" + page, support.Path() + "/HTML/" + page);
        wxSetEnv("NADRIX_DATA_DIR", support.Path());
        messages.messages.clear();
        // Two clicks check that a failed open leaves nothing behind that would stop the next click
        // from reporting again.
        for (int click = 1; click <= 2; ++click)
        {
            ClickButton(frame, c.button);
            ASSERT_EQ(messages.messages.size(), size_t(click)) << "one message for each click";
            const MessageRecorder::Message& message = messages.messages.back();
            EXPECT_NE(message.text.Find(c.text), wxNOT_FOUND) << message.text;
            EXPECT_NE(message.text.Find(support.Path() + "/HTML/" + c.named), wxNOT_FOUND)
                << "the message names the missing file where it was looked for: " << message.text;
            EXPECT_EQ(message.caption, "Belvan Remote Control");
        }
        // The children are checked by class name, so even an empty browser window would be caught.
        for (wxWindow* child : frame->GetChildren())
        {
            const wxString name = child->GetClassInfo()->GetClassName();
            EXPECT_TRUE(name != "HelpDeskBrowser" && name != "InstallPlugins")
                << "an empty " << name << " opened";
        }
        EXPECT_FALSE(Access::PlantoryOpen(frame));
        EXPECT_TRUE(window) << "the program goes on";
    }
    EXPECT_TRUE(Access::HelpButton(frame)->IsEnabled());
    // Restores the variable exactly, unsetting it if it was not set before the test.
    if (hadPrevious)
        wxSetEnv("NADRIX_DATA_DIR", previous);
    else
        wxUnsetEnv("NADRIX_DATA_DIR");
}

TEST_F(MainFrameTest, QuitAsksFirstWhileThePlantoryWindowIsOpen)
{
    Open();
    Access::SetPlantoryOpen(frame, true);
    {
        // This recorder answers Cancel to the question. Its scope ends before the second recorder,
        // which answers OK.
        MessageRecorder cancel(wxCANCEL);
        // The exit menu event is sent straight to the frame's handler, as the Quit menu item would
        // send it.
        wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
        frame->GetEventHandler()->ProcessEvent(quit);
        ASSERT_EQ(cancel.messages.size(), 1u);
        EXPECT_EQ(cancel.messages[0].text,
                  "Closing Belvan Remote Control will close all open windows. Are you "
                  "sure you want to quit?");
        EXPECT_EQ(cancel.messages[0].caption, "");
        // The style must offer both OK and Cancel, so the user can back out.
        EXPECT_EQ(cancel.messages[0].style, wxOK | wxCANCEL);
        PumpFor(0.3);
        EXPECT_TRUE(window) << "Cancel keeps the program";
    }
    MessageRecorder ok(wxOK);
    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
    frame->GetEventHandler()->ProcessEvent(quit);
    EXPECT_EQ(ok.messages.size(), 1u);
    // The OK answer lets the quit go on, and the window is destroyed.
    EXPECT_TRUE(WaitForClose()) << "any other answer quits";
}

TEST_F(MainFrameTest, QuitWithoutThePlantoryWindowClosesAtOnce)
{
    Open();
    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
    frame->GetEventHandler()->ProcessEvent(quit);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(WaitForClose());
    // A quit stores the settings just as a close does.
    EXPECT_NE(home.ReadSettings().find("StayOpen=0"), std::string::npos) << "quitting keeps the settings";
}

TEST_F(MainFrameTest, PlantoryWindowClosingFreesTheKeepOpenOption)
{
    Open();
    Access::SetPlantoryOpen(frame, true);
    EXPECT_FALSE(Access::KeepOpen(frame)->IsEnabled());
    EXPECT_FALSE(frame->ShouldCloseAfterOperation());
    // Called on the class with the frame as argument, this undoes what SetPlantoryOpen(true) did:
    // keep-open becomes usable again and a success closes the window again.
    MainFrame::OnInstallClosed(frame);
    EXPECT_TRUE(Access::KeepOpen(frame)->IsEnabled());
    EXPECT_TRUE(frame->ShouldCloseAfterOperation());
}

TEST(AboutDialogTest, ShowsTitleVersionLineAndNoticeFittedToItsTexts)
{
    // 400 x 300 is asked for only to prove the dialog fits itself to its texts instead.
    AboutDialog about(nullptr, 10015, "About", wxDefaultPosition, wxSize(400, 300),
                      wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL);
    auto* title = wxDynamicCast(wxWindow::FindWindowById(10016, &about), wxStaticText);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetLabel(), "Belvan Remote Control");
    EXPECT_EQ(title->GetFont().GetPointSize(), 15);
    ASSERT_NE(about.versionText, nullptr);
    EXPECT_EQ(about.versionText->GetId(), 10017);
    EXPECT_EQ(about.versionText->GetLabel(), "Version 1.4." + ProgramBuildDate());
    ASSERT_NE(about.noticeText, nullptr);
    EXPECT_EQ(about.noticeText->GetId(), 10018);
    EXPECT_EQ(about.noticeText->GetLabel(), "Copyright (C) Belvan Research. All rights reserved.");
    EXPECT_EQ(about.noticeText->GetFont().GetPointSize(), 10);
    // The minimum size is the one its contents need, and the box must end up exactly that size.
    EXPECT_EQ(about.GetSize(), about.GetMinSize()) << "the box takes the size of its contents, not 400 x 300";
    EXPECT_NE(about.GetSize(), wxSize(400, 300));
}

// One compiler date string and the eight-digit date expected from it.
struct DateRow
{
    const char* compilerDate;
    const char* expected;
};

TEST(BuildDateTest, CompilerDateBecomesYearMonthDay)
{
    // The input has the layout of __DATE__: a month abbreviation, the day padded with a blank to
    // two characters, and the year. For example, "Feb  6 2012" becomes 2012, 02, 06.
    const DateRow rows[] = {
        {"Feb  6 2012", "20120206"}, // one-digit day, padded with a blank
        {"Dec 25 2023", "20231225"},
        {"Jan  1 2000", "20000101"},
        {"Oct 31 1999", "19991031"},
    };
    for (const DateRow& row : rows)
        EXPECT_EQ(FormatBuildDate(row.compilerDate), row.expected) << "from \"" << row.compilerDate << "\"";
    // Only the length is checked, since the date of this build changes with every build.
    EXPECT_EQ(ProgramBuildDate().length(), 8u) << "this build's own date";
}
} // namespace
