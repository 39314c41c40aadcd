// What the page actions and the installation sequence need of the copier: put a file or a folder from this
// computer onto a unit's drive share. Copy returns -1 when the unit's share could not be mounted (nothing was
// copied), 1 when the user answered No to one of the copier's questions, 0 when the copy was carried out
// (failures of single files have been shown to the user). A `from` ending in "/*" names the contents of a
// folder, and is shortened to the folder itself.
#pragma once

#include "unitlink/NadrixDescription.h"

#include <wx/string.h>

class NiceCopyInterface
{
public:
    virtual ~NiceCopyInterface() {}
    virtual int Copy(const NadrixDescription& unit, wxString& from, const wxString& to, bool askReplace,
                     bool overrideTo, bool confirmFolderCreation) = 0;
};
