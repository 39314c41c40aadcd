// The child-process object of a launched viewer: starts the viewer as the leader of its own process group,
// can kill that whole group, and deletes itself when the viewer ends. The launcher that keeps a pointer to it
// registers that pointer here, and the object clears it as it goes, so the launcher never touches a deleted
// object. The launcher can also ask to hear how the viewer ended and what it printed last.
#pragma once

#include <wx/process.h>
#include <wx/string.h>

#include <functional>
#include <vector>

class CleanupProcess : public wxProcess
{
public:
    // How the viewer ended (a waitpid status) and the end of what it printed, fit to be shown.
    using EndedFunction = std::function<void(int waitStatus, const wxString& printed)>;

    // Starts argv[0] with the other entries as its arguments, each passed on as one argument (no shell).
    // Returns the new object, or null when the program could not be started. When reference is not null, it
    // is set to null once the object deletes itself, provided it still designates this object then.
    static CleanupProcess* Launch(const std::vector<wxString>& argv, CleanupProcess** reference = nullptr);

    // Kills the viewer's whole process group with SIGKILL. True when nothing was launched or the kill worked.
    bool Kill();

    // ended is called once the viewer has ended, after the object has deleted itself (and cleared the
    // launcher's pointer).
    void WhenEnded(EndedFunction ended) { whenEnded = std::move(ended); }
    // The launcher no longer keeps a pointer to this object (it is gone, or a later launch replaced it), and
    // no longer wants to hear of its end.
    void ForgetReference()
    {
        reference = nullptr;
        whenEnded = nullptr;
    }

    // Called once the viewer has ended; status is its waitpid status.
    void OnTerminate(int pid, int status) override;

    long pid = 0;

private:
    CleanupProcess() : wxProcess(nullptr, -1) {}
    ~CleanupProcess() override {}

    // Called by the child watch with the end of the viewer's output.
    void Ended(int status, const wxString& printed);

    CleanupProcess** reference = nullptr;
    EndedFunction whenEnded;
    wxString lastPrinted;
};
