// Launching the remote viewer on a unit and watching for its connection in the system's connection table.
#include "app/OpenEditor.h"

#include "app/CleanupProcess.h"
#include "linux/ConnectionTable.h"
#include "linux/RunAppleScript.h"
#include "unitlink/ViewerDisplay.h"
#include "SupportFolder.h"

// The viewer listens for nothing; it connects to the unit's VNC port 5900 plus its display number.
static const int viewerBasePort = 5900;

OpenEditor::OpenEditor() : process(nullptr), display(0), waiting(false) {}

OpenEditor::~OpenEditor()
{
    if (process)
        process->ForgetReference();
}

std::vector<wxString> OpenEditor::ViewerArguments(const wxString& supportFolder, int display,
                                                  const wxString& unitName, const wxString& host)
{
    return {supportFolder + "/Nadrix Remote Viewer.app/Contents/MacOS/Nadrix Remote Viewer",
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

    waiting = true;
    SetProcess(
        CleanupProcess::Launch(ViewerArguments(GetSupportFolder(), display, unit.name, host), &process));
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
    return 1;
}

void OpenEditor::Close()
{
    // process is cleared by the child-process object itself when the viewer ends, so a non-null pointer
    // designates a viewer that is still running.
    if (process)
        process->Kill();
    waiting = false;
}

void OpenEditor::ActivateViewer()
{
    RunAppleScript("tell application \"Nadrix Remote Viewer\"\nactivate\nend tell");
}

bool OpenEditor::IsViewerConnected(const wxString& host, int display)
{
    return IsEstablishedConnection(host, viewerBasePort + display);
}
