// The main window: the unit chooser, the progress row, the keep-open option and the action buttons. It owns
// discovery, the unit list, drive sharing and the viewer launcher, and keeps three settings between runs.
#pragma once

#include "PlantoryWindowInterface.h"
#include "ViewerOpenerInterface.h"
#include "unitlink/NadrixDescriptionList.h"

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <memory>

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxGauge;
class DiskSharingInterface;
class MDNSBrowser;
class OpenEditorInterface;
class UnitQuestion;

class MainFrame : public wxFrame, public ViewerOpenerInterface
{
    wxDECLARE_CLASS(MainFrame);
    wxDECLARE_EVENT_TABLE();

public:
    MainFrame(wxWindow* parent, wxWindowID id, const wxString& caption,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
    ~MainFrame() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);
    void CreateControls();
    static bool ShowToolTips();

    // The unit to select once it is described (a name or a dotted IPv4 address), in place of the remembered
    // one.
    void SetPreselect(const wxString& host);
    // Hides the buttons that a BelvanBox lacks when the last run ended with one selected.
    void ApplyLastUnitModel();

    // Discovery reports a resolved unit (IPv4 address in host byte order) and a unit that went away.
    void AddNadrixList(const wxString& name, unsigned ip);
    void RemoveNadrix(const wxString& name);
    // The unit list has learnt a unit's version.
    void OnNadrixDescribed(unsigned uid);

    void AddToCombo(const wxString& name, unsigned uid);
    void UpdateControls();
    wxString GetUnitText();

    // What a timed operation watches: each wait reads only the objects that it started.
    enum WaitFor
    {
        WaitForDrive = 1,
        WaitForViewer = 2,
    };
    // Starts a timed operation that watches waitFor (a running one is replaced, and the new one watches what
    // both did).
    void StartOperation(int seconds, int waitFor = WaitForDrive | WaitForViewer);
    void ShowSearching(bool show);
    bool ShouldCloseAfterOperation();

    // Selects the unit that host names (a listed unit's name, case ignored, or its address); any other text
    // is put into the chooser as if typed, so that the actions try it as a name or an address.
    void ChooseUnit(const wxString& host);
    // Gives the keyboard to the chooser.
    void FocusChooser();

    // The installation driver opens the viewer through this.
    void OpenViewerFor(const NadrixDescription& unit) override;

    // The Plantory window's close callback; data is the main window.
    static void OnInstallClosed(void* data);

private:
    friend struct MainFrameTestAccess;

    static void NadrixDescribedCallback(unsigned uid, void* userData);
    // After the program itself may have changed the chooser's text (before: the text until then): selects the
    // new text when the chooser has the keyboard, so that what the user types next replaces it. Text left as
    // it was keeps its cursor and selection.
    void SelectChangedText(const wxString& before);
    void OnChooserFocus(wxFocusEvent& event);
    // The record of the selected entry's unit, or null; uid receives the entry's client data (0 without one).
    NadrixDescription* SelectedUnit(unsigned* uid);
    // The record of entry index's unit, or null (also for wxNOT_FOUND); uid, when given, as for SelectedUnit.
    NadrixDescription* UnitAt(int index, unsigned* uid);
    // The entry whose unit is at address (a dotted IPv4 address as ParseDottedIPv4 writes it), or
    // wxNOT_FOUND.
    int ListedIndexAt(const wxString& address);
    bool WarnWithoutUnit(NadrixDescription* unit, unsigned uid);
    // The action of button id (Show Drive, Open Viewer or Plantory) on the chosen unit: at once for a listed
    // unit, once it has answered for a typed address.
    void ActOnChosenUnit(wxWindowID id);
    void RunAction(wxWindowID id, const NadrixDescription& unit);
    void ShowDriveOf(const NadrixDescription& unit);
    void OpenPlantoryFor(const NadrixDescription& unit);
    // Before the program quits: the quit question, then the Plantory window's own close. False when this
    // window must stay for now.
    bool ClosePlantoryBeforeQuit(wxCloseEvent& event);
    // The unit the actions act on: the selected entry's, or the one that the typed text names (a listed
    // unit's name, case ignored, or an IPv4 address). True with chosen set when the unit is known now. False
    // with addressToAsk set when the typed address must first be asked for its version; false with it empty,
    // after telling the user why, when there is no unit.
    bool ChosenUnit(NadrixDescription& chosen, wxString* addressToAsk);
    // Asks the unit at a typed address for its version, as a wait of its own (gauge, "Searching...", Cancel),
    // then runs the action of button id on it. A second request for the same address joins the question.
    void AskAddress(const wxString& address, wxWindowID id);
    void OnAddressAnswered();
    void ReportNoUnitAt(const wxString& address, const wxString& error);
    // Gives up on everything the running wait watches: the typed address's question, a mount still under way
    // or failed, a viewer not yet connected.
    void GiveUpWaiting();
    // Ends a timed operation without the success path: the progress row goes and the controls come back.
    void EndOperation();
    // Shows or hides the two buttons that a BelvanBox lacks, and fits the window to its new contents.
    void ShowModelButtons(bool show);
    // The buttons that unit's model has, shown or hidden, and remembered as the last unit's model.
    void ApplyUnitModel(const NadrixDescription& unit);
    // Discovery could not start: says so once, and the chooser stops saying that it is scanning.
    void ReportDiscoveryOff();

    void OnClose(wxCloseEvent& event);
    void OnComboSelected(wxCommandEvent& event);
    void OnComboText(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnPlantory(wxCommandEvent& event);
    void OnShowDrive(wxCommandEvent& event);
    void OnOpenViewer(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnProgressTimer(wxTimerEvent& event);
    void OnPreselectTimer(wxTimerEvent& event);

    wxComboBox* unitCombo;
    wxGauge* progressGauge;
    wxCheckBox* keepOpenCheck;
    wxBoxSizer* buttonColumn;
    wxButton* helpButton;
    wxButton* plantoryButton;
    wxButton* showDriveButton;
    wxButton* openViewerButton;
    MDNSBrowser* browser;
    DiskSharingInterface* diskSharing;
    OpenEditorInterface* openEditor;
    wxString placeholderText;
    wxTimer* progressTimer;
    wxString preselectHost;
    wxTimer preselectTimer;
    PlantoryWindowInterface* plantoryWindow;
    // Closing a help browser destroys it, so this one may be gone.
    wxWeakRef<wxDialog> helpBrowser;
    NadrixDescriptionList units;
    bool plantoryOpen;
    bool lastUnitWasBelvanBox;
    // Text that the program put into the chooser while the chooser did not have the keyboard: selected when
    // it takes the keyboard, unless it has changed since.
    wxString textPutInMeanwhile;
    // What the running wait watches (WaitFor flags); 0 when none runs.
    int waitingFor = 0;
    // The unit at a typed address being asked for its version, and the button whose action waits for it.
    std::unique_ptr<UnitQuestion> addressQuestion;
    wxWindowID addressAction = 0;
    // The quit question has been answered already (the quit command asks before it closes this window).
    bool quitConfirmed = false;
    // The program quits once the Plantory window, which was busy when the quit came, has closed.
    bool quitAfterPlantory = false;
    bool closingPlantory = false;
};
