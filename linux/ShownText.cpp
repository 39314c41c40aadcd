// Which characters show as themselves, by GLib's Unicode tables.
#include "linux/ShownText.h"

#include <glib.h>

namespace
{
bool ShowsAsItself(wxUniChar ch)
{
    // Judged only by GLib's general category: these seven categories are hidden, unassigned or
    // reserved, and every other category, spaces included, shows.
    switch (g_unichar_type(gunichar(ch.GetValue())))
    {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
        return false;
    default:
        return true;
    }
}
} // namespace

bool ShowsAsWritten(const wxString& text)
{
    // An empty text shows as written.
    for (wxUniChar ch : text)
    {
        if (!ShowsAsItself(ch))
            return false;
    }
    return true;
}

wxString VisibleText(const wxString& text)
{
    wxString shown;
    for (wxUniChar ch : text)
        shown += ShowsAsItself(ch) ? ch : wxUniChar(0xFFFD);
    return shown;
}
