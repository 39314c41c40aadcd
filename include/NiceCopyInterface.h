// What the page actions and the installation sequence need of the copier: put a file or a folder from this
// computer onto a unit's drive share. Copy returns -1 when the unit's share could not be mounted (nothing was
// copied), 1 when the user answered No to one of the copier's questions, 0 when the copy was carried out
// (failures of single files have been shown to the user). A `from` ending in "/*" names the contents of a
// folder, and is shortened to the folder itself. Completed tells a caller that must build on the copy whether
// the copy did all it was asked.
#pragma once

#include "unitlink/NadrixDescription.h"

#include <wx/string.h>

class NiceCopyInterface
{
public:
    virtual ~NiceCopyInterface() {}
    virtual int Copy(const NadrixDescription& unit, wxString& from, const wxString& to, bool askReplace,
                     bool overrideTo, bool confirmFolderCreation) = 0;
    // After Copy: true when every file arrived whole, or when the user chose to keep what the unit already
    // held (No to the overwrite question). False when the share was not mounted, no folder was there to copy
    // into (No to the create-folder question, a closed destination chooser), a file failed, timed out or
    // kept its wrong size, a folder could not be read, an entry was skipped for being no regular file or
    // folder, or the user cancelled; Copy still returns 0 in those last cases.
    virtual bool Completed() const = 0;
};
