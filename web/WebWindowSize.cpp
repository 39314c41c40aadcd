// Sizing a web window from the display.
#include "web/WebWindowSize.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/window.h>

namespace
{
const int PageWidth = 990;
const double ScreenShare = 0.85;
} // namespace

wxSize WebWindowClientSize(wxWindow* window, wxWindow* webView, const wxSize& display)
{
    const int height = int(ScreenShare * display.y);
    // For example, a 1920×1080 display gives a height of int(0.85 × 1080) = 918. The width is the
    // scroll bar, plus the window's frame beyond the view, plus 990.
    if (display.x > 1023)
        return wxSize(wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, webView) +
                          (window->GetSize().x - webView->GetSize().x) + PageWidth,
                      height);
    // For example, an 800-pixel-wide display gives int(0.85 × 800) = 680.
    return wxSize(int(ScreenShare * display.x), height);
}

void SizeWebWindow(wxWindow* window, wxWindow* webView, const wxSize& display)
{
    if (window->GetSizer())
        window->GetSizer()->SetSizeHints(window);
    window->Centre(wxBOTH);
    window->SetClientSize(WebWindowClientSize(window, webView, display));
    window->Centre(wxBOTH | wxCENTRE_ON_SCREEN);
}
