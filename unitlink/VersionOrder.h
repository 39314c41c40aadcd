// Unit software versions are ordered as text, byte by byte (the UTF-8 bytes), never as numbers: "1.10" sorts
// before "1.8". The viewer display test and the mount command depend on exactly this order.
#pragma once

#include <wx/string.h>

// Negative, zero or positive as `a` sorts before, equal to or after `b`; a prefix sorts first.
int CompareVersionText(const wxString& a, const wxString& b);
