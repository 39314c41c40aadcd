// The unit's remote commands: each builds its string parameters, makes one call and converts the first
// result.
#include "unitlink/NadrixCommands.h"

#include "unitlink/VersionOrder.h"

namespace
{
// Newer units take the volume name as a third parameter of MountShare.
const char* const LastVersionWithoutVolume = "1.8.20081231";

std::vector<XmlRpcParam> StringParams(std::initializer_list<wxString> texts)
{
    std::vector<XmlRpcParam> params;
    for (const wxString& text : texts)
        params.emplace_back(text);
    return params;
}
} // namespace

namespace Nadrix
{
bool ShareInUse(NadrixXMLRPC& err, const wxString& host, const wxString& share, bool* inUse)
{
    wxString first;
    if (!err.Call(host, "Nadrix::ShareInUse", StringParams({share}), &first, nullptr))
        return false;
    if (inUse)
        *inUse = first == "1";
    return true;
}

bool GetSerial(NadrixXMLRPC& err, const wxString& host, wxString* serial)
{
    return err.Call(host, "Nadrix::GetSerial", {}, serial, nullptr);
}

bool GetVersionInfo(NadrixXMLRPC& err, const wxString& host, wxString* version, wxString* info)
{
    return err.Call(host, "Nadrix::GetVersionInfo", {}, version, info);
}

bool IsUtilityMode(NadrixXMLRPC& err, const wxString& host, bool* utility)
{
    wxString first;
    if (!err.Call(host, "Nadrix::IsUtilityMode", {}, &first, nullptr))
        return false;
    // Anything but a plain "0", an empty answer included, is taken as utility mode.
    if (utility)
        *utility = first != "0";
    return true;
}

bool RunUtility(NadrixXMLRPC& err, const wxString& host, const wxString& command, const wxString& title)
{
    return err.Call(host, "Nadrix::RunUtility", StringParams({command, title}), nullptr, nullptr);
}

bool MountShare(NadrixXMLRPC& err, const NadrixDescription& unit, const wxString& share,
                const wxString& options, const wxString& volume, wxString* drive)
{
    std::vector<XmlRpcParam> params = StringParams({share, options});
    if (CompareVersionText(unit.version, LastVersionWithoutVolume) > 0)
        params.emplace_back(volume);
    return err.Call(unit.GetHost(), "Nadrix::MountShare", params, drive, nullptr);
}

bool UnmountShare(NadrixXMLRPC& err, const wxString& host, const wxString& share, bool* released)
{
    wxString first;
    if (!err.Call(host, "Nadrix::UnmountShare", StringParams({share}), &first, nullptr))
        return false;
    if (released)
        *released = first == "1";
    return true;
}
} // namespace Nadrix
