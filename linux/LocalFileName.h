// A file of this computer that someone else names (a page in the web view): where it really is, and whether
// its name can be put before a person exactly as it is.
#pragma once

#include <wx/string.h>

// The file's absolute path with every symbolic link and every "." and ".." part resolved. False when no file
// is there (a name holding a NUL character names none) or when the real path is not UTF-8 text.
bool RealPathOf(const wxString& path, wxString* realPath);

// Every character of text shows as itself: no control characters, no invisible formatting (direction marks
// and overrides, zero-width characters), no line or paragraph separators, no unassigned or private code
// points.
bool ShowsAsWritten(const wxString& text);
