// The main window driven as a person drives it, with real pointer and key events through XTest
// (wxUIActionSimulator) under the shared Xvfb: a click on "Help" opens a help browser, and typing an address
// into the chooser enables the actions.
#include "AppTestSupport.h"
#include "MainFrameTestAccess.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/uiaction.h>

using apptest::PrivateHome;
using apptest::PumpFor;
using apptest::PumpUntil;

namespace
{
class MainWindowClickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frame = NewMainFrame();
        PumpFor(0.3);
    }
    void TearDown() override
    {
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

    size_t HelpBrowsers() const
    {
        size_t count = 0;
        for (wxWindow* child : frame->GetChildren())
            if (child->GetClassInfo()->GetClassName() == wxString("HelpDeskBrowser") && child->IsShown())
                ++count;
        return count;
    }

    PrivateHome home;
    MainFrame* frame = nullptr;
};

TEST_F(MainWindowClickTest, ClickOnHelpOpensAHelpBrowser)
{
    wxButton* help = MainFrameTestAccess::HelpButton(frame);
    ASSERT_TRUE(ClickUntil(help, [&] { return HelpBrowsers() == 1; }))
        << "a click on Help opened no help browser";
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
} // namespace
