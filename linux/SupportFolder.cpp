// Where the support folder is on this system: $NADRIX_DATA_DIR when set (tests point it at a fixture), else
// "share/nadrixremote" beside the program's own "bin" folder (an installation, or the build tree, which has the
// same shape), else the folder chosen when the program was built.
#include "SupportFolder.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

wxString GetSupportFolder()
{
    wxString folder;
    if (wxGetEnv("NADRIX_DATA_DIR", &folder) && !folder.empty())
        return folder;

    wxFileName beside(wxStandardPaths::Get().GetExecutablePath());
    beside.RemoveLastDir();
    beside.AppendDir("share");
    beside.AppendDir("nadrixremote");
    if (wxDirExists(beside.GetPath()))
        return beside.GetPath();

    if (wxDirExists(NADRIX_INSTALL_DATA_DIR))
        return NADRIX_INSTALL_DATA_DIR;
    return NADRIX_BUILD_DATA_DIR;
}

wxString LocalPageURL(const wxString& page)
{
    wxString url = "file://" + GetSupportFolder() + "/" + page;
    url.Replace(" ", "%20");
    return url;
}
