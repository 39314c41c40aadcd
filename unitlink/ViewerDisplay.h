// Which display of a unit the remote viewer opens: 1 for units up to 1.7, 0 for 1.8 and later, -1 when the
// unit had to be asked and did not answer.
#pragma once

#include <wx/string.h>

int ViewerDisplayForVersion(const wxString& host, const wxString& version);
