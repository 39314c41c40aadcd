// Base64 bit layout with this program's own alphabet ("*" and "-" in place of "+" and "/").
#pragma once

#include <wx/string.h>
#include <cstddef>

wxString Base64Encode(const unsigned char* data, size_t length, bool wrap);
