// The program's support folder (the data directory): it holds HTML/, the viewer and its password file.
#pragma once

#include <wx/string.h>

// The folder itself, without a trailing "/".
wxString GetSupportFolder();

// "file://" + support folder + "/" + page, with every blank of the whole text written as "%20".
wxString LocalPageURL(const wxString& page);
