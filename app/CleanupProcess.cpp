// Launching, killing and self-deletion of a viewer's child-process object.
#include "app/CleanupProcess.h"

#include "linux/WatchedChild.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <string>

CleanupProcess* CleanupProcess::Launch(const std::vector<wxString>& argv, CleanupProcess** reference)
{
    if (argv.empty())
        return nullptr;

    // The arguments go to exec as they are, so a unit name with blanks, quotes or shell characters stays one
    // argument and can never become a command.
    std::vector<std::string> bytes;
    bytes.reserve(argv.size());
    for (const wxString& arg : argv)
        bytes.emplace_back(arg.utf8_str().data());

    // The viewer's output is kept, so that a viewer that gives up at once can say why. It is started and
    // reaped outside wxExecute, whose output pipes would break under a viewer that outlives this program.
    CleanupProcess* process = new CleanupProcess();
    wxString error;
    long pid = WatchedChild::Start(
        bytes, true, [process](int status, const wxString& printed) { process->Ended(status, printed); },
        &error);
    if (pid == 0)
    {
        delete process;
        return nullptr;
    }
    process->pid = pid;
    process->reference = reference;
    return process;
}

bool CleanupProcess::Kill()
{
    if (pid == 0)
        return true;
    if (pid == -1)
        return false;
    wxKillError result = wxProcess::Kill(pid, wxSIGKILL, wxKILL_CHILDREN);
    if (result == wxKILL_OK)
        return true;
    wxLogError(_("Failed to kill process %d - error code %d"), int(pid), int(result));
    return false;
}

void CleanupProcess::Ended(int status, const wxString& printed)
{
    lastPrinted = printed;
    OnTerminate(int(pid), status);
}

void CleanupProcess::OnTerminate(int, int status)
{
    if (reference && *reference == this)
        *reference = nullptr;
    // The launcher hears of the end after it has forgotten the object, so it may start another viewer then.
    EndedFunction ended = std::move(whenEnded);
    const wxString printed = lastPrinted;
    delete this;
    if (ended)
        ended(status, printed);
}
