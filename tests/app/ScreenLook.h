// The screen seen from outside the program, as a window manager sees it (the managed windows, their owners,
// titles, places and stacking, and the active one), and the program itself started as a person starts it.
#pragma once

#include "AppTestSupport.h"

#include <gtk/gtk.h>
#include <wx/gdicmn.h>
#include <wx/process.h>
#include <wx/utils.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

// The windows that the window manager manages, by their titles, and the active one, seen from outside.
struct ScreenLook
{
    ScreenLook() : x(XOpenDisplay(nullptr)) {}
    ~ScreenLook()
    {
        if (x)
            XCloseDisplay(x);
    }
    std::vector<unsigned long> WindowList(const char* property)
    {
        std::vector<unsigned long> windows;
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, property, False), 0, 1024, False,
                               XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
            data)
        {
            windows.assign(reinterpret_cast<unsigned long*>(data),
                           reinterpret_cast<unsigned long*>(data) + count);
            XFree(data);
        }
        return windows;
    }
    // The process that owns a window, as its toolkit names it (_NET_WM_PID); 0 when it does not say.
    long OwnerPid(unsigned long window)
    {
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        long pid = 0;
        if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                               &type, &format, &count, &remaining, &data) == Success &&
            data)
        {
            if (count == 1 && format == 32)
                pid = long(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return pid;
    }
    // The managed windows of the process pid, whatever their titles.
    std::vector<unsigned long> OfProcess(long pid)
    {
        std::vector<unsigned long> found;
        for (unsigned long window : WindowList("_NET_CLIENT_LIST"))
            if (OwnerPid(window) == pid)
                found.push_back(window);
        return found;
    }
    // The managed windows with this title, of the process pid only (0: of any process but this test's own,
    // whose windows of earlier tests may still be listed for a moment after they were destroyed).
    std::vector<unsigned long> Titled(const std::string& title, long pid = 0)
    {
        std::vector<unsigned long> found;
        for (unsigned long window : WindowList("_NET_CLIENT_LIST"))
        {
            const long owner = OwnerPid(window);
            if (pid != 0 ? owner != pid : owner == long(getpid()))
                continue;
            char* name = nullptr;
            if (XFetchName(x, window, &name) && name)
            {
                if (title == name)
                    found.push_back(window);
                XFree(name);
            }
        }
        return found;
    }
    // The window's place on the screen with the frame the window manager drew around it.
    wxRect OuterRect(unsigned long window)
    {
        Window root, child, parent = window, current = window;
        Window* children = nullptr;
        unsigned int count = 0;
        // The window manager's frame is the child of the root window that holds this one.
        while (XQueryTree(x, current, &root, &parent, &children, &count) && parent != root)
        {
            if (children)
                XFree(children);
            children = nullptr;
            current = parent;
        }
        if (children)
            XFree(children);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, current, &attributes))
            return wxRect();
        int left = 0, top = 0;
        XTranslateCoordinates(x, current, DefaultRootWindow(x), 0, 0, &left, &top, &child);
        return wxRect(left, top, attributes.width + 2 * attributes.border_width,
                      attributes.height + 2 * attributes.border_width);
    }
    // Whether window lies above other in the window manager's stacking order (bottom to top).
    bool IsAbove(unsigned long window, unsigned long other)
    {
        std::vector<unsigned long> stacking = WindowList("_NET_CLIENT_LIST_STACKING");
        int windowAt = -1, otherAt = -1;
        for (size_t i = 0; i < stacking.size(); ++i)
        {
            if (stacking[i] == window)
                windowAt = int(i);
            if (stacking[i] == other)
                otherAt = int(i);
        }
        return windowAt >= 0 && otherAt >= 0 && windowAt > otherAt;
    }
    // Activates a window as a task bar or "xdotool windowactivate" does: a request on the user's behalf.
    void Activate(unsigned long window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(x);
    }
    unsigned long Active()
    {
        std::vector<unsigned long> active = WindowList("_NET_ACTIVE_WINDOW");
        return active.empty() ? 0 : active[0];
    }
    Display* x;
};

// The program itself (build/bin/nadrixremote), started as a person starts it, with arguments and a home and a
// runtime folder of the test's own. Whatever still runs of it when the test ends is stopped.
class StartedProgram
{
public:
    StartedProgram(const wxString& home, const wxString& runtime,
                   const std::vector<std::string>& arguments = {})
        : run(new Run())
    {
        wxExecuteEnv environment;
        wxGetEnvMap(&environment.env);
        environment.env["HOME"] = home;
        environment.env["XDG_RUNTIME_DIR"] = runtime;
        const std::string program = std::string(NADRIX_BINARY_DIR) + "/bin/nadrixremote";
        std::vector<const char*> argv = {program.c_str()};
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        pid = wxExecute(argv.data(), wxEXEC_ASYNC, run, &environment);
    }
    ~StartedProgram()
    {
        if (pid != 0 && !run->done)
        {
            wxProcess::Kill(pid, wxSIGKILL);
            apptest::PumpUntil([this] { return run->done; }, 10);
        }
        // The notice of its end must find the object: without one yet, it stays.
        if (pid == 0 || run->done)
            delete run;
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // 0 when it could not be started.
    long Pid() const { return pid; }
    bool Ended() const { return run->done; }
    int ExitStatus() const { return run->status; }

private:
    struct Run : wxProcess
    {
        void OnTerminate(int, int exitStatus) override
        {
            status = exitStatus;
            done = true;
        }
        bool done = false;
        int status = -1;
    };
    Run* run;
    long pid = 0;
};

// The display's primary selection: the text selected last in any window.
inline std::string PrimarySelection()
{
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_PRIMARY));
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

// Whether a web window at `web` leaves as much of the main window at `main` in view as a screen of this size
// allows (the two side by side where they fit, else overlapping by no more than they must); why not, in
// words.
inline bool MainWindowInViewAsTheScreenAllows(const wxRect& main, const wxRect& web, const wxSize& screenSize,
                                              std::string* why)
{
    const wxRect screenArea(wxPoint(0, 0), screenSize);
    const int covered = main.Intersects(web) ? std::max(0, std::min(main.GetRight(), web.GetRight()) -
                                                               std::max(main.GetLeft(), web.GetLeft()) + 1)
                                             : 0;
    const int mostInView = std::min(main.GetWidth(), screenArea.GetWidth() - web.GetWidth());
    *why = "main window at " + std::to_string(main.x) + " (" + std::to_string(main.width) +
           " wide), web window at " + std::to_string(web.x) + " (" + std::to_string(web.width) + " wide)";
    if (!screenArea.Contains(main))
    {
        *why += ": the main window left the screen";
        return false;
    }
    return main.GetWidth() - covered >= mostInView;
}
