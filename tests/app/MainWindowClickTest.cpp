// The main window driven as a person drives it, with real pointer and key events through XTest
// (wxUIActionSimulator) on an Xvfb of the program's own: each click on "Help" opens a help browser of its
// own and closing one (by keys or by its close box) destroys it with the web engine's process behind it;
// Escape closes the About box; typing an address into the chooser enables the actions; after Cancel of a
// typed address's wait the keys go to the chooser again.
#include "AppTestSupport.h"
#include "MainFrameTestAccess.h"
#include "support/FakeUnit.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using apptest::PrivateHome;
using apptest::PumpFor;
using apptest::PumpUntil;

namespace
{
// The web engine's page processes that this process started (the comm name is cut to 15 characters).
size_t WebProcesses()
{
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(WebKitWebProces") == std::string::npos)
            continue;
        long parent = 0;
        char state = 0;
        if (sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == getpid() &&
            state != 'Z')
            ++count;
    }
    return count;
}

class MainWindowClickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = NewMainFrame();
        frameAlive = frame;
        PumpFor(0.3);
    }
    void TearDown() override
    {
        if (frameAlive)
            frame->Destroy();
        PumpFor(0.3);
    }

    // Other test programs may open windows over ours at any time: raise the window and click again until
    // `done`, a few times at most.
    bool ClickUntil(wxWindow* target, const std::function<bool()>& done)
    {
        wxUIActionSimulator sim;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            frame->Raise();
            PumpFor(0.2);
            sim.MouseMove(target->GetScreenRect().GetPosition() + target->GetSize() / 2);
            PumpFor(0.1);
            sim.MouseClick();
            if (PumpUntil(done, 3))
                return true;
        }
        return false;
    }

    // The help browsers that exist, shown or not, oldest first.
    std::vector<wxWindow*> HelpBrowsers() const
    {
        std::vector<wxWindow*> browsers;
        for (wxWindow* child : frame->GetChildren())
            if (child->GetClassInfo()->GetClassName() == wxString("HelpDeskBrowser"))
                browsers.push_back(child);
        return browsers;
    }

    // Clicks into the help browser's page, so that it has the keyboard, and presses the key until the
    // browser is gone.
    bool CloseByKey(wxWindow* browser, int key, int modifiers)
    {
        wxWeakRef<wxWindow> alive(browser);
        wxWindow* web = wxWindow::FindWindowById(10002, browser);
        wxUIActionSimulator sim;
        for (int attempt = 0; attempt < 5 && alive; ++attempt)
        {
            browser->Raise();
            PumpFor(0.2);
            sim.MouseMove(web->GetScreenRect().GetPosition() + wxPoint(400, 400));
            PumpFor(0.1);
            sim.MouseClick();
            if (!PumpUntil([&] { return web->HasFocus(); }, 3))
                continue;
            sim.Char(key, modifiers);
            PumpUntil([&] { return !alive; }, 5);
        }
        return !alive;
    }

    PrivateHome home;
    MainFrame* frame = nullptr;
    wxWeakRef<MainFrame> frameAlive;
};

TEST_F(MainWindowClickTest, ClickOnHelpOpensAHelpBrowser)
{
    wxButton* help = MainFrameTestAccess::HelpButton(frame);
    ASSERT_TRUE(ClickUntil(help, [&] { return HelpBrowsers().size() == 1; }))
        << "a click on Help opened no help browser";
    EXPECT_TRUE(HelpBrowsers()[0]->IsShown());
}

TEST_F(MainWindowClickTest, EachHelpClickOpensABrowserAndClosingOneDestroysItWithItsWebProcess)
{
    const size_t before = WebProcesses();
    wxButton* help = MainFrameTestAccess::HelpButton(frame);
    for (size_t count = 1; count <= 3; ++count)
        ASSERT_TRUE(ClickUntil(help, [&] { return HelpBrowsers().size() == count; }))
            << "click " << count << " on Help opened no help browser of its own";
    for (wxWindow* browser : HelpBrowsers())
        EXPECT_TRUE(browser->IsShown()) << "several help browsers are open at once";
    ASSERT_TRUE(PumpUntil([&] { return WebProcesses() >= before + 3; }, 30))
        << "each help browser runs its page in a web process of its own: " << WebProcesses() << " beside "
        << before << " before";

    // The newest lies on top: close by Ctrl+W, by Escape, and by the close box's event.
    ASSERT_TRUE(CloseByKey(HelpBrowsers().back(), 'w', wxMOD_CONTROL)) << "Ctrl+W left the help browser";
    ASSERT_TRUE(CloseByKey(HelpBrowsers().back(), WXK_ESCAPE, wxMOD_NONE)) << "Escape left the help browser";
    ASSERT_EQ(HelpBrowsers().size(), 1u);
    HelpBrowsers()[0]->Close();
    EXPECT_TRUE(PumpUntil([&] { return HelpBrowsers().empty(); }, 10))
        << "a closed help browser stays behind";
    EXPECT_TRUE(PumpUntil([&] { return WebProcesses() <= before; }, 30))
        << "web processes of closed help browsers are still running: " << WebProcesses() << " beside "
        << before << " before";
}

TEST_F(MainWindowClickTest, ClosingTheMainWindowEndsItsHelpBrowsersAndTheirWebProcesses)
{
    const size_t before = WebProcesses();
    wxButton* help = MainFrameTestAccess::HelpButton(frame);
    for (size_t count = 1; count <= 2; ++count)
        ASSERT_TRUE(ClickUntil(help, [&] { return HelpBrowsers().size() == count; }));
    ASSERT_TRUE(PumpUntil([&] { return WebProcesses() >= before + 2; }, 30));
    std::vector<wxWeakRef<wxWindow>> browsers;
    for (wxWindow* browser : HelpBrowsers())
        browsers.emplace_back(browser);

    // The main window closes as by its close box, and one help window is closed in the same moment, so that
    // it is still waiting to go when its parent goes.
    frame->Close();
    browsers[0]->Close();
    ASSERT_TRUE(PumpUntil([&] { return !frameAlive; }, 10)) << "the main window did not close";
    for (const auto& browser : browsers)
        EXPECT_FALSE(browser) << "a help browser outlived the main window";
    EXPECT_TRUE(PumpUntil([&] { return WebProcesses() <= before; }, 30))
        << "web processes of the help browsers are still running: " << WebProcesses() << " beside " << before
        << " before";
}

TEST_F(MainWindowClickTest, EscapeClosesTheAboutBox)
{
    wxWindow* aboutButton = wxWindow::FindWindowById(10014, frame);
    int presses = 0;
    bool endedByTheTest = false;
    // The box is modal: its key comes from a timer that runs inside the box's own event loop. After a few
    // presses in vain the timer ends the box itself, so that a failure does not hang the test.
    wxTimer presser;
    presser.Bind(wxEVT_TIMER,
                 [&](wxTimerEvent&)
                 {
                     auto* about = wxDynamicCast(wxWindow::FindWindowById(10015), wxDialog);
                     if (!about || !about->IsShown())
                         return;
                     if (presses == 5)
                     {
                         endedByTheTest = true;
                         about->EndModal(wxID_CANCEL);
                         return;
                     }
                     ++presses;
                     about->Raise();
                     wxUIActionSimulator sim;
                     sim.MouseMove(about->GetScreenRect().GetPosition() + about->GetSize() / 2);
                     sim.Char(WXK_ESCAPE);
                 });
    presser.Start(500);
    ASSERT_TRUE(ClickUntil(aboutButton, [&] { return presses > 0 && !wxWindow::FindWindowById(10015); }))
        << "the About box never opened";
    presser.Stop();
    EXPECT_FALSE(endedByTheTest) << "Escape did not close the About box in " << presses << " presses";
}

TEST_F(MainWindowClickTest, TypingAnAddressIntoTheChooserEnablesTheActions)
{
    wxComboBox* combo = MainFrameTestAccess::Combo(frame);
    wxButton* viewer = MainFrameTestAccess::OpenViewerButton(frame);
    ASSERT_FALSE(viewer->IsEnabled()) << "the placeholder leaves the actions disabled";

    // A click into the chooser's text gives it the keyboard and the typed text replaces the placeholder. The
    // keys go to the window under the pointer, which another test's window may cover for a moment: try again.
    wxUIActionSimulator sim;
    bool typed = false;
    for (int attempt = 0; attempt < 3 && !typed; ++attempt)
    {
        ASSERT_TRUE(ClickUntil(combo, [&] { return combo->HasFocus(); }));
        combo->SelectAll();
        sim.Text("127.0.0.5");
        typed = PumpUntil([&] { return combo->GetValue() == "127.0.0.5"; }, 3);
    }
    ASSERT_TRUE(typed) << combo->GetValue().utf8_str();
    EXPECT_TRUE(viewer->IsEnabled()) << "typed text enables Open Viewer";
    EXPECT_TRUE(MainFrameTestAccess::ShowDriveButton(frame)->IsEnabled());
}
// Enter in the chooser asks a unit that never answers; the wait disables the chooser, and Cancel, which had
// the keyboard then, goes away: the keys must reach the chooser again, not a control that is gone.
TEST_F(MainWindowClickTest, AfterCancelOfATypedAddressTheKeysGoToTheChooserAgain)
{
    FakeUnitState state;
    state.mode = FakeUnitMode::NeverAnswer;
    FakeUnit unit("", state);
    std::string error;
    ASSERT_TRUE(unit.StartOnFreeAddress("127.0.4.", 1, 250, false, &error)) << error;
    wxComboBox* combo = MainFrameTestAccess::Combo(frame);
    wxGauge* gauge = MainFrameTestAccess::Gauge(frame);
    combo->SetValue(unit.Address());

    wxUIActionSimulator sim;
    bool waiting = false;
    for (int attempt = 0; attempt < 3 && !waiting; ++attempt)
    {
        ASSERT_TRUE(ClickUntil(combo, [&] { return combo->HasFocus(); }));
        sim.Char(WXK_RETURN);
        waiting = PumpUntil([&] { return gauge->IsShown(); }, 3);
    }
    ASSERT_TRUE(waiting) << "Enter in the chooser started no wait";

    wxWindow* cancel = wxWindow::FindWindowById(10010, frame);
    ASSERT_TRUE(ClickUntil(cancel, [&] { return !gauge->IsShown(); })) << "Cancel did not end the wait";
    EXPECT_TRUE(PumpUntil([&] { return combo->HasFocus(); }, 3))
        << "the keyboard is not on the chooser after Cancel";
    const wxString before = combo->GetValue();
    sim.Char('9');
    EXPECT_TRUE(PumpUntil([&] { return combo->GetValue() != before; }, 3))
        << "a typed key did not reach the chooser: " << combo->GetValue().utf8_str();
}
} // namespace
