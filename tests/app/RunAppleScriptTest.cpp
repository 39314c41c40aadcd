// The script runner on the shared Xvfb and the test run's session bus: "activate" reaches the named
// application's window (EWMH request, and focus since Xvfb has no window manager), "reveal" reaches the file
// manager's ShowItems or, without one, xdg-open with the file's folder; every other text does nothing.
#include "linux/RunAppleScript.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

// Xlib's macros (None, Status, ...) would clash with GoogleTest's names: its headers come last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using platformtest::RunUntil;
using platformtest::TempFolder;

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A top-level window of another program (its own X connection), with a title and a class.
class ForeignWindow
{
public:
    // Opens its own display connection, so the window belongs to a client other than the watcher
    // and the runner. If the display cannot be opened, display stays null and mapped stays false,
    // and the test's ASSERT on mapped stops the test.
    ForeignWindow(const char* title, const char* windowClass)
    {
        display = XOpenDisplay(nullptr);
        if (!display)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 100, 0, 0, 0);
        // StructureNotifyMask is selected before mapping so that this window's MapNotify reaches
        // this connection, which the wait loop below counts on.
        XSelectInput(display, window, StructureNotifyMask);
        // A null title sets neither name, leaving a window that only its class identifies.
        if (title)
        {
            XStoreName(display, window, title);
            // The title is stored both as the legacy WM_NAME and as the UTF-8 _NET_WM_NAME.
            XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                            XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(title), strlen(title));
        }
        // The instance name is always "viewer" and only the class varies, which
        // WindowIsFoundByItsClassToo relies on. XClassHint holds non-const char pointers, hence
        // the casts.
        XClassHint hint{const_cast<char*>("viewer"), const_cast<char*>(windowClass)};
        XSetClassHint(display, window, &hint);
        XMapWindow(display, window);
        XSync(display, False);
        // Polls up to 2000 times with 1 ms sleeps, so about two seconds, until MapNotify arrives.
        // Without a window manager the server maps the window directly.
        for (int i = 0; i < 2000 && !mapped; ++i)
        {
            while (XPending(display))
            {
                XEvent event;
                XNextEvent(display, &event);
                mapped |= event.type == MapNotify;
            }
            if (!mapped)
                usleep(1000);
        }
    }
    ~ForeignWindow()
    {
        if (display)
        {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
    }

    Display* display = nullptr;
    Window window = None;
    bool mapped = false;
};

// Watches the root window for _NET_ACTIVE_WINDOW requests, as a window manager would receive them.
class ActivationWatcher
{
public:
    // ClientMessages sent to the root with SubstructureNotifyMask, as _NET_ACTIVE_WINDOW requests
    // are, reach every client that selected that mask there, so this connection sees them as a
    // window manager would.
    ActivationWatcher()
    {
        display = XOpenDisplay(nullptr);
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
        // The selection is synced before any test runs a script, so a request sent afterwards
        // cannot be missed.
        XSync(display, False);
        activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    }
    ~ActivationWatcher() { XCloseDisplay(display); }

    // The windows for which activation was asked, after waiting up to seconds for a first one.
    std::vector<Window> Requests(double seconds)
    {
        std::vector<Window> windows;
        // One pass per millisecond: Requests(5) polls about 5000 times, Requests(0.5) about 500.
        // The loop stops after the first pass that collected something, and every request queued
        // in that pass is returned, so a duplicate shows up as size 2.
        for (int i = 0; i < int(seconds * 1000) && windows.empty(); ++i)
        {
            // XSync flushes and waits for the server, so events it already sent are in the queue
            // before XPending counts them.
            XSync(display, False);
            while (XPending(display))
            {
                XEvent event;
                XNextEvent(display, &event);
                // xclient.window is the window the request names, not the root it was sent to.
                if (event.type == ClientMessage && event.xclient.message_type == activeWindow)
                    windows.push_back(event.xclient.window);
            }
            if (windows.empty())
                usleep(1000);
        }
        return windows;
    }

    Window Focus()
    {
        Window focus;
        int revert;
        // Only the focused window is returned; the revert mode is discarded.
        XGetInputFocus(display, &focus, &revert);
        return focus;
    }

    Display* display;
    Atom activeWindow;
};

const char* const kActivateViewer = "tell application \"Nadrix Remote Viewer\"\nactivate\nend tell";

TEST(RunAppleScriptTest, ActivateAsksForTheViewerWindowAndFocusesItWithoutAWindowManager)
{
    ActivationWatcher watcher;
    ForeignWindow viewer("Nadrix Remote Viewer", "Vncviewer");
    // Created after the viewer, so it is mapped above it. It then gets the focus, so the later
    // focus check shows that the runner moved the focus away from it.
    ForeignWindow other("Some other program", "Other"); // on top, and focused first
    ASSERT_TRUE(viewer.mapped && other.mapped);
    XSetInputFocus(watcher.display, other.window, RevertToParent, CurrentTime);
    XSync(watcher.display, False);

    // The request may arrive after this call returns; Requests waits up to five seconds for it.
    RunAppleScript(kActivateViewer);

    std::vector<Window> requests = watcher.Requests(5);
    ASSERT_EQ(1u, requests.size()) << "expected one _NET_ACTIVE_WINDOW request";
    EXPECT_EQ(viewer.window, requests[0]) << "the request must name the viewer's window";
    // Xvfb runs no window manager to act on the request, so the focus can only be on the viewer if
    // the runner set it as well.
    EXPECT_EQ(viewer.window, watcher.Focus()) << "without a window manager the viewer gets the focus itself";
}

TEST(RunAppleScriptTest, WindowIsFoundByItsClassToo)
{
    ActivationWatcher watcher;
    // The title does not match the application name; only the class does, so finding the window by
    // title alone would send no request.
    ForeignWindow viewer("vnc: 127.0.0.1:1", "Nadrix Remote Viewer");
    ASSERT_TRUE(viewer.mapped);
    RunAppleScript(kActivateViewer);
    std::vector<Window> requests = watcher.Requests(5);
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(viewer.window, requests[0]);
}

TEST(RunAppleScriptTest, OtherScriptsAndAbsentApplicationsDoNothing)
{
    ActivationWatcher watcher;
    ForeignWindow viewer("Nadrix Remote Viewer", "Vncviewer");
    ASSERT_TRUE(viewer.mapped);
    // PointerRoot gives a known focus to compare against after the scripts.
    XSetInputFocus(watcher.display, PointerRoot, RevertToParent, CurrentTime);
    XSync(watcher.display, False);
    Window focusBefore = watcher.Focus();

    // Each must cause nothing: another verb, a shell command, an unknown application, an empty
    // name, empty text and an unfinished tell. A null pointer follows.
    for (const char* script : {"tell application \"Nadrix Remote Viewer\"\nquit\nend tell",
                               "do shell script \"touch /tmp/nadrix-h3-must-not-exist\"",
                               "tell application \"No Such Program\"\nactivate\nend tell",
                               "tell application \"\"\nactivate\nend tell", "", "tell application"})
        RunAppleScript(script);
    RunAppleScript(nullptr);

    // Every call has returned before this wait begins; the half second covers requests still on
    // their way.
    EXPECT_TRUE(watcher.Requests(0.5).empty()) << "no activation may be asked";
    EXPECT_EQ(focusBefore, watcher.Focus());
    // access fails when the file is absent, showing that the shell command was not run.
    EXPECT_NE(0, access("/tmp/nadrix-h3-must-not-exist", F_OK));
}

// Reveal scripts as the store controller writes them: the path with ":" for "/".
std::string RevealScript(const std::string& path)
{
    std::string macPath = path;
    // Every '/' becomes ':', so "/tmp/x/Desktop/a.zip" becomes ":tmp:x:Desktop:a.zip".
    std::replace(macPath.begin(), macPath.end(), '/', ':');
    return "tell application \"Finder\"\nactivate\nreveal item \"" + macPath + "\" of startup disk\nend tell";
}

class RevealTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An unset PATH is saved as empty text; TearDown puts the saved value back.
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        std::string bin = folder.Path() + "/bin";
        mkdir(bin.c_str(), 0755);
        openLog = folder.Path() + "/xdg-open.log";
        // The fake xdg-open appends all its arguments, joined by spaces, as one line to openLog.
        // One call with a folder therefore logs the folder followed by a newline.
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << openLog << "'\n";
        chmod((bin + "/xdg-open").c_str(), 0755);
        // The fake comes first in PATH, so it is found before any real xdg-open.
        setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
        desktop = folder.Path() + "/Desktop";
        mkdir(desktop.c_str(), 0755);
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

    TempFolder folder;
    std::string savedPath, openLog, desktop;
};

TEST_F(RevealTest, WithoutAFileManagerTheFileFolderOpensAndOddNamesStayData)
{
    if (!getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs the test run's session bus";
    // The name holds a single quote, double quotes, $HOME, ';' and backticks. If any part reached
    // a shell as code, "touch pwned" would make a file in the desktop folder or the current
    // folder, which the last two checks look for.
    const std::string file = desktop + "/it's \"$HOME; touch pwned\" `id`.zip";
    std::ofstream(file) << "x";
    RunAppleScript(RevealScript(file).c_str());
    ASSERT_TRUE(RunUntil([&] { return !ReadFile(openLog).empty(); })) << "expected xdg-open with the folder";
    // Exactly the folder, without the file name, plus the newline that printf adds.
    EXPECT_EQ(desktop + "\n", ReadFile(openLog));
    EXPECT_NE(0, access((desktop + "/pwned").c_str(), F_OK));
    EXPECT_NE(0, access("pwned", F_OK));
}

// A file manager on the session bus that records what it was asked to show.
class FakeFileManager
{
public:
    // Run starts on its own thread, and the constructor blocks until Run has tried to take the bus
    // name, so owned is settled before the constructor returns.
    FakeFileManager()
    {
        worker = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(mutex);
        started.wait(lock, [this] { return ready; });
    }
    ~FakeFileManager()
    {
        // g_main_context_invoke runs the quit callback in the worker's context, so the loop is
        // stopped from its own thread; join then waits for Run's cleanup.
        g_main_context_invoke(
            context,
            [](gpointer loop)
            {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop);
        worker.join();
    }
    std::vector<std::string> Shown()
    {
        // Returns a copy under the mutex, because the handler appends on the worker thread.
        std::lock_guard<std::mutex> lock(mutex);
        return shown;
    }
    // Written by the worker before ready is set under the mutex, and read only after the
    // constructor's wait, so the read sees the final value.
    bool owned = false;

private:
    void Run()
    {
        context = g_main_context_new();
        // A private context made the thread default, so this connection's method calls are
        // dispatched in this thread's loop.
        g_main_context_push_thread_default(context);
        loop = g_main_loop_new(context, FALSE);
        // A private connection to the session bus address, rather than the shared one, so closing
        // it in Run removes the name. A null result leaves owned false.
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            getenv("DBUS_SESSION_BUS_ADDRESS"),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
            "</method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer data)
            {
                auto* self = static_cast<FakeFileManager*>(data);
                GVariantIter* uris;
                const gchar* startup;
                // "(as&s)" yields an iterator over the URI array, freed below, and a startup
                // string borrowed from parameters.
                g_variant_get(parameters, "(as&s)", &uris, &startup);
                const gchar* uri;
                std::lock_guard<std::mutex> lock(self->mutex);
                while (g_variant_iter_next(uris, "&s", &uri))
                    self->shown.push_back(uri);
                g_variant_iter_free(uris);
                // A reply with no value completes the caller's call.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        if (bus)
        {
            // The object is registered before the name is requested, so a call arriving as soon as
            // the name is owned finds it.
            g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                              &vtable, this, nullptr, nullptr);
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            if (reply)
            {
                guint32 result;
                g_variant_get(reply, "(u)", &result);
                // A reply of 1 means primary owner. Any other reply leaves owned false, and the
                // test stops at its ASSERT.
                owned = result == 1;
                g_variant_unref(reply);
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready = true;
        }
        started.notify_all();
        // Runs until the destructor's quit; ShowItems calls are handled here in the meantime.
        g_main_loop_run(loop);
        if (bus)
        {
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    std::thread worker;
    std::mutex mutex;
    std::condition_variable started;
    bool ready = false;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::vector<std::string> shown;
};

TEST_F(RevealTest, FileManagerIsAskedToShowTheFileItself)
{
    if (!getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs the test run's session bus";
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.owned) << "could not own org.freedesktop.FileManager1";
    const std::string file = desktop + "/Nadrix plug-in; $1 \"v2\".bnpk";
    std::ofstream(file) << "x";

    RunAppleScript(RevealScript(file).c_str());

    gchar* expected = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    // Checked without waiting: the handler records the URIs before it replies, so they are present
    // once the runner has received that reply.
    ASSERT_EQ(1u, fileManager.Shown().size());
    EXPECT_EQ(expected, fileManager.Shown()[0]);
    g_free(expected);
    // The pause leaves time for a late fallback xdg-open to write the log before it is checked.
    platformtest::RunFor(0.3);
    EXPECT_EQ("", ReadFile(openLog)) << "xdg-open is only for when no file manager answers";
}
} // namespace
