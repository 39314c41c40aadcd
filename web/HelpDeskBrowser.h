// The help window: a modeless dialog that shows the local help pages in the store web view. Web links that a
// person clicks and that ask for a new window open in the default browser; files the web view intercepted are
// refused with a message (an action document asking for "refresh-ip" gets a message of its own); every other
// link loads here. Escape and Ctrl+W close it, Ctrl+Q quits the program, Alt+Left and Alt+Right go back and
// forward; closing destroys it.
#pragma once

#include "web/ZentaroWindow.h"

#include <wx/dialog.h>

#include <functional>

class wxBoxSizer;
class wxStatusBar;

class HelpDeskBrowser : public wxDialog
{
public:
    HelpDeskBrowser();
    HelpDeskBrowser(wxWindow* parent, wxWindowID id, const wxString& caption,
                    const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                    long style = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX |
                                 wxMINIMIZE_BOX);
    ~HelpDeskBrowser() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX |
                             wxMINIMIZE_BOX);
    void CreateControls();

    void OnNavigate(ZentaroNavigateEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void ShowRefreshIpUnsupported();

    ZentaroWindow* GetWebView() const { return webView; }

    // What the window asks of the desktop, replaceable so that tests can record it instead of blocking or
    // starting a browser. Defaults: wxMessageBox, OpenInDefaultBrowser and wxGetDisplaySize.
    static std::function<int(const wxString& message, const wxString& caption, long style)> messageBox;
    static std::function<bool(const wxString& url)> launchBrowser;
    static std::function<wxSize()> displaySize;

private:
    void ShowMessage(const wxString& message);

    wxBoxSizer* mainSizer = nullptr;
    ZentaroWindow* webView = nullptr;
    wxStatusBar* statusBar = nullptr;

    wxDECLARE_DYNAMIC_CLASS(HelpDeskBrowser);
    wxDECLARE_EVENT_TABLE();
};
