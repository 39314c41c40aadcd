// The store web view: the web view control plus the link rules of the store. It lets pages made from HTML
// text through, fetches links of the store's own "zodazev" and "plantory" schemes into local files, marks
// local links to installer files and hands finished downloads on as local files. Every other navigation is
// reported to the parent as a ZentaroNavigateEvent, which the parent may veto. A finished page is reported
// to the parent; a page that fails is replaced by the local error page.
#pragma once

#include "web/HTTPFetch.h"
#include "web/ZentaroWindowInterface.h"

class ZentaroNavigateEvent : public wxCommandEvent
{
public:
    explicit ZentaroNavigateEvent(wxEventType type = wxEVT_NULL, int id = 0) : wxCommandEvent(type, id) {}

    void Veto() { veto = true; }
    bool IsVetoed() const { return veto; }
    bool IsNewWindow() const { return newWindow; }
    void SetNewWindow(bool value) { newWindow = value; }
    bool IsIntercepted() const { return intercepted; }
    void SetIntercepted(bool value) { intercepted = value; }
    // An intercepted "file" link: a file of this computer that the page merely names, where every other
    // intercepted file is one that the store window itself fetched or downloaded.
    bool IsNamedByPage() const { return namedByPage; }
    void SetNamedByPage(bool value) { namedByPage = value; }
    // A person's click or key in the page asked for it (for a new window: the first request after the click).
    bool IsUserGesture() const { return userGesture; }
    void SetUserGesture(bool value) { userGesture = value; }

    wxEvent* Clone() const override { return new ZentaroNavigateEvent(*this); }

private:
    bool veto = false;
    bool newWindow = false;
    bool intercepted = false;
    bool namedByPage = false;
    bool userGesture = false;
};

// A new-window request is never loaded, fetched or installed. The one thing it may lead to: a web page that a
// person asked for with a click in the page opens in the default browser. True for such a request.
bool OpensInBrowser(const ZentaroNavigateEvent& event);

wxDECLARE_EVENT(wxEVT_ZENTARO_NAVIGATE, ZentaroNavigateEvent);
wxDECLARE_EVENT(wxEVT_ZENTARO_PAGE_LOADED, wxCommandEvent);

typedef void (wxEvtHandler::*ZentaroNavigateEventFunction)(ZentaroNavigateEvent&);

#define EVT_ZENTARO_NAVIGATE(id, func)                                                                       \
    wx__DECLARE_EVT1(wxEVT_ZENTARO_NAVIGATE, id, wxEVENT_HANDLER_CAST(ZentaroNavigateEventFunction, func))
#define EVT_ZENTARO_PAGE_LOADED(id, func)                                                                    \
    wx__DECLARE_EVT1(wxEVT_ZENTARO_PAGE_LOADED, id, wxCommandEventHandler(func))

class ZentaroWindow : public ZentaroWindowInterface
{
public:
    ZentaroWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = wxNO_BORDER);
    ~ZentaroWindow() override;

    void LoadURL(const wxString& url) override;
    void SetPageSource(const wxString& source) override;

    // The page shown in place of a page that failed to load.
    static wxString ErrorPageURL();
    // The same page told which address could not be reached; it shows the address as text.
    static wxString ErrorPageURL(const wxString& failedAddress);

    // The path component of a "file" URL, escapes kept. Unlike wxURI, it also reads the "file:////" form in
    // which the store window hands on local files.
    static wxString FileURLPath(const wxString& url);

private:
    void OnBeforeLoad(wxWebKitBeforeLoadEvent& event);
    void OnDownloadStateChanged(wxWebKitDownloadStateChangedEvent& event);
    void OnStateChanged(wxWebKitStateChangedEvent& event);
    void OnDownloadStartStop(wxWebKitDownloadStartStopEvent& event);

    void SendToParent(wxEvent& event);

    wxString downloadPath;
    HTTPFetch fetcher;
    // The fetch runs the event loop; a second store link meanwhile must not reuse the busy fetcher.
    bool fetching = false;

    wxDECLARE_EVENT_TABLE();
};
