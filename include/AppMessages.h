// Texts of the application shell, shared by the files that show them (one copy per including file).
#pragma once

#include <wx/intl.h>
#include <wx/string.h>

static const wxString AppMsgCaption = _("Belvan Remote Control");
static const wxString AppMsgDriveNotFound =
    _("Unable to find the unit's drive.  Please check your connections and try again.");
static const wxString AppMsgUnitUnreachable =
    _("Unable to connect to the unit.  Please check your connections and try again.");
static const wxString AppMsgQuitQuestion =
    _("Closing Belvan Remote Control will close all open windows. Are you sure you want to quit?");
