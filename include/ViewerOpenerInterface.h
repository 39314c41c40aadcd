// What the installation driver needs of the main window: open the remote viewer for a unit and watch its
// connection, as "Open Viewer" does. The driver finds it as the Plantory window's parent.
#pragma once

#include "unitlink/NadrixDescription.h"

class ViewerOpenerInterface
{
public:
    virtual ~ViewerOpenerInterface() {}
    virtual void OpenViewerFor(const NadrixDescription& unit) = 0;
};
