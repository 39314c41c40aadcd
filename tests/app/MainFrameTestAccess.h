// A look into the main window's members for its tests, and the window as the program creates it, with
// discovery switched off so that units announced by other test programs on the shared Avahi stay out.
#pragma once

#include "app/MainFrame.h"
#include "linux/Rendezvous.h"
#include "DiskSharingInterface.h"
#include "OpenEditorInterface.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/weakref.h>

struct MainFrameTestAccess
{
    static wxComboBox* Combo(MainFrame* frame) { return frame->unitCombo; }
    static wxGauge* Gauge(MainFrame* frame) { return frame->progressGauge; }
    static wxCheckBox* KeepOpen(MainFrame* frame) { return frame->keepOpenCheck; }
    static wxButton* HelpButton(MainFrame* frame) { return frame->helpButton; }
    static wxButton* PlantoryButton(MainFrame* frame) { return frame->plantoryButton; }
    static wxButton* ShowDriveButton(MainFrame* frame) { return frame->showDriveButton; }
    static wxButton* OpenViewerButton(MainFrame* frame) { return frame->openViewerButton; }
    static NadrixDescriptionList& Units(MainFrame* frame) { return frame->units; }
    static const wxString& Preselect(MainFrame* frame) { return frame->preselectHost; }
    // A preselection that lasts until its unit is listed, however long that takes: the timer that would end
    // it is stopped.
    static void PreselectUntilListed(MainFrame* frame, const wxString& host)
    {
        frame->preselectTimer.Stop();
        frame->preselectHost = host;
    }
    static bool LastUnitWasBelvanBox(MainFrame* frame) { return frame->lastUnitWasBelvanBox; }
    static wxTimer* ProgressTimer(MainFrame* frame) { return frame->progressTimer; }
    static OpenEditorInterface* Launcher(MainFrame* frame) { return frame->openEditor; }
    static bool PlantoryOpen(MainFrame* frame) { return frame->plantoryOpen; }
    static PlantoryWindowInterface* PlantoryWindow(MainFrame* frame) { return frame->plantoryWindow; }
    static void SetPlantoryOpen(MainFrame* frame, bool open)
    {
        frame->plantoryOpen = open;
        frame->keepOpenCheck->Enable(!open);
    }
    // The window owns the stand-in from now on.
    static void ReplaceDiskSharing(MainFrame* frame, DiskSharingInterface* sharing)
    {
        delete frame->diskSharing;
        frame->diskSharing = sharing;
    }
};

// The main window as the application object creates it, without discovery.
inline MainFrame* NewMainFrame(const wxString& preselect = wxString())
{
    MainFrame* frame =
        new MainFrame(nullptr, 10002, "Belvan Remote Control", wxDefaultPosition, wxDefaultSize,
                      wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
    RendezvousShutdown();
    if (!preselect.empty())
        frame->SetPreselect(preselect);
    frame->Centre(wxBOTH);
    frame->Show(true);
    frame->ApplyLastUnitModel();
    return frame;
}

// Sends a click of the button with this id, as a person's click would arrive at the window.
inline void ClickButton(wxWindow* frame, wxWindowID id)
{
    wxWindow* button = wxWindow::FindWindowById(id, frame);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

// Drive sharing as the main window sees it, without Samba: Open answers openResult and the state is whatever
// the test sets.
class StandInDiskSharing : public DiskSharingInterface
{
public:
    explicit StandInDiskSharing(int openResult) : openResult(openResult) {}
    int Open(NadrixDescription unit) override
    {
        openedNames.push_back(unit.name);
        state = openResult;
        return openResult;
    }
    void Cancel() override
    {
        ++cancels;
        state = 0;
    }
    int GetState() override { return state; }

    int openResult;
    int state = 0;
    int cancels = 0;
    std::vector<wxString> openedNames;
};
