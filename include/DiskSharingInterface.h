// What the main window and the copier need of drive sharing: mount a unit's SMB share (and show it), and
// report the state of the mount: 0 idle or done, 1 mount (and the showing of the drive) under way, 2 failed:
// the unit did not answer, or the drive was not mounted or could not be shown, and the user has been told.
#pragma once

#include "unitlink/NadrixDescription.h"

class DiskSharingInterface
{
public:
    virtual ~DiskSharingInterface() {}
    virtual int Open(NadrixDescription unit) = 0;
    virtual void Cancel() = 0;
    virtual int GetState() = 0;
};
