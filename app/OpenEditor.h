// The viewer launcher: opens the remote viewer ("Nadrix Remote Viewer") on a unit, or brings a viewer that is
// already connected to it to the front, and tells the main window whether the new viewer has connected yet,
// or has ended without connecting.
#pragma once

#include "OpenEditorInterface.h"

#include <wx/string.h>

#include <vector>

class CleanupProcess;

class OpenEditor : public OpenEditorInterface
{
public:
    OpenEditor();
    // Neither kills a running viewer nor deletes its child-process object: the viewer outlives the launcher.
    ~OpenEditor() override;

    bool Open(NadrixDescription unit) override;
    void Close() override;
    // 1 while waiting for the launched viewer's connection; 2, once, when the viewer ended before it
    // connected (the user has been told); 0 otherwise.
    int CheckConnection() override;

    void ActivateViewer();
    bool IsViewerConnected(const wxString& host, int display);

    // Where the viewer's executable is in the support folder.
    static wxString ViewerPath(const wxString& supportFolder);
    // The viewer's command: its executable in the support folder, then its options, the unit's name as the
    // window name and the host, one entry per argument.
    static std::vector<wxString> ViewerArguments(const wxString& supportFolder, int display,
                                                 const wxString& unitName, const wxString& host);

    int GetDisplay() const { return display; }
    bool IsWaiting() const { return waiting; }
    const CleanupProcess* GetProcess() const { return process; }

private:
    void SetProcess(CleanupProcess* launched);
    // The launched viewer has ended: before it connected, the wait fails and the user learns why.
    void OnViewerEnded(int waitStatus, const wxString& printed);

    CleanupProcess* process;
    wxString address;
    int display;
    bool waiting;
    // The viewer being waited for ended without a connection; the next CheckConnection reports it.
    bool endedUnconnected = false;
    // For the message about a viewer that ended: the unit it was opened on.
    wxString unitName;
};
