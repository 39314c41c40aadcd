// The main window: the unit chooser, the progress row, the keep-open option and the action buttons.
#pragma once

#include "unitlink/NadrixDescriptionList.h"

#include <wx/frame.h>
#include <wx/timer.h>

class MainFrame : public wxFrame
{
public:
    // Discovery reports a resolved unit (IPv4 address in host byte order) and a unit that went away.
    void AddNadrixList(const wxString& name, unsigned ip);
    void RemoveNadrix(const wxString& name);

    // The installation driver opens the viewer through this.
    void OpenViewerFor(const NadrixDescription& unit);

    // The Plantory window's close callback.
    static void OnInstallClosed(void* data);
};
