// Taking a dialog out of its parent's stacking with GTK.
#include "linux/WindowStacking.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

void StackAsWindowOfItsOwn(wxTopLevelWindow* window)
{
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    if (!widget || !GTK_IS_WINDOW(widget))
        return;
    gtk_window_set_transient_for(GTK_WINDOW(widget), nullptr);
    // A dialog without a transient parent is still kept above every window of the program by some window
    // managers (openbox makes it transient for the program's window group).
    gtk_window_set_type_hint(GTK_WINDOW(widget), GDK_WINDOW_TYPE_HINT_NORMAL);
}
