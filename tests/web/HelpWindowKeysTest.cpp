// The help window driven by real key presses under Xvfb (XTest through wxUIActionSimulator) while its page
// has the keyboard: Alt+Left and Alt+Right go back and forward, Escape and Ctrl+W close the window, and a
// closed window is destroyed.
#include "web/HelpDeskBrowser.h"
#include "web/WebTestSupport.h"

#include <gtest/gtest.h>

#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <functional>

using namespace webtest;

namespace
{
// Each test starts with a shown window on the fixture's first page. alive follows that window, so
// a test can tell when a key has closed and destroyed it.
class HelpWindowKeysTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Three pages linked in a chain, first to second to third, give a history to move back and
        // forth in.
        dataDir = new wxString(MakeFolder("help-keys-data"));
        WriteFile(*dataDir + "/HTML/help.htm", "<html><head><title>Fixture help</title></head><body>"
                                               "<a id='second' href='second.htm'>second</a></body></html>");
        WriteFile(*dataDir + "/HTML/second.htm", "<html><head><title>Second</title></head><body>"
                                                 "<a id='third' href='third.htm'>third</a></body></html>");
        WriteFile(*dataDir + "/HTML/third.htm",
                  "<html><head><title>Third</title></head><body></body></html>");
    }

    void SetUp() override
    {
        wxSetEnv("NADRIX_DATA_DIR", *dataDir);
        HelpDeskBrowser::displaySize = [] { return wxGetDisplaySize(); };
        browser = new HelpDeskBrowser(nullptr, 10000, "Belvan Remote Control - Help");
        // Set before anything can close the window, so every later check can go through the weak
        // reference.
        alive = browser;
        browser->Show();
        ASSERT_TRUE(WaitFor([&] { return Title() == "Fixture help"; }));
    }

    void TearDown() override
    {
        // Only a window that still exists is destroyed; one closed by a key has already gone.
        if (alive)
            browser->Destroy();
        Settle(100);
    }

    // Reads the title through the page's script. Once the window is gone it gives an empty string
    // instead of touching a freed pointer.
    wxString Title() { return alive ? browser->GetWebView()->RunScript("document.title") : wxString(); }

    // A click on the page's empty part gives it the keyboard. Other test programs may open windows over ours
    // at any time: raise it and click again, a few times at most.
    bool FocusThePage()
    {
        wxUIActionSimulator sim;
        ZentaroWindow* web = browser->GetWebView();
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            browser->Raise();
            Settle(200);
            // A point 400 pixels right of and below the web view's top-left corner, which the
            // fixture pages leave empty.
            sim.MouseMove(web->GetScreenRect().GetPosition() + wxPoint(400, 400));
            Settle(100);
            sim.MouseClick();
            if (WaitFor([&] { return web->HasFocus(); }, 3000))
                return true;
        }
        return false;
    }

    // Presses the key until `done`: a window of another test may take one press.
    bool PressUntil(int key, int modifiers, const std::function<bool()>& done)
    {
        wxUIActionSimulator sim;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            // The page is focused again before each press, because another window may have taken
            // the focus since the last one.
            if (!FocusThePage())
                return false;
            sim.Char(key, modifiers);
            if (WaitFor(done, 5000))
                return true;
        }
        return false;
    }

    static wxString* dataDir;
    HelpDeskBrowser* browser = nullptr;
    wxWeakRef<HelpDeskBrowser> alive;
};

wxString* HelpWindowKeysTest::dataDir = nullptr;

TEST_F(HelpWindowKeysTest, AltLeftGoesBackAndAltRightForward)
{
    // A script click moves to the second page, leaving history behind it and, after going back,
    // history ahead.
    browser->GetWebView()->RunScript("document.getElementById('second').click()");
    ASSERT_TRUE(WaitFor([&] { return Title() == "Second"; }));

    EXPECT_TRUE(PressUntil(WXK_LEFT, wxMOD_ALT, [&] { return Title() == "Fixture help"; }))
        << "Alt+Left did not go back; the page is " << Title();
    EXPECT_TRUE(PressUntil(WXK_RIGHT, wxMOD_ALT, [&] { return Title() == "Second"; }))
        << "Alt+Right did not go forward; the page is " << Title();
    EXPECT_TRUE(alive);
}

TEST_F(HelpWindowKeysTest, EachPressOfAltLeftGoesBackOnePageOnly)
{
    browser->GetWebView()->RunScript("document.getElementById('second').click()");
    ASSERT_TRUE(WaitFor([&] { return Title() == "Second"; }));
    browser->GetWebView()->RunScript("document.getElementById('third').click()");
    ASSERT_TRUE(WaitFor([&] { return Title() == "Third"; }));

    // Waits only for the page to change, then a full second more, so a second backward step would
    // have shown by the time the title is read.
    ASSERT_TRUE(PressUntil(WXK_LEFT, wxMOD_ALT, [&] { return Title() != "Third"; }));
    Settle(1000);
    EXPECT_EQ(Title(), "Second") << "one press of Alt+Left went back more than one page";
}

TEST_F(HelpWindowKeysTest, EscapeAndCtrlWCloseAndDestroyTheWindow)
{
    struct Case
    {
        const char* what;
        int key;
        int modifiers;
    } cases[] = {
        {"Escape", WXK_ESCAPE, wxMOD_NONE},
        {"Ctrl+W", 'w', wxMOD_CONTROL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first case closes the window, so the second builds and shows a new one and waits for
        // its first page before pressing.
        if (!alive)
        {
            browser = new HelpDeskBrowser(nullptr, 10000, "Belvan Remote Control - Help");
            alive = browser;
            browser->Show();
            ASSERT_TRUE(WaitFor([&] { return Title() == "Fixture help"; }));
        }
        // Success is the weak reference turning null: the window was both closed and destroyed.
        EXPECT_TRUE(PressUntil(c.key, c.modifiers, [&] { return !alive; })) << "the window is still there";
    }
}

TEST_F(HelpWindowKeysTest, OtherKeysLeaveTheWindowOpen)
{
    ASSERT_TRUE(FocusThePage());
    wxUIActionSimulator sim;
    // The same keys without their modifiers must neither close the window nor go back.
    sim.Char('w');
    sim.Char(WXK_LEFT);
    Settle(500);
    EXPECT_TRUE(alive) << "only Escape and Ctrl+W close the window";
    EXPECT_EQ(Title(), "Fixture help");
}
} // namespace
