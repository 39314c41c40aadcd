// What the main window needs of the Plantory window, which lives in the web module: hand it the selected
// unit, learn when it has gone, and treat it as a window (show, raise, close, destroy).
#pragma once

#include "unitlink/NadrixDescription.h"

class wxDialog;

// Called once, after the Plantory window has been destroyed through its close handler.
typedef void (*InstallCloseCallback)(void* data);

class PlantoryWindowInterface
{
public:
    virtual ~PlantoryWindowInterface() {}
    virtual void SetCloseCallback(InstallCloseCallback callback, void* data) = 0;
    // Shows the start page and starts the window's checks for this unit.
    virtual void Open(const NadrixDescription& unit) = 0;
    virtual wxDialog* GetDialog() = 0;
    // A close was asked for while the window waited inside one of its steps (a remote call, a copy, a
    // download): the window closes as soon as that step has returned.
    virtual bool IsClosePending() = 0;
};
