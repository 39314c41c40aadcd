// Mounts a unit's SMB share through GIO/GVfs and shows it in the file manager. With an owner window the mount
// runs asynchronously (the main window polls GetState); without one it is synchronous (the copier). Also
// finds ejectable CD and DVD media for the optical-drive handler.
//
// Each Mount is an operation of its own: only the operation under way has its state set by the end of its
// mount and of the showing of its drive, so a mount that ends after its wait was cancelled, or after a newer
// mount began, still shows the drive or says why not, but leaves the state alone. The share listing that
// finds the drive of a unit reached by its address runs on a thread of its own while the window waits; Cancel
// and a newer Mount end it at once.
#pragma once

#include "DiskSharingInterface.h"

#include <wx/string.h>
#include <wx/window.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class DiskSharing : public DiskSharingInterface
{
public:
    explicit DiskSharing(wxWindow* owner);
    virtual ~DiskSharing();

    int Open(NadrixDescription unit) override;
    void Cancel() override;
    int GetState() override;

    int Mount(NadrixDescription unit, bool openInFinder);
    int MountWithoutOpening(NadrixDescription unit);
    int FindMountPoint(wxString& mountPoint);
    void Eject();
    void OpenInFinder(const wxString& path);
    bool Ping();
    // The mount of the operation under way has ended: shows its drive, or says that it was not found.
    void OnMountComplete();

    // The share's location as mounted: "smb://HOST/SHARE" with every blank as "%20". The account travels in
    // the mount's answers, never in the location, so the location can be shown or logged. Empty when the host
    // or the share cannot form a valid location (not plain ASCII, or holding characters a URL would have to
    // escape).
    static wxString ShareLocation(const wxString& host, const wxString& share);

    // How message boxes are shown (text, caption, style); tests put a recorder here.
    using MessageFunction = std::function<int(const wxString& message, const wxString& caption, long style)>;
    static MessageFunction showMessage;

    bool alreadyMounted = false;

    // The end of an asynchronous mount, called by its completion (only while this object lives).
    struct MountRequest;
    void MountCompletion(MountRequest* request);

    // One showing of a mounted drive in the file manager; its end is reported here (only while this object
    // lives). shown is false when the folder could not be shown, with status the waitpid status of xdg-open,
    // or -1 when it could not be started (error says why).
    struct ShowRequest;
    void ShowCompletion(ShowRequest* request, bool shown, int status, const wxString& error);
    // Starts xdg-open on the request's folder.
    void LaunchShow(ShowRequest* request);

    // The share listing of operation lookupOperation has ended: the drive is mounted, or the user told why it
    // cannot be found. A listing whose operation was cancelled or replaced ends without a word.
    void DriveLookedUp(unsigned lookupOperation, bool found, const wxString& drive, const wxString& problem);

private:
    class DriveLookup;
    // Starts listing the shares of the unit at host on a thread of its own (the main window's form only).
    void StartDriveLookup();
    // Ends a listing still under way and waits for its thread, which its stop ends at once.
    void StopDriveLookup();
    // Hands the mount of url to GVfs; its completion comes through the GUI's main loop.
    void StartAsyncMount();
    // The end of the mount of operation mountOperation: the drive is shown, or the user told it was not
    // found.
    void FinishMount(unsigned mountOperation);
    // Shows path in the file manager; the end of the showing settles the state of settlesOperation (0: none).
    void ShowFolder(const wxString& path, unsigned settlesOperation);
    // A mount that cannot be asked for (no valid location): for the main window the drive-not-found message
    // and its state; for the copier the result of a synchronous mount that mounted nothing.
    int FailWithoutMount();

    wxString url;
    wxString host;
    int state = 0;
    wxWindow* owner;
    // The share this object mounted (set by a synchronous mount or an asynchronous completion); Eject
    // unmounts it.
    wxString volumeLocation;
    // Asynchronous mounts in flight; each keeps its own location and operation until its completion.
    std::set<MountRequest*> mountsInFlight;
    // Drives being shown, until the file manager has taken them or failed.
    std::set<ShowRequest*> showsInFlight;
    // The number of the latest Mount; the state belongs to it.
    unsigned operation = 0;
    std::unique_ptr<DriveLookup> driveLookup;
    // Cleared when this object goes: a listing's end that is still on its way to the GUI thread finds it
    // gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// The ejectable media found by FindEjectableMedia, handed out one by one by NextMediaBSDPath.
struct EjectableMediaIterator
{
    std::vector<std::string> paths;
    size_t next = 0;
};

// Fills mediaIterator with the device paths of optical drives holding media: kind 1 DVD media, kind 0 CD
// media. Returns 0, or 5 when the kind is unknown or the device list cannot be read (the iterator is then
// empty).
int FindEjectableMedia(EjectableMediaIterator* mediaIterator, int kind);

// Writes the next device path (for example "/dev/sr0") into bsdPath and returns 0. Returns 5 with an empty
// buffer when the iterator is exhausted, and 5 with only "/dev/" when the path does not fit.
int NextMediaBSDPath(EjectableMediaIterator& mediaIterator, char* bsdPath, size_t maxPathSize);
