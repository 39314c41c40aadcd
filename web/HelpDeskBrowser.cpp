// The help window: its layout and size, its first page and what it does with each navigation.
#include "web/HelpDeskBrowser.h"
#include "web/WebWindowKeys.h"

#include "SupportFolder.h"
#include "linux/DefaultBrowser.h"
#include "web/ActionDocument.h"
#include "web/WebWindowPlacement.h"
#include "web/WebWindowSize.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/uri.h>
#include <wx/utils.h>

wxIMPLEMENT_DYNAMIC_CLASS(HelpDeskBrowser, wxDialog);

std::function<int(const wxString&, const wxString&, long)> HelpDeskBrowser::messageBox =
    [](const wxString& message, const wxString& caption, long style)
{ return wxMessageBox(message, caption, style); };
std::function<bool(const wxString&)> HelpDeskBrowser::launchBrowser = [](const wxString& url)
{ return OpenInDefaultBrowser(url); };
std::function<wxSize()> HelpDeskBrowser::displaySize = [] { return wxGetDisplaySize(); };

namespace
{
const wxWindowID WebViewId = 10002;
const wxWindowID StatusBarId = 10012;
} // namespace

HelpDeskBrowser::HelpDeskBrowser() = default;

HelpDeskBrowser::HelpDeskBrowser(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                                 const wxSize& size, long style)
{
    Create(parent, id, caption, pos, size, style);
}

HelpDeskBrowser::~HelpDeskBrowser() = default;

bool HelpDeskBrowser::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                             const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    CreateControls();
    SizeWebWindow(this, webView, displaySize());
    PlaceWebWindow(this);
    return true;
}

void HelpDeskBrowser::CreateControls()
{
    mainSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(mainSizer);

    webView = new ZentaroWindow(this, WebViewId, wxDefaultPosition, wxSize(100, 100), wxNO_BORDER);
    mainSizer->Add(webView, 1, wxEXPAND | wxALL, 5);

    statusBar = new wxStatusBar(this, StatusBarId, wxST_SIZEGRIP | wxNO_BORDER, "statusBar");
    statusBar->SetFieldsCount(2);
    mainSizer->Add(statusBar, 0, wxEXPAND, 5);

    static_cast<ZentaroWindowInterface*>(webView)->LoadURL(LocalPageURL("HTML/help.htm"));
}

void HelpDeskBrowser::OnNavigate(ZentaroNavigateEvent& event)
{
    const wxString url = event.GetString();
    if (url.empty())
        return;
    // A closed window goes at the next idle time; what the web engine reports before that (a download that
    // ends, a script that opens a window) is refused without a word, and nothing loads.
    if (IsBeingDeleted() || (wxTheApp && wxTheApp->IsScheduledForDestruction(this)))
    {
        event.Veto();
        return;
    }

    // A new window never loads here and shows no message (a page may ask for any number of them): a web page
    // that a person asked for with a click opens in the default browser. A downloaded file never goes to the
    // desktop, which would hand it to whatever application runs its type.
    if (event.IsNewWindow())
    {
        event.Veto();
        if (OpensInBrowser(event))
            launchBrowser(url);
        return;
    }
    if (!event.IsIntercepted())
        return;

    // Nothing that the web view intercepted is installed from the help window.
    event.Veto();
    if (!url.Lower().EndsWith(".xml"))
    {
        ShowMessage("Installers are not supported in Help Desk");
        return;
    }
    const wxURI parsed(url);
    const wxString path =
        parsed.GetScheme() == "file" ? wxURI::Unescape(ZentaroWindow::FileURLPath(url)) : url;
    ActionDocument document;
    if (!document.Load(path))
        ShowMessage("Installers are not supported in Help Desk");
    else if (document.GetAction() == "refresh-ip")
        ShowRefreshIpUnsupported();
}

void HelpDeskBrowser::OnClose(wxCloseEvent&)
{
    // A closed help window is gone for good, with its web view and the web engine's process behind it: each
    // click of "Help" makes a new one, so a hidden one would never be shown again.
    Destroy();
}

void HelpDeskBrowser::OnCharHook(wxKeyEvent& event)
{
    if (!HandleWebWindowKey(*this, webView, event))
        event.Skip();
}

void HelpDeskBrowser::ShowRefreshIpUnsupported()
{
    ShowMessage("The action 'refresh-ip' is unsupported on this platform");
}

void HelpDeskBrowser::ShowMessage(const wxString& message)
{
    messageBox(message, "Message", wxOK | wxCENTRE);
}

// The event table, kept as wx lays it out.
// clang-format off
wxBEGIN_EVENT_TABLE(HelpDeskBrowser, wxDialog)
    EVT_CLOSE(HelpDeskBrowser::OnClose)
    EVT_CHAR_HOOK(HelpDeskBrowser::OnCharHook)
    EVT_ZENTARO_NAVIGATE(wxID_ANY, HelpDeskBrowser::OnNavigate)
wxEND_EVENT_TABLE()
