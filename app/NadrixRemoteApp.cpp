// Start-up: the program's names, the command line and the main window.
#include "app/NadrixRemoteApp.h"

#include "app/MainFrame.h"

#include <wx/intl.h>

static const wxCmdLineEntryDesc commandLineTable[] = {{wxCMD_LINE_PARAM, nullptr, nullptr,
                                                       "HOST to preselect", wxCMD_LINE_VAL_STRING,
                                                       wxCMD_LINE_PARAM_OPTIONAL},
                                                      wxCMD_LINE_DESC_END};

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

bool NadrixRemoteApp::OnInit()
{
    SetVendorName("Belvan Research");
    SetAppName("Belvan Remote Control");
    if (!wxApp::OnInit())
        return false;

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
    return true;
}

int NadrixRemoteApp::OnExit()
{
    return wxApp::OnExit();
}
