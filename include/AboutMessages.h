// Texts of the About box (one copy per including file).
#pragma once

#include <wx/intl.h>
#include <wx/string.h>

static const wxString AboutMsgNotice = _("Copyright (C) Belvan Research. All rights reserved.");
// Program version, build date.
static const wxString AboutMsgVersion = _("Version %s.%s");
