// The About box's layout and texts.
#include "app/AboutDialog.h"

#include "unitlink/BuildDate.h"
#include "AboutMessages.h"
#include "ProgramVersion.h"

#include <wx/font.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(AboutDialog, wxDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(AboutDialog, wxDialog)
    EVT_CHAR_HOOK(AboutDialog::OnCharHook)
wxEND_EVENT_TABLE()

AboutDialog::AboutDialog()
// clang-format on
{
    Init();
}

AboutDialog::AboutDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style)
{
    Init();
    Create(parent, id, caption, pos, size, style);
}

void AboutDialog::Init()
{
    versionText = nullptr;
    noticeText = nullptr;
}

bool AboutDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    // The extra style is set before the window exists so that it applies from creation on; with
    // it, command events from the dialog's labels do not travel up to the parent window.
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    // CreateControls installs the sizer that the size hints below are computed from, so it must
    // run before them.
    CreateControls();
    // The labels are final by now, so the box fits its texts whatever size the caller asked for.
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void AboutDialog::CreateControls()
{
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);

    wxStaticText* title = new wxStaticText(this, 10016, _("Belvan Remote Control"), wxDefaultPosition,
                                           wxDefaultSize, 0, "staticText");
    title->SetFont(
        wxFont(15, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString));
    column->Add(title, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 16);

    // The version and notice labels start empty and get their texts at the end of CreateControls;
    // wxEXPAND with centred text centres each line across the column's full width.
    versionText = new wxStaticText(this, 10017, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                   wxALIGN_CENTRE, "staticText");
    column->Add(versionText, 0, wxEXPAND | wxALL, 5);

    noticeText = new wxStaticText(this, 10018, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxALIGN_CENTRE, "staticText");
    noticeText->SetFont(
        wxFont(10, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString));
    column->Add(noticeText, 0, wxEXPAND | wxALL, 5);

    // A 5 by 5 spacer leaves room below the notice at the dialog's bottom edge.
    column->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    // AboutMsgVersion takes the program version first and the build date second, so its
    // placeholders must follow that order.
    versionText->SetLabel(wxString::Format(AboutMsgVersion, NADRIX_PROGRAM_VERSION, ProgramBuildDate()));
    noticeText->SetLabel(AboutMsgNotice);
}

// A dialog closes with Escape through its Cancel button, and this one has no buttons at all.
void AboutDialog::OnCharHook(wxKeyEvent& event)
{
    // Only a bare Escape closes the dialog; Escape with any modifier and every other key are
    // skipped on to normal handling.
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE)
        Close();
    else
        event.Skip();
}
