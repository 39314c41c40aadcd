// The program's own web view control: a wx control that hosts a web engine view, loads URLs and HTML text
// into it, offers the usual browsing operations and reports what the view does as the events of
// WebKitEvents.h. It holds no policy: the handler of those events decides which page may load. The engine
// itself starts only when a control is created.
#pragma once

#include "web/WebKitEvents.h"

#include <wx/control.h>

#include <memory>

class wxWebKitCtrl : public wxControl
{
public:
    wxWebKitCtrl();
    wxWebKitCtrl(wxWindow* parent, wxWindowID winid, const wxString& url,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                 const wxValidator& validator = wxDefaultValidator, const wxString& name = "webkitctrl");
    ~wxWebKitCtrl() override;

    bool Create(wxWindow* parent, wxWindowID winid, const wxString& url,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                const wxValidator& validator = wxDefaultValidator, const wxString& name = "webkitctrl");

    void LoadURL(const wxString& url);
    void SetPageSource(const wxString& source, const wxString& baseUrl);
    wxString RunScript(const wxString& javascript);

    bool CanGoBack();
    bool GoBack();
    bool CanGoForward();
    bool GoForward();
    void Reload();
    void StopLoading();
    bool CanMakeTextLarger();
    void MakeTextLarger();
    bool CanMakeTextSmaller();
    void MakeTextSmaller();
    bool IsEditable();
    void SetEditable(bool editable);
    bool CanProvideDocumentSource();
    wxString GetDocumentSource();
    wxString GetSelectedText();
    int GetScrollTop();
    void SetScrollTop(int top);
    void Print(bool showPrompt = false);

    wxString GetCurrentURL() const { return m_currentURL; }
    wxString GetPageTitle() const { return m_pageTitle; }
    bool HasWebView() const { return m_webView != nullptr; }

    // How long RunScript waits for the page to answer before it gives up with "".
    static constexpr int ScriptTimeoutMs = 15000;

    // The engine's glue (linux/wxWebKitCtrl.cpp) reports through these.
    void SetPageTitle(const wxString& title) { m_pageTitle = title; }

protected:
    wxSize DoGetBestSize() const override { return wxSize(100, 100); }

private:
    void OnSize(wxSizeEvent& event);

    wxString m_currentURL;
    wxString m_pageTitle;
    void* m_webView = nullptr; // the engine's view widget; owned by the wx base once created

    struct Glue;
    std::unique_ptr<Glue> m_glue; // signal connections and per-load state of the engine

    wxDECLARE_DYNAMIC_CLASS(wxWebKitCtrl);
    wxDECLARE_EVENT_TABLE();
};
