// What the installation driver and the disc-sharing loop need of this computer's CD/DVD drive: make the
// disc's contents reachable at one fixed local mount point (which this computer shares with the unit), undo
// that, eject the disc, and say whether sharing the disc is switched on.
#pragma once

#include <wx/string.h>

class OpticalHandlerInterface
{
public:
    virtual ~OpticalHandlerInterface() {}
    // The mount point followed by "/".
    virtual wxString GetMountPointWithSlash() = 0;
    // The path begins with the mount point (case-sensitive).
    virtual bool IsMountPoint(const wxString& path) = 0;
    virtual bool MountDisc() = 0;
    virtual bool Unmount() = 0;
    virtual bool Eject() = 0;
    virtual bool IsDiscMounted() = 0;
    // The name of the disc's volume as the system mounted it, or empty.
    virtual wxString GetVolumePath() = 0;
    virtual bool Enable() = 0;
    virtual bool Disable() = 0;
    virtual bool IsEnabled() = 0;
};
