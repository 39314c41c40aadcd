// The entry points of the web module: the program loads this module (and with it the web engine) only when a
// window that shows web pages is first opened, so the main window starts without the engine's libraries.
#include "app/WebModule.h"
#include "install/InstallPlugins.h"
#include "web/HelpDeskBrowser.h"

extern "C" wxDialog* NadrixCreateHelpDeskBrowser(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                 const wxPoint& pos, const wxSize& size, long style)
{
    return new HelpDeskBrowser(parent, id, caption, pos, size, style);
}

extern "C" PlantoryWindowInterface* NadrixCreateInstallPlugins(wxWindow* parent, wxWindowID id,
                                                               const wxString& caption, const wxPoint& pos,
                                                               const wxSize& size, long style)
{
    return new InstallPlugins(parent, id, caption, pos, size, style);
}
