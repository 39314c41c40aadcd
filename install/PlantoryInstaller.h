// The installation driver of the Plantory window: what the store's downloaded files ask for, carried out on
// the chosen unit. Action documents copy files (from this computer or its CD/DVD) to the unit's drive or open
// the remote viewer; install-data documents and installers run the installation sequence: the installer and
// its fixer files go to the unit's drive (or the disc is shared with the unit), and the unit-side script
// "plantory.sh" is started through the unit's RunUtility command. A file from the network is never run on
// this computer: an installer is only copied to the unit.
//
// The driver waits for the unit, for downloads and for copies inside the event loop. After each such wait it
// stops when its window has gone or is closing.
#pragma once

#include "linux/OpticalHandler.h"
#include "unitlink/NadrixDescription.h"

#include <wx/string.h>

class InstallPlugins;
struct CopySource;
class OpticalHandlerInterface;
class wxWindow;

class PlantoryInstaller
{
public:
    PlantoryInstaller();
    ~PlantoryInstaller();

    void SetUnit(InstallPlugins* window, const NadrixDescription& unit);
    void OpenEditorForUnit();
    // True when file was an action document and has been dealt with (whatever its action).
    bool HandleActionFile(const wxString& file);
    // Whether a file of this computer that a store page named may go on to the installation: a file on the
    // disc in the drive may, any other only after the person has agreed to a question that names its real
    // path. realPath receives that path (links, "." and ".." resolved), which is the one to use.
    bool AcceptFileNamedByPage(const wxString& path, wxString* realPath);
    void CopyToUnit(const NadrixDescription& unit, const wxString& to, const wxString& from, bool optical,
                    bool overrideTo, bool askReplace, bool confirmFolderCreation, wxWindow* parent,
                    bool copyEntireDisc);
    // Waits until path exists on the disc at the handler's mount point: the local path, or empty when the
    // user cancelled.
    wxString WaitForDisc(OpticalHandlerInterface& handler, const wxString& path, wxWindow* parent);
    // The copied file's path as the unit sees it ("c:\My Documents\pl\NAME"), also when the user kept the
    // file already there; empty when the unit's share could not be mounted or the file did not arrive whole
    // (the copier has reported why).
    wxString CopyInstallerToUnit(const NadrixDescription& unit, const wxString& file, wxWindow* parent,
                                 bool askReplace, bool confirmFolderCreation);

    // 0 no unit host, 1 the unit does not answer, 2 it is in utility mode, 3 an installation may begin.
    int CheckBeforeInstall();
    bool CheckUtilityMode();
    bool CanQuit();
    void RunInstall(const wxString& file);
    wxString ChooseInstallerFile(const wxString& product, const wxString& installerName, bool disc,
                                 wxWindow* parent, OpticalHandlerInterface& handler);
    bool DownloadFixer(const NadrixDescription& unit, const wxString& url, const wxString& targetDir,
                       wxWindow* parent, bool askReplace);
    bool ShareDiscPath(wxString& shareRoot, wxString& path, OpticalHandler& handler);
    bool StartInstaller(const NadrixDescription& unit, const wxString& installer, const wxString& data,
                        bool disc);
    bool StartValidation(const wxString& host, const wxString& data, const wxString& product,
                         wxWindow* parent);

    const NadrixDescription& GetUnit() const { return unit; }
    const wxString& GetLocalAddress() const { return localAddress; }
    const wxString& GetShareRoot() const { return shareRoot; }
    const wxString& GetDiscDrive() const { return discDrive; }
    OpticalHandler& Optical() { return opticalHandler; }

    // A unit-side path read as a DOS path ("c:\Program Files\Vendor", "My Documents\pl"): the drive letter
    // (empty when there is none) and the rest written with "/" separators.
    static void SplitDosPath(const wxString& dosPath, wxString* drive, wxString* path);

private:
    void NiceCopyAction(const class ActionDocument& document);
    // The copy action's source text as the copy it names (see RealCopySource), once it may go: a source on
    // the disc in the drive (when `optical`) at once, any other after the person has agreed to a question
    // that names it. False, with a message in the log, when nothing is there or when the source cannot be
    // shown as it is written.
    bool SourceToCopy(const wxString& text, bool optical, CopySource* source);
    void FailInstall();

    NadrixDescription unit;
    wxString localAddress;
    wxString shareRoot;
    InstallPlugins* window;
    OpticalHandler opticalHandler;
    wxString discDrive;
};
