// Reading the action document. Only the root's first "action" and first "params" children count, and an
// element's text is its first child node when that is a text node (a CDATA section or element there means
// no text).
#include "web/ActionDocument.h"

#include "unitlink/XmlReader.h"
#include "unitlink/XmlTree.h"

#include <wx/log.h>

ActionDocument::ActionDocument() = default;

ActionDocument::ActionDocument(const ActionDocument& other)
{
    *this = other;
}

ActionDocument& ActionDocument::operator=(const ActionDocument& other)
{
    if (this == &other)
        return *this;
    Clear();
    if (other.document)
    {
        auto* copy = new wxXmlDocument(*other.document);
        if (Read(copy))
            document = copy;
        else
            delete copy;
    }
    return *this;
}

ActionDocument::~ActionDocument()
{
    delete document;
}

bool ActionDocument::Load(const wxString& file)
{
    Clear();
    // The file comes from the store over the network: it is read by the reader for network documents. A file
    // that cannot be read, is not well-formed or is refused leaves a document without a root; the reason
    // goes to the error log, as wx's own reader reports a parse error.
    auto* loaded = new wxXmlDocument;
    wxString error;
    if (XmlReader::ReadFile(file, *loaded, &error) != XmlReadStatus::Read)
        wxLogError("%s", error);
    if (!Read(loaded))
    {
        delete loaded;
        return false;
    }
    document = loaded;
    return true;
}

wxString ActionDocument::GetAction() const
{
    return action;
}

wxString ActionDocument::GetParam(const wxString& key) const
{
    for (const wxXmlNode* param : params)
    {
        wxString name;
        if (param->GetAttribute("name", &name) && name == key)
            return LeadingText(param);
    }
    return "";
}

void ActionDocument::Clear()
{
    delete document;
    document = nullptr;
    action.clear();
    params.clear();
}

bool ActionDocument::Read(wxXmlDocument* doc)
{
    const wxXmlNode* root = doc->GetRoot();
    if (!root)
        return false;
    const wxXmlNode* actionElement = FirstChildElement(root, "action");
    const wxString name = LeadingText(actionElement);
    if (name.empty())
        return false;

    action = name;
    params = ChildElements(FirstChildElement(root, "params"), "param");
    return true;
}
