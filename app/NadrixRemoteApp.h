// The application object: names the program, reads the one optional command-line parameter (a unit to
// preselect) and opens the main window.
#pragma once

#include <wx/app.h>
#include <wx/cmdline.h>

#include <memory>

class SingleInstance;

class NadrixRemoteApp : public wxApp
{
public:
    NadrixRemoteApp();
    ~NadrixRemoteApp() override;

    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    // "--help" prints the usage on standard output, and the program ends successfully.
    bool OnCmdLineHelp(wxCmdLineParser& parser) override;
    int OnRun() override;

    // Whether the command line asks for the usage ("-h" or "--help"), which is printed without opening the
    // display; PrintUsage prints it as the parser of a running program would.
    static bool AsksForUsage(int argc, char** argv);
    static void PrintUsage(int argc, char** argv);

    // The command-line parameter: a unit's name or dotted IPv4 address; empty without one.
    wxString hostToPreselect;

private:
    // A later start of the program has handed over its unit: the window comes forward and chooses it.
    void OnLaterStart(const wxString& unit);

    std::unique_ptr<SingleInstance> instance;
    // Everything was done at start (the usage was printed, or the running program took over): no window.
    bool finishedAtStart = false;
};

wxDECLARE_APP(NadrixRemoteApp);
