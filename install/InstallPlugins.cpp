// The Plantory window: its layout and size, the status line, the start of its work for a unit, the routing of
// the store's events and downloaded files, its close, and the disc-sharing loop on its 2000 ms timer.
#include "install/InstallPlugins.h"

#include "InstallMessages.h"
#include "SupportFolder.h"
#include "install/InstallDesktop.h"
#include "unitlink/NadrixCommands.h"
#include "web/WebWindowKeys.h"
#include "web/WebWindowPlacement.h"
#include "web/WebWindowSize.h"
#include "web/ZentaroWindow.h"

#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/uri.h>
#include <wx/utils.h>

wxDEFINE_EVENT(wxEVT_INSTALL_START, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_INSTALL_FILE, wxCommandEvent);

wxIMPLEMENT_DYNAMIC_CLASS(InstallPlugins, wxDialog);

int InstallPlugins::shareTimerMilliseconds = 2000;
std::function<wxSize()> InstallPlugins::displaySize = [] { return wxGetDisplaySize(); };
std::function<void(InstallPlugins&, const wxString&)> InstallPlugins::statusObserver;

namespace
{
const wxWindowID WebViewId = 10002;
const wxWindowID StatusBarId = 10012;
const int ShareTimerId = 2468;
const int GraceTicks = 5;
// The unit-side name of the shared disc, and the options with which the unit mounts this computer's share.
const char* const SharedDiscDrive = "x";
const char* const ShareMountOptions = "guest,sec=none";

// One tick of the disc-sharing loop at a time, in every Plantory window: a tick waits for the unit inside the
// event loop, where the timer can fire again.
bool shareTickRunning = false;

class ShareTickGuard
{
public:
    ShareTickGuard() { shareTickRunning = true; }
    ~ShareTickGuard() { shareTickRunning = false; }
};
} // namespace

// Counts a handler that may wait inside the event loop. When the last one returns and a close was asked for
// meanwhile, the close is carried out, after the handler has fully unwound.
class InstallPlugins::BusyScope
{
public:
    explicit BusyScope(InstallPlugins* window) : window(window) { ++window->busyDepth; }
    ~BusyScope()
    {
        if (!window)
            return;
        if (--window->busyDepth == 0 && window->closeRequested)
        {
            InstallPlugins* target = window.get();
            // A call queued on the window goes with it, should the window be destroyed first.
            target->CallAfter(
                [target]
                {
                    wxWeakRef<InstallPlugins> alive(target);
                    target->runningDeferredClose = true;
                    target->Close();
                    if (alive)
                        target->runningDeferredClose = false;
                });
        }
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    wxWeakRef<InstallPlugins> window;
};

InstallPlugins::InstallPlugins() = default;

InstallPlugins::InstallPlugins(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                               const wxSize& size, long style)
{
    ejectWhenDone = false;
    Create(parent, id, caption, pos, size, style);
}

InstallPlugins::~InstallPlugins()
{
    shareTimer.Stop();
}

bool InstallPlugins::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                            const wxSize& size, long style)
{
    webView = nullptr;
    statusBar = nullptr;
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    CreateControls();
    SizeWebWindow(this, webView, displaySize());
    PlaceWebWindow(this);
    return true;
}

void InstallPlugins::CreateControls()
{
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);

    webView = new ZentaroWindow(this, WebViewId, wxDefaultPosition, wxSize(100, 100), wxNO_BORDER);
    sizer->Add(webView, 1, wxEXPAND | wxALL, 5);

    statusBar = new wxStatusBar(this, StatusBarId, wxST_SIZEGRIP | wxNO_BORDER, "statusBar");
    statusBar->SetFieldsCount(2);
    sizer->Add(statusBar, 0, wxEXPAND, 5);
    statusBar->SetBackgroundColour(wxColour(190, 190, 190, wxALPHA_OPAQUE));
}

void InstallPlugins::SetCloseCallback(InstallCloseCallback callback, void* data)
{
    closeCallback = callback;
    closeCallbackData = data;
}

void InstallPlugins::SetStatusText(const wxString& text)
{
    if (!statusBar)
        return;
    statusBar->SetStatusText(text.empty() ? wxString() : "  " + text, 0);
    if (statusObserver)
        statusObserver(*this, text);
}

void InstallPlugins::StartShareTimer(bool ejectWhenDone_)
{
    shareState = ejectWhenDone_ ? 3 : 4;
    ejectWhenDone = ejectWhenDone_;
    tries = GraceTicks;
    shareTimer.SetOwner(this, ShareTimerId);
    shareTimer.Start(shareTimerMilliseconds, wxTIMER_CONTINUOUS);
}

bool InstallPlugins::StillOpen(const wxWeakRef<InstallPlugins>& window)
{
    return window && !window->closeRequested;
}

void InstallPlugins::Open(const NadrixDescription& unit)
{
    const wxString host = unit.GetHost();
    // The driver takes the unit first: binding it clears the status line, which would otherwise wipe out the
    // start page's "Checking Nadrix..." at once.
    installer.SetUnit(this, unit);
    store.ShowStartPage(this, host, webView);
    checkingUnit = true;
    // Queued: the caller shows the window first, and the checks (which wait for the unit) run afterwards.
    wxQueueEvent(this, new wxCommandEvent(wxEVT_INSTALL_START, 0));
}

void InstallPlugins::OnStart(wxCommandEvent&)
{
    if (closeRequested)
    {
        checkingUnit = false;
        return;
    }
    BusyScope busy(this);
    wxWeakRef<InstallPlugins> alive(this);
    const int result = installer.CheckBeforeInstall();
    if (!alive)
        return;
    checkingUnit = false;
    if (!StillOpen(alive))
        return;
    if (result == 2)
        static_cast<ZentaroWindowInterface*>(webView)->LoadURL(
            LocalPageURL("HTML/error_already_installing.htm"));
    else
        store.CheckAccess(result);
}

void InstallPlugins::OnNavigate(ZentaroNavigateEvent& event)
{
    BusyScope busy(this);
    store.OnNavigate(event);
}

void InstallPlugins::OnInstallFile(wxCommandEvent& event)
{
    if (closeRequested)
        return;
    BusyScope busy(this);
    wxWeakRef<InstallPlugins> alive(this);
    const wxString url = event.GetString();
    wxString path = wxURI::Unescape(ZentaroWindow::FileURLPath(url));
    // Every road by which a page names a file of this computer (a link, a script, a redirect) ends here: the
    // file goes on only from the disc in the drive or with the person's yes, and then under its real path.
    if (event.GetInt() == InstallFileNamedByPage)
    {
        if (wxURI(url).GetScheme() != "file" || !installer.AcceptFileNamedByPage(path, &path) ||
            !StillOpen(alive))
            return;
    }

    const bool utility = installer.CheckUtilityMode();
    if (!StillOpen(alive))
        return;

    if (wxURI(url).GetScheme() != "file")
        return;
    if (installer.HandleActionFile(path))
        return;
    if (!StillOpen(alive))
        return;
    if (!utility)
    {
        installer.RunInstall(path);
        return;
    }
    if (InstallDesktop::messageBox(InstallMsgAlreadyUtilityMode, InstallMsgCaption,
                                   wxYES_NO | wxICON_QUESTION, GetParent()) == wxYES &&
        StillOpen(alive))
        installer.OpenEditorForUnit();
}

void InstallPlugins::OnPageLoaded(wxCommandEvent&)
{
    // The start page is local and loads at once, long before the unit has answered: "Checking Nadrix..."
    // stays until the check is done.
    if (!checkingUnit)
        SetStatusText(wxString());
}

void InstallPlugins::OnClose(wxCloseEvent& event)
{
    // A member is still waiting inside the event loop: the close happens when it has returned.
    if (closing || busyDepth > 0)
    {
        if (busyDepth > 0)
            closeRequested = true;
        if (event.CanVeto())
            event.Veto();
        return;
    }
    closeRequested = false;

    wxWeakRef<InstallPlugins> alive(this);
    closing = true;
    const bool agreed = store.CanQuit() && installer.CanQuit();
    if (!alive)
        return;
    closing = false;
    if (!agreed)
    {
        if (event.CanVeto())
            event.Veto();
        return;
    }

    shareTimer.Stop();
    const InstallCloseCallback callback = closeCallback;
    void* const data = closeCallbackData;
    if (Destroy() && callback)
        callback(data);
}

void InstallPlugins::OnShareTimer(wxTimerEvent&)
{
    // A tick that fires while the previous one waits for the unit changes nothing, not even the grace count.
    if (shareTickRunning || closeRequested)
        return;
    ShareTickGuard guard;
    BusyScope busy(this);
    wxWeakRef<InstallPlugins> alive(this);

    NadrixXMLRPC client;
    const wxString host = installer.GetUnit().GetHost();
    OpticalHandlerInterface& optical = installer.Optical();
    bool answer = false;

    if (tries > 0)
        --tries;
    else
    {
        const bool asked = Nadrix::IsUtilityMode(client, host, &answer);
        if (!StillOpen(alive))
            return;
        // A unit that cannot be asked counts as still installing.
        if (asked && !answer)
        {
            EndShareLoop(alive);
            return;
        }
    }

    switch (shareState)
    {
    case 0:
    {
        SetStatusText(InstallMsgDiscInUse);
        const bool asked = Nadrix::ShareInUse(client, host, SharedDiscDrive, &answer);
        if (!StillOpen(alive))
            return;
        if (asked)
        {
            shareAnswered = true;
            if (!answer)
            {
                bool released = false;
                Nadrix::UnmountShare(client, host, SharedDiscDrive, &released);
                if (!StillOpen(alive))
                    return;
                SetStatusText(InstallMsgCheckingDisc);
                shareState = 1;
            }
        }
        break;
    }
    case 1:
        if (optical.Unmount())
        {
            shareAnswered = false;
            SetStatusText(InstallMsgEjecting);
            optical.Eject();
            shareState = 2;
        }
        else
            shareState = 0;
        break;
    case 2:
        SetStatusText(InstallMsgReadyForNextDisc);
        if (optical.IsDiscMounted() && optical.MountDisc())
        {
            const NadrixDescription unit = installer.GetUnit();
            wxString drive;
            const bool mounted = Nadrix::MountShare(client, unit, installer.GetShareRoot(), ShareMountOptions,
                                                    optical.GetVolumePath(), &drive);
            if (!StillOpen(alive))
                return;
            if (mounted && !drive.empty())
                shareState = 3;
        }
        break;
    case 3:
    {
        SetStatusText(InstallMsgDiscReady);
        const bool asked = Nadrix::ShareInUse(client, host, SharedDiscDrive, &answer);
        if (!StillOpen(alive))
            return;
        if (asked && answer)
        {
            shareAnswered = true;
            shareState = 0;
        }
        break;
    }
    default:
        break;
    }
}

void InstallPlugins::EndShareLoop(const wxWeakRef<InstallPlugins>& alive)
{
    shareTimer.Stop();
    NadrixXMLRPC client;
    const wxString host = installer.GetUnit().GetHost();
    // One flag takes each answer in turn: it still holds "not in utility mode" when the share query fails, so
    // the release is then asked for all the same.
    bool answer = false;
    const bool asked = Nadrix::ShareInUse(client, host, SharedDiscDrive, &answer);
    if (!alive)
        return;
    if (asked)
        shareAnswered = true;
    bool released = true;
    if (!answer)
    {
        released = Nadrix::UnmountShare(client, host, SharedDiscDrive, &answer);
        if (!alive)
            return;
    }
    if (!asked || !released)
        wxLogError("%s", wxString::Format("Nadrix did not release the disk (%s)", client.lastError));

    OpticalHandlerInterface& optical = installer.Optical();
    if (optical.Unmount())
    {
        SetStatusText(InstallMsgEjecting);
        if (ejectWhenDone && optical.IsDiscMounted())
            optical.Eject();
    }
    SetStatusText(wxString());
}

void InstallPlugins::OnCharHook(wxKeyEvent& event)
{
    if (!HandleWebWindowKey(*this, webView, event))
        event.Skip();
}

// The event table, kept as wx lays it out.
// clang-format off
wxBEGIN_EVENT_TABLE(InstallPlugins, wxDialog)
    EVT_CLOSE(InstallPlugins::OnClose)
    EVT_CHAR_HOOK(InstallPlugins::OnCharHook)
    EVT_COMMAND(wxID_ANY, wxEVT_INSTALL_START, InstallPlugins::OnStart)
    EVT_ZENTARO_NAVIGATE(wxID_ANY, InstallPlugins::OnNavigate)
    EVT_COMMAND(wxID_ANY, wxEVT_INSTALL_FILE, InstallPlugins::OnInstallFile)
    EVT_TIMER(2468, InstallPlugins::OnShareTimer)
    EVT_ZENTARO_PAGE_LOADED(wxID_ANY, InstallPlugins::OnPageLoaded)
wxEND_EVENT_TABLE()
