// GTK keeps an open combo box menu at the size it opened with; closing and reopening it sizes it anew.
#include "linux/ChooserList.h"

#include <gtk/gtk.h>
#include <wx/combobox.h>

void RefitOpenChooserList(wxComboBox* combo)
{
    auto* widget = static_cast<GtkWidget*>(combo->GetHandle());
    if (!widget || !GTK_IS_COMBO_BOX(widget))
        return;
    gboolean shown = FALSE;
    g_object_get(widget, "popup-shown", &shown, nullptr);
    if (!shown)
        return;
    gtk_combo_box_popdown(GTK_COMBO_BOX(widget));
    if (combo->GetCount() > 0)
        gtk_combo_box_popup(GTK_COMBO_BOX(widget));
}
