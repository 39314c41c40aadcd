// The help window under Xvfb (a 1280 x 800 screen) with the real WebKitGTK and local pages from a fixture
// support folder: its size, its first page, and what it does with each navigation. Message boxes and the
// default browser are recorded through the window's seams instead of blocking the test.
#include "web/HelpDeskBrowser.h"
#include "web/WebTestSupport.h"

#include "SupportFolder.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <vector>

using namespace webtest;

namespace
{
// Exact texts the window must show when it turns down a downloaded installer or an xml it cannot
// act on. Refusing the refresh-ip action has its own text.
const char* const InstallersRefused = "Installers are not supported in Help Desk";
const char* const RefreshIpRefused = "The action 'refresh-ip' is unsupported on this platform";

// One call to the message-box seam, kept so that a case can check the text, caption and style
// flags it asked for.
struct Message
{
    wxString text;
    wxString caption;
    long style;
};

class HelpDeskBrowserTest : public testing::Test
{
protected:
    // Builds the fixture folders once for the whole suite. The data folder holds HTML/help.htm,
    // the first page, with three links: a same-window page, a zip file and a new-window link. The
    // files folder holds the action documents the navigation cases point at. Two refresh documents
    // differ only in the case of their name, and a third has a blank in it, so the cases can test
    // name matching and escaping.
    static void SetUpTestSuite()
    {
        dataDir = new wxString(MakeFolder("help-data"));
        files = new wxString(MakeFolder("help-files"));
        WriteFile(*dataDir + "/HTML/help.htm",
                  "<html><head><title>Fixture help</title></head><body>"
                  "<a id='page' href='second.htm'>second</a>"
                  "<a id='zip' href='setup.zip'>installer</a>"
                  "<a id='blank' href='http://127.0.0.34/elsewhere.htm' target='_blank'>elsewhere</a>"
                  "</body></html>");
        WriteFile(*dataDir + "/HTML/second.htm",
                  "<html><head><title>Second</title></head><body></body></html>");
        WriteFile(*dataDir + "/HTML/setup.zip", "PK");
        WriteFile(*files + "/refresh.xml", "<doc><action>refresh-ip</action></doc>");
        WriteFile(*files + "/REFRESH.XML", "<doc><action>refresh-ip</action></doc>");
        WriteFile(*files + "/copy.xml",
                  "<doc><action>nice-copy</action><params><param name='a'>b</param></params>"
                  "</doc>");
        WriteFile(*files + "/editor.xml", "<doc><action>open-editor</action></doc>");
        // An xml file with no action element: the cases expect it to be refused like an installer.
        WriteFile(*files + "/plain.xml", "<doc><title>no action here</title></doc>");
        WriteFile(*files + "/with blank.xml", "<doc><action>refresh-ip</action></doc>");
    }

    // Runs before each test. It points the window at the fixture data folder through the
    // environment and swaps its three static seams for recorders. Message boxes then answer OK at
    // once, the default browser is never started, and the display size is the real screen's unless
    // a test sets its own.
    void SetUp() override
    {
        wxSetEnv("NADRIX_DATA_DIR", *dataDir);
        HelpDeskBrowser::messageBox = [this](const wxString& text, const wxString& caption, long style)
        {
            messages.push_back({text, caption, style});
            return wxOK;
        };
        HelpDeskBrowser::launchBrowser = [this](const wxString& url)
        {
            launched.push_back(url);
            return true;
        };
        HelpDeskBrowser::displaySize = [] { return wxGetDisplaySize(); };
    }

    // Destroy rather than delete, then a 100 ms settle, so the window and its web view are gone
    // before the next test builds another.
    void TearDown() override
    {
        if (browser)
            browser->Destroy();
        Settle(100);
    }

    // Builds and shows a fresh window, and counts its page-loaded events from here on. Skip lets
    // the window's own handling of each event go on as well.
    void Open()
    {
        browser = new HelpDeskBrowser(nullptr, 10000, "Belvan Remote Control - Help");
        pagesLoaded = 0;
        browser->Bind(wxEVT_ZENTARO_PAGE_LOADED,
                      [this](wxCommandEvent& e)
                      {
                          ++pagesLoaded;
                          e.Skip();
                      });
        browser->Show();
    }

    // Hands the window a navigate event as its web view does and returns whether the window vetoed it.
    // clicked: a person's click in the page asked for it.
    bool Navigate(const wxString& url, bool newWindow, bool intercepted, bool clicked = true)
    {
        ZentaroNavigateEvent event(wxEVT_ZENTARO_NAVIGATE);
        event.SetString(url);
        event.SetNewWindow(newWindow);
        event.SetIntercepted(intercepted);
        event.SetUserGesture(clicked);
        // ProcessEvent runs the window's handler synchronously, so IsVetoed already holds the
        // final answer when it returns.
        browser->GetEventHandler()->ProcessEvent(event);
        return event.IsVetoed();
    }

    static wxString FileURL(const wxString& name) { return "file:////" + *files + "/" + name; }

    static wxString* dataDir;
    static wxString* files;
    HelpDeskBrowser* browser = nullptr;
    std::vector<Message> messages;
    std::vector<wxString> launched;
    int pagesLoaded = 0;
};

wxString* HelpDeskBrowserTest::dataDir = nullptr;
wxString* HelpDeskBrowserTest::files = nullptr;

// On the 1280-wide screen the width is not 85 percent but a 990-pixel page area plus the scroll
// bar. The height is still 0.85 x 800 = 680.
TEST_F(HelpDeskBrowserTest, WideDisplayGivesPagesOf990PixelsPlusScrollBar)
{
    ASSERT_EQ(wxGetDisplaySize(), wxSize(1280, 800)) << "the shared Xvfb screen";
    Open();
    ZentaroWindow* web = browser->GetWebView();
    const int scrollBar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, web);
    const int frameSides = browser->GetSize().x - browser->GetClientSize().x;
    EXPECT_EQ(browser->GetClientSize().y, 680) << "0.85 of the display's height";
    // The dialog's side margins: the web view's 5-pixel border on each side and the window's own frame.
    EXPECT_EQ(browser->GetClientSize().x, 990 + scrollBar + 2 * 5 + frameSides);
    // The web view is 10 pixels narrower than the client area: the 5-pixel border on each side.
    EXPECT_EQ(web->GetSize().x, 990 + scrollBar + frameSides);
}

// Below that width both sides take 85 percent: 0.85 x 1000 = 850 and 0.85 x 700 = 595.
TEST_F(HelpDeskBrowserTest, NarrowDisplayTakes85PercentOfBothSides)
{
    HelpDeskBrowser::displaySize = [] { return wxSize(1000, 700); };
    Open();
    EXPECT_EQ(browser->GetClientSize(), wxSize(850, 595));
}

TEST_F(HelpDeskBrowserTest, ShowsTheHelpPageFirst)
{
    Open();
    EXPECT_EQ(browser->GetTitle(), "Belvan Remote Control - Help");
    EXPECT_EQ(browser->GetWebView()->GetId(), 10002);
    // The URL is set at construction, so it can be checked at once; the title only exists after
    // the page has loaded.
    EXPECT_EQ(browser->GetWebView()->GetCurrentURL(), LocalPageURL("HTML/help.htm"));
    EXPECT_TRUE(
        WaitFor([&] { return browser->GetWebView()->RunScript("document.title") == "Fixture help"; }));
}

// A data-folder path with blanks must reach the web view percent-encoded: the URL holds no raw
// blank, and each blank becomes %20.
TEST_F(HelpDeskBrowserTest, DataFolderWithBlanksLoadsWithPercent20)
{
    const wxString blankDir = MakeFolder("help data with blanks");
    WriteFile(blankDir + "/HTML/help.htm", "<html><head><title>Blank folder help</title></head></html>");
    wxSetEnv("NADRIX_DATA_DIR", blankDir);
    Open();
    const wxString url = browser->GetWebView()->GetCurrentURL();
    EXPECT_EQ(url.Find(' '), wxNOT_FOUND) << url;
    EXPECT_NE(url.Find("help%20data%20with%20blanks"), wxNOT_FOUND) << url;
    EXPECT_TRUE(
        WaitFor([&] { return browser->GetWebView()->RunScript("document.title") == "Blank folder help"; }));
}

TEST_F(HelpDeskBrowserTest, NavigationRules)
{
    Open();
    // One row per navigation. The event's URL and flags go in; out come whether the window vetoes
    // it, which message it shows (if any) and whether it hands the URL to the default browser.
    // clicked defaults to true, so only the row that sets it to false stands for a request no
    // person asked for.
    struct Case
    {
        const char* what;
        wxString url;
        bool newWindow;
        bool intercepted;
        bool vetoed;
        const char* message; // nullptr: none
        bool launches;
        bool clicked = true;
    } cases[] = {
        {"empty URL", "", true, true, false, nullptr, false},
        {"other page", "http://127.0.0.34/page.htm", false, false, false, nullptr, false},
        {"new window", "http://127.0.0.34/page.htm", true, false, true, nullptr, true},
        {"new window, https", "https://127.0.0.34/page.htm", true, false, true, nullptr, true},
        // A page may ask for any number of windows: only a person's click sends one to the browser.
        {"new window without a click", "http://127.0.0.34/page.htm", true, false, true, nullptr, false,
         false},
        // A new-window request shows nothing and installs nothing, and a downloaded file is never handed to
        // the desktop, which would open it with whatever runs its type.
        {"new window of a downloaded installer", FileURL("setup.zip"), true, true, true, nullptr, false},
        {"new window of a local page", "file:///tmp/page.htm", true, false, true, nullptr, false},
        {"new window of a store link", "zodazev://127.0.0.34/x.xml", true, false, true, nullptr, false},
        {"refresh-ip action", FileURL("refresh.xml"), false, true, true, RefreshIpRefused, false},
        {"refresh-ip action, .XML in capitals", FileURL("REFRESH.XML"), false, true, true, RefreshIpRefused,
         false},
        {"refresh-ip action, escaped blank", FileURL("with%20blank.xml"), false, true, true, RefreshIpRefused,
         false},
        {"nice-copy action", FileURL("copy.xml"), false, true, true, nullptr, false},
        {"open-editor action", FileURL("editor.xml"), false, true, true, nullptr, false},
        {"xml that is no action document", FileURL("plain.xml"), false, true, true, InstallersRefused, false},
        {"missing xml file", FileURL("missing.xml"), false, true, true, InstallersRefused, false},
        {"zip installer", FileURL("setup.zip"), false, true, true, InstallersRefused, false},
        {"exe installer", "file:///tmp/setup.exe", false, true, true, InstallersRefused, false},
    };
    for (const Case& c : cases)
    {
        // Cleared for each row, so each row's records are its own.
        messages.clear();
        launched.clear();
        EXPECT_EQ(Navigate(c.url, c.newWindow, c.intercepted, c.clicked), c.vetoed) << c.what;
        // The failure text below indexes messages[0] only when the check fails, that is, only when
        // a message did arrive.
        if (c.message)
        {
            ASSERT_EQ(messages.size(), 1u) << c.what;
            EXPECT_EQ(messages[0].text, c.message) << c.what;
            EXPECT_EQ(messages[0].caption, "Message") << c.what;
            EXPECT_EQ(messages[0].style, wxOK | wxCENTRE) << c.what;
        }
        else
            EXPECT_TRUE(messages.empty()) << c.what << ": no message expected, got " << messages[0].text;
        if (c.launches)
        {
            ASSERT_EQ(launched.size(), 1u) << c.what;
            // The browser gets the URL exactly as the event carried it.
            EXPECT_EQ(launched[0], c.url) << c.what;
        }
        else
            EXPECT_TRUE(launched.empty()) << c.what;
    }
}

// Real clicks run by the page's own script, in order: the new-window link, the zip link and the
// same-window link.
TEST_F(HelpDeskBrowserTest, LinksInThePageFollowTheRules)
{
    Open();
    ZentaroWindow* web = browser->GetWebView();
    ASSERT_TRUE(WaitFor([&] { return web->RunScript("document.title") == "Fixture help"; }));
    // Taken after the first page has loaded, so the later wait sees only the second page's load.
    const int loadedBefore = pagesLoaded;

    // The program's own script is no person: its click on a new-window link opens nothing (a person's click
    // does, as the click tests show).
    int newWindows = 0;
    // A second handler that only counts new-window requests. Skip passes each event on to the
    // window's own rules.
    browser->Bind(wxEVT_ZENTARO_NAVIGATE,
                  [&](ZentaroNavigateEvent& e)
                  {
                      newWindows += e.IsNewWindow();
                      e.Skip();
                  });
    // WebKit drops a script's click on a new-window link now and then on a busy machine: click again.
    for (int attempt = 0; attempt < 3 && newWindows == 0; ++attempt)
    {
        web->RunScript("document.getElementById('blank').click()");
        WaitFor([&] { return newWindows > 0; }, 5000);
    }
    ASSERT_GT(newWindows, 0) << "the new-window request never came";
    // launched[0] is read only if the check fails, when the vector is not empty.
    EXPECT_TRUE(launched.empty()) << "a script's click opened " << launched[0];

    web->RunScript("document.getElementById('zip').click()");
    ASSERT_TRUE(WaitFor([&] { return !messages.empty(); }));
    EXPECT_EQ(messages[0].text, InstallersRefused);
    // Gives any wrongful navigation after the refusal time to show in the title.
    Settle(300);
    EXPECT_EQ(web->RunScript("document.title"), "Fixture help") << "the help page stays where it was";

    web->RunScript("document.getElementById('page').click()");
    ASSERT_TRUE(WaitFor([&] { return pagesLoaded > loadedBefore; }));
    EXPECT_EQ(web->RunScript("document.title"), "Second");
    // Still one message: following the ordinary link showed none.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(HelpDeskBrowserTest, NavigationThatArrivesAfterTheWindowClosedDoesNothing)
{
    Open();
    ASSERT_TRUE(WaitFor([&] { return pagesLoaded > 0; }));
    // The weak reference turns null when the window is destroyed. This tells the test both that
    // the window still exists now and, later, that it has gone.
    wxWeakRef<HelpDeskBrowser> alive(browser);
    browser->Close();
    // A closed window goes at the next idle time, and the web engine's events of the moment (a download that
    // ends, a script that opens a window) come first: the test hands them over in between.
    ASSERT_TRUE(alive) << "the window went at once; nothing can arrive in between";
    // One event of each kind the engine may still send: a download, an action document, a
    // new-window link and an ordinary link. Every one must be vetoed.
    const struct
    {
        const char* what;
        wxString url;
        bool newWindow;
        bool intercepted;
    } cases[] = {
        {"an installer downloaded", FileURL("setup.zip"), false, true},
        {"an action document", FileURL("refresh.xml"), false, true},
        {"a link for a new window", "http://127.0.0.34/elsewhere.htm", true, false},
        {"a link", *dataDir + "/HTML/second.htm", false, false},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Navigate(c.url, c.newWindow, c.intercepted)) << c.what << " was not refused";
    // Both failure texts index their vectors only when the check fails, when those vectors are
    // non-empty.
    EXPECT_TRUE(messages.empty()) << "a closed window showed \"" << messages[0].text << "\"";
    EXPECT_TRUE(launched.empty()) << "a closed window opened " << launched[0] << " in the browser";
    EXPECT_TRUE(WaitFor([&] { return !alive; }));
    // The window destroyed itself at idle time, so the pointer is cleared and TearDown does not
    // destroy it a second time.
    browser = nullptr;
}

TEST(HelpDeskBrowserRegistration, IsCreatableByClassName)
{
    // The class is registered with wx's runtime type info, so it can be made by name. Made that
    // way, it is a bare object with no web view, and a plain delete frees it.
    wxObject* made = wxCreateDynamicObject("HelpDeskBrowser");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(wxDynamicCast(made, HelpDeskBrowser), nullptr);
    EXPECT_EQ(static_cast<HelpDeskBrowser*>(made)->GetWebView(), nullptr);
    delete made;
}
} // namespace
