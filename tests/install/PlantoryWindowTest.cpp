// The Plantory window and its store controller under Xvfb with the real WebKitGTK: the window's size and
// status line, the start page and the checks of the unit (fake units on 127.0.6.x), this computer's SMB
// server (the test Samba on 127.0.0.1, or stand-ins of smbclient), the store loaded from the local store
// (the test HTTP server on 127.0.0.1:80, named by "StoreURL") with the unit's query, and what each kind of
// store link does: downloads to the desktop folder shown in the file manager, new windows in the browser,
// files the store window took over handed to the installation driver.
#include "PlantoryTestSupport.h"

#include "InstallMessages.h"
#include "linux/Gestalt.h"
#include "unitlink/BuildDate.h"

#include <wx/log.h>
#include <wx/settings.h>

using namespace plantorytest;

namespace
{
// The store's start page: each anchor's id is what ClickInPage clicks. The links cover lower- and
// upper-case package extensions, a package name inside a query, a link ending in ".zip" whose
// query asks the server for an attachment named run.desktop, a plain page, new-window links to a
// page and to a package, and two custom-scheme links to the action documents that SetUp writes
// under actions/.
const char* const StorePage =
    "<html><head><title>Plantory Store</title></head><body>"
    "<a id='zip' href='/files/setup.zip'>zip</a>"
    "<a id='ZIP' href='/files/BIG.ZIP'>ZIP</a>"
    "<a id='exe' href='/files/Tool.Exe'>exe</a>"
    "<a id='bnpk' href='/files/synth.bnpk'>bnpk</a>"
    "<a id='bnpkq' href='/next.htm?synth.bnpk?x=1'>bnpk with a query</a>"
    "<a id='renamed' "
    "href='/_/bytes?size=5&amp;disposition=attachment%3B%20filename%3Drun.desktop&amp;x=.zip'>"
    "zip link, other file</a>"
    "<a id='page' href='/next.htm'>next</a>"
    "<a id='blank' href='/next.htm?popup' target='_blank'>popup</a>"
    "<a id='blankzip' href='/files/setup.zip' target='_blank'>zip in a new window</a>"
    "<a id='editor' href='zodazev://127.0.0.1/actions/editor.xml'>editor</a>"
    "<a id='unknown' href='plantory://127.0.0.1/actions/Unknown.XML'>unknown</a>"
    "</body></html>";

// Each test gets its own home, local store, support folder, fake unit, recorded log, scripted
// answers and window. The members are built in the order they are declared and destroyed in
// reverse.
class PlantoryWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The store must own port 80 before anything else runs; without it every later wait would
        // only time out, so the test stops here with the reason.
        ASSERT_TRUE(store.Started()) << "the local store did not start on 127.0.0.1:80";
        store.WriteFile("index.htm", StorePage);
        store.WriteFile("next.htm", "<html><head><title>Next</title></head><body>next</body></html>");
        // Each file's content differs from the others, so a download can be told apart by its
        // bytes in the desktop folder.
        store.WriteFile("files/setup.zip", "PK zip");
        store.WriteFile("files/BIG.ZIP", "PK ZIP");
        store.WriteFile("files/Tool.Exe", "MZ exe");
        store.WriteFile("files/synth.bnpk", "bnpk");
        // The lower-case action name with a lower-case extension is the known case; Unknown.XML
        // pairs an upper-case extension with an action name that matches none exactly.
        store.WriteFile("actions/editor.xml", "<doc><action>open-editor</action></doc>");
        store.WriteFile("actions/Unknown.XML", "<doc><action>Nice-Copy</action></doc>");

        unit.Update(
            [](FakeUnitState& s)
            {
                // These values come back in the store query as "version=1.8.1&serial=" in the
                // query checks below.
                s.version = "1.8.1";
                s.serial = "";
            });
        std::string error;
        // The unit takes a free address under 127.0.6., away from the store on 127.0.0.1. Tests
        // reach it only through unit.Address().
        ASSERT_TRUE(unit.StartOnFreeAddress("127.0.6.", 1, 200, false, &error)) << error;

        // The file manager is not on the private session bus: showing a file falls back to xdg-open, whose
        // stand-in records what it was asked to open.
        xdgOpenLog = home.Path() + "/xdg-open.log";
        // The script appends its arguments as one line of xdgOpenLog, so a test can see which file
        // or folder it was asked to show.
        const wxString standIn = bin.Path() + "/xdg-open";
        WriteFile(standIn, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + xdgOpenLog.utf8_string() + "'\n");
        chmod(standIn.utf8_str(), 0755);
        wxGetEnv("PATH", &savedPath);
        wxSetEnv("PATH", bin.Path() + ":" + savedPath);
    }
    void TearDown() override
    {
        wxSetEnv("PATH", savedPath);
        // SetGestaltSystemVersion in a test changes the system version the program sees; this puts
        // the real one back for the next test.
        ResetGestaltSystemVersion();
    }

    // A stand-in smbclient that fails, first on PATH.
    void SmbServerSilent()
    {
        // Because bin comes first on PATH, every smbclient call now exits with 1.
        const wxString standIn = bin.Path() + "/smbclient";
        WriteFile(standIn, "#!/bin/sh\nexit 1\n");
        chmod(standIn.utf8_str(), 0755);
    }

    // The store's page was asked for: the query it carried, decoded.
    std::string StoreQuery()
    {
        // Only the first request whose path starts with "/?" counts. substr(2) drops "/?", and the
        // rest is decoded with the program's alphabet, giving text such as
        // "version=1.8.1&serial=...".
        for (const std::string& path : store.RequestsFor("/?"))
            return DecodeBase64(path.substr(2));
        // A readable marker, so that a failed comparison shows that the store was never asked.
        return "(no store request)";
    }

    PrivateHome home;
    LocalStore store{home};
    // Sets NADRIX_DATA_DIR before the window below is made, so the start and error pages come from
    // this copy.
    SupportFolder support;
    TempFolder bin;
    wxString savedPath;
    wxString xdgOpenLog;
    FakeUnit unit{""};
    LogRecorder log;
    Answers answers;
    PlantoryWindow plantory;
};

TEST_F(PlantoryWindowTest, SizedFromTheDisplayBy990PixelPagesOr85Percent)
{
    struct Case
    {
        wxSize display;
        int width; // 0: the page rule (990 pixels, a scroll bar and the window's own border)
        int height;
    } cases[] = {
        {{1280, 800}, 0, 680}, {{1024, 768}, 0, 652}, {{1023, 768}, 869, 652}, {{800, 600}, 680, 510}};
    for (const Case& c : cases)
    {
        // The lambda takes c by reference and is asked while the window is being built, so each
        // case sees its own display.
        InstallPlugins::displaySize = [&] { return c.display; };
        InstallPlugins* window = new InstallPlugins(plantory.mainWindow, 10000, "Plantory size");
        // The page rule is the scroll bar's width plus 990 plus whatever the window adds around
        // its web view.
        const int expected = c.width ? c.width
                                     : wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, window->GetWebView()) +
                                           990 + (window->GetSize().x - window->GetWebView()->GetSize().x);
        EXPECT_EQ(expected, window->GetClientSize().x) << c.display.x << " x " << c.display.y;
        EXPECT_EQ(c.height, window->GetClientSize().y) << c.display.x << " x " << c.display.y;
        window->Destroy();
    }
    // The hook is static and outlives this test, so it is set back to the real display size.
    InstallPlugins::displaySize = [] { return wxGetDisplaySize(); };
}

TEST_F(PlantoryWindowTest, StatusLineShowsTwoBlanksBeforeItsTextAndNothingForNoText)
{
    plantory.window->SetStatusText("Hello");
    // Two blanks come before any text, but an empty text stays empty with no blanks at all.
    EXPECT_EQ("  Hello", plantory.Status());
    plantory.window->SetStatusText("");
    EXPECT_EQ("", plantory.Status());
}

TEST_F(PlantoryWindowTest, OpensWithTheStartPageChecksTheUnitThenLoadsTheStoreWithItsQuery)
{
    plantory.Open(UnitAt(unit.Address()));
    // Open sets the first status line right away, before any page or any unit request.
    EXPECT_EQ("  " + InstallMsgCheckingNadrix, plantory.Status()) << "the first status line";
    EXPECT_EQ(support.PageURL("HTML/index.htm"), plantory.URL()) << "the start page comes first";
    // The unit's checks are put off until the window has been shown, so right after Open none have
    // been sent.
    EXPECT_EQ(0u, unit.RequestCount()) << "the checks wait until the window is on screen";

    // On failure the message lists every page loaded and the store server's log.
    ASSERT_TRUE(plantory.WaitForPageStartingWith("http://127.0.0.1/?"))
        << "the store never loaded; pages: " << plantory.Loaded() << "; store log: " << store.server.Log();
    // Version and serial come from the fake unit's state set in SetUp. rt is "1.4." followed by
    // the program's build date.
    EXPECT_EQ("version=1.8.1&serial=&rt=1.4." + ProgramBuildDate().utf8_string() + "&ison=1", StoreQuery());
    // The order matters: the utility-mode question comes first, then serial, then version.
    EXPECT_EQ(
        (std::vector<std::string>{"Nadrix::IsUtilityMode", "Nadrix::GetSerial", "Nadrix::GetVersionInfo"}),
        Methods(unit));
    EXPECT_EQ("Plantory Store", plantory.window->GetWebView()->RunScript("document.title"));
    EXPECT_EQ("", plantory.Status()) << "a finished page clears the status line";
    EXPECT_EQ("127.0.0.1", plantory.window->GetInstaller().GetLocalAddress())
        << "this computer's address toward the unit";
}

TEST_F(PlantoryWindowTest, TheStatusSaysCheckingUntilTheUnitHasAnswered)
{
    // The unit answers long after the local start page has loaded.
    unit.Update(
        [](FakeUnitState& s)
        {
            // Only this call answers late, one second later, so the start page finishes loading
            // while the check is still waiting.
            s.misbehaveMethod = "Nadrix::IsUtilityMode";
            s.delayMs = 1000;
        });
    std::vector<wxString> statuses;
    // Unlike RecordStatuses, this records every change, repeats included, so the exact sequence
    // can be compared.
    InstallPlugins::statusObserver = [&](InstallPlugins&, const wxString& text) { statuses.push_back(text); };
    plantory.Open(UnitAt(unit.Address()));
    ASSERT_TRUE(plantory.WaitForPageStartingWith("http://127.0.0.1/?"));
    PumpUntil([&] { return plantory.Status().empty(); }, 5);
    // statuses dies at the end of this test, but the static observer would live on, so it is
    // cleared here.
    InstallPlugins::statusObserver = nullptr;
    EXPECT_EQ((std::vector<wxString>{"", InstallMsgCheckingNadrix, InstallMsgLoadingPlantory, ""}), statuses)
        << "the start page's load leaves \"Checking Nadrix...\"; the store's page clears the line";
}

TEST_F(PlantoryWindowTest, WithoutAUnitHostTheStoreLoadsWithEmptyValues)
{
    // With no host the unit is never asked, so the status goes straight to loading the store.
    plantory.Open(NadrixDescription("", "", 0));
    EXPECT_EQ("  " + InstallMsgLoadingPlantory, plantory.Status());
    ASSERT_TRUE(plantory.WaitForPageStartingWith("http://127.0.0.1/?"));
    EXPECT_EQ("version=&serial=&rt=1.4." + ProgramBuildDate().utf8_string() + "&ison=1", StoreQuery());
    EXPECT_EQ(0u, unit.RequestCount());
}

TEST_F(PlantoryWindowTest, AUnitThatDoesNotAnswerGetsTheConnectionFailedPage)
{
    // Nothing listens there: the connection is refused.
    plantory.Open(UnitAt("127.0.6.254"));
    ASSERT_TRUE(plantory.WaitForPage(support.PageURL("HTML/error_nadrix_connection_failed.htm")));
    // Gives a late store load half a second to show up before the check that none happened.
    PumpFor(0.5);
    EXPECT_TRUE(store.RequestsFor("/?").empty()) << "the store is not loaded";
    // Exactly one error is logged, naming the address that could not be reached.
    ASSERT_EQ(1u, log.errors.size());
    EXPECT_EQ("Cannot communicate with Nadrix at '127.0.6.254'.\n\nError: NadrixXMLRPC: Open failed",
              log.errors[0]);
}

// The store that the "StoreURL" setting names does not answer (as the default one never does): the page
// says which address could not be reached and which setting names the store, and keeps its advice.
TEST_F(PlantoryWindowTest, AStoreThatCannotBeReachedIsNamedWithTheStoreURLSetting)
{
    // Nothing listens there: the connection is refused.
    home.WriteSettings("StoreURL=http://127.0.6.253:8039\n");
    // The settings written just before this replace the StoreURL that LocalStore wrote, as the
    // address checked below shows.
    plantory.Open(UnitAt(unit.Address()));
    // A prefix match, since the error page's address carries a query.
    ASSERT_TRUE(plantory.WaitForPageStartingWith(support.PageURL("HTML/error_web_connection_failed.htm")))
        << "pages: " << plantory.Loaded();
    ZentaroWindow* web = plantory.window->GetWebView();
    // The page fills the address in from its query once its script has run, which may be after its address
    // is known.
    const auto shownAddress = [&]
    { return web->RunScript("document.getElementById('address').textContent"); };
    EXPECT_TRUE(PumpUntil([&] { return !shownAddress().empty(); }, 5));
    // The trailing slash stays, while the program's encoded query is left out.
    EXPECT_EQ("http://127.0.6.253:8039/", shownAddress())
        << "the store's address, without the program's own encoded query";
    const wxString text = web->RunScript("document.body.innerText");
    EXPECT_NE(wxNOT_FOUND, text.Find("StoreURL")) << text;
    EXPECT_NE(wxNOT_FOUND, text.Find("network cables")) << text;
}

TEST_F(PlantoryWindowTest, AUnitInUtilityModeGetsTheInstallingPageTheQuestionAndTheShareLoop)
{
    unit.Update([](FakeUnitState& s) { s.utilityMode = "1"; });
    // Each pass builds a fresh window, so the No answer and the Yes answer each start from the
    // first question.
    for (int answer : {wxNO, wxYES})
    {
        PlantoryWindow window;
        answers.asked.clear();
        // The queued answer is used up by the one question asked in this pass.
        answers.Queue(answer);
        window.Open(UnitAt(unit.Address()));
        ASSERT_TRUE(window.WaitForPage(support.PageURL("HTML/error_already_installing.htm")));
        ASSERT_EQ(1u, answers.asked.size()) << answers.Texts();
        EXPECT_EQ(InstallMsgAlreadyUtilityMode, answers.asked[0].text);
        EXPECT_EQ(InstallMsgCaption, answers.asked[0].caption);
        EXPECT_EQ(wxYES_NO | wxICON_QUESTION, answers.asked[0].style);
        // The question belongs to this pass's window, not the fixture's window.
        EXPECT_EQ(window.window, answers.asked[0].parent);
        // The share loop is already running when the question comes, whatever the answer turns out
        // to be.
        EXPECT_TRUE(window.window->IsShareTimerRunning()) << "the loop started before the question";
        EXPECT_EQ(3, window.window->GetShareState());
        EXPECT_TRUE(window.window->GetEjectWhenDone());
        EXPECT_EQ(answer == wxYES ? 1u : 0u, window.mainWindow->viewersOpened.size())
            << "Yes opens the viewer through the main window";
    }
}

TEST_F(PlantoryWindowTest, WithoutThisComputersSmbServerTheNetworkHelpForTheSystemIsShown)
{
    // With smbclient failing, this computer's share server counts as absent for every case below.
    SmbServerSilent();
    struct Case
    {
        int32_t version;
        int error;
        const char* page; // nullptr: the start page stays
    } cases[] = {{0x1068, 0, "HTML/help_network.htm#fragment-3"},
                 {0x1050, 0, "HTML/help_network.htm#fragment-3"},
                 {0x104F, 0, "HTML/help_network.htm#fragment-2"},
                 {0x1068, -1, nullptr}};
    for (const Case& c : cases)
    {
        // TearDown resets this, and each case sets its own value before its window is built.
        SetGestaltSystemVersion(c.version, c.error);
        PlantoryWindow window;
        window.Open(UnitAt(unit.Address()));
        if (c.page)
        {
            EXPECT_TRUE(window.WaitForPage(support.PageURL(c.page))) << std::hex << c.version;
        }
        else
        {
            // Waits until the unit has been asked at least once, then allows a second more to show
            // that no help page replaces the start page.
            ASSERT_TRUE(PumpUntil([&] { return unit.RequestCount() >= 1; }));
            PumpFor(1.0);
            EXPECT_EQ(support.PageURL("HTML/index.htm"), window.URL()) << "the start page stays";
        }
    }
    // In every case the store is never asked for.
    EXPECT_TRUE(store.RequestsFor("/?").empty()) << "the store is never loaded";
}

// Loads the store for a unit and waits for it.
#define OPEN_STORE()                                                                                         \
    plantory.Open(UnitAt(unit.Address()));                                                                   \
    ASSERT_TRUE(plantory.WaitForPageStartingWith("http://127.0.0.1/?"));                                     \
    PumpFor(0.2)

// The user's settings move the desktop folder to Schreibtisch in the private home, so the
// downloads must land there rather than in Desktop.
TEST_F(PlantoryWindowTest, PackageExeAndZipLinksAreDownloadedToTheDesktopFolderAndShown)
{
    // The user's XDG settings name another desktop folder.
    WriteFile(home.Path() + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    OPEN_STORE();
    struct Case
    {
        const char* link;
        const char* file;
        const char* content;
    } cases[] = {{"zip", "setup.zip", "PK zip"},
                 {"ZIP", "BIG.ZIP", "PK ZIP"},
                 {"exe", "Tool.Exe", "MZ exe"},
                 {"bnpk", "synth.bnpk", "bnpk"}};
    for (const Case& c : cases)
    {
        const wxString saved = home.Path() + "/Schreibtisch/" + c.file;
        plantory.ClickInPage(c.link);
        // Each download keeps the link's name and case, and it counts only once the whole content
        // is there.
        ASSERT_TRUE(PumpUntil([&] { return ReadFile(saved) == c.content; })) << c.link;
        // The file manager may be asked to show either the file itself or its folder, so either
        // one in the log is accepted.
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                return ReadFile(xdgOpenLog).find(c.file) != std::string::npos ||
                       ReadFile(xdgOpenLog).find("Schreibtisch") != std::string::npos;
            }))
            << c.link << ": the file manager was not asked to show it";
        EXPECT_EQ("Plantory Store", plantory.window->GetWebView()->RunScript("document.title"))
            << c.link << ": the store page stays";
    }
    // Downloads ask no questions when no file of the same name is there.
    EXPECT_TRUE(answers.asked.empty()) << answers.Texts();
    EXPECT_TRUE(plantory.mainWindow->viewersOpened.empty()) << "a downloaded file is never installed";
}

// The link's ".zip" lets the download begin; the file keeps that promise, whatever name the server gives it.
TEST_F(PlantoryWindowTest, ADownloadThatTheServerNamesAsAnotherKindOfFileIsNotSaved)
{
    OPEN_STORE();
    plantory.ClickInPage("renamed");
    // The refusal is logged as an error, not asked as a question.
    ASSERT_TRUE(PumpUntil([&] { return !log.errors.empty(); })) << "nothing was said";
    EXPECT_NE(wxNOT_FOUND, log.errors[0].Find("run.desktop")) << log.errors[0];
    // No user-dirs file is written in this test, so Desktop is the folder a download would have
    // gone to.
    EXPECT_FALSE(wxFileExists(home.Path() + "/Desktop/run.desktop"))
        << "the server's file landed on the desktop";
    EXPECT_EQ("", ReadFile(xdgOpenLog)) << "nothing is shown";
}

TEST_F(PlantoryWindowTest, AnExistingDesktopFileIsReplacedOnlyAfterAsking)
{
    const wxString saved = home.Path() + "/Desktop/setup.zip";
    WriteFile(saved, "older");
    OPEN_STORE();

    // No to the replace question, then no file chosen in the save chooser.
    answers.Queue(wxNO);
    plantory.ClickInPage("zip");
    // The run ends in this message, with the older file left as it was.
    ASSERT_TRUE(PumpUntil([&] { return answers.WasAsked("Unable to write file to disk"); }))
        << answers.Texts();
    EXPECT_EQ("older", ReadFile(saved));
    EXPECT_EQ("", ReadFile(xdgOpenLog)) << "nothing is shown";

    // Yes replaces it.
    answers.asked.clear();
    plantory.ClickInPage("zip");
    ASSERT_TRUE(PumpUntil([&] { return ReadFile(saved) == "PK zip"; }));
    // Only one question is asked: whether to replace the file.
    ASSERT_EQ(1u, answers.asked.size()) << answers.Texts();
    EXPECT_TRUE(answers.asked[0].text.StartsWith("The file ")) << answers.Texts();
}

TEST_F(PlantoryWindowTest, OnlyTheVeryEndOfTheURLMakesADownload)
{
    OPEN_STORE();
    plantory.ClickInPage("bnpkq");
    // The link's address ends in "?x=1", not in ".bnpk", so next.htm loads as a plain page.
    ASSERT_TRUE(
        PumpUntil([&] { return plantory.window->GetWebView()->RunScript("document.title") == "Next"; }))
        << "a link ending in .bnpk?x=1 loads like any page";
    EXPECT_TRUE(store.RequestsFor("/files/").empty());
}

// A new-window link goes to the browser only for a person's click (the click tests show that); a click that
// a script makes opens nothing, and a package in a new window is never downloaded.
TEST_F(PlantoryWindowTest, NewWindowLinksClickedByAScriptOpenNothingEvenForAPackage)
{
    OPEN_STORE();
    std::vector<wxString> newWindows;
    // Skip lets the window's own handler still act on each navigation after it is recorded.
    plantory.window->Bind(wxEVT_ZENTARO_NAVIGATE,
                          [&](ZentaroNavigateEvent& e)
                          {
                              if (e.IsNewWindow())
                                  newWindows.push_back(e.GetString());
                              e.Skip();
                          });
    for (const char* link : {"blank", "blankzip"})
    {
        // Cleared on each pass, so after the loop newWindows holds only the last link's address.
        newWindows.clear();
        // WebKit drops a script's click on a new-window link now and then on a busy machine: click again.
        for (int attempt = 0; attempt < 3 && newWindows.empty(); ++attempt)
        {
            plantory.ClickInPage(link);
            PumpUntil([&] { return !newWindows.empty(); }, 5);
        }
        // One new-window request per link, even after the retries.
        ASSERT_EQ(1u, newWindows.size()) << link;
    }
    // The package link's address, from the last pass.
    EXPECT_EQ("http://127.0.0.1/files/setup.zip", newWindows[0]);
    PumpFor(0.5);
    // The message reads browsed[0] only when the check fails, and then the list cannot be empty.
    EXPECT_TRUE(answers.browsed.empty()) << "a script's click opened " << answers.browsed[0];
    EXPECT_TRUE(store.RequestsFor("/files/").empty()) << "nothing was downloaded";
    EXPECT_EQ("Plantory Store", plantory.window->GetWebView()->RunScript("document.title"));
}

TEST_F(PlantoryWindowTest, AnActionDocumentTheStoreWindowFetchedIsHandledAfterTheUtilityQuestion)
{
    OPEN_STORE();
    // Drops the checks made while the store loaded, so only what the click caused is counted.
    unit.ClearRequests();
    plantory.ClickInPage("editor");
    ASSERT_TRUE(PumpUntil([&] { return !plantory.mainWindow->viewersOpened.empty(); }))
        << "the open-editor action did not reach the main window; " << answers.Texts();
    EXPECT_EQ(wxString::FromUTF8(unit.Address().c_str()), plantory.mainWindow->viewersOpened[0]);
    // The action itself needs no other call to the unit.
    EXPECT_EQ(std::vector<std::string>{"Nadrix::IsUtilityMode"}, Methods(unit))
        << "every downloaded file first asks the unit whether it is installing";
    // The action document is fetched once from the store, and the store page stays on screen.
    EXPECT_EQ(std::vector<std::string>{"/actions/editor.xml"}, store.RequestsFor("/actions/"));
    EXPECT_EQ("Plantory Store", plantory.window->GetWebView()->RunScript("document.title"));
}

TEST_F(PlantoryWindowTest, AnUnknownActionGetsTheOutOfDateMessageEvenInUtilityMode)
{
    OPEN_STORE();
    // Utility mode is switched on only after the store has loaded, so it affects only the click.
    unit.Update([](FakeUnitState& s) { s.utilityMode = "1"; });
    plantory.ClickInPage("unknown");
    ASSERT_TRUE(PumpUntil([&] { return !answers.asked.empty(); }));
    ASSERT_EQ(1u, answers.asked.size()) << answers.Texts();
    // The action name "Nice-Copy" matches no known action, while the extension ".XML" was
    // accepted.
    EXPECT_EQ("The operation has failed because this version of NadrixRemote is out of date. "
              "(nadremote-action='Nice-Copy')",
              answers.asked[0].text)
        << "action names are compared exactly; the extension is not";
    // An error that offers only OK, parented to the window.
    EXPECT_EQ(wxOK | wxICON_ERROR, answers.asked[0].style);
    EXPECT_EQ(plantory.window, answers.asked[0].parent);
}

TEST_F(PlantoryWindowTest, ActionsWithoutAUnitTellTheUser)
{
    const wxString editor = home.Path() + "/editor.xml";
    const wxString copy = home.Path() + "/copy.xml";
    WriteFile(editor, "<doc><action>open-editor</action></doc>");
    WriteFile(copy, "<doc><action>nice-copy</action><params><param name='from'>/tmp</param>"
                    "<param name='to'>x</param></params></doc>");
    plantory.Open(NadrixDescription("", "", 0));
    ASSERT_TRUE(plantory.WaitForPageStartingWith("http://127.0.0.1/?"));
    // Both return true: each document is handled by telling the user, even though there is no
    // unit.
    EXPECT_TRUE(plantory.window->GetInstaller().HandleActionFile(editor));
    EXPECT_TRUE(plantory.window->GetInstaller().HandleActionFile(copy));
    ASSERT_EQ(2u, answers.asked.size()) << answers.Texts();
    EXPECT_EQ(InstallMsgNoNadrixForEditor, answers.asked[0].text);
    EXPECT_EQ(wxOK | wxICON_INFORMATION, answers.asked[0].style);
    // Unlike the others, this message has the caption "Message" and no parent window.
    EXPECT_EQ(InstallMsgSelectNadrix, answers.asked[1].text);
    EXPECT_EQ("Message", answers.asked[1].caption);
    EXPECT_EQ(nullptr, answers.asked[1].parent);
    EXPECT_TRUE(plantory.mainWindow->viewersOpened.empty());
}

TEST_F(PlantoryWindowTest, FilesThatAreNoActionDocumentsAreLeftToTheInstallation)
{
    const struct
    {
        const char* name;
        const char* content;
    } files[] = {{"setup.exe", "MZ"},
                 {"notxml.txt", "<doc><action>open-editor</action></doc>"},
                 {"broken.xml", "<doc><action>open-editor</action>"},
                 {"noaction.xml", "<doc><a>b</a></doc>"}};
    // Silences wx logging while it is in scope, so the broken XML's parse errors stay out of the
    // output.
    wxLogNull quiet;
    for (const auto& f : files)
    {
        const wxString path = home.Path() + "/" + f.name;
        WriteFile(path, f.content);
        // Each of these files is left to the installation, which the false result shows.
        EXPECT_FALSE(plantory.window->GetInstaller().HandleActionFile(path)) << f.name;
    }
}
} // namespace
