// Texts of the file-transfer progress dialogs (one copy per including file).
#pragma once

#include <wx/intl.h>
#include <wx/string.h>

// Label, amount done, its unit, total, its unit.
static const wxString CopyProgressMsgLine = _("%s %ld%s of %ld%s");
static const wxString CopyProgressMsgCopying = _("Copying...");
static const wxString CopyProgressMsgInitializing = _("Initializing...");
