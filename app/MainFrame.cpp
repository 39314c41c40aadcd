// The main window: construction and layout, settings, the unit chooser, the timed operations behind "Show
// Drive" and "Open Viewer", and the handlers of its buttons.
#include "app/MainFrame.h"

#include "app/AboutDialog.h"
#include "app/MDNSBrowser.h"
#include "app/OpenEditor.h"
#include "app/ShowMessage.h"
#include "linux/ChooserList.h"
#include "linux/DiskSharing.h"
#include "app/WebModule.h"
#include "unitlink/NadrixXMLRPCLimits.h"
#include "unitlink/UnitQuestion.h"
#include "AppMessages.h"
#include "Settings.h"
#include "SupportFolder.h"

#include <wx/accel.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/socket.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <cstdint>
#include <initializer_list>

namespace
{
const wxWindowID ID_UNIT_COMBO = 10000;
const wxWindowID ID_PANEL = 10001;
const wxWindowID ID_SHOW_DRIVE = 10003;
const wxWindowID ID_OPEN_VIEWER = 10004;
const wxWindowID ID_PROGRESS_GAUGE = 10005;
const wxWindowID ID_KEEP_OPEN = 10006;
const wxWindowID ID_PLANTORY = 10008;
const wxWindowID ID_CANCEL = 10010;
const wxWindowID ID_PROGRESS_START = 10011;
const wxWindowID ID_HELP = 10013;
const wxWindowID ID_ABOUT = 10014;
const wxWindowID ID_ABOUT_BOX = 10015;
const int ID_PROGRESS_TIMER = 123;
const int ID_PRESELECT_TIMER = 124;

const int buttonHeight = 32;

// The unit list first asks new units for their version 2040 ms after it starts, so no unit can be described
// within one second of start-up; the preselection lasts one second beyond that first poll.
const int firstInfoPollMilliseconds = 2040;
const int preselectMilliseconds = firstInfoPollMilliseconds + 1000;

void* UidData(unsigned uid)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(uid));
}

bool ChooserLists(wxComboBox* combo, unsigned uid)
{
    if (!combo->HasClientUntypedData())
        return false;
    for (unsigned i = 0; i < combo->GetCount(); ++i)
        if (combo->GetClientData(i) == UidData(uid))
            return true;
    return false;
}

// A dotted IPv4 address ("192.168.1.20"): four decimal numbers of 0 to 255. canonical receives it without
// leading zeros or blanks.
bool ParseDottedIPv4(const wxString& text, wxString* canonical)
{
    wxArrayString parts = wxSplit(text, '.', '\0');
    if (parts.size() != 4)
        return false;
    wxString result;
    for (const wxString& part : parts)
    {
        if (part.empty() || part.length() > 3)
            return false;
        unsigned long value = 0;
        for (wxUniChar c : part)
            if (c < '0' || c > '9')
                return false;
        if (!part.ToULong(&value) || value > 255)
            return false;
        result += wxString::Format(result.empty() ? "%lu" : ".%lu", value);
    }
    *canonical = result;
    return true;
}

// The local pages a web window opens, under "HTML/" of the support folder. Without them the window would be
// an empty white page: the person is told the first file that is missing instead, and the window does not
// open. True when every page is there.
bool LocalPagesPresent(std::initializer_list<const char*> pages, const wxString& missingText,
                       wxWindow* parent)
{
    for (const char* page : pages)
    {
        const wxString path = GetSupportFolder() + "/HTML/" + page;
        if (!wxFileExists(path))
        {
            ShowMessage(wxString::Format(missingText, path), AppMsgCaption, wxOK | wxICON_ERROR | wxCENTRE,
                        parent);
            return false;
        }
    }
    return true;
}
} // namespace

wxIMPLEMENT_CLASS(MainFrame, wxFrame);

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_CLOSE(MainFrame::OnClose)
    EVT_COMBOBOX(ID_UNIT_COMBO, MainFrame::OnComboSelected)
    EVT_TEXT(ID_UNIT_COMBO, MainFrame::OnComboText)
    EVT_BUTTON(ID_CANCEL, MainFrame::OnCancel)
    EVT_BUTTON(ID_ABOUT, MainFrame::OnAbout)
    EVT_BUTTON(ID_HELP, MainFrame::OnHelp)
    EVT_BUTTON(ID_PLANTORY, MainFrame::OnPlantory)
    EVT_BUTTON(ID_SHOW_DRIVE, MainFrame::OnShowDrive)
    EVT_BUTTON(ID_OPEN_VIEWER, MainFrame::OnOpenViewer)
    EVT_MENU(wxID_EXIT, MainFrame::OnQuit)
    EVT_TIMER(ID_PROGRESS_TIMER, MainFrame::OnProgressTimer)
    EVT_TIMER(ID_PRESELECT_TIMER, MainFrame::OnPreselectTimer)
wxEND_EVENT_TABLE()

MainFrame::MainFrame(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                     const wxSize& size, long style)
    // clang-format on
    : progressTimer(nullptr), preselectTimer(this), plantoryWindow(nullptr), helpBrowser(nullptr),
      plantoryOpen(false), lastUnitWasBelvanBox(true)
{
    browser = new MDNSBrowser(this);
    diskSharing = new DiskSharing(this);
    openEditor = new OpenEditor();
    Create(parent, id, caption, pos, size, style);
    units.callback = &MainFrame::NadrixDescribedCallback;
    units.userData = this;
}

MainFrame::~MainFrame()
{
    // Ends a question still asked at once; its answer can no longer reach this window.
    addressQuestion.reset();
    delete diskSharing;
    delete progressTimer;
    delete browser;
    delete openEditor;
    if (plantoryOpen && plantoryWindow)
        plantoryWindow->GetDialog()->Destroy();
}

bool MainFrame::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                       const wxSize& size, long style)
{
    unitCombo = nullptr;
    progressGauge = nullptr;
    keepOpenCheck = nullptr;
    buttonColumn = nullptr;
    helpButton = nullptr;
    plantoryButton = nullptr;
    showDriveButton = nullptr;
    openViewerButton = nullptr;

    wxFrame::Create(parent, id, caption, pos, size, style, "frame");
    CreateControls();
    // The desktop's quit key: the window has no menu that would carry it.
    wxAcceleratorEntry quitKey(wxACCEL_CTRL, 'Q', wxID_EXIT);
    SetAcceleratorTable(wxAcceleratorTable(1, &quitKey));
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);

    if (!unitCombo || !progressGauge || !showDriveButton || !openViewerButton)
        return false;

    placeholderText = unitCombo->GetStringSelection();

    // A settings file with lines that cannot be read is set aside first; the user hears of it once the
    // window is up.
    const wxString settingsNotice = SetAsideUnreadableSettings();
    if (!settingsNotice.empty())
        CallAfter([this, settingsNotice]
                  { ShowMessage(settingsNotice, AppMsgCaption, wxOK | wxICON_WARNING, this); });
    std::unique_ptr<wxFileConfig> config = OpenSettings();
    bool stayOpen = false;
    if (config->Read("StayOpen", &stayOpen))
        keepOpenCheck->SetValue(stayOpen);
    wxString remembered;
    if (config->Read("Nadrix", &remembered))
        preselectHost = remembered;
    config->Read("LastUnitWasBelvanBox", &lastUnitWasBelvanBox);

    // Only the placeholder is in the chooser: the action buttons start disabled and "Help" is the default.
    UpdateControls();

    wxSocketBase::Initialize();

    bool result = false;
    bool started = browser->Start();
    if (!browser->IsBrowsing())
        CallAfter(&MainFrame::ReportDiscoveryOff);
    if (started)
    {
        preselectTimer.SetOwner(this, ID_PRESELECT_TIMER);
        preselectTimer.StartOnce(preselectMilliseconds);
        units.StartInfoTimer();
        result = true;
    }
    return result;
}

bool MainFrame::ShowToolTips()
{
    return true;
}

void MainFrame::CreateControls()
{
    wxBoxSizer* topSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(topSizer);

    wxPanel* panel = new wxPanel(this, ID_PANEL, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "panel");
    topSizer->Add(panel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 0);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    panel->SetSizer(panelSizer);

    wxBoxSizer* leftColumn = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(leftColumn, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    wxStaticBox* connectBox =
        new wxStaticBox(panel, wxID_ANY, _("Connect to"), wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    wxStaticBoxSizer* connectSizer = new wxStaticBoxSizer(connectBox, wxVERTICAL);
    leftColumn->Add(connectSizer, 0, wxEXPAND | wxALL, 5);

    wxBoxSizer* chooserRow = new wxBoxSizer(wxHORIZONTAL);
    connectSizer->Add(chooserRow, 0, wxEXPAND, 5);
    wxStaticText* deviceLabel = new wxStaticText(panel, wxID_STATIC, _("&Device:"), wxDefaultPosition,
                                                 wxDefaultSize, 0, "staticText");
    chooserRow->Add(deviceLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    wxString placeholder = _("Scanning for Devices...");
    wxArrayString choices;
    choices.Add(placeholder);
    unitCombo = new wxComboBox(panel, ID_UNIT_COMBO, placeholder, wxDefaultPosition, wxSize(200, -1), choices,
                               0, wxDefaultValidator, "comboBox");
    unitCombo->SetSelection(0);
    if (ShowToolTips())
        unitCombo->SetToolTip(_("Choose a Nadrix from the list or type in an IP address"));
    unitCombo->Bind(wxEVT_SET_FOCUS, &MainFrame::OnChooserFocus, this);
    chooserRow->Add(unitCombo, 1, wxEXPAND | wxALL, 5);

    wxBoxSizer* progressRow = new wxBoxSizer(wxHORIZONTAL);
    connectSizer->Add(progressRow, 0, wxEXPAND, 5);
    wxStaticText* rowStart = new wxStaticText(panel, ID_PROGRESS_START, wxEmptyString);
    progressRow->Add(rowStart, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 10);
    wxStaticText* searchingLabel = new wxStaticText(panel, wxID_STATIC, _("Searching..."), wxDefaultPosition,
                                                    wxDefaultSize, 0, "staticText");
    searchingLabel->Show(false);
    progressRow->Add(searchingLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    progressGauge = new wxGauge(panel, ID_PROGRESS_GAUGE, 100, wxDefaultPosition, wxSize(-1, 10),
                                wxGA_HORIZONTAL, wxDefaultValidator, "gauge");
    progressGauge->SetValue(0);
    progressGauge->Show(false);
    progressRow->Add(progressGauge, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    wxButton* cancelButton = new wxButton(panel, ID_CANCEL, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                          wxDefaultValidator, "button");
    cancelButton->Show(false);
    progressRow->Add(cancelButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    wxStaticBox* optionsBox =
        new wxStaticBox(panel, wxID_ANY, _("Options"), wxDefaultPosition, wxDefaultSize, 0, "groupBox");
    wxStaticBoxSizer* optionsSizer = new wxStaticBoxSizer(optionsBox, wxVERTICAL);
    leftColumn->Add(optionsSizer, 0, wxEXPAND | wxALL, 5);
    keepOpenCheck = new wxCheckBox(panel, ID_KEEP_OPEN, _("&Keep this window open"), wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, "check");
    keepOpenCheck->SetValue(false);
    if (ShowToolTips())
        keepOpenCheck->SetToolTip(_("Keep this window open after opening editor or hard drive window"));
    optionsSizer->Add(keepOpenCheck, 0, wxALL, 5);

    buttonColumn = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(buttonColumn, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto addButton = [&](wxWindowID id, const wxString& label)
    {
        wxButton* button = new wxButton(panel, id, label, wxDefaultPosition, wxSize(-1, buttonHeight), 0,
                                        wxDefaultValidator, "button");
        buttonColumn->Add(button, 0, wxEXPAND | wxALL, 5);
        return button;
    };
    addButton(ID_ABOUT, _("About"));
    wxStaticLine* line =
        new wxStaticLine(panel, wxID_STATIC, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL, "staticLine");
    buttonColumn->Add(line, 0, wxEXPAND | wxALL, 5);
    helpButton = addButton(ID_HELP, _("&Help"));
    if (ShowToolTips())
        helpButton->SetToolTip(_("Click here for help"));
    plantoryButton = addButton(ID_PLANTORY, _("&Plantory"));
    if (ShowToolTips())
        plantoryButton->SetToolTip(_("Click to install plugins on Nadrix"));
    plantoryButton->Enable(false);
    showDriveButton = addButton(ID_SHOW_DRIVE, _("Show &Drive"));
    if (ShowToolTips())
        showDriveButton->SetToolTip(_("Click to open a window for Nadrix's hard drive"));
    showDriveButton->Enable(false);
    openViewerButton = addButton(ID_OPEN_VIEWER, _("Open &Viewer"));
    openViewerButton->SetDefault();
    if (ShowToolTips())
        openViewerButton->SetToolTip(_("Click to open Nadrix's editor window"));
    openViewerButton->Enable(false);
}

void MainFrame::SetPreselect(const wxString& host)
{
    preselectHost = host;
}

void MainFrame::ApplyLastUnitModel()
{
    if (!lastUnitWasBelvanBox)
        return;
    ShowModelButtons(false);
}

void MainFrame::ShowModelButtons(bool show)
{
    showDriveButton->Show(show);
    plantoryButton->Show(show);
    buttonColumn->Layout();
    // The window has no resize border: its size is the minimum of its contents, so it grows and shrinks with
    // the button column. Without this a column that grows is cut off at the window's old bottom edge.
    showDriveButton->GetParent()->InvalidateBestSize();
    if (GetSizer())
    {
        GetSizer()->SetSizeHints(this);
        Layout();
    }
}

void MainFrame::ApplyUnitModel(const NadrixDescription& unit)
{
    const bool belvanBox = unit.info.Lower().Contains("belvanbox");
    if (showDriveButton->IsShown() == belvanBox || plantoryButton->IsShown() == belvanBox)
        ShowModelButtons(!belvanBox);
    lastUnitWasBelvanBox = belvanBox;
}

void MainFrame::ReportDiscoveryOff()
{
    // The placeholder entry no longer promises a scan and goes. What to do instead is a hint, which shows
    // only while the box is empty and is never part of what the user types; text typed already stays.
    if (unitCombo->GetCount() == 1 && unitCombo->GetString(0) == placeholderText)
    {
        const bool showingPlaceholder = unitCombo->GetValue() == placeholderText;
        unitCombo->Delete(0);
        if (showingPlaceholder)
            unitCombo->ChangeValue(wxString());
    }
    unitCombo->SetHint(_("Type an IP address"));
    UpdateControls();
    wxString reason = browser->FailureText();
    ShowMessage(
        wxString::Format(_("Units on the network cannot be found: the Avahi daemon (avahi-daemon) could "
                           "not be reached through the system D-Bus (%s).\n\nStart avahi-daemon to "
                           "see your units listed, or type a unit's IP address into the Device box."),
                         reason),
        AppMsgCaption, wxOK | wxICON_WARNING, this);
}

void MainFrame::AddNadrixList(const wxString& name, unsigned ip)
{
    wxString addressText;
    if (ip != 0)
        addressText.Printf("%u.%u.%u.%u", (ip >> 24) & 0xff, (ip >> 16) & 0xff, (ip >> 8) & 0xff, ip & 0xff);

    bool found = false;
    unsigned uid = units.FindUidByName(name, &found);
    if (found)
    {
        // A unit announced again keeps its place; only where to reach it changes.
        NadrixDescription* unit = units.Find(uid);
        if (unit)
            unit->address = addressText;
        else
            ShowMessage(wxString::Format(_("Invalid uid in AddNadrixList: %u"), uid), "DEBUG",
                        wxOK | wxCENTRE, this);
        return;
    }
    units.Add(name, addressText);
}

void MainFrame::NadrixDescribedCallback(unsigned uid, void* userData)
{
    static_cast<MainFrame*>(userData)->OnNadrixDescribed(uid);
}

void MainFrame::OnNadrixDescribed(unsigned uid)
{
    NadrixDescription* unit = units.Find(uid);
    if (unit)
        AddToCombo(unit->name, uid);
}

void MainFrame::AddToCombo(const wxString& name, unsigned uid)
{
    if (unitCombo->GetCount() == 1 && unitCombo->GetValue() == placeholderText)
    {
        unitCombo->Clear();
        unitCombo->Append(name, UidData(uid));
        unitCombo->SetSelection(0);
        SelectChangedText(placeholderText);
    }
    else if (unitCombo->GetCount() == 1 && unitCombo->GetString(0) == placeholderText)
    {
        // Text typed over the placeholder stays, and the placeholder leaves the list. The cursor and the
        // selection stay too: the user may be typing, and the next key must go where it would have gone.
        wxString typed = unitCombo->GetValue();
        long selectedFrom = 0, selectedTo = 0;
        unitCombo->GetSelection(&selectedFrom, &selectedTo);
        const long insertion = unitCombo->GetInsertionPoint();
        unitCombo->Clear();
        unitCombo->Append(name, UidData(uid));
        unitCombo->ChangeValue(typed);
        if (selectedFrom != selectedTo)
            unitCombo->SetSelection(selectedFrom, selectedTo);
        else
            unitCombo->SetInsertionPoint(insertion);
    }
    else
        unitCombo->Append(name, UidData(uid));
    UpdateControls();

    if (preselectHost.empty())
        return;
    bool matched = preselectHost == name;
    if (!matched)
    {
        NadrixDescription* unit = units.Find(uid);
        matched = unit && preselectHost == unit->address;
    }
    if (matched)
    {
        const wxString before = unitCombo->GetValue();
        unitCombo->SetStringSelection(name);
        SelectChangedText(before);
        preselectHost.clear();
        // The buttons follow the newly selected unit's model, not the one selected before.
        UpdateControls();
    }
}

void MainFrame::RemoveNadrix(const wxString& name)
{
    const wxString before = unitCombo->GetValue();
    int index = unitCombo->FindString(name);
    if (index != wxNOT_FOUND)
    {
        unsigned uid = 0;
        if (UnitAt(index, &uid))
            units.Remove(uid);
        unitCombo->Delete(index);
    }
    // A unit that went away before it was described goes too: otherwise it would be asked for its version
    // again and again, and listed once it answered, although it is no longer announced. A unit that the
    // chooser still lists keeps its record (the entry found above may be another unit's whose name differs
    // only in letter case).
    bool found = false;
    const unsigned undescribed = units.FindUidByName(name, &found);
    if (found && !ChooserLists(unitCombo, undescribed))
        units.Remove(undescribed);
    if (unitCombo->GetCount() == 0)
    {
        unitCombo->Append(placeholderText);
        unitCombo->SetSelection(0);
    }
    if (!unitCombo->SetStringSelection(unitCombo->GetValue()))
        unitCombo->SetSelection(0);
    SelectChangedText(before);
    if (index != wxNOT_FOUND)
        RefitOpenChooserList(unitCombo);
    UpdateControls();
}

void MainFrame::SelectChangedText(const wxString& before)
{
    // GTK selects an entry's text when the entry takes the keyboard, so that typing replaces it. Text put in
    // while the chooser has the keyboard already would otherwise have the cursor at its start, and an address
    // typed then would go in front of it. Nor does GTK select anything when the window comes back to the
    // front with the keyboard still in the chooser: that waits for the chooser's focus.
    if (unitCombo->GetValue() == before)
        return;
    if (unitCombo->HasFocus())
        unitCombo->SelectAll();
    else
        textPutInMeanwhile = unitCombo->GetValue();
}

void MainFrame::OnChooserFocus(wxFocusEvent& event)
{
    event.Skip();
    // Selected before GTK handles a click that gave the focus, which then puts the cursor where it went.
    if (!textPutInMeanwhile.empty() && unitCombo->GetValue() == textPutInMeanwhile)
        unitCombo->SelectAll();
    textPutInMeanwhile.clear();
}

NadrixDescription* MainFrame::SelectedUnit(unsigned* uid)
{
    return UnitAt(unitCombo->GetSelection(), uid);
}

NadrixDescription* MainFrame::UnitAt(int index, unsigned* uid)
{
    if (uid)
        *uid = 0;
    if (index == wxNOT_FOUND)
        return nullptr;
    // The placeholder carries no client data (and before the first unit the chooser has none at all).
    if (!unitCombo->HasClientUntypedData())
        return nullptr;
    const unsigned entryUid =
        static_cast<unsigned>(reinterpret_cast<uintptr_t>(unitCombo->GetClientData(index)));
    if (uid)
        *uid = entryUid;
    return units.Find(entryUid);
}

int MainFrame::ListedIndexAt(const wxString& address)
{
    for (unsigned i = 0; i < unitCombo->GetCount(); ++i)
    {
        const NadrixDescription* unit = UnitAt(int(i), nullptr);
        if (unit && unit->address == address)
            return int(i);
    }
    return wxNOT_FOUND;
}

void MainFrame::UpdateControls()
{
    if (!unitCombo)
        return;

    unsigned uid;
    // Without a unit (the placeholder, or text typed over the selection) nothing is known about the model, so
    // the model-dependent buttons stay as they are.
    if (NadrixDescription* unit = SelectedUnit(&uid))
        ApplyUnitModel(*unit);

    wxString text = GetUnitText();
    bool usable = !text.empty() && text != placeholderText;
    openViewerButton->Enable(usable);
    showDriveButton->Enable(usable);
    plantoryButton->Enable(usable);
    if (usable)
        openViewerButton->SetDefault();
    else
        helpButton->SetDefault();
}

wxString MainFrame::GetUnitText()
{
    if (unitCombo->GetCount() == 1 && unitCombo->GetValue() == placeholderText)
        return wxString();
    return unitCombo->GetValue();
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    if (!ClosePlantoryBeforeQuit(event))
        return;
    event.Skip();
    // A typed address's answer must not start an action in a window that is going.
    addressQuestion.reset();
    if (progressTimer)
    {
        progressTimer->Stop();
        delete progressTimer;
        progressTimer = nullptr;
    }
    browser->Stop();

    if (!unitCombo)
        return;
    std::unique_ptr<wxFileConfig> config = OpenSettings();
    config->Write("StayOpen", keepOpenCheck->GetValue());
    config->Write("LastUnitWasBelvanBox", lastUnitWasBelvanBox);
    wxString unitText = GetUnitText();
    // A unit's announced name that the settings file cannot hold as it is (a control character in it) is not
    // remembered: the next start would find the file unreadable and set it aside.
    if (unitCombo->FindString(unitText) == wxNOT_FOUND || !SettingsHoldExactly("Nadrix", unitText))
        unitText.clear();
    config->Write("Nadrix", unitText);
    // Said while the window is still there: the toolkit would tell it in a box after the window has gone.
    if (!SaveSettings(*config))
        ShowMessage(wxString::Format(_("The settings could not be saved in %s."), SettingsFilePath()),
                    AppMsgCaption, wxOK | wxICON_WARNING, this);
}

void MainFrame::OnComboSelected(wxCommandEvent& event)
{
    event.Skip();
    UpdateControls();
}

void MainFrame::OnComboText(wxCommandEvent& event)
{
    event.Skip();
    UpdateControls();
}

void MainFrame::OnPreselectTimer(wxTimerEvent&)
{
    // An address that no listed unit has may belong to a unit that is not announced: it goes into the
    // chooser as if typed, so the actions reach that unit directly. A name is forgotten.
    wxString address;
    if (ParseDottedIPv4(preselectHost, &address))
    {
        const wxString before = unitCombo->GetValue();
        unitCombo->SetValue(address);
        SelectChangedText(before);
    }
    preselectHost.clear();
}

void MainFrame::FocusChooser()
{
    if (unitCombo && unitCombo->IsEnabled())
        unitCombo->SetFocus();
}

void MainFrame::ChooseUnit(const wxString& host)
{
    if (host.empty())
        return;
    int index = unitCombo->FindString(host, false);
    wxString address;
    if (index == wxNOT_FOUND && ParseDottedIPv4(host, &address))
        index = ListedIndexAt(address);
    const wxString before = unitCombo->GetValue();
    if (index != wxNOT_FOUND && unitCombo->IsEnabled())
    {
        unitCombo->SetSelection(index);
        UpdateControls();
    }
    else if (unitCombo->IsEnabled())
        unitCombo->SetValue(address.empty() ? host : address);
    SelectChangedText(before);
}

void MainFrame::StartOperation(int seconds, int waitFor)
{
    const bool replacing = progressTimer && progressTimer->IsRunning();
    delete progressTimer;
    progressTimer = new wxTimer(this, ID_PROGRESS_TIMER);
    if (!progressTimer->Start(1000, wxTIMER_CONTINUOUS))
    {
        waitingFor = 0;
        return;
    }
    waitingFor = replacing ? waitingFor | waitFor : waitFor;

    showDriveButton->Enable(false);
    openViewerButton->Enable(false);
    unitCombo->Enable(false);
    plantoryButton->Enable(false);
    progressGauge->SetRange(seconds);
    progressGauge->SetValue(1);
    ShowSearching(true);
}

void MainFrame::ShowSearching(bool show)
{
    if (progressGauge->IsShown() == show)
        return;
    // Item 0, the empty text, keeps the row's height while the rest is hidden.
    wxSizer* row = progressGauge->GetContainingSizer();
    for (size_t item = 1; item <= 3; ++item)
        row->Show(item, show);
    row->Layout();
}

bool MainFrame::ShouldCloseAfterOperation()
{
    return !keepOpenCheck->GetValue() && !plantoryOpen;
}

void MainFrame::OnProgressTimer(wxTimerEvent&)
{
    // A wait reads only what it started: a failure that no wait collected (a drive whose mount failed after
    // its wait ended) must not end a later operation, nor a drive that nobody waits for make one succeed.
    const int viewer = (waitingFor & WaitForViewer) ? openEditor->CheckConnection() : 0;
    const int drive = (waitingFor & WaitForDrive) ? diskSharing->GetState() : 0;
    // A failure has told the user already; the operation ends now, and never as a success.
    if (viewer == 2 || drive == 2)
    {
        progressTimer->Stop();
        GiveUpWaiting();
        EndOperation();
        return;
    }
    // A typed address's question ends its wait itself, when the answer comes (OnAddressAnswered).
    bool succeeded = viewer == 0 && drive == 0 && !addressQuestion;
    if (succeeded)
    {
        progressTimer->Stop();
        if (ShouldCloseAfterOperation())
            Close();
    }
    else
    {
        if (progressGauge->GetValue() < progressGauge->GetRange())
        {
            progressGauge->SetValue(progressGauge->GetValue() + 1);
            return;
        }
        // Out of time: give up on whatever is still running, without a word to the user, except for a typed
        // address, whose question has had no answer.
        progressTimer->Stop();
        const wxString unanswered = addressQuestion ? addressQuestion->Host() : wxString();
        GiveUpWaiting();
        EndOperation();
        if (!unanswered.empty())
            ReportNoUnitAt(unanswered, _("no response"));
        return;
    }
    EndOperation();
}

void MainFrame::GiveUpWaiting()
{
    // Ends the question's call at once (its thread is gone when this returns).
    addressQuestion.reset();
    if ((waitingFor & WaitForDrive) && diskSharing->GetState() != 0)
        diskSharing->Cancel();
    if ((waitingFor & WaitForViewer) && openEditor->CheckConnection() == 1)
        openEditor->Close();
}

void MainFrame::EndOperation()
{
    waitingFor = 0;
    ShowSearching(false);
    unitCombo->Enable(true);
    UpdateControls();
    // The wait disabled the Device box and hides Cancel now, which may have held the keyboard: it goes back
    // to the box rather than to nothing (a focus in another window stays there).
    wxWindow* focus = FindFocus();
    if (!focus || (wxGetTopLevelParent(focus) == this && (!focus->IsShownOnScreen() || !focus->IsEnabled())))
        FocusChooser();
}

bool MainFrame::WarnWithoutUnit(NadrixDescription* unit, unsigned uid)
{
    if (unit)
        return false;
    ShowMessage(wxString::Format(_("Nadrix uid invalid: %u"), uid), "DEBUG", wxOK | wxCENTRE, this);
    return true;
}

bool MainFrame::ChosenUnit(NadrixDescription& chosen, wxString* addressToAsk)
{
    addressToAsk->clear();
    unsigned uid;
    NadrixDescription* unit = SelectedUnit(&uid);
    const wxString text = unitCombo->GetValue();
    int selection = unitCombo->GetSelection();
    if (selection != wxNOT_FOUND && unitCombo->GetString(selection) == text && uid != 0)
    {
        if (WarnWithoutUnit(unit, uid))
            return false;
        chosen = *unit;
        return true;
    }

    // Typed text: the name of a listed unit, case ignored.
    wxString typed = text;
    typed.Trim(true).Trim(false);
    if (NadrixDescription* named =
            typed.empty() ? nullptr : UnitAt(unitCombo->FindString(typed, false), nullptr))
    {
        chosen = *named;
        return true;
    }

    // An IPv4 address: a listed unit at that address is that unit, with its name; any other unit there is
    // asked for its version first, since the viewer's display and the drive's share name depend on it.
    wxString address;
    if (ParseDottedIPv4(typed, &address))
    {
        if (NadrixDescription* listed = UnitAt(ListedIndexAt(address), nullptr))
        {
            chosen = *listed;
            return true;
        }
        *addressToAsk = address;
        return false;
    }

    ShowMessage(
        wxString::Format(_("\"%s\" is neither a unit in the list nor an IP address.\n\nChoose a unit "
                           "from the list, or type its name or its IPv4 address (such as 192.168.1.20)."),
                         typed),
        AppMsgCaption, wxOK | wxICON_WARNING, this);
    return false;
}

void MainFrame::ActOnChosenUnit(wxWindowID id)
{
    NadrixDescription unit(wxString(), wxString(), 0);
    wxString address;
    if (ChosenUnit(unit, &address))
        RunAction(id, unit);
    else if (!address.empty())
        AskAddress(address, id);
}

void MainFrame::RunAction(wxWindowID id, const NadrixDescription& unit)
{
    if (id == ID_SHOW_DRIVE)
        ShowDriveOf(unit);
    else if (id == ID_OPEN_VIEWER)
        OpenViewerFor(unit);
    else if (id == ID_PLANTORY)
        OpenPlantoryFor(unit);
}

void MainFrame::AskAddress(const wxString& address, wxWindowID id)
{
    addressAction = id;
    if (addressQuestion && addressQuestion->Host() == address)
        return;
    // The question runs on a thread of its own: nothing here waits for the unit inside the event loop, so no
    // message box can be left under a call that still waits, nor a call start under a box.
    addressQuestion.reset();
    addressQuestion = std::make_unique<UnitQuestion>(address, wxString(), wxString(),
                                                     [this] { CallAfter(&MainFrame::OnAddressAnswered); });
    if (addressQuestion->Finished())
    {
        // It could not be asked at all (no thread to be had); that is its answer.
        OnAddressAnswered();
        return;
    }
    // The question gives up by itself within the unit link's bounds; the gauge counts them.
    const NadrixXMLRPCLimits& limits = GetNadrixXMLRPCLimits();
    StartOperation(int(NadrixXMLRPCConnectWaits + limits.transferSeconds + limits.replyWaitSeconds), 0);
}

void MainFrame::OnAddressAnswered()
{
    // A late notice of a question that was cancelled or replaced finds the current one unfinished.
    if (!addressQuestion || !addressQuestion->Finished())
        return;
    std::unique_ptr<UnitQuestion> question = std::move(addressQuestion);
    // The question's wait ends here, without the success path; a wait of another operation goes on.
    if (waitingFor == 0 && progressTimer && progressTimer->IsRunning())
    {
        progressTimer->Stop();
        EndOperation();
    }
    const wxString address = question->Host();
    if (question->Version().empty())
    {
        ReportNoUnitAt(address, question->Error());
        return;
    }
    // A unit that the network announced at that address (though not listed yet) keeps its announced name,
    // which its drive's share is named after.
    bool announced = false;
    const NadrixDescription* named = units.Find(units.FindUidByAddress(address, &announced));
    NadrixDescription atAddress(announced && named ? named->name : address, address, 0);
    atAddress.version = question->Version();
    atAddress.info = question->Info();
    // The unit typed is the one in use now: its model shows or hides the buttons, as a listed unit's does (a
    // new user without discovery would otherwise never see Show Drive and Plantory).
    ApplyUnitModel(atAddress);
    RunAction(addressAction, atAddress);
}

void MainFrame::ReportNoUnitAt(const wxString& address, const wxString& error)
{
    ShowMessage(wxString::Format(_("No Nadrix unit answers at %s.\n\n%s\n\nError: %s"), address,
                                 AppMsgUnitUnreachable, error),
                AppMsgCaption, wxOK | wxICON_WARNING, this);
}

void MainFrame::OnShowDrive(wxCommandEvent& event)
{
    event.Skip();
    ActOnChosenUnit(ID_SHOW_DRIVE);
}

void MainFrame::ShowDriveOf(const NadrixDescription& unit)
{
    // 0: the drive was mounted already and is shown; 2: the unit did not answer, and the user has been told.
    // Only a mount under way is waited for.
    if (diskSharing->Open(unit) == 1)
    {
        Update();
        StartOperation(10, WaitForDrive);
    }
}

void MainFrame::OnOpenViewer(wxCommandEvent& event)
{
    event.Skip();
    ActOnChosenUnit(ID_OPEN_VIEWER);
}

void MainFrame::OpenViewerFor(const NadrixDescription& unit)
{
    if (openEditor->Open(unit))
        StartOperation(5, WaitForViewer);
}

void MainFrame::OnCancel(wxCommandEvent& event)
{
    event.Skip();
    GiveUpWaiting();
    // A cancelled operation ends here; the next tick must not read it as a success and close the window.
    if (progressTimer && progressTimer->IsRunning())
    {
        progressTimer->Stop();
        EndOperation();
    }
}

void MainFrame::OnAbout(wxCommandEvent& event)
{
    event.Skip();
    AboutDialog about(this, ID_ABOUT_BOX, _("About"), wxDefaultPosition, wxSize(400, 300),
                      wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL);
    about.ShowModal();
}

void MainFrame::OnHelp(wxCommandEvent& event)
{
    event.Skip();
    if (!LocalPagesPresent({"help.htm"}, _("The help pages could not be found.\n\nThere is no file %s."),
                           this))
        return;
    NadrixCreateHelpDeskBrowserFunction createHelpDeskBrowser = LoadHelpDeskBrowserFactory();
    if (!createHelpDeskBrowser)
        return;
    // Every click opens a new browser; earlier ones stay open until they are closed, which destroys them.
    helpBrowser = createHelpDeskBrowser(
        this, ID_UNIT_COMBO, _("Belvan Remote Control - Help"), wxDefaultPosition, wxDefaultSize,
        wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxMINIMIZE_BOX);
    helpBrowser->Show();
}

void MainFrame::OnPlantory(wxCommandEvent& event)
{
    event.Skip();
    // Every page that the window itself opens (its start page and the pages it shows instead of the store):
    // without them it would be an empty window, whichever unit it is for.
    if (!plantoryOpen &&
        !LocalPagesPresent({"index.htm", "error_nadrix_connection_failed.htm", "error_already_installing.htm",
                            "help_network.htm", "error_web_connection_failed.htm"},
                           _("The Plantory pages could not be found.\n\nThere is no file %s."), this))
        return;
    ActOnChosenUnit(ID_PLANTORY);
}

void MainFrame::OpenPlantoryFor(const NadrixDescription& unit)
{
    // Nothing changes (the keep-open option, the quit question) until a window exists for a unit.
    if (!plantoryOpen)
    {
        // The window lives in the web module, loaded now if it is not yet; a failure is in the error log.
        NadrixCreateInstallPluginsFunction createInstallPlugins = LoadInstallPluginsFactory();
        if (!createInstallPlugins)
            return;
        plantoryWindow = createInstallPlugins(
            this, ID_UNIT_COMBO, _("Belvan Remote Control - Plantory"), wxDefaultPosition, wxDefaultSize,
            wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxMINIMIZE_BOX);
        plantoryWindow->SetCloseCallback(&MainFrame::OnInstallClosed, this);
        plantoryOpen = true;
        keepOpenCheck->Enable(false);
    }
    plantoryWindow->Open(unit);
    wxDialog* window = plantoryWindow->GetDialog();
    window->Show();
    window->Raise();
}

void MainFrame::OnInstallClosed(void* data)
{
    MainFrame* frame = static_cast<MainFrame*>(data);
    frame->plantoryOpen = false;
    frame->keepOpenCheck->Enable(true);
    // A quit that waited for the Plantory window to finish its current step goes on now; a later close of a
    // window that refused the quit does not quit.
    const bool quit =
        frame->quitAfterPlantory && !frame->closingPlantory && frame->plantoryWindow->IsClosePending();
    frame->quitAfterPlantory = false;
    if (quit)
        frame->CallAfter([frame] { frame->Close(); });
}

bool MainFrame::ClosePlantoryBeforeQuit(wxCloseEvent& event)
{
    if (!plantoryOpen || !plantoryWindow)
        return true;
    if (event.CanVeto() && !quitConfirmed &&
        ShowMessage(AppMsgQuitQuestion, wxEmptyString, wxOK | wxCANCEL, this) == wxCANCEL)
    {
        event.Veto();
        return false;
    }
    // The Plantory window asks its own questions (a disc still shared) and releases what it holds.
    quitAfterPlantory = true;
    closingPlantory = true;
    plantoryWindow->GetDialog()->Close(!event.CanVeto());
    closingPlantory = false;
    if (!plantoryOpen)
        return true;
    if (!plantoryWindow->IsClosePending())
        quitAfterPlantory = false;
    if (!event.CanVeto())
        return true;
    event.Veto();
    return false;
}

void MainFrame::OnQuit(wxCommandEvent& event)
{
    if (plantoryOpen && ShowMessage(AppMsgQuitQuestion, wxEmptyString, wxOK | wxCANCEL, this) == wxCANCEL)
        return;
    event.Skip();
    // wxGTK has no default handling of the quit command, so the window closes itself (its close handler keeps
    // the settings) and the program ends with it.
    quitConfirmed = true;
    Close();
    quitConfirmed = false;
}
