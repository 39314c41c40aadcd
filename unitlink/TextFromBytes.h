// Text from bytes that say nothing of their encoding (a response header, a path from the mount table, a
// system program's message): UTF-8 when they are, else each byte as its Latin-1 character, so that no byte
// is lost and nothing reads as empty.
#pragma once

#include <cstddef>
#include <string>
#include <wx/string.h>

inline wxString TextFromBytes(const char* data, size_t length)
{
    const wxString text = wxString::FromUTF8(data, length);
    return text.empty() && length > 0 ? wxString(data, wxConvISO8859_1, length) : text;
}

inline wxString TextFromBytes(const std::string& bytes)
{
    return TextFromBytes(bytes.data(), bytes.size());
}
