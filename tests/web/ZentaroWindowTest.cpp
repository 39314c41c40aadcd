// The store web view's link rules, load reports and downloads, in a real window under Xvfb with the real
// WebKitGTK, the test HTTP server on 127.0.0.32:80 (store links are fetched from port 80) and the local
// pages of the support folder.
#include "support/HttpTestServer.h"
#include "web/WebTestSupport.h"
#include "web/ZentaroWindow.h"
#include "web/ActionDocument.h"
#include "web/LogCapture.h"
#include "support/HostileXml.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>

#include <unistd.h>
#include <wx/utils.h>

#include <functional>
#include <vector>

using namespace webtest;

namespace
{
const char* const ServerAddress = "127.0.0.32";

struct Navigation
{
    wxString url;
    bool newWindow;
    bool intercepted;
    bool namedByPage;
};

class ZentaroWindowTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        pages = new wxString(MakeFolder("store-pages"));
        WriteFile(*pages + "/store.htm",
                  "<html><head><title>Store</title></head><body>"
                  "<a id='plain' href='next.htm'>next</a>"
                  "<a id='blank' href='next.htm?popup' target='_blank'>popup</a>"
                  "<a id='download' href='/_/bytes?size=2000&type=application/octet-stream'>download</a>"
                  "<a id='download2' href='/_/bytes?size=700&type=application/octet-stream'>download 2</a>"
                  "</body></html>");
        WriteFile(*pages + "/next.htm", "<html><head><title>Next</title></head><body>next</body></html>");
        WriteFile(*pages + "/frames.htm",
                  "<html><head><title>Frames</title></head><body>"
                  "<iframe src='http://127.0.0.32:8039/refused'></iframe></body></html>");
        WriteFile(*pages + "/installer.zip", "PK");
        server = new HttpTestServer(ServerAddress, 80, pages->utf8_string());
        server->Start();

        // The support folder: the real error page, and one without any pages.
        dataDir = new wxString(MakeFolder("store-data"));
        wxFileName::Mkdir(*dataDir + "/HTML", 0755, wxPATH_MKDIR_FULL);
        wxCopyFile(wxString(NADRIX_SOURCE_DIR) + "/HTML/error_web_connection_failed.htm",
                   *dataDir + "/HTML/error_web_connection_failed.htm");
        emptyDataDir = new wxString(MakeFolder("store-no-pages"));
        wxSetEnv("NADRIX_DATA_DIR", *dataDir);
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(server->IsRunning()) << "the test HTTP server did not start on 127.0.0.32:80";
        wxSetEnv("NADRIX_DATA_DIR", *dataDir);
        frame = new wxFrame(nullptr, wxID_ANY, "store window test", wxDefaultPosition, wxSize(700, 500));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        store = new ZentaroWindow(frame, 10002, wxDefaultPosition, wxSize(100, 100), wxNO_BORDER);
        sizer->Add(store, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        frame->Bind(
            wxEVT_ZENTARO_NAVIGATE,
            [this](ZentaroNavigateEvent& e)
            {
                EXPECT_EQ(e.GetId(), 0);
                navigations.push_back({e.GetString(), e.IsNewWindow(), e.IsIntercepted(), e.IsNamedByPage()});
                if (parentAnswer)
                    parentAnswer(e);
            });
        frame->Bind(wxEVT_ZENTARO_PAGE_LOADED,
                    [this](wxCommandEvent& e)
                    {
                        EXPECT_EQ(e.GetEventObject(), store);
                        EXPECT_EQ(e.GetId(), 10002);
                        ++pagesLoaded;
                    });
        store->Bind(wxEVT_WEBKIT_STATE_CHANGED,
                    [this](wxWebKitStateChangedEvent& e)
                    {
                        states.push_back(e.GetState());
                        e.Skip();
                    });
        // The view starts with a blank page; its late report must not pass for a test's own page.
        ASSERT_TRUE(WaitFor([&] { return pagesLoaded > 0; })) << "the blank page never finished";
        Settle(100);
        navigations.clear();
        states.clear();
        pagesLoaded = 0;
    }

    void TearDown() override
    {
        frame->Destroy();
        Settle(100);
    }

    wxString Url(const std::string& path) const { return wxString::FromUTF8(server->Base() + path); }

    bool LoadAndWait(const wxString& url)
    {
        const int before = pagesLoaded;
        static_cast<ZentaroWindowInterface*>(store)->LoadURL(url);
        return WaitFor([&] { return pagesLoaded > before; });
    }

    // The event the web view control sends before a navigation, as the control itself would send it.
    wxWebKitBeforeLoadEvent AskBeforeLoad(const wxString& url, bool newWindow = false)
    {
        wxWebKitBeforeLoadEvent event(store);
        event.SetURL(url);
        event.SetNewWindow(newWindow);
        store->GetEventHandler()->ProcessEvent(event);
        return event;
    }

    int Count(int state) const { return int(std::count(states.begin(), states.end(), state)); }

    static wxString DownloadPath()
    {
        // The program's private download folder inside the temporary folder.
        const wxString folder =
            wxString::Format("%s/nadrixremote-%u", wxStandardPaths::Get().GetTempDir(), unsigned(geteuid()));
        return wxFileName(folder, "installer_data.xml").GetFullPath();
    }

    static wxString* pages;
    static wxString* dataDir;
    static wxString* emptyDataDir;
    static HttpTestServer* server;
    wxFrame* frame = nullptr;
    ZentaroWindow* store = nullptr;
    std::vector<Navigation> navigations;
    std::vector<int> states;
    int pagesLoaded = 0;
    std::function<void(ZentaroNavigateEvent&)> parentAnswer;
};

wxString* ZentaroWindowTest::pages = nullptr;
wxString* ZentaroWindowTest::dataDir = nullptr;
wxString* ZentaroWindowTest::emptyDataDir = nullptr;
HttpTestServer* ZentaroWindowTest::server = nullptr;

TEST_F(ZentaroWindowTest, LinkRulesForUrlsThatAreNotFetched)
{
    const wxString zip = "file://" + *pages + "/installer.zip";
    struct Case
    {
        const char* what;
        wxString url;
        bool reported;
        bool intercepted; // intercepted files of this list are all ones that a page merely names
    } cases[] = {
        {"page made from text", "applewebdata://1234/page", false, false},
        {"empty URL", "", false, false},
        {"store scheme in capitals", "ZODAZEV://127.0.0.32/_/body?text=x", true, false},
        {"store scheme with a capital", "Zodazev://127.0.0.32/_/body?text=x", true, false},
        {"plantory scheme in capitals", "PLANTORY://127.0.0.32/_/body?text=x", true, false},
        {"local installer", zip, true, true},
        {"local installer, capital extension", "file:///tmp/setup.EXE", true, true},
        {"local action document", "file:///tmp/action.xml", true, true},
        {"local page", "file:///tmp/page.htm", true, false},
        {"local file without extension", "file:///tmp/README", true, false},
        {"web page", "http://127.0.0.32/next.htm", true, false},
        {"web installer", "http://127.0.0.32/setup.zip", true, false},
    };
    const size_t logged = server->Log().size();
    for (const Case& c : cases)
    {
        navigations.clear();
        const wxWebKitBeforeLoadEvent answer = AskBeforeLoad(c.url);
        EXPECT_FALSE(answer.IsCancelled()) << c.what << ": nothing vetoed, so the load goes ahead";
        EXPECT_FALSE(answer.IsDownload()) << c.what;
        if (!c.reported)
        {
            EXPECT_TRUE(navigations.empty()) << c.what << ": no navigate event expected";
            continue;
        }
        ASSERT_EQ(navigations.size(), 1u) << c.what;
        EXPECT_EQ(navigations[0].url, c.url) << c.what << ": the URL is reported unchanged";
        EXPECT_EQ(navigations[0].intercepted, c.intercepted) << c.what;
        EXPECT_EQ(navigations[0].namedByPage, c.intercepted) << c.what;
        EXPECT_FALSE(navigations[0].newWindow) << c.what;
    }
    EXPECT_EQ(server->Log().substr(logged), "") << "none of these is fetched";
}

TEST_F(ZentaroWindowTest, ParentVetoCancelsAndNewWindowFlagIsPassedOn)
{
    parentAnswer = [](ZentaroNavigateEvent& e) { e.Veto(); };
    EXPECT_TRUE(AskBeforeLoad("http://127.0.0.32/next.htm").IsCancelled());
    parentAnswer = nullptr;
    navigations.clear();
    AskBeforeLoad("http://127.0.0.32/next.htm", true);
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_TRUE(navigations[0].newWindow);
}

TEST_F(ZentaroWindowTest, StoreLinkIsFetchedAndHandedOnAsALocalFile)
{
    const std::string body = "<?xml version='1.0'?><doc><action>nice-copy</action></doc>";
    // Only the first seven letters count: "zodazevx" is a store link too.
    for (const char* scheme : {"zodazev", "plantory", "zodazevx"})
    {
        navigations.clear();
        const wxString link =
            wxString(scheme) + "://127.0.0.32/_/body?type=text/xml&text=" +
            "%3C%3Fxml%20version%3D%271.0%27%3F%3E%3Cdoc%3E%3Caction%3Enice-copy%3C%2Faction%3E%3C%2Fdoc%3E";
        const wxWebKitBeforeLoadEvent answer = AskBeforeLoad(link);
        EXPECT_FALSE(answer.IsCancelled())
            << scheme << ": a fetched link is not cancelled by the store window";
        ASSERT_EQ(navigations.size(), 1u) << scheme;
        const wxString url = navigations[0].url;
        EXPECT_TRUE(navigations[0].intercepted) << scheme;
        EXPECT_FALSE(navigations[0].namedByPage) << scheme << ": the store window made this file itself";
        ASSERT_TRUE(url.StartsWith("file://///"))
            << scheme << ": five slashes before the folder, got " << url;
        const wxString path = url.Mid(9);
        EXPECT_TRUE(wxFileName(path).IsAbsolute()) << path;
        EXPECT_EQ(wxFileName(path).GetExt(), "xml") << "the extension comes from the content type";
        EXPECT_EQ(ReadFile(path), body) << scheme;
    }
}

// A page may ask for new windows without end: a store link in one is fetched by nobody, and a local installer
// in one reaches the parent as a new-window request like any other.
TEST_F(ZentaroWindowTest, ANewWindowRequestFetchesNothing)
{
    const size_t logged = server->Log().size();
    for (const char* link : {"zodazev://127.0.0.32/_/body?type=text/xml&text=x",
                             "plantory://127.0.0.32/_/body?type=text/xml&text=x"})
    {
        navigations.clear();
        AskBeforeLoad(link, true);
        ASSERT_EQ(navigations.size(), 1u) << link;
        EXPECT_EQ(navigations[0].url, link) << link << ": the link's own URL, nothing was saved";
        EXPECT_TRUE(navigations[0].newWindow) << link;
        EXPECT_FALSE(navigations[0].intercepted) << link;
    }
    EXPECT_EQ(server->Log().substr(logged), "") << "a new-window request fetched a store link";
}

TEST_F(ZentaroWindowTest, HostileActionDocumentFromTheStoreFailsToLoadCleanly)
{
    // Nesting three hundred thousand levels deep, which crashed the program when the tree was freed: the
    // store window fetches it like any store link, and the action document refuses it. (UTF-16 cannot come
    // this way: a text file is saved up to its first NUL byte.)
    const std::string hostile =
        "<doc><action>nice-copy</action>" + hostilexml::Repeat("<e>", 300000) + "</doc>";
    WriteFile(*pages + "/hostile.xml", hostile);
    bool loaded = true;
    wxString action = "(not loaded)";
    LogCapture log;
    parentAnswer = [&](ZentaroNavigateEvent& e)
    {
        ActionDocument document;
        loaded = document.Load(e.GetString().Mid(9));
        action = document.GetAction();
        e.Veto();
    };
    AskBeforeLoad("zodazev://127.0.0.32/hostile.xml");
    ASSERT_EQ(navigations.size(), 1u);
    ASSERT_TRUE(navigations[0].intercepted);
    ASSERT_TRUE(ReadFile(navigations[0].url.Mid(9)) == hostile)
        << "the document arrived as the store sent it";
    EXPECT_FALSE(loaded);
    EXPECT_EQ(action, "");
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0], "XML document refused: elements nested deeper than 256 levels at line 1");
}

TEST_F(ZentaroWindowTest, StoreLinkClickedInAPageIsFetchedBeforeTheParentHears)
{
    ASSERT_TRUE(LoadAndWait(Url("store.htm")));
    parentAnswer = [](ZentaroNavigateEvent& e)
    {
        if (e.IsIntercepted() || e.IsNewWindow())
            e.Veto();
    };
    navigations.clear();
    store->RunScript("location.href = 'zodazev://127.0.0.32/_/body?type=application/zip&text=PK'");
    ASSERT_TRUE(WaitFor([&] { return !navigations.empty(); }));
    EXPECT_TRUE(navigations[0].intercepted);
    ASSERT_TRUE(navigations[0].url.StartsWith("file://///")) << navigations[0].url;
    EXPECT_EQ(wxFileName(navigations[0].url.Mid(9)).GetExt(), "zip");
    Settle(300);
    EXPECT_EQ(store->RunScript("document.title"), "Store") << "the vetoed link did not replace the page";
}

TEST_F(ZentaroWindowTest, FailedFetchCancelsAndStillTellsTheParent)
{
    const wxString link = "zodazev://127.0.0.33/nothing-listens-here.xml";
    const wxWebKitBeforeLoadEvent answer = AskBeforeLoad(link);
    EXPECT_TRUE(answer.IsCancelled());
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].url, link) << "the event keeps the link's own URL";
    EXPECT_TRUE(navigations[0].intercepted);
}

TEST_F(ZentaroWindowTest, FinishedPagesAreReportedToTheParent)
{
    ASSERT_TRUE(LoadAndWait(Url("store.htm")));
    navigations.clear();
    store->RunScript("document.getElementById('plain').click()");
    ASSERT_TRUE(WaitFor([&] { return pagesLoaded >= 2; }));
    ASSERT_FALSE(navigations.empty());
    EXPECT_EQ(navigations.back().url, Url("next.htm"));
    EXPECT_FALSE(navigations.back().intercepted);
    EXPECT_EQ(store->RunScript("document.title"), "Next");
}

TEST_F(ZentaroWindowTest, NewWindowLinkIsReportedAndNotOpened)
{
    ASSERT_TRUE(LoadAndWait(Url("store.htm")));
    const size_t windows = wxTopLevelWindows.GetCount();
    navigations.clear();
    // WebKit drops a script's click on a new-window link now and then when the machine is busy: click again.
    for (int attempt = 0; attempt < 3 && navigations.empty(); ++attempt)
    {
        store->RunScript("document.getElementById('blank').click()");
        WaitFor([&] { return !navigations.empty(); }, 5000);
    }
    ASSERT_FALSE(navigations.empty());
    EXPECT_EQ(navigations.back().url, Url("next.htm?popup"));
    EXPECT_TRUE(navigations.back().newWindow);
    Settle(300);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windows);
    EXPECT_EQ(store->RunScript("document.title"), "Store");
}

TEST_F(ZentaroWindowTest, FinishedDownloadsAreHandedOnAsTheSameLocalFile)
{
    ASSERT_TRUE(LoadAndWait(Url("store.htm")));
    const wxString expected = "file:////" + DownloadPath();
    for (const char* link : {"download", "download2"})
    {
        navigations.clear();
        store->RunScript(wxString::Format("document.getElementById('%s').click()", link));
        ASSERT_TRUE(WaitFor([&] { return !navigations.empty() && navigations.back().url == expected; }))
            << link;
        EXPECT_TRUE(navigations.back().intercepted) << link;
        EXPECT_FALSE(navigations.back().namedByPage) << link << ": a download is the store's own file";
        EXPECT_FALSE(navigations.back().newWindow) << link;
    }
    EXPECT_EQ(ReadFile(DownloadPath()), BytePattern(700)) << "the second download replaced the first";
    Settle(300);
    EXPECT_EQ(Count(32), 0) << "a download is no failed load";
}

TEST_F(ZentaroWindowTest, FailedMainFrameShowsTheErrorPageNamingTheAddress)
{
    ASSERT_TRUE(LoadAndWait("http://127.0.0.32:8039/refused?query=1"));
    EXPECT_EQ(Count(32), 1);
    EXPECT_EQ(store->GetCurrentURL(), ZentaroWindow::ErrorPageURL("http://127.0.0.32:8039/refused?query=1"));
    EXPECT_TRUE(store->GetCurrentURL().StartsWith("file://" + *dataDir + "/HTML/"));
    EXPECT_EQ(store->RunScript("document.title"), "Page could not be loaded");
    EXPECT_EQ(store->RunScript("document.getElementById('address').textContent"),
              "http://127.0.0.32:8039/refused")
        << "the address that could not be reached, without its query";
    EXPECT_EQ(store->RunScript("document.getElementById('failed-address').hidden"), "false");
    const wxString text = store->RunScript("document.body.innerText");
    EXPECT_NE(text.Find("StoreURL"), wxNOT_FOUND) << "the setting that names the store: " << text;
    EXPECT_NE(text.Find("network cables"), wxNOT_FOUND) << "the advice stays: " << text;
}

// The address comes from outside: the page shows it as text, whatever it holds, and never as markup.
TEST_F(ZentaroWindowTest, ErrorPageShowsAnyAddressAsTextOnly)
{
    const wxString longAddress = "http://127.0.0.32/" + wxString('a', 1500);
    const struct
    {
        const char* what;
        wxString address;
        wxString shown; // empty: no address line
    } cases[] = {
        {"the store's URL with its encoded query",
         "http://store.belvan.example?dmVyc2lvbj0xLjg=", "http://store.belvan.example"},
        {"markup and a script", "http://h/<b id=\"bold\">x</b><script>document.title='script ran'</script>",
         "http://h/<b id=\"bold\">x</b><script>document.title='script ran'</script>"},
        {"letters beyond ASCII, blanks, ampersands and a fragment",
         wxString::FromUTF8("http://h/\xc3\xa4 \xc3\xb6&x=1#f"),
         wxString::FromUTF8("http://h/\xc3\xa4 \xc3\xb6&x=1")},
        {"an account in the address", "http://me:secret@127.0.0.32:8039/store@shop?q=1",
         "http://127.0.0.32:8039/store@shop"},
        {"a very long address", longAddress, longAddress.Left(1000) + "..."},
        {"no address", "", ""},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(LoadAndWait(ZentaroWindow::ErrorPageURL(c.address))) << c.what;
        EXPECT_EQ(store->RunScript("document.title"), "Page could not be loaded") << c.what;
        EXPECT_EQ(store->RunScript("document.getElementById('address').textContent"), c.shown) << c.what;
        EXPECT_EQ(store->RunScript("document.getElementById('failed-address').hidden"),
                  c.shown.empty() ? "true" : "false")
            << c.what;
        EXPECT_EQ(store->RunScript("document.getElementById('bold') === null"), "true")
            << c.what << ": the address became markup";
    }
}

TEST_F(ZentaroWindowTest, MissingErrorPageDoesNotReloadForEver)
{
    wxSetEnv("NADRIX_DATA_DIR", *emptyDataDir);
    static_cast<ZentaroWindowInterface*>(store)->LoadURL("http://127.0.0.32:8039/refused");
    ASSERT_TRUE(WaitFor([&] { return Count(32) >= 2; })) << "the page and then the error page fail";
    Settle(1500);
    EXPECT_EQ(Count(32), 2) << "the missing error page is not loaded again";
    EXPECT_EQ(store->GetCurrentURL(), ZentaroWindow::ErrorPageURL("http://127.0.0.32:8039/refused"));
}

TEST_F(ZentaroWindowTest, FailedSubframeShowsNoErrorPage)
{
    ASSERT_TRUE(LoadAndWait(Url("frames.htm")));
    Settle(800);
    EXPECT_EQ(Count(32), 0);
    EXPECT_EQ(store->GetCurrentURL(), Url("frames.htm"));
    EXPECT_EQ(store->RunScript("document.title"), "Frames");
}

TEST_F(ZentaroWindowTest, PageSourceShowsTheText)
{
    ASSERT_TRUE(LoadAndWait(Url("store.htm")));
    const int before = pagesLoaded;
    static_cast<ZentaroWindowInterface*>(store)->SetPageSource(
        "<html><head><title>Text</title></head></html>");
    ASSERT_TRUE(WaitFor([&] { return pagesLoaded > before; }));
    EXPECT_EQ(store->RunScript("document.title"), "Text");
}
} // namespace
