// One function per remote method of a unit; each makes exactly one XML-RPC call named "Nadrix::<command>".
#pragma once

#include "unitlink/NadrixDescription.h"
#include "unitlink/NadrixXMLRPC.h"

namespace Nadrix
{
bool ShareInUse(NadrixXMLRPC& err, const wxString& host, const wxString& share, bool* inUse);
bool GetSerial(NadrixXMLRPC& err, const wxString& host, wxString* serial);
bool GetVersionInfo(NadrixXMLRPC& err, const wxString& host, wxString* version, wxString* info);
bool IsUtilityMode(NadrixXMLRPC& err, const wxString& host, bool* utility);
bool RunUtility(NadrixXMLRPC& err, const wxString& host, const wxString& command, const wxString& title);
bool MountShare(NadrixXMLRPC& err, const NadrixDescription& unit, const wxString& share,
                const wxString& options, const wxString& volume, wxString* drive);
bool UnmountShare(NadrixXMLRPC& err, const wxString& host, const wxString& share, bool* released);
} // namespace Nadrix
