// Browser keys of the web windows. Closing goes through the window's own close handling, so a window that
// must ask first (the Plantory window while a disc is shared) still asks.
#include "web/WebWindowKeys.h"

#include "web/wxWebKitCtrl.h"

#include <wx/event.h>
#include <wx/window.h>
#include <wx/toplevel.h>

bool HandleWebWindowKey(wxTopLevelWindow& window, wxWebKitCtrl* view, const wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const int modifiers = event.GetModifiers();
    if ((key == WXK_ESCAPE && modifiers == wxMOD_NONE) || (key == 'W' && modifiers == wxMOD_CONTROL))
    {
        window.Close();
        return true;
    }
    // Ctrl+Q quits the program: the main window (the web window's parent) asks its quit question, if any.
    // Queued, since quitting destroys this window with its parent.
    if (key == 'Q' && modifiers == wxMOD_CONTROL)
    {
        wxWindow* mainWindow = window.GetParent();
        if (!mainWindow)
            return false;
        wxQueueEvent(mainWindow, new wxCommandEvent(wxEVT_MENU, wxID_EXIT));
        return true;
    }
    if (key == WXK_LEFT && modifiers == wxMOD_ALT)
    {
        if (view && view->CanGoBack())
            view->GoBack();
        return true;
    }
    if (key == WXK_RIGHT && modifiers == wxMOD_ALT)
    {
        if (view && view->CanGoForward())
            view->GoForward();
        return true;
    }
    return false;
}
