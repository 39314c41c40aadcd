// Launching the remote viewer on a unit and watching for its connection in the system's connection table.
#include "app/OpenEditor.h"

#include "app/CleanupProcess.h"
#include "app/ShowMessage.h"
#include "linux/ConnectionTable.h"
#include "linux/RunAppleScript.h"
#include "linux/WatchedChild.h"
#include "unitlink/ViewerDisplay.h"
#include "AppMessages.h"
#include "SupportFolder.h"

#include <wx/filename.h>
#include <wx/intl.h>

// The viewer listens for nothing; it connects to the unit's VNC port 5900 plus its display number.
static const int viewerBasePort = 5900;

OpenEditor::OpenEditor() : process(nullptr), display(0), waiting(false) {}

OpenEditor::~OpenEditor()
{
    if (process)
        process->ForgetReference();
}

wxString OpenEditor::ViewerPath(const wxString& supportFolder)
{
    return supportFolder + "/Nadrix Remote Viewer.app/Contents/MacOS/Nadrix Remote Viewer";
}

std::vector<wxString> OpenEditor::ViewerArguments(const wxString& supportFolder, int display,
                                                  const wxString& unitName, const wxString& host)
{
    return {ViewerPath(supportFolder),
            "--PasswordFile",
            supportFolder + "/passwd",
            "--Display",
            wxString::Format("%d", display),
            "--WindowName",
            unitName,
            host};
}

bool OpenEditor::Open(NadrixDescription unit)
{
    wxString host = unit.GetHost();
    address = unit.address;
    unitName = unit.name;
    endedUnconnected = false;

    // A host written with a display suffix (":1") names the display, not the machine.
    if (host.length() >= 2 && host[host.length() - 2] == ':' && wxIsdigit(host.Last()))
        host.RemoveLast(2);

    display = ViewerDisplayForVersion(host, unit.version);
    if (display < 0)
        display = 1;

    if (IsViewerConnected(address, display))
    {
        ActivateViewer();
        return false;
    }

    // The viewer is a program of its own, installed beside this one. Without it there is nothing to wait
    // for: the user learns at once what is missing and where it was looked for.
    const wxString supportFolder = GetSupportFolder();
    const wxString viewer = ViewerPath(supportFolder);
    if (!wxFileName::IsFileExecutable(viewer))
    {
        ShowMessage(
            wxString::Format(_("The Nadrix Remote Viewer is not installed, so the unit's screen cannot be "
                               "opened.\n\nIt was looked for at:\n%s"),
                             viewer),
            AppMsgCaption, wxOK | wxICON_WARNING);
        return false;
    }

    waiting = true;
    SetProcess(CleanupProcess::Launch(ViewerArguments(supportFolder, display, unit.name, host), &process));
    if (process)
        process->WhenEnded([this](int status, const wxString& printed) { OnViewerEnded(status, printed); });
    else
    {
        waiting = false;
        ShowMessage(wxString::Format(_("The Nadrix Remote Viewer could not be started:\n%s"), viewer),
                    AppMsgCaption, wxOK | wxICON_WARNING);
        return false;
    }
    return true;
}

void OpenEditor::SetProcess(CleanupProcess* launched)
{
    // An earlier viewer keeps running on its own; it must no longer clear our pointer when it ends.
    if (process)
        process->ForgetReference();
    process = launched;
}

int OpenEditor::CheckConnection()
{
    if (!waiting)
        return 0;
    if (IsViewerConnected(address, display))
    {
        waiting = false;
        ActivateViewer();
        return 0;
    }
    if (endedUnconnected)
    {
        waiting = false;
        endedUnconnected = false;
        return 2;
    }
    return 1;
}

void OpenEditor::Close()
{
    // process is cleared by the child-process object itself when the viewer ends, so a non-null pointer
    // designates a viewer that is still running.
    if (process)
        process->Kill();
    waiting = false;
    endedUnconnected = false;
}

void OpenEditor::OnViewerEnded(int waitStatus, const wxString& printed)
{
    // Only a viewer still awaited counts: one that was closed, or that connected, ended as it should.
    if (!waiting || endedUnconnected || IsViewerConnected(address, display))
        return;
    // The state comes first: the main window's progress timer runs on inside the box below and must find the
    // wait failed, not still running.
    endedUnconnected = true;
    const wxString unit = unitName == address ? address : unitName + " (" + address + ")";
    wxString text = wxString::Format(_("The Nadrix Remote Viewer ended before it connected to %s."), unit);
    if (printed.empty())
        text += "\n\n" + wxString::Format(_("It printed nothing and ended with %s."),
                                          WatchedChild::StatusText(waitStatus));
    else
        text += "\n\n" + _("It printed:") + "\n" + printed;
    ShowMessage(text, AppMsgCaption, wxOK | wxICON_WARNING);
}

void OpenEditor::ActivateViewer()
{
    RunAppleScript("tell application \"Nadrix Remote Viewer\"\nactivate\nend tell");
}

bool OpenEditor::IsViewerConnected(const wxString& host, int display)
{
    return IsEstablishedConnection(host, viewerBasePort + display);
}
