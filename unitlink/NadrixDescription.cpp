// One known unit: which host to talk to, fetching its version and model, and its SMB volume's name.
#include "unitlink/NadrixDescription.h"

#include "unitlink/NadrixCommands.h"

#include <cstdlib>

wxDEFINE_EVENT(wxEVT_NADRIX_USE_ADDRESS, wxCommandEvent);

namespace
{
// The decimal number at the start of a text (a sign allowed), 0 when there is none.
long LeadingNumber(const char* text)
{
    return std::strtol(text, nullptr, 10);
}
} // namespace

NadrixDescription::NadrixDescription(const wxString& name, const wxString& address, unsigned uid)
    : uid(uid), useAddress(true), name(name), address(address)
{
    Bind(wxEVT_NADRIX_USE_ADDRESS, &NadrixDescription::OnUseAddress, this);
}

// A copy is a fresh event handler holding the same fields; only records built from a name listen to events.
NadrixDescription::NadrixDescription(const NadrixDescription& other)
    : wxEvtHandler(), uid(other.uid), useAddress(other.useAddress), name(other.name), address(other.address),
      version(other.version), info(other.info)
{
}

NadrixDescription& NadrixDescription::operator=(const NadrixDescription& other)
{
    uid = other.uid;
    useAddress = other.useAddress;
    name = other.name;
    address = other.address;
    version = other.version;
    info = other.info;
    return *this;
}

NadrixDescription::~NadrixDescription() {}

wxString NadrixDescription::GetHost() const
{
    return useAddress ? address : name;
}

void NadrixDescription::FetchInfo()
{
    if (!version.empty())
        return;
    NadrixXMLRPC client;
    Nadrix::GetVersionInfo(client, GetHost(), &version, &info);
}

wxString NadrixDescription::GetDriveName() const
{
    const std::string text(version.utf8_str());
    const size_t dot = text.find('.');
    const long major = LeadingNumber(text.c_str());
    const long minor = dot == std::string::npos ? 0 : LeadingNumber(text.c_str() + dot + 1);
    // Units before 1.8 share their drive under one fixed name.
    if (major < 2 && (major != 1 || minor < 8))
        return "Hard Drive";
    return name + " HD";
}

void NadrixDescription::OnUseAddress(wxCommandEvent& event)
{
    useAddress = event.GetInt() != 0;
}
