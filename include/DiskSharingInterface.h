// What the main window and the copier need of drive sharing: mount a unit's SMB share (and show it), and report
// the state of the mount: 0 idle or done, 1 mount under way, 2 the unit did not answer.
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
