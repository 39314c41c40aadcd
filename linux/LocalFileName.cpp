// Real paths through realpath(3).
#include "linux/LocalFileName.h"

#include <cstdlib>
#include <memory>

std::string RealPath(const std::string& path)
{
    // With a null buffer realpath allocates its result with malloc, so it is freed with free; a
    // null result, for no file or any error, gives the empty string.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

bool IsAtOrBelow(const std::string& path, const std::string& base)
{
    if (path.empty() || base.empty())
        return false;
    // For base "/a/b", "/a/b/c" passes, since the next character is '/', and "/a/bc" fails; a base
    // of "/" ends in '/', so every absolute path passes.
    return path.compare(0, base.size(), base) == 0 &&
           (path.size() == base.size() || base.back() == '/' || path[base.size()] == '/');
}

bool RealPathOf(const wxString& path, wxString* realPath)
{
    // A NUL inside the name would end the C string early and name a shorter path.
    if (path.empty() || path.find(wxUniChar(0)) != wxString::npos)
        return false;
    const std::string real = RealPath(std::string(path.utf8_str()));
    if (real.empty())
        return false;
    const wxString text = wxString::FromUTF8(real.c_str());
    if (text.empty())
        return false;
    *realPath = text;
    return true;
}
