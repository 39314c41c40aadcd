// Parsing the compiler's date text.
#include "unitlink/BuildDate.h"

#include <wx/datetime.h>

wxString FormatBuildDate(const wxString& compilerDate)
{
    wxDateTime date;
    wxString::const_iterator end;
    if (!date.ParseDate(compilerDate, &end))
        return wxString();
    return date.Format("%Y%m%d");
}

wxString ProgramBuildDate()
{
    return FormatBuildDate(NADRIX_BUILD_DATE);
}
