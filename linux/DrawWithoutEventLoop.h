// Drawing a new window at once on GTK without running the event loop: for a window that must show before a
// call that blocks (the eject message before eject(1) runs), while no timer, input or other event may be
// handled.
#pragma once

class wxWindow;

// Handles the window system's events for this window alone (every other event goes back to the queue in its
// order) and draws the window.
void DrawWithoutEventLoop(wxWindow* window);
