// Start-up: the program's names, the command line and the main window.
#include "app/NadrixRemoteApp.h"

#include "app/MainFrame.h"
#include "app/ProgramIcon.h"
#include "app/SingleInstance.h"

#include <wx/intl.h>
#include <wx/weakref.h>

#include <cstdio>
#include <string>

static const wxCmdLineEntryDesc commandLineTable[] = {{wxCMD_LINE_PARAM, nullptr, nullptr,
                                                       "HOST to preselect", wxCMD_LINE_VAL_STRING,
                                                       wxCMD_LINE_PARAM_OPTIONAL},
                                                      wxCMD_LINE_DESC_END};

NadrixRemoteApp::NadrixRemoteApp() {}

NadrixRemoteApp::~NadrixRemoteApp() {}

void NadrixRemoteApp::OnInitCmdLine(wxCmdLineParser& parser)
{
    wxApp::OnInitCmdLine(parser);
    parser.SetDesc(commandLineTable);
}

bool NadrixRemoteApp::OnCmdLineParsed(wxCmdLineParser& parser)
{
    wxApp::OnCmdLineParsed(parser);
    if (parser.GetParamCount() == 1)
        hostToPreselect = parser.GetParam(0);
    return true;
}

bool NadrixRemoteApp::AsksForUsage(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string argument = argv[i];
        if (argument == "--")
            return false;
        if (argument == "-h" || argument == "--help")
            return true;
    }
    return false;
}

void NadrixRemoteApp::PrintUsage(int argc, char** argv)
{
    // The toolkit's own two options, which the running program's parser has too, then the program's table.
    wxCmdLineParser parser(argc, argv);
    parser.AddSwitch("h", "help", _("show this help message"), wxCMD_LINE_OPTION_HELP);
    parser.AddSwitch("", "verbose", _("generate verbose log messages"));
    parser.SetDesc(commandLineTable);
    std::fputs(parser.GetUsageString().utf8_str(), stdout);
    std::fflush(stdout);
}

bool NadrixRemoteApp::OnCmdLineHelp(wxCmdLineParser& parser)
{
    std::fputs(parser.GetUsageString().utf8_str(), stdout);
    std::fflush(stdout);
    finishedAtStart = true;
    return false;
}

bool NadrixRemoteApp::OnInit()
{
    SetVendorName("Belvan Research");
    SetAppName("Belvan Remote Control");
    if (!wxApp::OnInit())
        return finishedAtStart;

    // One program per user: a second start brings the first one's window forward (with its unit chosen)
    // and ends, so that two windows never write over each other's settings.
    instance.reset(new SingleInstance());
    if (!instance->Claim([this](const wxString& unit) { OnLaterStart(unit); }))
    {
        if (instance->HandOver(hostToPreselect))
        {
            finishedAtStart = true;
            return true;
        }
        std::fputs("Belvan Remote Control is running already, but it does not answer.\n", stderr);
        return false;
    }

    wxString title = _("Belvan Remote Control");
    MainFrame* frame =
        new MainFrame(nullptr, 10002, title, wxDefaultPosition, wxDefaultSize,
                      wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
    if (!hostToPreselect.empty())
        frame->SetPreselect(hostToPreselect);
    SetTopWindow(frame);
    frame->Centre(wxBOTH);
    frame->Show(true);
    frame->ApplyLastUnitModel();
    // Drawing the icon takes a while; the window shows first and gets its icon right after.
    wxWeakRef<MainFrame> shown(frame);
    CallAfter(
        [shown]
        {
            if (shown)
                shown->SetIcons(ProgramIcons());
        });
    // The keys go to the chooser first: a unit can be typed at once, and Enter opens the viewer.
    frame->FocusChooser();
    return true;
}

int NadrixRemoteApp::OnRun()
{
    if (finishedAtStart)
        return 0;
    return wxApp::OnRun();
}

void NadrixRemoteApp::OnLaterStart(const wxString& unit)
{
    auto* frame = wxDynamicCast(GetTopWindow(), MainFrame);
    if (!frame)
        return;
    frame->Iconize(false);
    frame->Show(true);
    frame->Raise();
    frame->ChooseUnit(unit);
    if (!unit.empty())
        frame->FocusChooser();
}

int NadrixRemoteApp::OnExit()
{
    return wxApp::OnExit();
}
