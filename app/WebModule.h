// The program's web windows live in a module of their own ("nadrixweb.so") that is loaded on first use: the
// web engine's libraries cost more to load than the whole main window, and the main window needs none of
// them.
#pragma once

#include <wx/dialog.h>

class PlantoryWindowInterface;

// Signature of the module's entry point that creates a help browser.
typedef wxDialog* (*NadrixCreateHelpDeskBrowserFunction)(wxWindow* parent, wxWindowID id,
                                                         const wxString& caption, const wxPoint& pos,
                                                         const wxSize& size, long style);

// Loads the module once (later calls reuse it); null when the module cannot be found or loaded, with the
// reason in the error log.
NadrixCreateHelpDeskBrowserFunction LoadHelpDeskBrowserFactory();

// Signature of the module's entry point that creates the Plantory window.
typedef PlantoryWindowInterface* (*NadrixCreateInstallPluginsFunction)(wxWindow* parent, wxWindowID id,
                                                                       const wxString& caption,
                                                                       const wxPoint& pos, const wxSize& size,
                                                                       long style);

// The same for the Plantory window.
NadrixCreateInstallPluginsFunction LoadInstallPluginsFactory();

// Seams for tests and benchmarks: programs that link the web library themselves hand in the windows'
// factories, so that the windows are made in their own image (where their questions can be answered and
// their events watched) instead of in the module. Null goes back to the module.
void UseHelpDeskBrowserFactory(NadrixCreateHelpDeskBrowserFunction factory);
void UseInstallPluginsFactory(NadrixCreateInstallPluginsFunction factory);
