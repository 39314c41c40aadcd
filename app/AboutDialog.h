// The About box: the program's title, its version line (version and build date) and the legal notice. It has
// no buttons; its close box or Escape closes it.
#pragma once

#include <wx/dialog.h>

class wxStaticText;

class AboutDialog : public wxDialog
{
    wxDECLARE_DYNAMIC_CLASS(AboutDialog);
    wxDECLARE_EVENT_TABLE();

public:
    AboutDialog();
    AboutDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL);

    void Init();
    void CreateControls();

    wxStaticText* versionText;
    wxStaticText* noticeText;

private:
    void OnCharHook(wxKeyEvent& event);
};
