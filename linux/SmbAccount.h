// The account with which the program reaches a unit's SMB shares.
#pragma once

#include <wx/string.h>

struct SmbAccount
{
    wxString workgroup;
    wxString user;
    wxString password;
};

// From the settings "SmbWorkgroup", "SmbUser" and "SmbPassword" (read, never written: the program stores no
// secret), with the defaults BELVAN, Atrld and xgvf.
SmbAccount ReadSmbAccount();
