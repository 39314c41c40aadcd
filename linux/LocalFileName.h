// A file of this computer that someone else names (a page in the web view): where it really is.
#pragma once

#include <wx/string.h>

// The file's absolute path with every symbolic link and every "." and ".." part resolved. False when no file
// is there (a name holding a NUL character names none) or when the real path is not UTF-8 text.
bool RealPathOf(const wxString& path, wxString* realPath);
