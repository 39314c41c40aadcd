// The window icon, rendered from the program's SVG by wx's own SVG support.
#include "app/ProgramIcon.h"

#include "SupportFolder.h"

#include <wx/bmpbndl.h>
#include <wx/filefn.h>

wxIconBundle ProgramIcons()
{
    wxIconBundle icons;
    const wxString file = GetSupportFolder() + "/nadrixremote.svg";
    if (!wxFileExists(file))
        return icons;
    wxBitmapBundle drawing = wxBitmapBundle::FromSVGFile(file, wxSize(128, 128));
    if (!drawing.IsOk())
        return icons;
    for (int size : {16, 24, 32, 48, 64, 128})
    {
        wxIcon icon;
        icon.CopyFromBitmap(drawing.GetBitmap(wxSize(size, size)));
        if (icon.IsOk())
            icons.AddIcon(icon);
    }
    return icons;
}
