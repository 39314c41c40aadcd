// The Plantory window: the resizable dialog in which a user installs plug-ins on one unit. It holds the store
// web view above a grey status line, owns the store controller and the installation driver, routes the store
// window's events to the store controller and downloaded files to the installation driver, runs the
// disc-sharing loop on its 2000 ms timer, and tells the main window through its close callback when it has
// gone.
//
// Its members wait for the unit, for downloads and for copies inside the event loop, where the window can be
// closed. A close asked for meanwhile is carried out once the waiting step has returned (the step stops
// there), so nothing is destroyed under a step that is still running.
#pragma once

#include "PlantoryWindowInterface.h"
#include "install/PlantoryInstaller.h"
#include "install/PlantoryStore.h"

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>

class wxStatusBar;
class ZentaroNavigateEvent;
class ZentaroWindow;

// Posted (queued) to the window by Open: the checks of the unit run once the window is on screen.
wxDECLARE_EVENT(wxEVT_INSTALL_START, wxCommandEvent);
// Posted (queued) by the store controller with the URL of a local file that the store window took over; the
// event's int says where the file comes from.
wxDECLARE_EVENT(wxEVT_INSTALL_FILE, wxCommandEvent);

enum InstallFileOrigin
{
    // The store window fetched or downloaded the file itself: the store's own download.
    InstallFileFromStoreWindow = 0,
    // A page named a file of this computer ("file" link): it goes on only from the disc in the drive or
    // after the person has agreed.
    InstallFileNamedByPage = 1
};

class InstallPlugins : public wxDialog, public PlantoryWindowInterface
{
public:
    InstallPlugins();
    InstallPlugins(wxWindow* parent, wxWindowID id, const wxString& caption,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                   long style = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxMAXIMIZE_BOX |
                                wxRESIZE_BORDER);
    ~InstallPlugins() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();

    // PlantoryWindowInterface
    void SetCloseCallback(InstallCloseCallback callback, void* data) override;
    void Open(const NadrixDescription& unit) override;
    wxDialog* GetDialog() override { return this; }
    bool IsClosePending() override { return closeRequested || runningDeferredClose; }

    // Field 0 of the status bar: empty, or two blanks and the text.
    void SetStatusText(const wxString& text);
    // Starts (or restarts) the disc-sharing loop: state 3 with ejectWhenDone, else 4; five grace ticks.
    void StartShareTimer(bool ejectWhenDone);

    ZentaroWindow* GetWebView() const { return webView; }
    wxStatusBar* GetStatusBar() const { return statusBar; }
    PlantoryStore& GetStore() { return store; }
    PlantoryInstaller& GetInstaller() { return installer; }
    int GetShareState() const { return shareState; }
    bool GetShareAnswered() const { return shareAnswered; }
    bool IsShareTimerRunning() const { return shareTimer.IsRunning(); }
    bool GetEjectWhenDone() const { return ejectWhenDone; }
    int GetTries() const { return tries; }

    // Whether work begun before a wait in the event loop may go on: the window still exists and no close has
    // been asked for meanwhile.
    static bool StillOpen(const wxWeakRef<InstallPlugins>& window);

    // The disc-sharing loop's period (2000 ms); tests shorten it.
    static int shareTimerMilliseconds;
    // The display size the window is sized from (wxGetDisplaySize); tests set others.
    static std::function<wxSize()> displaySize;
    // Called with every status text as it is shown, so that tests see texts that a later one replaces at
    // once.
    static std::function<void(InstallPlugins& window, const wxString& text)> statusObserver;

private:
    class BusyScope;

    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnStart(wxCommandEvent& event);
    void OnNavigate(ZentaroNavigateEvent& event);
    void OnInstallFile(wxCommandEvent& event);
    void OnShareTimer(wxTimerEvent& event);
    void OnPageLoaded(wxCommandEvent& event);

    // The end of the disc-sharing loop, once the unit has left utility mode.
    void EndShareLoop(const wxWeakRef<InstallPlugins>& alive);

    ZentaroWindow* webView = nullptr;
    wxStatusBar* statusBar = nullptr;
    InstallCloseCallback closeCallback = nullptr;
    void* closeCallbackData = nullptr;
    PlantoryStore store;
    PlantoryInstaller installer;
    int shareState = 4;
    bool shareAnswered = false;
    wxTimer shareTimer;
    int tries = 0;
    bool ejectWhenDone = false;

    // From Open until the unit has been checked: the start page's load leaves the status line alone.
    bool checkingUnit = false;
    // Handlers that are waiting inside the event loop; a close meanwhile is only noted in closeRequested.
    int busyDepth = 0;
    bool closeRequested = false;
    // The close handler is asking its members (which may question the user or call the unit).
    bool closing = false;
    // The close that was asked for while a handler waited is being carried out.
    bool runningDeferredClose = false;

    wxDECLARE_DYNAMIC_CLASS(InstallPlugins);
    wxDECLARE_EVENT_TABLE();
};
