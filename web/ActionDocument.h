// A store page's action document: a small XML file that names one action for the program and may carry
// named parameters. Reads the action name and parameter texts; what they mean is up to the caller.
#pragma once

#include <vector>
#include <wx/string.h>
#include <wx/xml/xml.h>

class ActionDocument
{
public:
    ActionDocument();
    ActionDocument(const ActionDocument& other);
    ActionDocument& operator=(const ActionDocument& other);
    ~ActionDocument();

    bool Load(const wxString& file);
    wxString GetAction() const;
    wxString GetParam(const wxString& key) const;

private:
    void Clear();
    // Reads action and parameters from `doc`; false when it is no action document.
    bool Read(wxXmlDocument* doc);

    wxXmlDocument* document = nullptr;
    wxString action;
    std::vector<const wxXmlNode*> params;
};
