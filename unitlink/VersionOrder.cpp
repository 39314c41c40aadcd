// Byte-wise order of version texts.
#include "unitlink/VersionOrder.h"

#include <string>

int CompareVersionText(const wxString& a, const wxString& b)
{
    // std::string compares its chars as unsigned bytes, as memcmp does.
    const std::string left(a.utf8_str());
    const std::string right(b.utf8_str());
    return left.compare(right);
}
