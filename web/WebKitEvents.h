// The four events through which the web view control reports what its web view does: load-state changes,
// the question asked before each navigation, the start and end of a download, and download progress. They
// are processed synchronously, so a handler's answer (cancel, download) is read back as soon as it returns.
#pragma once

#include <wx/event.h>

class wxWebKitCtrl;

// Load states of the main frame.
enum
{
    wxWEBKIT_STATE_START = 2,
    wxWEBKIT_STATE_NEGOTIATING = 4, // never sent
    wxWEBKIT_STATE_TRANSFERRING = 8,
    wxWEBKIT_STATE_STOP = 16,
    wxWEBKIT_STATE_FAILED = 32
};

class wxWebKitStateChangedEvent : public wxCommandEvent
{
public:
    explicit wxWebKitStateChangedEvent(wxWindow* win = nullptr);

    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    wxString GetURL() const { return m_url; }
    void SetURL(const wxString& url) { m_url = url; }

    wxEvent* Clone() const override { return new wxWebKitStateChangedEvent(*this); }

private:
    int m_state = 0;
    wxString m_url;

    wxDECLARE_DYNAMIC_CLASS(wxWebKitStateChangedEvent);
};

class wxWebKitBeforeLoadEvent : public wxCommandEvent
{
public:
    explicit wxWebKitBeforeLoadEvent(wxWindow* win = nullptr);

    bool IsCancelled() const { return m_cancel; }
    void Cancel(bool cancel = true) { m_cancel = cancel; }
    bool IsDownload() const { return m_download; }
    void SetDownload(bool download) { m_download = download; }
    wxString GetURL() const { return m_url; }
    void SetURL(const wxString& url) { m_url = url; }
    bool IsNewWindow() const { return m_newWindow; }
    void SetNewWindow(bool newWindow) { m_newWindow = newWindow; }
    // The request comes from a person's click or key in the page. For a new-window request only the first
    // one after each click counts: a page's click handler that opens five windows has one of them.
    bool IsUserGesture() const { return m_userGesture; }
    void SetUserGesture(bool userGesture) { m_userGesture = userGesture; }

    wxEvent* Clone() const override { return new wxWebKitBeforeLoadEvent(*this); }

private:
    bool m_cancel = false;
    bool m_download = false;
    wxString m_url;
    bool m_newWindow = false;
    bool m_userGesture = false;

    wxDECLARE_DYNAMIC_CLASS(wxWebKitBeforeLoadEvent);
};

class wxWebKitDownloadStartStopEvent : public wxCommandEvent
{
public:
    explicit wxWebKitDownloadStartStopEvent(wxWindow* win = nullptr);

    bool IsStop() const { return m_stop; }
    void SetStop(bool stop) { m_stop = stop; }
    wxString GetPath() const { return m_path; }
    void SetPath(const wxString& path) { m_path = path; }

    wxEvent* Clone() const override { return new wxWebKitDownloadStartStopEvent(*this); }

private:
    bool m_stop = false;
    wxString m_path;

    wxDECLARE_DYNAMIC_CLASS(wxWebKitDownloadStartStopEvent);
};

class wxWebKitDownloadStateChangedEvent : public wxCommandEvent
{
public:
    explicit wxWebKitDownloadStateChangedEvent(wxWindow* win = nullptr);

    int GetLength() const { return m_length; }
    void SetLength(int length) { m_length = length; }

    wxEvent* Clone() const override { return new wxWebKitDownloadStateChangedEvent(*this); }

private:
    int m_length = 0;

    wxDECLARE_DYNAMIC_CLASS(wxWebKitDownloadStateChangedEvent);
};

wxDECLARE_EVENT(wxEVT_WEBKIT_STATE_CHANGED, wxWebKitStateChangedEvent);
wxDECLARE_EVENT(wxEVT_WEBKIT_BEFORE_LOAD, wxWebKitBeforeLoadEvent);
wxDECLARE_EVENT(wxEVT_WEBKIT_DOWNLOAD_START_STOP, wxWebKitDownloadStartStopEvent);
wxDECLARE_EVENT(wxEVT_WEBKIT_DOWNLOAD_STATE_CHANGED, wxWebKitDownloadStateChangedEvent);

typedef void (wxEvtHandler::*wxWebKitStateChangedEventFunction)(wxWebKitStateChangedEvent&);
typedef void (wxEvtHandler::*wxWebKitBeforeLoadEventFunction)(wxWebKitBeforeLoadEvent&);
typedef void (wxEvtHandler::*wxWebKitDownloadStartStopEventFunction)(wxWebKitDownloadStartStopEvent&);
typedef void (wxEvtHandler::*wxWebKitDownloadStateChangedEventFunction)(wxWebKitDownloadStateChangedEvent&);

#define EVT_WEBKIT_STATE_CHANGED(func)                                                                       \
    wx__DECLARE_EVT0(wxEVT_WEBKIT_STATE_CHANGED,                                                             \
                     wxEVENT_HANDLER_CAST(wxWebKitStateChangedEventFunction, func))
#define EVT_WEBKIT_BEFORE_LOAD(func)                                                                         \
    wx__DECLARE_EVT0(wxEVT_WEBKIT_BEFORE_LOAD, wxEVENT_HANDLER_CAST(wxWebKitBeforeLoadEventFunction, func))
#define EVT_WEBKIT_DOWNLOAD_START_STOP(func)                                                                 \
    wx__DECLARE_EVT0(wxEVT_WEBKIT_DOWNLOAD_START_STOP,                                                       \
                     wxEVENT_HANDLER_CAST(wxWebKitDownloadStartStopEventFunction, func))
#define EVT_WEBKIT_DOWNLOAD_STATE_CHANGED(func)                                                              \
    wx__DECLARE_EVT0(wxEVT_WEBKIT_DOWNLOAD_STATE_CHANGED,                                                    \
                     wxEVENT_HANDLER_CAST(wxWebKitDownloadStateChangedEventFunction, func))
