// The size of a window that shows pages in a web view (the help window and the Plantory window), taken from
// the display: on a display wider than 1023 pixels the page area is 990 pixels plus one vertical scroll bar,
// whatever the screen; on narrower ones the window takes 85 % of the width. The height is 85 % of the
// display's height.
#pragma once

#include <wx/gdicmn.h>

class wxWindow;

// The client size for `window`, whose page area is `webView`, laid out by its sizer already.
wxSize WebWindowClientSize(wxWindow* window, wxWindow* webView, const wxSize& display);

// Lays out a web window that has made its controls (its sizer's size hints, centred), then gives it the
// client size above and centres it on the screen.
void SizeWebWindow(wxWindow* window, wxWindow* webView, const wxSize& display);
