// The web view control's four event classes and their event types.
#include "web/WebKitEvents.h"

#include <wx/window.h>

// The event types that the EVT_WEBKIT_* table macros bind to. Each pairs a type with its event
// class, so a handler receives the derived event rather than a plain wxCommandEvent.
wxDEFINE_EVENT(wxEVT_WEBKIT_STATE_CHANGED, wxWebKitStateChangedEvent);
wxDEFINE_EVENT(wxEVT_WEBKIT_BEFORE_LOAD, wxWebKitBeforeLoadEvent);
wxDEFINE_EVENT(wxEVT_WEBKIT_DOWNLOAD_START_STOP, wxWebKitDownloadStartStopEvent);
wxDEFINE_EVENT(wxEVT_WEBKIT_DOWNLOAD_STATE_CHANGED, wxWebKitDownloadStateChangedEvent);

// Registers each class with wx's run-time type information as a kind of wxCommandEvent. Creating
// one dynamically uses the default constructor, which passes a null window.
wxIMPLEMENT_DYNAMIC_CLASS(wxWebKitStateChangedEvent, wxCommandEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxWebKitBeforeLoadEvent, wxCommandEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxWebKitDownloadStartStopEvent, wxCommandEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxWebKitDownloadStateChangedEvent, wxCommandEvent);

namespace
{
// Every event names the sending control as its object and carries the control's id.
void FromControl(wxCommandEvent& event, wxWindow* win)
{
    // With a null window, as in dynamic creation, the event keeps the base's id of 0 and has no
    // event object.
    if (!win)
        return;
    event.SetEventObject(win);
    event.SetId(win->GetId());
}
} // namespace

wxWebKitStateChangedEvent::wxWebKitStateChangedEvent(wxWindow* win)
    : wxCommandEvent(wxEVT_WEBKIT_STATE_CHANGED)
{
    FromControl(*this, win);
}

wxWebKitBeforeLoadEvent::wxWebKitBeforeLoadEvent(wxWindow* win) : wxCommandEvent(wxEVT_WEBKIT_BEFORE_LOAD)
{
    FromControl(*this, win);
}

wxWebKitDownloadStartStopEvent::wxWebKitDownloadStartStopEvent(wxWindow* win)
    : wxCommandEvent(wxEVT_WEBKIT_DOWNLOAD_START_STOP)
{
    FromControl(*this, win);
}

wxWebKitDownloadStateChangedEvent::wxWebKitDownloadStateChangedEvent(wxWindow* win)
    : wxCommandEvent(wxEVT_WEBKIT_DOWNLOAD_STATE_CHANGED)
{
    FromControl(*this, win);
}
