// The two script forms, carried out with the desktop's own services: an application's window is raised
// through the window manager (EWMH _NET_ACTIVE_WINDOW, or raise and focus when no window manager takes that
// request), and a file is shown through the file manager's D-Bus interface
// (org.freedesktop.FileManager1.ShowItems), or its folder is opened with xdg-open when no file manager
// answers.
#include "linux/RunAppleScript.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Bounds the blocking ShowItems call. A file manager that never answers holds the caller up to
// five seconds, and then the xdg-open fallback runs.
constexpr int kFileManagerTimeoutMs = 5000;
// RunAppleScript keeps the text between this prefix and the suffix below as the path. A line with
// nothing between them is not a reveal.
const std::string kRevealPrefix = "reveal item \"";
const std::string kRevealSuffix = "\" of startup disk";

// Strips spaces, tabs and carriage returns from both ends. The carriage return matters because
// scripts are split on '\n' alone, so a CRLF line like "  activate\r" must still become
// "activate".
std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Folds case byte by byte so that WindowMatches ignores case. Passing the byte as unsigned char
// keeps negative char values away from std::tolower.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ---- Raising a window ----

int IgnoreXErrors(Display*, XErrorEvent*)
{
    // Returning 0 makes Xlib drop the error instead of letting its default handler end the
    // process. An example is BadWindow for a window destroyed between listing it and querying it.
    return 0;
}

// Asks for up to 4096 32-bit units of any type and keeps the data only when it is 8-bit. A
// property in another format yields an empty text, so it never matches.
std::string TextProperty(Display* display, Window window, Atom property)
{
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, property, 0, 4096, False, AnyPropertyType, &type, &format, &count,
                           &remaining, &data) == Success &&
        data)
    {
        if (format == 8)
            text.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return text;
}

// Xlib returns format-32 data as an array of long, which is why the items are read through
// unsigned long*. Any other format gives an empty list.
std::vector<Window> WindowListProperty(Display* display, Window window, Atom property)
{
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(display, window, property, 0, 65536, False, XA_WINDOW, &type, &format, &count,
                           &remaining, &data) == Success &&
        data)
    {
        if (format == 32)
            windows.assign(reinterpret_cast<unsigned long*>(data),
                           reinterpret_cast<unsigned long*>(data) + count);
        XFree(data);
    }
    return windows;
}

bool WindowMatches(Display* display, Window window, const std::string& name)
{
    // WM_CLASS holds two texts (instance and class) separated by a NUL; a match in either, or in a title,
    // counts.
    std::string wanted = Lower(name);
    for (const char* property : {"WM_CLASS", "_NET_WM_NAME", "WM_NAME"})
    {
        std::string text = TextProperty(display, window, XInternAtom(display, property, False));
        // With the NUL replaced by a space, both WM_CLASS texts are searched as one. For example,
        // the name "term" matches "xterm\0XTerm" because the search is for a substring.
        std::replace(text.begin(), text.end(), '\0', ' ');
        if (!text.empty() && Lower(text).find(wanted) != std::string::npos)
            return true;
    }
    return false;
}

bool IsMappedAndViewable(Display* display, Window window)
{
    XWindowAttributes attributes;
    // IsViewable needs the window and every ancestor mapped, so minimised, withdrawn or hidden
    // windows are passed over.
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The windows to look at: the window manager's client list, or (with no window manager) the top-level windows
// and their children, where reparenting managers put the clients.
std::vector<Window> CandidateWindows(Display* display, Window root)
{
    std::vector<Window> clients =
        WindowListProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST", False));
    if (!clients.empty())
        return clients;
    Window rootReturn, parent;
    Window* children = nullptr;
    unsigned count = 0;
    // If the tree cannot be queried, the empty list comes back and ActivateApplication raises
    // nothing.
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return clients;
    // XQueryTree lists children bottom to top, so counting down puts the topmost first, with each
    // child's own children right after it. The i-- > 0 form stops at 0 without unsigned
    // wrap-around.
    for (unsigned i = count; i-- > 0;) // top of the stacking order first
    {
        clients.push_back(children[i]);
        Window* grandchildren = nullptr;
        unsigned grandCount = 0;
        if (XQueryTree(display, children[i], &rootReturn, &parent, &grandchildren, &grandCount))
        {
            clients.insert(clients.end(), grandchildren, grandchildren + grandCount);
            if (grandchildren)
                XFree(grandchildren);
        }
    }
    if (children)
        XFree(children);
    return clients;
}

// Reads the root's _NET_SUPPORTED list. A missing property, or one not in format 32, counts as no
// support, and ActivateApplication then raises and focuses the window itself.
bool WindowManagerActivates(Display* display, Window root)
{
    Atom activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    bool supported = false;
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), 0, 65536, False,
                           XA_ATOM, &type, &format, &count, &remaining, &data) == Success &&
        data)
    {
        auto* atoms = reinterpret_cast<unsigned long*>(data);
        supported = format == 32 && std::find(atoms, atoms + count, activeWindow) != atoms + count;
        XFree(data);
    }
    return supported;
}

void ActivateApplication(const std::string& name)
{
    // An empty name would match every window, because find("") always succeeds.
    if (name.empty())
        return;
    // Opens a connection of its own in each call and closes it at the end.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    // Windows may vanish while we look at them; their errors are not ours to report.
    XErrorHandler previous = XSetErrorHandler(IgnoreXErrors);
    Window root = DefaultRootWindow(display);
    Window target = None;
    // The first viewable, matching window in candidate order wins when several match.
    for (Window window : CandidateWindows(display, root))
        if (IsMappedAndViewable(display, window) && WindowMatches(display, window, name))
        {
            target = window;
            break;
        }
    if (target != None)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // a request on the user's behalf, which managers honour
        event.xclient.data.l[1] = CurrentTime;
        // A client message sent to the root with these masks is how EWMH requests reach the window
        // manager. It is always sent; the direct raise below runs only when the manager does not
        // list support.
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        if (!WindowManagerActivates(display, root))
        {
            XRaiseWindow(display, target);
            XSetInputFocus(display, target, RevertToParent, CurrentTime);
        }
    }
    // XSync waits until the server has answered every request, so errors caused here reach
    // IgnoreXErrors before the previous handler comes back.
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
}

// ---- Revealing a file ----

bool ShowInFileManager(const std::string& path)
{
    // Without a session bus this returns false, and RevealItem opens the folder instead.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    // RevealItem always passes an absolute path, which g_filename_to_uri needs. A null URI leaves
    // shown false.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    bool shown = false;
    if (uri)
    {
        GVariantBuilder items;
        g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
        g_variant_builder_add(&items, "s", uri);
        // The arguments are a one-item URI list and an empty startup id. Any reply counts as
        // shown; an error, a missing service or a timeout returns null.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr, nullptr);
        if (reply)
        {
            shown = true;
            g_variant_unref(reply);
        }
        g_free(uri);
    }
    g_object_unref(bus);
    return shown;
}

void OpenFolderOf(const std::string& path)
{
    // The folder is opened, not the file: "/home/me/a.txt" opens "/home/me". A spawn failure is
    // ignored.
    gchar* folder = g_path_get_dirname(path.c_str());
    const char* argv[] = {"xdg-open", folder, nullptr};
    g_spawn_async(nullptr, const_cast<char**>(argv), nullptr,
                  GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                  nullptr, nullptr, nullptr, nullptr);
    g_free(folder);
}

void RevealItem(const std::string& macPath)
{
    // The script writes the path with ":" where the file system has "/".
    std::string path = macPath;
    // For example, "home:me:a.txt" becomes "home/me/a.txt" and then "/home/me/a.txt". An empty
    // path becomes "/".
    std::replace(path.begin(), path.end(), ':', '/');
    if (path.empty() || path[0] != '/')
        path.insert(0, "/");
    if (!ShowInFileManager(path))
        OpenFolderOf(path);
}
} // namespace

void RunAppleScript(const char* script)
{
    if (!script)
        return;
    std::vector<std::string> lines;
    std::istringstream text(script);
    // Lines are trimmed and blank ones dropped, so indentation and empty lines don't matter.
    for (std::string line; std::getline(text, line, '\n');)
        if (!(line = Trim(line)).empty())
            lines.push_back(line);
    if (lines.empty())
        return;

    const std::string tell = "tell application \"";
    // The first line must be exactly tell application "NAME". The size check rejects a line that
    // is just the opening quote. For tell application "Finder", application becomes "Finder",
    // taken literally with no unescaping.
    if (lines[0].compare(0, tell.size(), tell) != 0 || lines[0].back() != '"' ||
        lines[0].size() <= tell.size())
        return;
    std::string application = lines[0].substr(tell.size(), lines[0].size() - tell.size() - 1);

    bool activate = false;
    std::vector<std::string> reveals;
    // Lines after "end tell" are ignored. Any unknown line before it abandons the whole script,
    // even after "activate" has been seen.
    for (size_t i = 1; i < lines.size(); ++i)
    {
        const std::string& line = lines[i];
        if (line == "activate")
            activate = true;
        else if (line == "end tell")
            break;
        else if (line.compare(0, kRevealPrefix.size(), kRevealPrefix) == 0 && EndsWith(line, kRevealSuffix) &&
                 line.size() > kRevealPrefix.size() + kRevealSuffix.size())
            reveals.push_back(
                line.substr(kRevealPrefix.size(), line.size() - kRevealPrefix.size() - kRevealSuffix.size()));
        else
            return; // a script of another kind: nothing is done
    }

    // Finder reveals run whether or not "activate" appears, so a Finder script with only
    // "activate" does nothing. Other applications are raised only when no reveal lines are
    // present.
    if (application == "Finder")
    {
        // The file manager comes to the front by itself when it shows the item.
        for (const std::string& item : reveals)
            RevealItem(item);
    }
    else if (activate && reveals.empty())
        ActivateApplication(application);
}
