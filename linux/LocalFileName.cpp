// The real path through realpath(3), and the characters that show through GLib's Unicode tables.
#include "linux/LocalFileName.h"

#include <glib.h>

#include <cstdlib>
#include <memory>

bool RealPathOf(const wxString& path, wxString* realPath)
{
    if (path.empty() || path.find(wxUniChar(0)) != wxString::npos)
        return false;
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.utf8_str(), nullptr), &std::free);
    if (!real)
        return false;
    const wxString text = wxString::FromUTF8(real.get());
    if (text.empty())
        return false;
    *realPath = text;
    return true;
}

bool ShowsAsWritten(const wxString& text)
{
    for (wxUniChar ch : text)
    {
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
            break;
        }
    }
    return true;
}
