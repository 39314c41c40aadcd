// Finding elements in a wxXmlNode tree as the readers of network documents do (the unit's replies, action
// documents, install data): among a node's direct children and siblings only, never deeper, with text nodes,
// comments and CDATA sections between them passed over. A null node has no children and no siblings.
#pragma once

#include <vector>
#include <wx/string.h>
#include <wx/xml/xml.h>

// The first child that is an element, whatever its name.
inline const wxXmlNode* FirstChildElement(const wxXmlNode* parent)
{
    for (const wxXmlNode* child = parent ? parent->GetChildren() : nullptr; child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE)
            return child;
    return nullptr;
}

// The next sibling that is an element, whatever its name.
inline const wxXmlNode* NextSiblingElement(const wxXmlNode* node)
{
    for (const wxXmlNode* next = node ? node->GetNext() : nullptr; next; next = next->GetNext())
        if (next->GetType() == wxXML_ELEMENT_NODE)
            return next;
    return nullptr;
}

// The first child element named `name`, past elements of other names.
inline const wxXmlNode* FirstChildElement(const wxXmlNode* parent, const wxString& name)
{
    for (const wxXmlNode* child = parent ? parent->GetChildren() : nullptr; child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name)
            return child;
    return nullptr;
}

// Every child element named `name`, in document order.
inline std::vector<const wxXmlNode*> ChildElements(const wxXmlNode* parent, const wxString& name)
{
    std::vector<const wxXmlNode*> found;
    for (const wxXmlNode* child = parent ? parent->GetChildren() : nullptr; child; child = child->GetNext())
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name)
            found.push_back(child);
    return found;
}

// An element's text when its first child is a text node; a CDATA section, an element or nothing there reads
// as no text.
inline wxString LeadingText(const wxXmlNode* element)
{
    const wxXmlNode* first = element ? element->GetChildren() : nullptr;
    return first && first->GetType() == wxXML_TEXT_NODE ? first->GetContent() : wxString();
}
