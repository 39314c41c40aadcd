// Helpers of the Plantory window tests: the program's pages in a support folder of the test's own, the local
// store (the test HTTP server on 127.0.0.1 port 80, named by the "StoreURL" setting), a main window stand-in
// that records the viewers it is asked to open, and the window's questions answered from a script instead of
// a person.
#pragma once

#include "app/AppTestSupport.h"
#include "support/FakeUnit.h"
#include "support/HttpTestServer.h"

#include "ViewerOpenerInterface.h"
#include "install/InstallDesktop.h"
#include "install/InstallPlugins.h"
#include "unitlink/Base64.h"
#include "unitlink/NadrixXMLRPCLimits.h"
#include "web/HTTPFetch.h"
#include "web/ZentaroWindow.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

inline void PrintTo(const wxString& text, std::ostream* out)
{
    *out << '"' << text.utf8_str().data() << '"';
}

namespace plantorytest
{
using apptest::LogRecorder;
using apptest::PrivateHome;
using apptest::PumpFor;
using apptest::PumpUntil;
using apptest::TempFolder;

// The local store's address: the store and this computer's own SMB server share 127.0.0.1.
const char* const StoreAddress = "127.0.0.1";

inline std::string ReadFile(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteFile(const wxString& path, const std::string& content)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL);
    std::ofstream(path.utf8_string(), std::ios::binary) << content;
}

// Decodes the program's own Base64 ("*" and "-" in place of "+" and "/").
inline std::string DecodeBase64(const std::string& text)
{
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-";
    std::string out;
    int bits = 0;
    unsigned value = 0;
    for (char c : text)
    {
        const size_t index = alphabet.find(c);
        if (index == std::string::npos)
            break;
        value = (value << 6) | unsigned(index);
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            out += char((value >> bits) & 0xff);
        }
    }
    return out;
}

// A support folder of the test's own holding a copy of the program's pages; NADRIX_DATA_DIR names it while
// the object lives.
class SupportFolder
{
public:
    SupportFolder()
    {
        folder = root.Path() + "/support folder";
        CopyTree(wxString(NADRIX_SOURCE_DIR) + "/HTML", folder + "/HTML");
        wxGetEnv("NADRIX_DATA_DIR", &previous);
        wxSetEnv("NADRIX_DATA_DIR", folder);
    }
    ~SupportFolder() { wxSetEnv("NADRIX_DATA_DIR", previous); }
    const wxString& Path() const { return folder; }
    // The local page URL of a page, as the program writes it.
    wxString PageURL(const wxString& page) const
    {
        wxString url = "file://" + folder + "/" + page;
        url.Replace(" ", "%20");
        return url;
    }

private:
    static void CopyTree(const wxString& from, const wxString& to)
    {
        wxFileName::Mkdir(to, 0755, wxPATH_MKDIR_FULL);
        wxArrayString files;
        wxDir::GetAllFiles(from, &files, wxEmptyString, wxDIR_FILES);
        for (const wxString& file : files)
            wxCopyFile(file, to + "/" + wxFileName(file).GetFullName());
    }

    TempFolder root;
    wxString folder;
    wxString previous;
};

// The main window as the installation driver sees it: it only records the units it is asked to open the
// viewer for.
class RecordingMainWindow : public wxFrame, public ViewerOpenerInterface
{
public:
    RecordingMainWindow() : wxFrame(nullptr, wxID_ANY, "Belvan Remote Control") {}
    void OpenViewerFor(const NadrixDescription& unit) override { viewersOpened.push_back(unit.GetHost()); }
    std::vector<wxString> viewersOpened;
};

// Every question of the Plantory window, the fetcher and the store controller, recorded and answered from
// a queue (then by the default answer) instead of by a person; the file chooser and the browser likewise.
class Answers
{
public:
    struct Asked
    {
        wxString text;
        wxString caption;
        long style;
        wxWindow* parent;
    };

    Answers()
    {
        InstallDesktop::messageBox =
            [this](const wxString& text, const wxString& caption, long style, wxWindow* parent)
        { return Answer(text, caption, style, parent); };
        HTTPFetch::messageBox = [this](const wxString& text, const wxString& caption, long style)
        { return Answer(text, caption, style, nullptr); };
        InstallDesktop::fileSelector = [this](const wxString& message, const wxString&, const wxString& name,
                                              const wxString&, const wxString& wildcard, int, wxWindow*)
        {
            chooserMessages.push_back(message + "|" + name + "|" + wildcard);
            return NextFile();
        };
        HTTPFetch::fileSelector = [this](const wxString& title, const wxString&, const wxString& name,
                                         const wxString&, const wxString&, int)
        {
            chooserMessages.push_back(title + "|" + name);
            return NextFile();
        };
        InstallDesktop::launchBrowser = [this](const wxString& url)
        {
            browsed.push_back(url);
            return true;
        };
    }
    ~Answers()
    {
        InstallDesktop::messageBox = nullptr;
        HTTPFetch::messageBox = nullptr;
        InstallDesktop::fileSelector = nullptr;
        HTTPFetch::fileSelector = nullptr;
        InstallDesktop::launchBrowser = nullptr;
        // Questions after the test would wait for a person: they are answered "no" by a stand-in that asks
        // nobody.
        InstallDesktop::messageBox = [](const wxString&, const wxString&, long style, wxWindow*)
        { return style & wxYES_NO ? wxNO : wxCANCEL; };
        HTTPFetch::messageBox = [](const wxString&, const wxString&, long style)
        { return style & wxYES_NO ? wxNO : wxCANCEL; };
        InstallDesktop::fileSelector = [](const wxString&, const wxString&, const wxString&, const wxString&,
                                          const wxString&, int, wxWindow*) { return wxString(); };
        HTTPFetch::fileSelector = [](const wxString&, const wxString&, const wxString&, const wxString&,
                                     const wxString&, int) { return wxString(); };
        InstallDesktop::launchBrowser = [](const wxString&) { return false; };
    }

    // The answer to the next question; without one queued, questions get Yes and OK.
    void Queue(int answer) { answers.push_back(answer); }
    void QueueFile(const wxString& path) { files.push_back(path); }

    bool WasAsked(const wxString& text) const
    {
        for (const Asked& a : asked)
            if (a.text == text)
                return true;
        return false;
    }
    std::string Texts() const
    {
        std::string all;
        for (const Asked& a : asked)
            all += "[" + a.text.utf8_string() + "] ";
        return all;
    }

    std::vector<Asked> asked;
    std::vector<wxString> chooserMessages;
    std::vector<wxString> browsed;
    // Called with each question before it is answered (a test may close windows from here).
    std::function<void(const Asked&)> onAsk;

private:
    int Answer(const wxString& text, const wxString& caption, long style, wxWindow* parent)
    {
        asked.push_back({text, caption, style, parent});
        if (onAsk)
            onAsk(asked.back());
        if (!answers.empty())
        {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return style & wxYES_NO ? wxYES : wxOK;
    }
    wxString NextFile()
    {
        if (files.empty())
            return wxString();
        const wxString file = files.front();
        files.pop_front();
        return file;
    }

    std::deque<int> answers;
    std::deque<wxString> files;
};

// The local store: the test HTTP server on 127.0.0.1:80 serving a folder of store pages and files, and the
// "StoreURL" setting naming it.
class LocalStore
{
public:
    explicit LocalStore(const PrivateHome& home, const std::string& address = StoreAddress)
        : server(address, 80)
    {
        started = server.Start();
        home.WriteSettings("StoreURL=http://" + address + "\n");
    }
    bool Started() const { return started; }
    void WriteFile(const std::string& name, const std::string& content) const
    {
        server.WriteFile(name, content);
    }
    std::vector<std::string> Requests() const { return server.Requests(); }
    // The request paths that begin with prefix.
    std::vector<std::string> RequestsFor(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& line : server.Requests())
        {
            const size_t tab = line.find('\t');
            const std::string path = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
            if (path.compare(0, prefix.size(), prefix) == 0)
                found.push_back(path);
        }
        return found;
    }
    HttpTestServer server;

private:
    bool started = false;
};

// A stand-in web browser registered for "http" and "https" the way a desktop registers one (a desktop entry
// and mimeapps.list in the user's XDG folders, which lie in the test program's private home): GIO starts it
// for the program's real browser launch, and it writes each URL it was started with on a line of its log.
class StandInBrowser
{
public:
    StandInBrowser()
    {
        // GLib reads the XDG folders once per program: ask it where they are rather than setting them.
        const wxString applications = wxString::FromUTF8(g_get_user_data_dir()) + "/applications";
        const wxString config = wxString::FromUTF8(g_get_user_config_dir());
        log = folder.Path() + "/launches.log";
        const wxString program = folder.Path() + "/browser";
        WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log.utf8_string() + "'\n");
        chmod(program.utf8_str(), 0755);
        WriteFile(log, "");
        WriteFile(applications + "/nadrix-test-browser.desktop",
                  "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" + program.utf8_string() +
                      " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
        WriteFile(config + "/mimeapps.list", "[Default Applications]\n"
                                             "x-scheme-handler/http=nadrix-test-browser.desktop\n"
                                             "x-scheme-handler/https=nadrix-test-browser.desktop\n");
    }
    // The URLs the browser was started with, in order.
    std::vector<std::string> Launches() const
    {
        std::vector<std::string> urls;
        std::istringstream lines(ReadFile(log));
        for (std::string line; std::getline(lines, line);)
            urls.push_back(line);
        return urls;
    }
    std::string LaunchesText() const { return ReadFile(log); }

private:
    TempFolder folder;
    wxString log;
};

// The Plantory window under a recording main window, as the main window makes it, with the events of its
// page loads counted.
class PlantoryWindow
{
public:
    PlantoryWindow()
    {
        mainWindow = new RecordingMainWindow();
        mainWindow->Show();
        window = new InstallPlugins(
            mainWindow, 10000, "Belvan Remote Control - Plantory", wxDefaultPosition, wxDefaultSize,
            wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxMINIMIZE_BOX);
        alive = window;
        window->SetCloseCallback([](void* data) { ++*static_cast<int*>(data); }, &closeCallbacks);
        window->Bind(wxEVT_ZENTARO_PAGE_LOADED,
                     [this](wxCommandEvent& e)
                     {
                         ++pagesLoaded;
                         loadedURLs.push_back(window->GetWebView()->GetCurrentURL());
                         e.Skip();
                     });
    }
    ~PlantoryWindow()
    {
        if (recordingStatuses)
            InstallPlugins::statusObserver = nullptr;
        if (alive)
            alive->Destroy();
        mainWindow->Destroy();
        PumpFor(0.2);
    }

    void Open(const NadrixDescription& unit)
    {
        window->Open(unit);
        window->Show();
    }
    wxString Status() const { return alive ? window->GetStatusBar()->GetStatusText(0) : wxString(); }
    // Records into `statuses` each status line shown from now on, once per change, until this is destroyed.
    void RecordStatuses(std::vector<wxString>& statuses)
    {
        recordingStatuses = true;
        InstallPlugins::statusObserver = [&statuses](InstallPlugins&, const wxString& text)
        {
            if (statuses.empty() || statuses.back() != text)
                statuses.push_back(text);
        };
    }
    wxString URL() const { return alive ? window->GetWebView()->GetCurrentURL() : wxString(); }
    // The address of the page the web view shows, as the page itself reads it.
    wxString Location() const
    {
        return alive ? window->GetWebView()->RunScript("location.href") : wxString();
    }
    bool WaitForPage(const wxString& url, double seconds = 20)
    {
        return WaitForLocation([&](const wxString& location) { return location == url; }, seconds);
    }
    bool WaitForPageStartingWith(const wxString& prefix, double seconds = 20)
    {
        return WaitForLocation([&](const wxString& location) { return location.StartsWith(prefix); },
                               seconds);
    }
    bool WaitForLocation(const std::function<bool(const wxString&)>& matches, double seconds)
    {
        wxStopWatch sinceLook;
        bool found = false;
        PumpUntil(
            [&]
            {
                if (sinceLook.Time() >= 50)
                {
                    found = matches(Location());
                    sinceLook.Start();
                }
                return found;
            },
            seconds);
        return found;
    }
    std::string Loaded() const
    {
        std::string all;
        for (const wxString& url : loadedURLs)
            all += "[" + url.utf8_string() + "] ";
        return all;
    }
    // Clicks an element of the shown page from a script, as the page's own click would.
    void ClickInPage(const wxString& id)
    {
        window->GetWebView()->RunScript(wxString::Format("document.getElementById('%s').click(); 'ok'", id));
    }
    // A downloaded file handed to the window as the store window hands one on.
    // Hands on a file as the store window hands on one it downloaded, or (namedByPage) one that a page
    // named by a "file" link.
    void HandFile(const wxString& path, bool namedByPage = false)
    {
        wxCommandEvent* event = new wxCommandEvent(wxEVT_INSTALL_FILE, 0);
        event->SetString("file:////" + path);
        event->SetInt(namedByPage ? InstallFileNamedByPage : InstallFileFromStoreWindow);
        wxQueueEvent(window, event);
    }

    RecordingMainWindow* mainWindow = nullptr;
    InstallPlugins* window = nullptr;
    wxWeakRef<InstallPlugins> alive;
    int closeCallbacks = 0;
    int pagesLoaded = 0;
    std::vector<wxString> loadedURLs;

private:
    bool recordingStatuses = false;
};

// The Plantory window made in the test program's own image, for the main window's factory seam.
inline PlantoryWindowInterface* MakeInstallPlugins(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                   const wxPoint& pos, const wxSize& size, long style)
{
    return new InstallPlugins(parent, id, caption, pos, size, style);
}

// A unit record as the unit list makes one: reached by its address.
inline NadrixDescription UnitAt(const std::string& address, const wxString& name = "Studio A",
                                const wxString& version = "1.8.20090101")
{
    NadrixDescription unit(name, wxString::FromUTF8(address.c_str()), 7);
    unit.version = version;
    unit.info = "Nadrix";
    return unit;
}

// A dotted IPv4 address in host byte order, as discovery reports it.
inline unsigned IpOf(const std::string& dotted)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    sscanf(dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// The methods a fake unit was asked, in order.
inline std::vector<std::string> Methods(FakeUnit& unit)
{
    std::vector<std::string> methods;
    for (const FakeUnitRequest& request : unit.Requests())
        methods.push_back(request.method);
    return methods;
}

// The requests of one method.
inline std::vector<FakeUnitRequest> RequestsOf(FakeUnit& unit, const std::string& method)
{
    std::vector<FakeUnitRequest> found;
    for (const FakeUnitRequest& request : unit.Requests())
        if (request.method == method)
            found.push_back(request);
    return found;
}
} // namespace plantorytest
