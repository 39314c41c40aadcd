// Where a web window (the help window or the Plantory window) opens: beside the main window, so that the main
// window stays in view where the screen allows. A web window is also a window of its own for the window
// manager, not one that is kept above the main window: activating the main window brings it to the front, so
// its keys never go to a window that the user cannot see.
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

struct WebWindowPlaces
{
    wxPoint webWindow;
    wxPoint mainWindow;
};

// The top-left corners for a web window of outer size `web` beside the main window at `main` (its outer
// rectangle), inside the screen's work area: beside the main window where it fits as it stands; else the two
// side by side, the main window moved as little as needed; else, where the screen is too narrow for both,
// each at its own edge of the screen, so that as much of the main window as possible stays in view. The web
// window is centred vertically on the screen; the main window keeps its height on it.
WebWindowPlaces PlaceBesideMainWindow(const wxRect& workArea, const wxRect& main, const wxSize& web);

// Places a web window, sized already and not yet shown, beside its parent (the main window), moving the
// parent where that keeps it in view, and has the window manager stack it as a window of its own. A window
// without a shown parent stays where it is.
void PlaceWebWindow(wxTopLevelWindow* window);
