// The store window's file-type rules: text extensions, installer extensions, and the extension for a content
// type. Holds no data.
#pragma once

#include <wx/string.h>

class DownloadFileType
{
public:
    bool IsTextExtension(const wxString& extension) const;
    bool IsInstallerExtension(const wxString& extension) const;
    wxString ExtensionForMimeType(const wxString& mimeType) const;
};
