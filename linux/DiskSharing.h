// Mounts a unit's SMB share through GIO/GVfs and shows it in the file manager. With an owner window the mount
// runs asynchronously (the main window polls GetState); without one it is synchronous (the copier).
#pragma once

#include "DiskSharingInterface.h"

#include <wx/string.h>
#include <wx/window.h>

class DiskSharing : public DiskSharingInterface
{
public:
    explicit DiskSharing(wxWindow* owner);
    virtual ~DiskSharing();

    int Open(NadrixDescription unit) override;
    void Cancel() override;
    int GetState() override;

    int Mount(NadrixDescription unit, bool openInFinder);
    int MountWithoutOpening(NadrixDescription unit);
    int FindMountPoint(wxString& mountPoint);
    void Eject();
    void OpenInFinder(const wxString& path);
    bool Ping();
    void OnMountComplete();

    bool alreadyMounted = false;

private:
    wxString host;
    int state = 0;
    wxWindow* owner;
};
