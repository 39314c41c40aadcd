// The main window's side of the Plantory window, with both real windows under Xvfb: the Plantory button (a
// real click through XTest), the one window that later clicks hand the selected unit to, the close callback
// and the keep-open option, the quit question, and quitting or closing while the window waits for the unit or
// for a download, which must end with both windows gone and nothing used after it was destroyed. The window
// is made in this program's own image (the factory seam), so that its questions are answered here.
#include "PlantoryTestSupport.h"

#include "app/MainFrameTestAccess.h"
#include "app/WebModule.h"
#include "web/TransferProgress.h"

#include "AppMessages.h"
#include "InstallMessages.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/uiaction.h>

using namespace plantorytest;
using Access = MainFrameTestAccess;

namespace
{
class PlantoryMainWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.Started());
        store.WriteFile("index.htm", "<html><head><title>Plantory Store</title></head><body>"
                                     "<a id='slow' href='/_/bytes?size=40960&chunkms=50&x=/slow.zip'>slow</a>"
                                     "</body></html>");
        std::string error;
        for (FakeUnit* u : {&first, &second})
            ASSERT_TRUE(u->StartOnFreeAddress("127.0.8.", 1, 200, false, &error)) << error;
        UseInstallPluginsFactory(&MakeInstallPlugins);
        frame = NewMainFrame();
        main = frame;
    }
    void TearDown() override
    {
        if (main)
            main->Destroy();
        PumpUntil([this] { return !main; }, 5);
        PumpFor(0.2);
        UseInstallPluginsFactory(nullptr);
    }

    // A described unit in the chooser, as discovery and the unit list leave it.
    void AddUnit(const wxString& name, FakeUnit& unit)
    {
        frame->AddNadrixList(name, IpOf(unit.Address()));
        const unsigned uid = Access::Units(frame).FindUidByName(name, nullptr);
        NadrixDescription* record = Access::Units(frame).Find(uid);
        record->version = "1.8.20090101";
        record->info = "Nadrix";
        frame->OnNadrixDescribed(uid);
    }

    InstallPlugins* Plantory() { return static_cast<InstallPlugins*>(Access::PlantoryWindow(frame)); }

    size_t PlantoryWindows()
    {
        size_t count = 0;
        for (wxWindow* child : frame->GetChildren())
            if (child->GetClassInfo()->GetClassName() == wxString("InstallPlugins"))
                ++count;
        return count;
    }

    // Opens the Plantory window for the selected unit and waits for the store.
    void OpenPlantory()
    {
        ClickButton(frame, 10008);
        ASSERT_TRUE(Access::PlantoryOpen(frame));
        plantory = Plantory();
        ASSERT_TRUE(PumpUntil([&] { return store.RequestsFor("/?").size() > 0; }, 20))
            << "the store never loaded";
        PumpFor(0.3);
    }

    PrivateHome home;
    // A store address of this program's own, so that it needs only the display's lock.
    LocalStore store{home, "127.0.12.1"};
    SupportFolder support;
    Answers answers;
    apptest::MessageRecorder mainMessages{wxOK};
    LogRecorder log;
    FakeUnit first{""};
    FakeUnit second{""};
    MainFrame* frame = nullptr;
    wxWeakRef<MainFrame> main;
    wxWeakRef<InstallPlugins> plantory;
};

TEST_F(PlantoryMainWindowTest, ARealClickOnPlantoryOpensTheWindowForTheSelectedUnit)
{
    AddUnit("Studio A", first);
    wxButton* button = Access::PlantoryButton(frame);
    ASSERT_TRUE(button->IsEnabled());
    // Other test programs may open windows over ours at any time: raise the window and click again.
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 5 && !Access::PlantoryOpen(frame); ++attempt)
    {
        frame->Raise();
        PumpFor(0.2);
        sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
        PumpFor(0.1);
        sim.MouseClick();
        PumpUntil([&] { return Access::PlantoryOpen(frame); }, 3);
    }
    ASSERT_TRUE(Access::PlantoryOpen(frame)) << "a click on Plantory opened no window";
    plantory = Plantory();
    ASSERT_TRUE(plantory);
    EXPECT_TRUE(plantory->IsShown());
    EXPECT_EQ("Belvan Remote Control - Plantory", plantory->GetTitle());
    EXPECT_EQ(10000, plantory->GetId());
    EXPECT_EQ(frame, plantory->GetParent());
    EXPECT_FALSE(Access::KeepOpen(frame)->IsEnabled()) << "keep-open is disabled while the window is open";
    ASSERT_TRUE(PumpUntil([&] { return !store.RequestsFor("/?").empty(); }, 20)) << "the store never loaded";
    EXPECT_EQ("Nadrix::IsUtilityMode", first.Requests().at(0).method);
}

TEST_F(PlantoryMainWindowTest, ALaterClickHandsTheNowSelectedUnitToTheSameWindow)
{
    AddUnit("Studio A", first);
    AddUnit("Studio B", second);
    OpenPlantory();
    InstallPlugins* window = Plantory();
    EXPECT_EQ(wxString::FromUTF8(first.Address().c_str()), window->GetInstaller().GetUnit().GetHost());

    Access::Combo(frame)->SetStringSelection("Studio B");
    ClickButton(frame, 10008);
    EXPECT_EQ(window, Plantory()) << "no second window";
    EXPECT_EQ(1u, PlantoryWindows());
    EXPECT_EQ(wxString::FromUTF8(second.Address().c_str()), window->GetInstaller().GetUnit().GetHost());
    ASSERT_TRUE(PumpUntil([&] { return second.RequestCount() > 0; })) << "the new unit is checked";
    EXPECT_TRUE(window->IsShown());
}

// Text in the Device box that is no unit: the user is told, and nothing changes until a window exists for a
// unit (no window, the keep-open option free, no question about open windows when quitting).
TEST_F(PlantoryMainWindowTest, WithoutAUnitNoWindowIsMadeAndNothingChanges)
{
    Access::Combo(frame)->SetValue("Studio Z");
    ClickButton(frame, 10008);
    ASSERT_EQ(1u, mainMessages.messages.size());
    EXPECT_TRUE(mainMessages.messages[0].text.Contains("is neither a unit in the list nor an IP address"))
        << mainMessages.messages[0].text;
    EXPECT_EQ(0u, PlantoryWindows()) << "a window was made without a unit";
    EXPECT_FALSE(Access::PlantoryOpen(frame));
    EXPECT_TRUE(Access::KeepOpen(frame)->IsEnabled()) << "the keep-open option was greyed";
}

// A typed address is asked first: until its unit has answered nothing changes; then the window opens for it.
TEST_F(PlantoryMainWindowTest, TypedAddressGetsItsWindowOnlyOnceItsUnitHasAnswered)
{
    const wxString address = wxString::FromUTF8(first.Address().c_str());
    Access::Combo(frame)->SetValue(address);
    ClickButton(frame, 10008);
    EXPECT_EQ(0u, PlantoryWindows()) << "a window before the unit answered";
    EXPECT_FALSE(Access::PlantoryOpen(frame));
    EXPECT_TRUE(Access::KeepOpen(frame)->IsEnabled());
    EXPECT_TRUE(Access::Gauge(frame)->IsShown()) << "the address is asked with \"Searching...\"";
    EXPECT_FALSE(Access::PlantoryButton(frame)->IsEnabled()) << "Plantory waits with the other actions";

    ASSERT_TRUE(PumpUntil([&] { return Access::PlantoryOpen(frame); }, 15))
        << "no window for the answered unit";
    plantory = Plantory();
    EXPECT_EQ(1u, PlantoryWindows());
    EXPECT_TRUE(plantory->IsShown());
    EXPECT_EQ(address, plantory->GetInstaller().GetUnit().GetHost());
    EXPECT_EQ("1.8.20090101", plantory->GetInstaller().GetUnit().version) << "the unit's own version";
    EXPECT_FALSE(Access::KeepOpen(frame)->IsEnabled());
    EXPECT_FALSE(Access::Gauge(frame)->IsShown());
    EXPECT_TRUE(mainMessages.messages.empty()) << mainMessages.messages[0].text;
}

TEST_F(PlantoryMainWindowTest, QuittingAfterAClickWithoutAUnitAsksNothingAndEndsCleanly)
{
    ClickButton(frame, 10008);
    mainMessages.messages.clear();

    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
    frame->GetEventHandler()->ProcessEvent(quit);
    ASSERT_TRUE(PumpUntil([&] { return !main; })) << "the program did not end";
    EXPECT_TRUE(mainMessages.messages.empty()) << "asked: " << mainMessages.messages[0].text;
    EXPECT_FALSE(answers.WasAsked(InstallMsgQuitWhileSharing)) << answers.Texts();
}

TEST_F(PlantoryMainWindowTest, ClosingTheWindowTellsTheMainWindowAndKeepOpenCanChangeAgain)
{
    AddUnit("Studio A", first);
    OpenPlantory();
    EXPECT_FALSE(Access::KeepOpen(frame)->IsEnabled());
    plantory->Close();
    ASSERT_TRUE(PumpUntil([&] { return !plantory; })) << "the window was not destroyed";
    EXPECT_FALSE(Access::PlantoryOpen(frame));
    EXPECT_TRUE(Access::KeepOpen(frame)->IsEnabled());
    EXPECT_TRUE(main) << "the main window stays";

    // The next click makes a new window.
    ClickButton(frame, 10008);
    EXPECT_TRUE(Access::PlantoryOpen(frame));
    EXPECT_EQ(1u, PlantoryWindows());
}

TEST_F(PlantoryMainWindowTest, QuittingWithTheWindowOpenAsksFirstAndCancelKeepsEverything)
{
    AddUnit("Studio A", first);
    OpenPlantory();
    wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);

    mainMessages.messages.clear();
    apptest::MessageRecorder cancel(wxCANCEL);
    frame->GetEventHandler()->ProcessEvent(quit);
    PumpFor(0.3);
    ASSERT_EQ(1u, cancel.messages.size());
    EXPECT_EQ(AppMsgQuitQuestion, cancel.messages[0].text);
    EXPECT_EQ("", cancel.messages[0].caption);
    EXPECT_EQ(wxOK | wxCANCEL, cancel.messages[0].style);
    EXPECT_TRUE(main && plantory) << "Cancel keeps both windows";
}

TEST_F(PlantoryMainWindowTest, QuittingOrClosingTheMainWindowClosesThePlantoryWindowFirst)
{
    for (bool byQuit : {true, false})
    {
        if (!main)
        {
            frame = NewMainFrame();
            main = frame;
        }
        AddUnit("Studio A", first);
        OpenPlantory();
        mainMessages.messages.clear();
        if (byQuit)
        {
            wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
            frame->GetEventHandler()->ProcessEvent(quit);
        }
        else
            frame->Close();
        ASSERT_TRUE(PumpUntil([&] { return !main && !plantory; })) << (byQuit ? "quit" : "close");
        ASSERT_EQ(1u, mainMessages.messages.size()) << "asked once";
        EXPECT_EQ(AppMsgQuitQuestion, mainMessages.messages[0].text);
    }
}

TEST_F(PlantoryMainWindowTest, QuittingWhileTheWindowWaitsForTheUnitEndsCleanly)
{
    AddUnit("Studio A", first);
    first.Update(
        [](FakeUnitState& s)
        {
            s.misbehaveMethod = "Nadrix::IsUtilityMode";
            s.delayMs = 1500;
        });
    // The check waits for the reply inside the event loop: the quit comes from a timer meanwhile.
    bool quitAsked = false;
    bool bothWaited = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (quitAsked || first.RequestCount() == 0)
                       return;
                   quitAsked = true;
                   frame->Close();
                   bothWaited = main && plantory && plantory->IsClosePending();
               });
    timer.Start(50);
    ClickButton(frame, 10008);
    plantory = Plantory();
    ASSERT_TRUE(PumpUntil([&] { return quitAsked; }, 10));
    EXPECT_TRUE(bothWaited) << "both windows wait for the check to return";
    ASSERT_TRUE(PumpUntil([&] { return !main && !plantory; }, 10)) << "the program did not end";
    EXPECT_EQ(1u, mainMessages.messages.size());
    PumpFor(0.5);
    EXPECT_EQ((std::vector<std::string>{"Nadrix::IsUtilityMode", "Nadrix::UnmountShare"}), Methods(first))
        << "after the check only the close's release of the disc share: not the store's queries";
    EXPECT_TRUE(store.RequestsFor("/?").empty()) << "the store is not loaded by a closed window";
}

TEST_F(PlantoryMainWindowTest, ClosingTheWindowWhileADownloadRunsEndsCleanlyAndSavesNothing)
{
    AddUnit("Studio A", first);
    OpenPlantory();
    // The download runs inside the event loop; the close comes from there, at its first progress report.
    bool closeAsked = false;
    bool stillThere = false;
    TransferProgress::observer = [&](TransferProgress&)
    {
        if (closeAsked || !plantory)
            return;
        closeAsked = true;
        plantory->Close();
        stillThere = plantory && plantory->IsClosePending();
    };
    plantory->GetWebView()->RunScript("document.getElementById('slow').click(); 'ok'");
    ASSERT_TRUE(PumpUntil([&] { return closeAsked; }, 20)) << "the download never reported progress";
    EXPECT_TRUE(stillThere) << "the window waits for the download to return";
    ASSERT_TRUE(PumpUntil([&] { return !plantory; }, 20)) << "the window was never destroyed";
    TransferProgress::observer = nullptr;
    EXPECT_FALSE(Access::PlantoryOpen(frame));
    EXPECT_FALSE(wxFileExists(home.Path() + "/Desktop/slow.zip")) << "a closed window saves nothing";
    EXPECT_TRUE(main);
}

TEST_F(PlantoryMainWindowTest, AQuitThatThePlantoryWindowRefusesKeepsTheProgram)
{
    AddUnit("Studio A", first);
    first.Update([](FakeUnitState& s) { s.utilityMode = "1"; });
    answers.Queue(wxNO); // the utility-mode question
    ClickButton(frame, 10008);
    plantory = Plantory();
    ASSERT_TRUE(PumpUntil([&] { return plantory && plantory->IsShareTimerRunning(); }));

    answers.Queue(wxNO); // "force the installation to quit?": no
    frame->Close();
    PumpFor(0.5);
    EXPECT_TRUE(answers.WasAsked(InstallMsgQuitWhileSharing)) << answers.Texts();
    EXPECT_TRUE(main && plantory) << "the refused quit keeps both windows";

    // A later close of the Plantory window alone does not end the program.
    answers.Queue(wxYES);
    plantory->Close();
    ASSERT_TRUE(PumpUntil([&] { return !plantory; }, 10));
    PumpFor(0.3);
    EXPECT_TRUE(main);
}
} // namespace
