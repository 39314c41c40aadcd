// Drawing a window without the event loop, on GDK's own queue.
#include "linux/DrawWithoutEventLoop.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include <vector>

void DrawWithoutEventLoop(wxWindow* window)
{
    GdkWindow* gdkWindow = gtk_widget_get_window(window->GetHandle());
    if (!gdkWindow)
        return;
    GdkDisplay* display = gdk_window_get_display(gdkWindow);
    // Waits until the window system has handled every request sent so far, so the events they
    // cause for a newly shown window are already queued when the loop below takes the queue empty.
    gdk_display_sync(display);
    std::vector<GdkEvent*> others;
    while (GdkEvent* event = gdk_display_get_event(display))
    {
        // Only events whose window lies in this top-level window are handled now; events without a
        // window are kept as well.
        if (event->any.window && gdk_window_get_toplevel(event->any.window) == gdkWindow)
        {
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        else
            others.push_back(event);
    }
    // The queue is empty here, so adding the kept events back in turn restores their order; GDK
    // queues a copy, so each one taken is freed.
    for (GdkEvent* event : others)
    {
        gdk_display_put_event(display, event);
        gdk_event_free(event);
    }
    // Marking the whole window, children included, and processing the updates paints it now, not
    // on the loop's next turn.
    gdk_window_invalidate_rect(gdkWindow, nullptr, TRUE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gdkWindow, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_flush(display);
}
