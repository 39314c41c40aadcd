// The application object: names the program, reads the one optional command-line parameter (a unit to
// preselect) and opens the main window.
#pragma once

#include <wx/app.h>
#include <wx/cmdline.h>

class NadrixRemoteApp : public wxApp
{
public:
    NadrixRemoteApp() {}
    ~NadrixRemoteApp() override {}

    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    // The command-line parameter: a unit's name or dotted IPv4 address; empty without one.
    wxString hostToPreselect;
};

wxDECLARE_APP(NadrixRemoteApp);
