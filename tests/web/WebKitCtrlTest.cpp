// The web view control against the real WebKitGTK under Xvfb, loading pages from the test HTTP server
// (127.0.0.31) and from files: load states, before-load events and their answers, new windows, downloads,
// script results and the operations of a control that has no web view.
#include "support/HttpTestServer.h"
#include "web/WebTestSupport.h"
#include "web/wxWebKitCtrl.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

using namespace webtest;

namespace
{
// The test server's loopback address and port. The port differs from the one in RefusedURL, where
// nothing listens.
const char* const ServerAddress = "127.0.0.31";
const int ServerPort = 8031;

// One state-changed event: the numeric load state and the URL it was sent for. The states 16 and
// 32 end a load.
struct State
{
    int state;
    wxString url;
};

// One before-load event: the URL asked for and whether the request was for a new window.
struct BeforeLoad
{
    wxString url;
    bool newWindow;
};

// One download start or stop event. stop is false for the start, and only the start carries a
// path.
struct Download
{
    bool stop;
    wxString path;
};

// A frame holding one control, with every event of the control recorded.
class WebKitCtrlTest : public testing::Test
{
protected:
    // One folder, served by the test server for the whole suite, holds three pages. The plain page
    // is a simple title and text. The link page has a same-window link, a new-window link,
    // 70000-byte and 300-byte binary downloads, selectable text and a tall block for scrolling.
    // The frames page has a second frame that points at a port where nothing listens.
    static void SetUpTestSuite()
    {
        root = new wxString(MakeFolder("ctrl-pages"));
        WriteFile(*root + "/plain.htm",
                  "<html><head><title>Plain page</title></head><body>plain</body></html>");
        WriteFile(*root + "/links.htm",
                  "<html><head><title>Links</title></head><body>"
                  "<a id='same' href='plain.htm'>same</a>"
                  "<a id='blank' href='plain.htm?new' target='_blank'>new</a>"
                  "<a id='file' href='/_/bytes?size=70000&type=application/octet-stream'>file</a>"
                  "<a id='small' href='/_/bytes?size=300&type=application/octet-stream'>small</a>"
                  "<p id='text'>selected words</p>"
                  "<div style='height:5000px'>tall</div>"
                  "</body></html>");
        WriteFile(*root + "/frames.htm", "<html><head><title>Frames</title></head><body>"
                                         "<iframe id='inner' src='plain.htm?inner'></iframe>"
                                         "<iframe src='http://127.0.0.31:8039/refused'></iframe>"
                                         "</body></html>");
        // Start's result is not checked here. SetUp asserts IsRunning before each test, so a
        // server that did not start fails each test with a clear message.
        server = new HttpTestServer(ServerAddress, ServerPort, root->utf8_string());
        server->Start();
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete root;
        server = nullptr;
        root = nullptr;
    }

    // Each test gets a fresh 700 x 500 frame holding one control, id 4242, that fills it. The
    // handlers check that each state event comes from that control with that id.
    void SetUp() override
    {
        ASSERT_TRUE(server->IsRunning()) << "the test HTTP server did not start";
        frame = new wxFrame(nullptr, wxID_ANY, "web view control test", wxDefaultPosition, wxSize(700, 500));
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        ctrl = new wxWebKitCtrl(frame, 4242, "", wxDefaultPosition, wxSize(600, 400));
        sizer->Add(ctrl, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
        ctrl->Bind(wxEVT_WEBKIT_STATE_CHANGED,
                   [this](wxWebKitStateChangedEvent& e)
                   {
                       EXPECT_EQ(e.GetEventObject(), ctrl);
                       EXPECT_EQ(e.GetId(), 4242);
                       states.push_back({e.GetState(), e.GetURL()});
                   });
        ctrl->Bind(wxEVT_WEBKIT_BEFORE_LOAD,
                   [this](wxWebKitBeforeLoadEvent& e)
                   {
                       loads.push_back({e.GetURL(), e.IsNewWindow()});
                       // answer is empty unless a test sets it, to cancel a load or to turn it
                       // into a download before WebKit goes on.
                       if (answer)
                           answer(e);
                   });
        ctrl->Bind(wxEVT_WEBKIT_DOWNLOAD_START_STOP,
                   [this](wxWebKitDownloadStartStopEvent& e) {
                       downloads.push_back({e.IsStop(), e.GetPath()});
                   });
        // received adds up the lengths of all data events, so a test can compare the sum with the
        // file's size.
        ctrl->Bind(wxEVT_WEBKIT_DOWNLOAD_STATE_CHANGED,
                   [this](wxWebKitDownloadStateChangedEvent& e) { received += e.GetLength(); });
        // The control loads its empty creation URL (about:blank); let that finish first, or on a busy machine
        // its late finish passes for the end of the test's own first load.
        WaitFor([&] { return HasFinalState(); }, 5000);
        Settle(100);
        // Cleared after the creation load, so each test starts from empty state and load records.
        states.clear();
        loads.clear();
    }

    void TearDown() override
    {
        // A test that destroyed the frame itself sets the pointer to null, so the frame is not
        // destroyed twice.
        if (frame)
            frame->Destroy();
        Settle(100);
    }

    // Nothing listens there (and WebKit does not block the port).
    static wxString RefusedURL() { return "http://127.0.0.31:8039/nothing-listens-here"; }

    wxString Url(const std::string& path) const { return wxString::FromUTF8(server->Base() + path); }

    // Loads URL and waits until its load finishes (16) or fails (32).
    bool LoadAndWait(const wxString& url)
    {
        // Cleared first, so the final state being waited for belongs to this load.
        states.clear();
        ctrl->LoadURL(url);
        return WaitFor([&] { return HasFinalState(); });
    }

    // True once any recorded state is 16 (finished) or 32 (failed).
    bool HasFinalState() const
    {
        for (const State& s : states)
            if (s.state == 16 || s.state == 32)
                return true;
        return false;
    }

    std::vector<int> StateValues() const
    {
        std::vector<int> values;
        for (const State& s : states)
            values.push_back(s.state);
        return values;
    }

    // Matches the whole URL exactly, query included.
    bool SawLoad(const wxString& url) const
    {
        for (const BeforeLoad& l : loads)
            if (l.url == url)
                return true;
        return false;
    }

    static wxString DownloadPath()
    {
        // The program's private download folder inside the temporary folder.
        const wxString folder =
            wxString::Format("%s/nadrixremote-%u", wxStandardPaths::Get().GetTempDir(), unsigned(geteuid()));
        return wxFileName(folder, "installer_data.xml").GetFullPath();
    }

    static wxString* root;
    static HttpTestServer* server;
    wxFrame* frame = nullptr;
    wxWebKitCtrl* ctrl = nullptr;
    std::vector<State> states;
    std::vector<BeforeLoad> loads;
    std::vector<Download> downloads;
    long received = 0;
    std::function<void(wxWebKitBeforeLoadEvent&)> answer;
};

wxString* WebKitCtrlTest::root = nullptr;
HttpTestServer* WebKitCtrlTest::server = nullptr;

// A successful load sends three states in order, each carrying the requested URL, and raises
// before-load for its own URL.
TEST_F(WebKitCtrlTest, MainFrameLoadSendsStartCommitFinishInOrderAndKeepsTitle)
{
    const wxString url = Url("plain.htm");
    ASSERT_TRUE(LoadAndWait(url)) << "no final load state for " << url;
    EXPECT_EQ(StateValues(), (std::vector<int>{2, 8, 16}));
    for (const State& s : states)
        EXPECT_EQ(s.url, url) << "state " << s.state;
    EXPECT_EQ(ctrl->GetCurrentURL(), url);
    EXPECT_EQ(ctrl->GetPageTitle(), "Plain page");
    EXPECT_TRUE(SawLoad(url)) << "the load itself asks before it starts";
}

TEST_F(WebKitCtrlTest, RefusedConnectionEndsInStateFailedOnly)
{
    const wxString url = RefusedURL();
    ASSERT_TRUE(LoadAndWait(url));
    // The settle after the final state shows that no finish state follows a failure.
    Settle(500);
    EXPECT_EQ(StateValues(), (std::vector<int>{2, 32})) << "a failed load has one final state, 32";
    EXPECT_EQ(states.back().url, url);
}

TEST_F(WebKitCtrlTest, ScriptClickedLinkSendsBeforeLoadAndLoads)
{
    ASSERT_TRUE(LoadAndWait(Url("links.htm")));
    states.clear();
    loads.clear();
    ctrl->RunScript("document.getElementById('same').click()");
    ASSERT_TRUE(WaitFor([&] { return HasFinalState(); }));
    ASSERT_FALSE(loads.empty());
    EXPECT_EQ(loads[0].url, Url("plain.htm"));
    EXPECT_FALSE(loads[0].newWindow);
    EXPECT_EQ(StateValues(), (std::vector<int>{2, 8, 16}));
}

TEST_F(WebKitCtrlTest, CancelledNavigationIsNotLoaded)
{
    ASSERT_TRUE(LoadAndWait(Url("links.htm")));
    // Cancels only the plain page, so the links page itself stays loaded.
    answer = [](wxWebKitBeforeLoadEvent& e)
    {
        if (e.GetURL().EndsWith("plain.htm"))
            e.Cancel();
    };
    states.clear();
    // The log's length before the click. The part written after it must stay empty, which shows
    // the server never got a request for the cancelled page.
    const size_t logged = server->Log().size();
    ctrl->RunScript("document.getElementById('same').click()");
    ASSERT_TRUE(WaitFor([&] { return SawLoad(Url("plain.htm")); }));
    Settle(500);
    EXPECT_TRUE(states.empty()) << "a cancelled navigation starts no load, got " << states.size()
                                << " states";
    EXPECT_EQ(server->Log().substr(logged), "") << "the server was asked for the cancelled page";
    EXPECT_EQ(ctrl->RunScript("document.title"), "Links");
}

TEST_F(WebKitCtrlTest, CancelWithDownloadIsIgnoredNotDownloaded)
{
    ASSERT_TRUE(LoadAndWait(Url("links.htm")));
    // Both answers on the same event: the cancel must win, so no download starts and nothing is
    // fetched.
    answer = [](wxWebKitBeforeLoadEvent& e)
    {
        if (e.GetURL().Contains("size=300"))
        {
            e.Cancel();
            e.SetDownload(true);
        }
    };
    const size_t logged = server->Log().size();
    ctrl->RunScript("document.getElementById('small').click()");
    ASSERT_TRUE(WaitFor([&] { return SawLoad(Url("_/bytes?size=300&type=application/octet-stream")); }));
    Settle(800);
    EXPECT_TRUE(downloads.empty()) << "cancel wins over download";
    EXPECT_EQ(server->Log().substr(logged), "") << "the server was asked for the cancelled file";
}

TEST_F(WebKitCtrlTest, DownloadFlagTurnsANavigationIntoADownload)
{
    ASSERT_TRUE(LoadAndWait(Url("links.htm")));
    answer = [](wxWebKitBeforeLoadEvent& e)
    {
        if (e.GetURL().EndsWith("plain.htm"))
            e.SetDownload(true);
    };
    ctrl->RunScript("document.getElementById('same').click()");
    // Waits for a start and a stop event. The downloaded file must then hold the page's bytes as
    // served.
    ASSERT_TRUE(WaitFor([&] { return downloads.size() >= 2; }));
    EXPECT_FALSE(downloads[0].stop);
    EXPECT_EQ(downloads[0].path, DownloadPath());
    EXPECT_TRUE(downloads[1].stop);
    EXPECT_EQ(ReadFile(DownloadPath()), ReadFile(*root + "/plain.htm"));
}

TEST_F(WebKitCtrlTest, NewWindowLinkIsReportedAndNeverOpened)
{
    ASSERT_TRUE(LoadAndWait(Url("links.htm")));
    states.clear();
    const size_t logged = server->Log().size();
    // Counted beforehand, so the check can show that no new window came of the request.
    const size_t windowsBefore = wxTopLevelWindows.GetCount();
    // WebKit drops a script's click on a new-window link now and then when the machine is busy: click again.
    bool seen = false;
    for (int attempt = 0; attempt < 3 && !seen; ++attempt)
    {
        ctrl->RunScript("document.getElementById('blank').click()");
        seen = WaitFor([&] { return SawLoad(Url("plain.htm?new")); }, 5000);
    }
    ASSERT_TRUE(seen);
    Settle(500);
    // ASSERT_TRUE(seen) above guarantees that the search finds the entry, so it is dereferenced
    // without a check.
    const auto it = std::find_if(loads.begin(), loads.end(),
                                 [&](const BeforeLoad& l) { return l.url == Url("plain.htm?new"); });
    EXPECT_TRUE(it->newWindow);
    EXPECT_TRUE(states.empty()) << "nothing loads for a new-window request";
    EXPECT_EQ(wxTopLevelWindows.GetCount(), windowsBefore);
    EXPECT_EQ(server->Log().substr(logged), "");

    // A script's window.open is the same request.
    loads.clear();
    // The trailing 1 makes the script's result a plain number.
    ctrl->RunScript("window.open('plain.htm?opened'); 1");
    ASSERT_TRUE(WaitFor([&] { return SawLoad(Url("plain.htm?opened")); }));
    EXPECT_TRUE(loads.back().newWindow);
}

TEST_F(WebKitCtrlTest, SubframesAskBeforeLoadingButSendNoStates)
{
    ASSERT_TRUE(LoadAndWait(Url("frames.htm")));
    ASSERT_TRUE(WaitFor([&] { return SawLoad(Url("plain.htm?inner")); }));
    Settle(800);
    // The second frame's load is refused yet sends no 32, since only the main frame reports
    // states.
    EXPECT_EQ(StateValues(), (std::vector<int>{2, 8, 16})) << "only the main frame's states, and no failure";
    EXPECT_TRUE(SawLoad("http://127.0.0.31:8039/refused"));

    loads.clear();
    states.clear();
    // Changing a frame's source later also raises before-load but sends no states.
    ctrl->RunScript("document.getElementById('inner').src = 'plain.htm?again'");
    ASSERT_TRUE(WaitFor([&] { return SawLoad(Url("plain.htm?again")); }));
    Settle(500);
    EXPECT_TRUE(states.empty());
}

TEST_F(WebKitCtrlTest, DownloadReportsStartPathLengthsAndStopAndTwoDownloadsShareTheFile)
{
    ASSERT_TRUE(LoadAndWait(Url("links.htm")));
    ctrl->RunScript("document.getElementById('file').click()");
    ASSERT_TRUE(WaitFor([&] { return downloads.size() >= 2; })) << "no download start and stop";
    EXPECT_FALSE(downloads[0].stop);
    EXPECT_EQ(downloads[0].path, DownloadPath());
    EXPECT_TRUE(downloads[1].stop);
    EXPECT_EQ(downloads[1].path, "") << "the stop event carries no path";
    // The 70000 bytes arrive in several data events, whose lengths must add up to the whole file.
    EXPECT_EQ(received, 70000) << "the lengths of the data events add up to the file";
    EXPECT_EQ(ReadFile(DownloadPath()), BytePattern(70000));

    downloads.clear();
    received = 0;
    ctrl->RunScript("document.getElementById('small').click()");
    ASSERT_TRUE(WaitFor([&] { return downloads.size() >= 2; }));
    EXPECT_EQ(downloads[0].path, DownloadPath());
    EXPECT_EQ(received, 300);
    // The file holds exactly the 300 new bytes, so the second download truncated the earlier
    // 70000-byte file rather than writing over its start.
    EXPECT_EQ(ReadFile(DownloadPath()), BytePattern(300)) << "the second download overwrote the first";
}

TEST_F(WebKitCtrlTest, FailedDownloadSendsNoStop)
{
    ASSERT_TRUE(LoadAndWait(Url("links.htm")));
    // A folder in the download's place: the file cannot be written, so the download fails.
    wxFileName::Mkdir(wxFileName(DownloadPath()).GetPath(), 0700, wxPATH_MKDIR_FULL);
    if (wxFileExists(DownloadPath()))
        wxRemoveFile(DownloadPath());
    ASSERT_TRUE(wxFileName::Mkdir(DownloadPath()));
    ctrl->RunScript("document.getElementById('small').click()");
    ASSERT_TRUE(WaitFor([&] { return !downloads.empty(); }));
    Settle(1500);
    // Removed before the assertion, so a failing test does not leave the directory in the way of
    // later downloads.
    wxFileName::Rmdir(DownloadPath(), wxPATH_RMDIR_RECURSIVE);
    ASSERT_EQ(downloads.size(), 1u) << "a failed download gets no stop event";
    EXPECT_FALSE(downloads[0].stop);
}

TEST_F(WebKitCtrlTest, DownloadFolderPlantedAsALinkTakesNoDownload)
{
    ASSERT_TRUE(LoadAndWait(Url("links.htm")));
    // Another user's link in the download folder's place, to a folder of theirs.
    const wxString folder = wxFileName(DownloadPath()).GetPath();
    const wxString victim = MakeFolder("victim");
    // The real folder goes first, since symlink fails where the name already exists.
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    ASSERT_EQ(symlink(victim.fn_str(), folder.fn_str()), 0);
    ctrl->RunScript("document.getElementById('small').click()");
    Settle(1500);
    // On a link, wxRemoveFile removes only the link, so the victim folder stays. It runs before
    // the checks, so later tests do not meet the link.
    wxRemoveFile(folder);
    EXPECT_TRUE(downloads.empty()) << "a download went ahead through the link";
    EXPECT_FALSE(wxFileExists(victim + "/installer_data.xml")) << "the download was written through the link";
}

TEST_F(WebKitCtrlTest, ControlGoneMidDownloadHearsNothingMore)
{
    ASSERT_TRUE(LoadAndWait(Url("links.htm")));
    // About four seconds of data, in 1 KiB blocks.
    ctrl->RunScript("location.href = '/_/bytes?size=200000&chunkms=20&type=application/octet-stream'");
    ASSERT_TRUE(WaitFor([&] { return !downloads.empty() && received > 0; }));
    frame->Destroy();
    frame = nullptr;
    // The short settle lets events already queued arrive before the counts are taken; only later
    // events must not come.
    Settle(100);
    const size_t events = downloads.size();
    const long bytes = received;
    Settle(1500);
    EXPECT_EQ(downloads.size(), events) << "no download event after the control is gone";
    EXPECT_EQ(received, bytes);
}

TEST_F(WebKitCtrlTest, ScriptResultsAreConvertedByType)
{
    ASSERT_TRUE(LoadAndWait(Url("links.htm")));
    struct Case
    {
        const char* what;
        const char* script;
        const char* expected;
    } cases[] = {
        {"integer", "6 * 7", "42"},
        {"fraction", "1 / 4", "0.25"},
        {"string", "'text ' + 'here'", "text here"},
        {"true", "1 == 1", "true"},
        {"false", "1 == 2", "false"},
        {"object", "({toString: function() { return 'my object'; }})", "my object"},
        {"array", "[1, 2, 3]", "1,2,3"},
        {"DOM node", "document.body", "[object HTMLBodyElement]"},
        {"global variable", "var answerText = 'kept'; answerText", "kept"},
    };
    // Numbers print without a trailing .0, booleans as words, and objects through their toString.
    for (const Case& c : cases)
        EXPECT_EQ(ctrl->RunScript(c.script), c.expected) << c.what;

    // RunScript reports an undefined result on standard error, captured here so the test can check
    // the exact line.
    testing::internal::CaptureStderr();
    const wxString none = ctrl->RunScript("undefined");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(none, "");
    EXPECT_NE(err.find("wxWebKitCtrl::RunScript - Unexpected return type: undefined!\n"), std::string::npos)
        << err;
    // A variable set by an earlier call is still there in a later one.
    EXPECT_EQ(ctrl->RunScript("answerText"), "kept") << "scripts run in the page's global scope";
}

TEST_F(WebKitCtrlTest, BrowsingOperationsReachThePage)
{
    ASSERT_TRUE(LoadAndWait(Url("plain.htm")));
    // Two loads give the control a history to go back in, with nothing ahead.
    ASSERT_TRUE(LoadAndWait(Url("links.htm")));
    EXPECT_TRUE(ctrl->CanGoBack());
    EXPECT_FALSE(ctrl->CanGoForward());
    ASSERT_TRUE(ctrl->CanProvideDocumentSource());
    EXPECT_NE(ctrl->GetDocumentSource().Find("selected words"), wxNOT_FOUND);

    // Selects the paragraph's text; the trailing 0 gives the script a plain number as its result.
    ctrl->RunScript("var r = document.createRange(); r.selectNodeContents(document.getElementById('text'));"
                    "window.getSelection().removeAllRanges(); window.getSelection().addRange(r); 0");
    EXPECT_EQ(ctrl->GetSelectedText(), "selected words");

    ctrl->SetScrollTop(120);
    EXPECT_EQ(ctrl->GetScrollTop(), 120);

    EXPECT_FALSE(ctrl->IsEditable());
    ctrl->SetEditable(true);
    EXPECT_TRUE(ctrl->IsEditable());

    // Text size steps up and down within limits.
    int steps = 0;
    // The 50-step guard keeps the loop finite if the control never reports a limit. steps then
    // counts down from the top through the same range.
    while (ctrl->CanMakeTextLarger() && steps < 50)
    {
        ctrl->MakeTextLarger();
        ++steps;
    }
    EXPECT_GT(steps, 0);
    EXPECT_LT(steps, 50) << "text size must have an upper limit";
    while (ctrl->CanMakeTextSmaller() && steps > -50)
    {
        ctrl->MakeTextSmaller();
        --steps;
    }
    EXPECT_GT(steps, -50) << "text size must have a lower limit";

    states.clear();
    // GoBack returns true at once; the load itself finishes later and ends on the plain page.
    EXPECT_TRUE(ctrl->GoBack());
    ASSERT_TRUE(WaitFor([&] { return HasFinalState(); }));
    EXPECT_EQ(ctrl->RunScript("document.title"), "Plain page");
}

TEST_F(WebKitCtrlTest, EmptyURLIsHandedOverAndStored)
{
    ASSERT_TRUE(LoadAndWait(Url("plain.htm")));
    // An empty URL is stored as the current URL at once, before any load state arrives.
    ctrl->LoadURL("");
    EXPECT_EQ(ctrl->GetCurrentURL(), "");
    Settle(300);
    ASSERT_TRUE(LoadAndWait(Url("links.htm"))) << "the control still loads after an empty URL";
}

TEST_F(WebKitCtrlTest, PageSourceLoadsWithBaseURLAndKeepsCurrentURL)
{
    ASSERT_TRUE(LoadAndWait(Url("plain.htm")));
    states.clear();
    // Loaded from text with a base URL, so the relative image resolves against the base. The
    // current URL stays that of the last real load.
    ctrl->SetPageSource("<html><head><title>From text</title></head><body><img src='x.png'></body></html>",
                        Url("base/"));
    ASSERT_TRUE(WaitFor([&] { return HasFinalState(); }));
    EXPECT_EQ(ctrl->RunScript("document.title"), "From text");
    EXPECT_EQ(ctrl->RunScript("document.images[0].src"), Url("base/x.png"));
    EXPECT_EQ(ctrl->GetCurrentURL(), Url("plain.htm"));
}

// A control made by its default constructor and never created has no web view. Each query returns
// empty, zero or false, and each command does nothing.
TEST(WebKitCtrlWithoutView, EveryOperationIsInert)
{
    wxWebKitCtrl ctrl;
    ctrl.LoadURL("http://127.0.0.31/");
    EXPECT_EQ(ctrl.GetCurrentURL(), "") << "without a web view the current URL does not change";
    ctrl.SetPageSource("<p>x</p>", "");
    EXPECT_EQ(ctrl.RunScript("1"), "");
    EXPECT_FALSE(ctrl.CanGoBack());
    EXPECT_FALSE(ctrl.GoBack());
    EXPECT_FALSE(ctrl.CanGoForward());
    EXPECT_FALSE(ctrl.GoForward());
    ctrl.Reload();
    ctrl.StopLoading();
    EXPECT_FALSE(ctrl.CanMakeTextLarger());
    ctrl.MakeTextLarger();
    EXPECT_FALSE(ctrl.CanMakeTextSmaller());
    ctrl.MakeTextSmaller();
    EXPECT_FALSE(ctrl.IsEditable());
    ctrl.SetEditable(true);
    EXPECT_FALSE(ctrl.IsEditable());
    EXPECT_FALSE(ctrl.CanProvideDocumentSource());
    EXPECT_EQ(ctrl.GetDocumentSource(), "");
    EXPECT_EQ(ctrl.GetSelectedText(), "");
    EXPECT_EQ(ctrl.GetScrollTop(), 0);
    ctrl.SetScrollTop(10);
    ctrl.Print(false);
}

TEST(WebKitCtrlRegistration, IsCreatableByClassName)
{
    wxObject* made = wxCreateDynamicObject("wxWebKitCtrl");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(wxDynamicCast(made, wxWebKitCtrl), nullptr);
    // Registered as a control, not just as a window.
    EXPECT_TRUE(made->IsKindOf(wxCLASSINFO(wxControl)));
    delete made;
}
} // namespace
