// Node-by-node comparison of two wx XML trees, for the tests and the fuzz target that hold the network XML
// reader's trees against wxXmlDocument::Load's: type, name, content, line number, attributes in order and
// children in order.
#pragma once

#include <wx/xml/xml.h>

#include <string>

namespace xmltreediff
{
inline std::string ToUtf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

inline std::string Describe(const wxXmlNode* node)
{
    if (!node)
        return "(none)";
    return "type " + std::to_string(node->GetType()) + " '" + ToUtf8(node->GetName()) + "' content '" +
           ToUtf8(node->GetContent()) + "' line " + std::to_string(node->GetLineNumber());
}

// Empty when both trees (a node, its following siblings and everything below them) are the same; otherwise
// where and how they first differ.
inline std::string Difference(const wxXmlNode* expected, const wxXmlNode* actual,
                              const std::string& path = "")
{
    for (int index = 0; expected || actual; ++index)
    {
        const std::string here = path + "/" + std::to_string(index);
        if (!expected || !actual || expected->GetType() != actual->GetType() ||
            expected->GetName() != actual->GetName() || expected->GetContent() != actual->GetContent() ||
            expected->GetLineNumber() != actual->GetLineNumber())
            return here + ": expected " + Describe(expected) + ", got " + Describe(actual);
        const wxXmlAttribute* a = expected->GetAttributes();
        const wxXmlAttribute* b = actual->GetAttributes();
        for (; a || b; a = a->GetNext(), b = b->GetNext())
        {
            if (!a || !b || a->GetName() != b->GetName() || a->GetValue() != b->GetValue())
                return here + ": attributes differ at " + (a ? ToUtf8(a->GetName()) : "(none)") + " / " +
                       (b ? ToUtf8(b->GetName()) : "(none)");
        }
        const std::string below = Difference(expected->GetChildren(), actual->GetChildren(), here);
        if (!below.empty())
            return below;
        expected = expected->GetNext();
        actual = actual->GetNext();
    }
    return "";
}
} // namespace xmltreediff
