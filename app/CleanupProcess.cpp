// Launching, killing and self-deletion of a viewer's child-process object.
#include "app/CleanupProcess.h"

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
    std::vector<const char*> pointers;
    for (const std::string& arg : bytes)
        pointers.push_back(arg.c_str());
    pointers.push_back(nullptr);

    CleanupProcess* process = new CleanupProcess();
    long pid = wxExecute(pointers.data(), wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER, process);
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

void CleanupProcess::OnTerminate(int, int)
{
    if (reference && *reference == this)
        *reference = nullptr;
    delete this;
}
