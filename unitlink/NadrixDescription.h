// The record of one known unit: its uid in the unit list, DNS-SD name, IPv4 address and, once asked, its
// software version and model text. A value type: other parts of the program receive copies.
#pragma once

#include <wx/event.h>
#include <wx/string.h>

// Sent to a unit record to choose between its address (non-zero integer) and its name as the host.
wxDECLARE_EVENT(wxEVT_NADRIX_USE_ADDRESS, wxCommandEvent);

class NadrixDescription : public wxEvtHandler
{
public:
    NadrixDescription(const wxString& name, const wxString& address, unsigned uid);
    NadrixDescription(const NadrixDescription& other);
    NadrixDescription& operator=(const NadrixDescription& other);
    virtual ~NadrixDescription();

    wxString GetHost() const;
    void FetchInfo();
    wxString GetDriveName() const;

    unsigned uid;
    bool useAddress;
    wxString name;
    wxString address;
    wxString version;
    wxString info;

private:
    void OnUseAddress(wxCommandEvent& event);
};
