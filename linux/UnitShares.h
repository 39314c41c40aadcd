// Finding a unit's drive among its SMB shares, for a unit whose name is not known (one reached by its
// address): from version 1.8 on, a unit shares its drive as "NAME HD", so the one share whose name ends in "
// HD" is it.
#pragma once

#include "linux/SmbAccount.h"

#include <wx/string.h>

#include <atomic>
#include <string>
#include <vector>

// The disk shares in smbclient's machine-readable listing ("Disk|NAME|COMMENT" lines), in order.
std::vector<wxString> ParseDiskShares(const std::string& listing);

// The unit's drive among its disk shares: the one whose name ends in " HD". False, with the reason in words
// (naming the unit by host), when there is none or more than one.
bool PickUnitDrive(const std::vector<wxString>& disks, const wxString& host, wxString* drive,
                   wxString* problem);

// Asks the SMB server at host for its disk shares with smbclient (an argument vector, bounded in time); the
// password reaches smbclient byte for byte through a file in memory, never on disk nor on its command line.
// False, with the reason, when the shares could not be listed. Another thread that sets *stop ends the
// question at once (false).
bool ListDiskShares(const wxString& host, const SmbAccount& account, int seconds,
                    std::vector<wxString>* disks, wxString* problem, const std::atomic<bool>* stop = nullptr);

// Both, within FindUnitDriveSeconds: the drive of the unit at host, or false and a message for the user.
// Runs on any thread; *stop, when given, ends it as above.
bool FindUnitDrive(const wxString& host, const SmbAccount& account, wxString* drive, wxString* problem,
                   const std::atomic<bool>* stop = nullptr);

// How long the listing may take: it is part of the main window's 10-second wait for the drive, and leaves the
// mount that follows it the rest (the unit has answered a ping just before).
constexpr int FindUnitDriveSeconds = 5;
