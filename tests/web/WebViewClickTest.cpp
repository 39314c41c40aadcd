// Real mouse clicks and key presses on the web view control under Xvfb (XTest through wxUIActionSimulator):
// the control's own handler sees them first, and the web view still gets them; a key that the window takes
// as a shortcut never reaches the page; a key the page lets go still reaches the window's mnemonics; dead
// keys compose in the page's fields.
#include "web/WebTestSupport.h"
#include "web/wxWebKitCtrl.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <functional>
#include <vector>

using namespace webtest;

namespace
{
class WebViewClickTest : public testing::Test
{
protected:
    void SetUp() override
    {
        pages = MakeFolder("click-pages");
        WriteFile(pages + "/page.htm",
                  "<html><head><title>Click page</title></head><body style='margin:0'>"
                  "<a id='link' href='target.htm' style='position:absolute; left:20px; top:20px; width:200px;"
                  " height:80px; display:block; background:#ccd'>big link</a>"
                  "<input id='field' style='position:absolute; left:20px; top:150px; width:200px'>"
                  "</body></html>");
        WriteFile(pages + "/target.htm", "<html><head><title>Target</title></head></html>");

        frame = new wxFrame(nullptr, wxID_ANY, "click test", wxPoint(50, 50), wxSize(500, 400));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        ctrl = new wxWebKitCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxSize(400, 300));
        sizer->Add(ctrl, 1, wxEXPAND);
        button = new wxButton(frame, wxID_ANY, "&Go");
        sizer->Add(button, 0);
        button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ++buttonClicks; });
        frame->SetSizer(sizer);
        frame->Show();
        frame->Raise();
        ctrl->Bind(wxEVT_WEBKIT_STATE_CHANGED,
                   [this](wxWebKitStateChangedEvent& e) { states.push_back(e.GetState()); });
        ctrl->Bind(wxEVT_WEBKIT_BEFORE_LOAD,
                   [this](wxWebKitBeforeLoadEvent& e) { loads.push_back(e.GetURL()); });
        ctrl->Bind(wxEVT_LEFT_DOWN,
                   [this](wxMouseEvent& e)
                   {
                       downs.push_back(e.GetPosition());
                       // Not skipped on purpose: the web view must get the click anyway.
                   });
        ctrl->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) { keys.push_back(e.GetKeyCode()); });
        frame->Bind(wxEVT_CHAR_HOOK,
                    [this](wxKeyEvent& e)
                    {
                        hooked.push_back(e.GetKeyCode());
                        // The window's own shortcut: Q is taken, every other key goes on.
                        if (e.GetKeyCode() != 'Q')
                            e.Skip();
                    });
        Settle(300);
        states.clear();
        ctrl->LoadURL("file://" + pages + "/page.htm");
        ASSERT_TRUE(WaitFor([&] { return std::count(states.begin(), states.end(), 16) > 0; }));
        Settle(300);
    }

    // Other test programs may open windows over ours at any time: raise the frame and click again until
    // `done`, a few times at most.
    bool ClickUntil(const wxPoint& where, const std::function<bool()>& done)
    {
        wxUIActionSimulator sim;
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            frame->Raise();
            Settle(200);
            sim.MouseMove(ctrl->ClientToScreen(where));
            Settle(100);
            sim.MouseClick();
            if (WaitFor(done, 3000))
                return true;
        }
        return false;
    }

    void TearDown() override
    {
        frame->Destroy();
        Settle(100);
    }

    wxString pages;
    wxFrame* frame = nullptr;
    wxWebKitCtrl* ctrl = nullptr;
    wxButton* button = nullptr;
    int buttonClicks = 0;
    std::vector<int> states;
    std::vector<wxString> loads;
    std::vector<wxPoint> downs;
    std::vector<int> keys;
    std::vector<int> hooked;
};

TEST_F(WebViewClickTest, MouseClickOnALinkReachesTheControlAndFollowsTheLink)
{
    states.clear();
    ASSERT_TRUE(ClickUntil(wxPoint(60, 50), [&] { return std::count(states.begin(), states.end(), 16) > 0; }))
        << "the click did not load the link's page";
    ASSERT_FALSE(downs.empty()) << "the control's handler did not see the mouse button";
    EXPECT_EQ(downs[0], wxPoint(60, 50)) << "position in the control's client coordinates";
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads.back(), "file://" + pages + "/target.htm");
    EXPECT_EQ(ctrl->RunScript("document.title"), "Target");
}

TEST_F(WebViewClickTest, KeysReachTheControlAndThePage)
{
    ASSERT_TRUE(ClickUntil(wxPoint(60, 160),
                           [&] { return ctrl->RunScript("document.activeElement.id") == "field"; }));
    wxUIActionSimulator sim;
    sim.Text("nx");
    ASSERT_TRUE(WaitFor([&] { return ctrl->RunScript("document.getElementById('field').value") == "nx"; }));
    EXPECT_NE(std::find(keys.begin(), keys.end(), 'N'), keys.end()) << "the control's handler saw the key";
}

TEST_F(WebViewClickTest, ShortcutTakenByTheWindowNeverReachesThePage)
{
    ctrl->RunScript("window.pageKeys = ''; document.addEventListener('keydown', function (e) { "
                    "window.pageKeys += e.key; })");
    // A click on the page's empty part gives the page the keyboard without a field to type into.
    ASSERT_TRUE(ClickUntil(wxPoint(300, 250), [&] { return ctrl->HasFocus(); }));
    wxUIActionSimulator sim;
    sim.Char('q');
    sim.Char('z');
    ASSERT_TRUE(WaitFor([&] { return ctrl->RunScript("window.pageKeys").Contains("z"); }))
        << "keys the window does not take reach the page";
    Settle(300);
    EXPECT_EQ(ctrl->RunScript("window.pageKeys"), "z") << "the window's shortcut reached the page";
    EXPECT_EQ(std::count(hooked.begin(), hooked.end(), 'Q'), 1) << "the window saw its shortcut once";
    EXPECT_EQ(std::count(hooked.begin(), hooked.end(), 'Z'), 1)
        << "the window saw the other key once, though the page did not use it";
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 'Q'), 0) << "a key taken as a shortcut goes no further";
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 'Z'), 1) << "the control's handler saw the key once";
}

TEST_F(WebViewClickTest, MnemonicOfTheWindowWorksWhileThePageHasTheKeyboard)
{
    ctrl->RunScript("window.pageKeys = ''; document.addEventListener('keydown', function (e) { "
                    "window.pageKeys += e.key; })");
    ASSERT_TRUE(ClickUntil(wxPoint(300, 250), [&] { return ctrl->HasFocus(); }));
    wxUIActionSimulator sim;
    sim.Char('g', wxMOD_ALT);
    EXPECT_TRUE(WaitFor([&] { return buttonClicks > 0; }, 3000))
        << "Alt+G did not press the window's button \"&Go\" while the page had the keyboard";
    Settle(300);
    EXPECT_EQ(buttonClicks, 1) << "the mnemonic acted once";
    EXPECT_EQ(ctrl->RunScript("window.pageKeys"), "Altg") << "the page saw the key first";
}

TEST_F(WebViewClickTest, DeadKeyComposesALetterInThePagesField)
{
    ASSERT_TRUE(ClickUntil(wxPoint(60, 160),
                           [&] { return ctrl->RunScript("document.activeElement.id") == "field"; }));
    // A dead acute accent and then e, as a keyboard with dead keys sends them; xdotool lends an unused key
    // the dead key's symbol for the moment.
    const char* argv[] = {"xdotool", "key", "--delay", "50", "dead_acute", "e", nullptr};
    ASSERT_EQ(wxExecute(const_cast<char**>(argv), wxEXEC_SYNC | wxEXEC_NODISABLE), 0);
    EXPECT_TRUE(WaitFor(
        [&] {
            return ctrl->RunScript("document.getElementById('field').value") ==
                   wxString::FromUTF8("\xC3\xA9");
        },
        3000))
        << "the field holds '" << ctrl->RunScript("document.getElementById('field').value").utf8_str() << "'";
}
} // namespace
