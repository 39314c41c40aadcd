// Placing a web window beside the main window.
#include "web/WebWindowPlacement.h"

#include "linux/WindowStacking.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>

namespace
{
// Room between the two windows' frames.
const int Gap = 8;

// x clamped so that a span of width w starting there lies in [left, right) where it fits, else starts at
// left.
int Clamp(int x, int w, int left, int right)
{
    return std::max(left, std::min(x, right - w));
}
} // namespace

WebWindowPlaces PlaceBesideMainWindow(const wxRect& workArea, const wxRect& main, const wxSize& web)
{
    const int left = workArea.GetLeft();
    const int right = workArea.GetRight() + 1;
    WebWindowPlaces places;
    places.webWindow.y = workArea.GetTop() + std::max(0, (workArea.GetHeight() - web.y) / 2);
    places.mainWindow.y = Clamp(main.GetTop(), main.GetHeight(), workArea.GetTop(), workArea.GetBottom() + 1);
    const int mainX = Clamp(main.GetLeft(), main.GetWidth(), left, right);

    // Beside the main window as it stands: on the side with more room.
    const int roomRight = right - (mainX + main.GetWidth() + Gap);
    const int roomLeft = mainX - Gap - left;
    const bool rightFirst = roomRight >= roomLeft;
    if (std::max(roomRight, roomLeft) >= web.x)
    {
        places.mainWindow.x = mainX;
        places.webWindow.x = rightFirst ? mainX + main.GetWidth() + Gap : mainX - Gap - web.x;
        return places;
    }

    // The main window moves over, as little as needed, toward the edge it is nearer to.
    const int both = main.GetWidth() + Gap + web.x;
    if (both <= right - left)
    {
        if (rightFirst)
        {
            places.mainWindow.x = right - both;
            places.webWindow.x = places.mainWindow.x + main.GetWidth() + Gap;
        }
        else
        {
            places.mainWindow.x = left + both - main.GetWidth();
            places.webWindow.x = left;
        }
        return places;
    }

    // Too narrow for both: each at its own edge, the web window over part of the main window.
    places.mainWindow.x = rightFirst ? left : right - main.GetWidth();
    places.webWindow.x = rightFirst ? Clamp(right - web.x, web.x, left, right) : left;
    return places;
}

void PlaceWebWindow(wxTopLevelWindow* window)
{
    StackAsWindowOfItsOwn(window);
    wxWindow* parent = window->GetParent();
    if (!parent || !parent->IsShown())
        return;
    const int displayIndex = wxDisplay::GetFromWindow(parent);
    const wxRect workArea =
        wxDisplay(displayIndex == wxNOT_FOUND ? 0u : unsigned(displayIndex)).GetClientArea();
    const wxRect main = parent->GetScreenRect();
    const WebWindowPlaces places = PlaceBesideMainWindow(workArea, main, window->GetSize());
    if (places.mainWindow != main.GetPosition())
        parent->Move(places.mainWindow);
    window->Move(places.webWindow);
}
