// The program's build date as the About box and the store URL show it: the compiler's date text ("Feb  6
// 2012", the day padded with a blank) turned into "20120206".
#pragma once

#include "ProgramVersion.h"

#include <wx/string.h>

wxString FormatBuildDate(const wxString& compilerDate);

// This program's build date, the one date that the About box and the store URL both show.
wxString ProgramBuildDate();
