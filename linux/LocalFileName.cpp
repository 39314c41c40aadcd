// The real path through realpath(3).
#include "linux/LocalFileName.h"

#include <cstdlib>
#include <memory>

bool RealPathOf(const wxString& path, wxString* realPath)
{
    if (path.empty() || path.find(wxUniChar(0)) != wxString::npos)
        return false;
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.utf8_str(), nullptr), &std::free);
    if (!real)
        return false;
    const wxString text = wxString::FromUTF8(real.get());
    if (text.empty())
        return false;
    *realPath = text;
    return true;
}
