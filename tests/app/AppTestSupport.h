// Helpers of the application-shell tests: running the GUI event loop until something happens (with a bound,
// so a failing test ends instead of hanging), a private HOME and support folder per test, answering message
// boxes, collecting the error log, and a look into the main window's members.
#pragma once

#include "app/MainFrame.h"
#include "app/ShowMessage.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace apptest
{

// Runs the event loop (events, timers, child-process notices, idle work and pending deletions) until done()
// holds or seconds have passed; returns done().
inline bool PumpUntil(const std::function<bool()>& done, double seconds = 10.0)
{
    wxStopWatch watch;
    while (!done() && watch.Time() < long(seconds * 1000))
    {
        // GLib's own iteration: wx's Yield, called from inside the main loop's event handling, leaves timer
        // and child-watch sources alone.
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    }
    return done();
}

inline void PumpFor(double seconds)
{
    PumpUntil([] { return false; }, seconds);
}

// A fresh folder, removed with its contents at the end.
class TempFolder
{
public:
    TempFolder()
    {
        char pattern[] = "/tmp/nadrix-h2-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempFolder()
    {
        if (!path.empty())
            wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const wxString& Path() const { return path; }

private:
    wxString path;
};

// HOME points at a private folder for the test's life, so the settings file (~/.NadrixRemote) is the test's.
class PrivateHome
{
public:
    PrivateHome()
    {
        wxGetEnv("HOME", &previous);
        wxSetEnv("HOME", folder.Path());
    }
    ~PrivateHome() { wxSetEnv("HOME", previous); }
    const wxString& Path() const { return folder.Path(); }
    wxString SettingsFile() const { return folder.Path() + "/.NadrixRemote"; }

    void WriteSettings(const std::string& text) const
    {
        std::ofstream out(SettingsFile().utf8_str().data());
        out << text;
    }
    std::string ReadSettings() const
    {
        std::ifstream in(SettingsFile().utf8_str().data());
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    TempFolder folder;
    wxString previous;
};

// Every message box is answered with answer and remembered instead of being shown.
struct MessageRecorder
{
    struct Message
    {
        wxString text;
        wxString caption;
        long style;
    };

    explicit MessageRecorder(int answer = wxOK)
    {
        SetMessageHandler(
            [this, answer](const wxString& text, const wxString& caption, long style)
            {
                messages.push_back({text, caption, style});
                return answer;
            });
    }
    ~MessageRecorder() { SetMessageHandler(MessageHandler()); }

    std::vector<Message> messages;
};

// Collects what the program writes to wx's log while it lives.
class LogRecorder : public wxLog
{
public:
    LogRecorder() { previous = wxLog::SetActiveTarget(this); }
    ~LogRecorder() override
    {
        // Without a target to go back to, wx would make a GUI one that shows its messages in a modal box.
        wxLog::SetActiveTarget(previous ? previous : new wxLogStderr());
    }

    std::vector<wxString> errors;
    std::vector<wxString> warnings;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Error)
            errors.push_back(msg);
        else if (level == wxLOG_Warning)
            warnings.push_back(msg);
    }

private:
    wxLog* previous;
};

} // namespace apptest
