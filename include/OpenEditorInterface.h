// What the main window needs of the viewer launcher: open the remote viewer on a unit (true when a viewer was
// started and its connection is awaited), poll for that connection (1 while waiting, 2 once when the viewer
// ended without connecting and the user has been told, 0 otherwise) and give up.
#pragma once

#include "unitlink/NadrixDescription.h"

class OpenEditorInterface
{
public:
    virtual ~OpenEditorInterface() {}
    virtual bool Open(NadrixDescription unit) = 0;
    virtual void Close() = 0;
    virtual int CheckConnection() = 0;
};
