// The Plantory window driven as a person drives it, under a window manager (openbox on a display of this test
// program's own) with real pointer events through XTest: a click on the main window's Plantory button, a
// click on a store link, a click on the Plantory window's close box while a disc is shared, and a click on
// the main window's close box, which quits. Questions are answered through the windows' seams.
#include "PlantoryTestSupport.h"

#include "app/MainFrameTestAccess.h"
#include "app/WebModule.h"
#include "linux/DefaultBrowser.h"
#include "web/HelpDeskBrowser.h"

#include "AppMessages.h"
#include "InstallMessages.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/uiaction.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "app/ScreenLook.h"

using namespace plantorytest;
using Access = MainFrameTestAccess;

namespace
{
// Big links to click on, each at a place of its own: a download, a page and a package that ask for a new
// window, and a button whose click handler opens five windows.
const char* const StorePage =
    "<html><head><title>Plantory Store</title></head><body style='margin:0'>"
    "<a id='zip' href='/files/bank.zip' style='position:absolute; left:40px; top:40px; width:240px;"
    " height:60px; display:block; background:#37d'>Download</a>"
    "<a id='blank' href='/next.htm?popup' target='_blank' style='position:absolute; left:40px; top:140px;"
    " width:240px; height:60px; display:block; background:#3d7'>New window</a>"
    "<a id='blankzip' href='/files/bank.zip' target='_blank' style='position:absolute; left:40px; top:240px;"
    " width:240px; height:60px; display:block; background:#d73'>Package in a new window</a>"
    "<button id='five' onclick='for (var i = 0; i < 5; ++i) window.open(\"/next.htm?five=\" + i)'"
    " style='position:absolute; left:40px; top:340px; width:240px; height:60px'>Five windows</button>"
    "</body></html>";
// A page that asks for windows without end as it loads, with no click: web pages, a package, a store link
// and a file of this computer.
const char* const FloodPage =
    "<html><head><title>Flooding</title></head><body><script>"
    "for (var i = 0; i < 1000; ++i) window.open('http://127.0.0.1/next.htm?flood=' + i);"
    "window.open('/files/bank.zip');"
    "window.open('zodazev://127.0.0.1/files/bank.zip');"
    "window.open('file:///etc/hostname.zip');"
    "document.title = 'Flooded';"
    "</script></body></html>";

// Moves the pointer to a point of the screen and clicks there, as a person would.
void ClickAt(const wxPoint& where)
{
    wxUIActionSimulator sim;
    sim.MouseMove(where);
    PumpFor(0.15);
    sim.MouseClick();
}

// The close box in the window manager's title bar of a top-level window: the rightmost button of the frame
// that openbox draws around the window's contents, whose size the window manager announces in
// _NET_FRAME_EXTENTS (left, right, top, bottom).
wxPoint CloseBox(wxTopLevelWindow* window)
{
    long extents[4] = {0, 0, 0, 0};
    GdkWindow* gdk = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
    Display* display = GDK_WINDOW_XDISPLAY(gdk);
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, GDK_WINDOW_XID(gdk), XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0,
                           4, False, XA_CARDINAL, &type, &format, &count, &remaining, &data) == Success &&
        data && count == 4)
        std::copy(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + 4, extents);
    if (data)
        XFree(data);
    const wxPoint client = window->ClientToScreen(wxPoint(0, 0));
    const int right = client.x + window->GetClientSize().x + int(extents[1]);
    const int top = client.y - int(extents[2]);
    return wxPoint(right - int(extents[2]) / 2 - 2, top + int(extents[2]) / 2);
}

class PlantoryClicksTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.Started());
        store.WriteFile("index.htm", StorePage);
        store.WriteFile("flood.htm", FloodPage);
        store.WriteFile("files/bank.zip", "PK bank");
        std::string error;
        ASSERT_TRUE(unit.StartOnFreeAddress("127.0.10.", 1, 200, false, &error)) << error;
        UseInstallPluginsFactory(&MakeInstallPlugins);
        xdgOpenLog = home.Path() + "/xdg-open.log";
        WriteFile(bin.Path() + "/xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + xdgOpenLog.utf8_string() + "'\n");
        chmod((bin.Path() + "/xdg-open").utf8_str(), 0755);
        wxGetEnv("PATH", &savedPath);
        wxSetEnv("PATH", bin.Path() + ":" + savedPath);

        frame = NewMainFrame();
        main = frame;
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }, 5));
        frame->AddNadrixList("Studio A", IpOf(unit.Address()));
        ASSERT_TRUE(
            PumpUntil([&] { return Access::Combo(frame)->FindString("Studio A") != wxNOT_FOUND; }, 10));
        PumpFor(0.3);
    }
    void TearDown() override
    {
        if (main)
            main->Destroy();
        PumpFor(0.3);
        UseInstallPluginsFactory(nullptr);
        wxSetEnv("PATH", savedPath);
    }

    // Clicks the Plantory button until the window is open and its store page is shown.
    void ClickPlantory()
    {
        wxButton* button = Access::PlantoryButton(frame);
        for (int attempt = 0; attempt < 3 && !Access::PlantoryOpen(frame); ++attempt)
        {
            frame->Raise();
            PumpFor(0.2);
            ClickAt(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
            PumpUntil([&] { return Access::PlantoryOpen(frame); }, 3);
        }
        ASSERT_TRUE(Access::PlantoryOpen(frame)) << "the click on Plantory opened no window";
        plantory = static_cast<InstallPlugins*>(Access::PlantoryWindow(frame));
        ASSERT_TRUE(PumpUntil([&] { return plantory->IsShownOnScreen(); }, 5));
        ASSERT_TRUE(PumpUntil(
            [&] { return plantory->GetWebView()->RunScript("document.title") == "Plantory Store"; }, 20))
            << "the store never loaded";
    }

    PrivateHome home;
    LocalStore store{home};
    SupportFolder support;
    TempFolder bin;
    wxString savedPath;
    wxString xdgOpenLog;
    Answers answers;
    apptest::MessageRecorder mainMessages{wxOK};
    LogRecorder log;
    FakeUnit unit{""};
    MainFrame* frame = nullptr;
    wxWeakRef<MainFrame> main;
    wxWeakRef<InstallPlugins> plantory;
};

TEST_F(PlantoryClicksTest, PlantoryButtonStoreLinkCloseBoxAndQuitByRealClicks)
{
    ClickPlantory();
    EXPECT_FALSE(Access::KeepOpen(frame)->IsEnabled());

    // A click on the store's download link saves the file to the desktop folder and shows it.
    ZentaroWindow* web = plantory->GetWebView();
    const wxString saved = home.Path() + "/Desktop/bank.zip";
    for (int attempt = 0; attempt < 3 && !wxFileExists(saved); ++attempt)
    {
        plantory->Raise();
        PumpFor(0.2);
        ClickAt(web->ClientToScreen(wxPoint(120, 70)));
        PumpUntil([&] { return wxFileExists(saved); }, 5);
    }
    EXPECT_EQ("PK bank", ReadFile(saved)) << "the click on the link downloaded nothing";
    EXPECT_TRUE(PumpUntil([&] { return !ReadFile(xdgOpenLog).empty(); }, 5))
        << "the file manager was not asked";

    // The close box while a disc is shared: the window asks; No keeps it, Yes closes it.
    plantory->StartShareTimer(true);
    answers.Queue(wxNO);
    ClickAt(CloseBox(plantory));
    ASSERT_TRUE(PumpUntil([&] { return answers.WasAsked(InstallMsgQuitWhileSharing); }, 5))
        << "the click on the close box asked nothing; " << answers.Texts();
    PumpFor(0.3);
    ASSERT_TRUE(plantory) << "No keeps the window";
    answers.Queue(wxYES);
    ClickAt(CloseBox(plantory));
    ASSERT_TRUE(PumpUntil([&] { return !plantory; }, 10)) << "Yes did not close the window";
    EXPECT_FALSE(Access::PlantoryOpen(frame));
    EXPECT_TRUE(Access::KeepOpen(frame)->IsEnabled()) << "keep-open can change again";

    // With the window open again, the main window's close box quits: it asks, then both windows go.
    ClickPlantory();
    mainMessages.messages.clear();
    // The Plantory window may cover the main window's close box on this screen: move it out of the way.
    const wxRect mainRect = frame->GetScreenRect();
    plantory->Move(mainRect.GetLeft(), mainRect.GetBottom() + 20);
    PumpFor(0.5);
    // The first click may only give the main window the focus: click again until it asks.
    for (int attempt = 0; attempt < 3 && main && mainMessages.messages.empty(); ++attempt)
    {
        ClickAt(CloseBox(frame));
        PumpUntil([&] { return !main || !mainMessages.messages.empty(); }, 3);
    }
    ASSERT_TRUE(PumpUntil([&] { return !main && !plantory; }, 10)) << "quitting left a window";
    ASSERT_EQ(1u, mainMessages.messages.size());
    EXPECT_EQ(AppMsgQuitQuestion, mainMessages.messages[0].text);
}
// The keys a person closes a window with, pressed while the store page has the keyboard: they go through the
// window's close handling, so the question while a disc is shared still comes first.
TEST_F(PlantoryClicksTest, CtrlWAndEscapeCloseThePlantoryWindowAsItsCloseBoxDoes)
{
    ClickPlantory();
    ZentaroWindow* web = plantory->GetWebView();
    wxUIActionSimulator sim;
    plantory->StartShareTimer(true);
    const struct
    {
        int key;
        int modifiers;
        int answer;
    } presses[] = {{'W', wxMOD_CONTROL, wxNO}, {WXK_ESCAPE, wxMOD_NONE, wxYES}};
    for (const auto& press : presses)
    {
        SCOPED_TRACE(press.key);
        answers.asked.clear();
        answers.Queue(press.answer);
        // A click on the page's empty part gives it the keyboard; another window may take a press: try again.
        for (int attempt = 0; attempt < 3 && plantory && !answers.WasAsked(InstallMsgQuitWhileSharing);
             ++attempt)
        {
            plantory->Raise();
            PumpFor(0.2);
            ClickAt(web->ClientToScreen(wxPoint(600, 400)));
            PumpUntil([&] { return web->HasFocus(); }, 3);
            sim.Char(press.key, press.modifiers);
            PumpUntil([&] { return answers.WasAsked(InstallMsgQuitWhileSharing); }, 3);
        }
        ASSERT_TRUE(answers.WasAsked(InstallMsgQuitWhileSharing))
            << "the key asked nothing; " << answers.Texts();
        PumpFor(0.3);
        if (press.answer == wxNO)
        {
            ASSERT_TRUE(plantory) << "No keeps the window";
        }
    }
    ASSERT_TRUE(PumpUntil([&] { return !plantory; }, 10)) << "Yes did not close the window";
    EXPECT_FALSE(Access::PlantoryOpen(frame));
}

// A person's click on a link or button that asks for a new window opens the default browser once (GIO starts
// the stand-in browser registered through XDG), even when the page's click handler asks for five windows and
// even for a package; nothing is downloaded. The same in the help window.
TEST_F(PlantoryClicksTest, EachRealClickOnANewWindowLinkOpensTheBrowserOnce)
{
    StandInBrowser browser;
    InstallDesktop::launchBrowser = [](const wxString& url) { return OpenInDefaultBrowser(url); };
    ClickPlantory();
    HelpDeskBrowser* help = new HelpDeskBrowser(frame, 10001, "Belvan Remote Control - Help");
    wxWeakRef<HelpDeskBrowser> helpAlive(help);
    help->Show();
    static_cast<ZentaroWindowInterface*>(help->GetWebView())->LoadURL("http://127.0.0.1/");
    ASSERT_TRUE(
        PumpUntil([&] { return help->GetWebView()->RunScript("document.title") == "Plantory Store"; }, 20))
        << "the page never loaded in the help window";

    const struct
    {
        const char* window;
        const char* element;
        wxPoint at; // the element's middle in the page
        const char* opened;
    } clicks[] = {
        {"Plantory", "blank", {160, 170}, "http://127.0.0.1/next.htm?popup"},
        {"Plantory", "blankzip", {160, 270}, "http://127.0.0.1/files/bank.zip"},
        {"Plantory", "five", {160, 370}, "http://127.0.0.1/next.htm?five=0"},
        {"Help", "blank", {160, 170}, "http://127.0.0.1/next.htm?popup"},
        {"Help", "five", {160, 370}, "http://127.0.0.1/next.htm?five=0"},
    };
    for (const auto& click : clicks)
    {
        SCOPED_TRACE(std::string(click.window) + ": " + click.element);
        wxDialog* window = click.window == std::string("Help") ? static_cast<wxDialog*>(help)
                                                               : static_cast<wxDialog*>(plantory.get());
        ZentaroWindow* web =
            click.window == std::string("Help") ? help->GetWebView() : plantory->GetWebView();
        const size_t before = browser.Launches().size();
        // Another window may take the first click (or only the focus): click again while nothing opened.
        for (int attempt = 0; attempt < 3 && browser.Launches().size() == before; ++attempt)
        {
            window->Raise();
            PumpFor(0.3);
            ClickAt(web->ClientToScreen(click.at));
            PumpUntil([&] { return browser.Launches().size() > before; }, 5);
        }
        // A second window of the same click would come at once: give it time to show up.
        PumpFor(1.0);
        const std::vector<std::string> launches = browser.Launches();
        ASSERT_EQ(before + 1, launches.size()) << "one launch per click; the browser was started with:\n"
                                               << browser.LaunchesText();
        EXPECT_EQ(click.opened, launches.back());
    }
    EXPECT_FALSE(wxFileExists(home.Path() + "/Desktop/bank.zip"))
        << "a new-window link downloaded its package";
    EXPECT_TRUE(store.RequestsFor("/files/").empty()) << "a new-window link fetched its package";
    EXPECT_EQ("Plantory Store", plantory->GetWebView()->RunScript("document.title"));
    if (helpAlive)
        help->Destroy();
}

// A page that asks for a thousand windows and more as it loads, with no click: the browser is never started,
// nothing is fetched or installed, and the program goes on answering.
TEST_F(PlantoryClicksTest, WindowsAPageOpensWithoutAClickOpenNothing)
{
    StandInBrowser browser;
    InstallDesktop::launchBrowser = [](const wxString& url) { return OpenInDefaultBrowser(url); };
    ClickPlantory();
    int newWindows = 0;
    plantory->Bind(wxEVT_ZENTARO_NAVIGATE,
                   [&](ZentaroNavigateEvent& e)
                   {
                       newWindows += e.IsNewWindow();
                       e.Skip();
                   });
    unit.ClearRequests();
    static_cast<ZentaroWindowInterface*>(plantory->GetWebView())->LoadURL("http://127.0.0.1/flood.htm");
    ASSERT_TRUE(
        PumpUntil([&] { return plantory->GetWebView()->RunScript("document.title") == "Flooded"; }, 60))
        << "the page did not finish its loop";
    EXPECT_EQ(1003, newWindows) << "every request reached the window and was refused there";
    // The program answers: an event queued now is handled.
    bool answered = false;
    frame->CallAfter([&] { answered = true; });
    EXPECT_TRUE(PumpUntil([&] { return answered; }, 10)) << "the program stopped answering";
    PumpFor(1.0);
    EXPECT_TRUE(browser.Launches().empty()) << "the browser was started with:\n" << browser.LaunchesText();
    EXPECT_TRUE(store.RequestsFor("/files/").empty()) << "a request without a click fetched a package";
    EXPECT_TRUE(RequestsOf(unit, "Nadrix::RunUtility").empty());
    EXPECT_TRUE(answers.asked.empty()) << answers.Texts();
}

// The Plantory window opens beside the main window, leaving as much of it in view as the screen allows, and
// is no longer kept above it: brought back as a task bar or "xdotool windowactivate" does, the main window
// comes to the front with the keyboard. Its Ctrl+Q asks the quit question first; Cancel keeps both windows.
TEST_F(PlantoryClicksTest, MainWindowComesBackOnTopAndItsCtrlQAsksBeforeQuitting)
{
    ClickPlantory();
    ScreenLook screen;
    ASSERT_NE(screen.x, nullptr);
    const long self = long(getpid());
    ASSERT_EQ(screen.Titled("Belvan Remote Control", self).size(), 1u);
    const unsigned long mainWindow = screen.Titled("Belvan Remote Control", self)[0];
    ASSERT_TRUE(
        PumpUntil([&] { return screen.Titled("Belvan Remote Control - Plantory", self).size() == 1; }, 5));
    const unsigned long plantoryWindow = screen.Titled("Belvan Remote Control - Plantory", self)[0];
    PumpFor(0.5);
    std::string why;
    EXPECT_TRUE(MainWindowInViewAsTheScreenAllows(screen.OuterRect(mainWindow),
                                                  screen.OuterRect(plantoryWindow), wxGetDisplaySize(), &why))
        << "the Plantory window covers more of the main window than it must: " << why;

    screen.Activate(mainWindow);
    ASSERT_TRUE(PumpUntil([&] { return screen.Active() == mainWindow; }, 5))
        << "the main window did not activate";
    EXPECT_TRUE(PumpUntil([&] { return screen.IsAbove(mainWindow, plantoryWindow); }, 5))
        << "the main window has the keys but stays under the Plantory window";

    std::vector<int> answers = {wxCANCEL, wxOK};
    std::vector<wxString> asked;
    SetMessageHandler(
        [&](const wxString& text, const wxString&, long)
        {
            asked.push_back(text);
            const int answer = answers.empty() ? wxOK : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return answer;
        });
    wxUIActionSimulator sim;
    sim.Char('q', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([&] { return asked.size() == 1; }, 5)) << "Ctrl+Q asked nothing";
    EXPECT_EQ(AppMsgQuitQuestion, asked[0]);
    PumpFor(0.5);
    EXPECT_TRUE(main && plantory) << "Cancel keeps both windows";

    sim.Char('q', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return !main && !plantory; }, 10)) << "quitting left a window";
    EXPECT_EQ(2u, asked.size());
}

// Ctrl+Q pressed while the store page has the keyboard quits through the main window, which asks first.
TEST_F(PlantoryClicksTest, CtrlQInThePlantoryWindowAsksThenQuits)
{
    ClickPlantory();
    ZentaroWindow* web = plantory->GetWebView();
    wxUIActionSimulator sim;
    for (int attempt = 0; attempt < 3 && main && mainMessages.messages.empty(); ++attempt)
    {
        plantory->Raise();
        PumpFor(0.2);
        ClickAt(web->ClientToScreen(wxPoint(600, 400)));
        PumpUntil([&] { return web->HasFocus(); }, 3);
        sim.Char('q', wxMOD_CONTROL);
        PumpUntil([&] { return !mainMessages.messages.empty(); }, 3);
    }
    ASSERT_EQ(1u, mainMessages.messages.size()) << "Ctrl+Q asked nothing";
    EXPECT_EQ(AppMsgQuitQuestion, mainMessages.messages[0].text);
    EXPECT_TRUE(PumpUntil([&] { return !main && !plantory; }, 10)) << "quitting left a window";
}
} // namespace
