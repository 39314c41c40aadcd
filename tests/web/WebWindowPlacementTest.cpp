// Where a web window opens beside the main window, on screens of several sizes: beside it where there is
// room, the main window moved over where that makes room for both, and each at its own edge where the screen
// is too narrow for both. In every case as much of the main window stays in view as the screen allows.
#include "web/WebWindowPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>

// Points print as (x, y) in failure messages.
void PrintTo(const wxPoint& point, std::ostream* out)
{
    *out << "(" << point.x << ", " << point.y << ")";
}

namespace
{
// The width of the part of main that web does not cover (both side by side at most partly overlapping).
int VisibleWidth(const wxRect& main, const wxRect& web)
{
    const int covered =
        std::max(0, std::min(main.GetRight(), web.GetRight()) - std::max(main.GetLeft(), web.GetLeft()) + 1);
    return main.GetWidth() - covered;
}

struct PlacementRow
{
    const char* what;
    wxRect workArea;
    wxRect main;    // the main window's frame, where it stands
    wxSize web;     // the web window's frame
    wxPoint webAt;  // where the web window opens
    wxPoint mainAt; // where the main window is then
};

TEST(WebWindowPlacementTest, WebWindowOpensBesideTheMainWindowAsFarAsTheScreenAllows)
{
    const PlacementRow rows[] = {
        {"room on the right of a main window near the left edge",
         {0, 0, 1920, 1080},
         {40, 300, 427, 280},
         {1017, 918},
         {475, 81},
         {40, 300}},
        {"room on the left of a main window near the right edge",
         {0, 0, 1920, 1080},
         {1450, 300, 427, 280},
         {1017, 918},
         {425, 81},
         {1450, 300}},
        {"a centred main window moves over just enough",
         {0, 0, 1920, 1080},
         {746, 400, 427, 280},
         {1017, 918},
         {903, 81},
         {468, 400}},
        {"a main window right of the centre moves the other way",
         {0, 0, 1920, 1080},
         {800, 400, 427, 280},
         {1017, 918},
         {0, 81},
         {1025, 400}},
        {"too narrow for both: each at its own edge",
         {0, 0, 1280, 800},
         {426, 274, 427, 280},
         {1017, 708},
         {263, 46},
         {0, 274}},
        {"too narrow, the main window right of the centre: the other way round",
         {0, 0, 1280, 800},
         {700, 274, 427, 280},
         {1017, 708},
         {0, 46},
         {853, 274}},
        {"a work area that does not start at the corner",
         {60, 30, 1220, 770},
         {100, 274, 427, 280},
         {1017, 708},
         {263, 61},
         {60, 274}},
        {"a web window taller than the screen starts at its top",
         {0, 0, 1024, 600},
         {100, 200, 427, 280},
         {900, 700},
         {124, 0},
         {0, 200}},
    };
    for (const PlacementRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        const WebWindowPlaces places = PlaceBesideMainWindow(row.workArea, row.main, row.web);
        EXPECT_EQ(places.webWindow, row.webAt);
        EXPECT_EQ(places.mainWindow, row.mainAt);
        const wxRect main(places.mainWindow, row.main.GetSize());
        const wxRect web(places.webWindow, row.web);
        EXPECT_TRUE(row.workArea.Contains(main)) << "the main window left the screen";
        const int mostInView = std::min(row.main.GetWidth(), row.workArea.GetWidth() - row.web.x);
        EXPECT_GE(VisibleWidth(main, web), mostInView)
            << "less of the main window in view than the screen allows";
    }
}
} // namespace
