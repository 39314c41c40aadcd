// Drive sharing over GIO/GVfs: the share root "smb://HOST/SHARE" is mounted with a GMountOperation that
// answers with the unit account from the settings; mounts are found among GVfs's mounts and the kernel's cifs
// mounts; a mounted drive is shown with xdg-open, whose exit status tells whether it could. Ejectable optical
// media are found through libudev.
#include "linux/DiskSharing.h"

#include "AppMessages.h"
#include "linux/MountTable.h"
#include "linux/WatchedChild.h"
#include "linux/SmbAccount.h"
#include "linux/UnitShares.h"

#include <gio/gio.h>
#include <libudev.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include <atomic>
#include <cstring>
#include <sys/wait.h>
#include <memory>

namespace
{
// GVfs asks again and again when an answer is refused; after this many asks the mount gives up.
constexpr int kMaxPasswordAsks = 3;
// Bounds for the waits of the synchronous forms, so that a silent server cannot hang the program.
constexpr int kMountWaitSeconds = 30;
constexpr int kUnmountWaitSeconds = 15;
constexpr int kCancelGraceSeconds = 3;
// xdg-open ends as soon as a desktop's own opener has taken the folder, but without a desktop it runs the
// file manager itself and waits for it: still running after this long, it has found one.
constexpr int kShowJudgedSeconds = 3;
// xdg-open's exit status when it has no way to open the folder ("no method available").
constexpr int kXdgOpenNoMethod = 3;
// xdg-open's exit statuses for a folder that is not there and for one that cannot be read.
constexpr int kXdgOpenFileMissing = 2;
constexpr int kXdgOpenCannotRead = 5;

struct GObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter
{
    void operator()(gpointer data) const { g_free(data); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// A unit reached by its address carries its address as its name; from version 1.8 on its drive is shared
// under its real name, which must then be found among its shares.
bool DriveNameUnknown(const NadrixDescription& unit)
{
    return unit.name == unit.address && unit.GetDriveName() != "Hard Drive";
}

bool IsPlainHostCharacter(wxUniChar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == '~' || c == ' ';
}

bool IsPlainShareCharacter(wxUniChar c)
{
    return IsPlainHostCharacter(c) || (c.IsAscii() && std::strchr("!$&'()*+,;=:@", char(c)) != nullptr);
}

// Runs a private main context until done is set or seconds have passed; the GUI's own events wait meanwhile.
void RunPrivateContext(GMainContext* context, const bool& done, int seconds)
{
    gint64 end = g_get_monotonic_time() + gint64(seconds) * G_USEC_PER_SEC;
    while (!done && g_get_monotonic_time() < end)
    {
        if (!g_main_context_iteration(context, FALSE))
            g_usleep(1000);
    }
}

// The host of an "smb://HOST/SHARE..." location that names a share (not a server's browse root), or empty.
wxString ShareHost(const char* uri)
{
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (!parsed)
        return wxString();
    wxString found;
    const char* scheme = g_uri_get_scheme(parsed);
    const char* path = g_uri_get_path(parsed);
    if (scheme && g_ascii_strcasecmp(scheme, "smb") == 0 && path && std::strlen(path) > 1 &&
        g_uri_get_host(parsed))
        found = wxString::FromUTF8(g_uri_get_host(parsed));
    g_uri_unref(parsed);
    return found;
}

// The host of a kernel mount source "//HOST/SHARE" (cifs and smb3 write it so).
wxString KernelSourceHost(const char* source)
{
    wxString text = wxString::FromUTF8(source);
    text.Replace("\\", "/");
    if (!text.StartsWith("//", &text))
        return wxString();
    return text.BeforeFirst('/');
}

// A mount's local path when it has one (the GVfs FUSE path), else its location.
wxString MountPointOf(GFile* root)
{
    GCharPtr path(g_file_get_path(root));
    if (path)
        return wxString::FromUTF8(path.get());
    GCharPtr uri(g_file_get_uri(root));
    return wxString::FromUTF8(uri.get());
}

// Whether GVfs still serves this mount: the volume monitor's list is updated only when the GUI's main context
// runs, so right after a synchronous unmount it may still hold the mount.
bool GvfsStillMounted(GFile* root)
{
    GObjectPtr<GMount> mount(g_file_find_enclosing_mount(root, nullptr, nullptr));
    return mount != nullptr;
}

void AskPassword(GMountOperation* operation, const char*, const char*, const char*, GAskPasswordFlags,
                 gpointer data);
void MountReady(GObject* source, GAsyncResult* result, gpointer data);
} // namespace

// One mount handed to GVfs. An asynchronous request belongs to its completion, which deletes it; sharing is
// cleared when the DiskSharing goes away first, so that the completion no longer reaches it.
struct DiskSharing::MountRequest
{
    MountRequest(DiskSharing* sharing, const wxString& location, bool async, unsigned sharingOperation)
        : sharing(sharing), async(async), sharingOperation(sharingOperation),
          location(g_file_new_for_uri(location.utf8_str())), operation(g_mount_operation_new()),
          cancellable(g_cancellable_new())
    {
        g_signal_connect(operation.get(), "ask-password", G_CALLBACK(AskPassword), this);
    }
    // GVfs may hold the operation longer than the request lives; a late question must not reach it.
    ~MountRequest() { g_signal_handlers_disconnect_by_data(operation.get(), this); }
    MountRequest(const MountRequest&) = delete;
    MountRequest& operator=(const MountRequest&) = delete;

    void Start()
    {
        g_file_mount_enclosing_volume(location.get(), G_MOUNT_MOUNT_NONE, operation.get(), cancellable.get(),
                                      MountReady, this);
    }

    DiskSharing* sharing;
    bool async;
    // The DiskSharing operation (its Mount) that started this mount.
    unsigned sharingOperation;
    GObjectPtr<GFile> location;
    GObjectPtr<GMountOperation> operation;
    GObjectPtr<GCancellable> cancellable;
    int asks = 0;
    bool done = false;
    bool mounted = false;
    bool abandoned = false;
};

namespace
{
void AskPassword(GMountOperation* operation, const char*, const char*, const char*, GAskPasswordFlags,
                 gpointer data)
{
    auto* request = static_cast<DiskSharing::MountRequest*>(data);
    if (++request->asks > kMaxPasswordAsks || g_cancellable_is_cancelled(request->cancellable.get()))
    {
        g_mount_operation_reply(operation, G_MOUNT_OPERATION_ABORTED);
        return;
    }
    SmbAccount account = ReadSmbAccount();
    g_mount_operation_set_domain(operation, account.workgroup.utf8_str());
    g_mount_operation_set_username(operation, account.user.utf8_str());
    g_mount_operation_set_password(operation, account.password.utf8_str());
    g_mount_operation_set_password_save(operation, G_PASSWORD_SAVE_NEVER);
    g_mount_operation_reply(operation, G_MOUNT_OPERATION_HANDLED);
}

void MountReady(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* request = static_cast<DiskSharing::MountRequest*>(data);
    GError* error = nullptr;
    request->mounted = g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error) ||
                       g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED);
    g_clear_error(&error);
    request->done = true;
    if (request->async || request->abandoned)
    {
        std::unique_ptr<DiskSharing::MountRequest> owned(request);
        if (request->async && request->sharing)
            request->sharing->MountCompletion(request);
    }
}

void UnmountReady(GObject* source, GAsyncResult* result, gpointer data)
{
    g_mount_unmount_with_operation_finish(G_MOUNT(source), result, nullptr);
    *static_cast<bool*>(data) = true;
}
} // namespace

// One run of xdg-open. It belongs to the child watch, which deletes it when xdg-open ends; sharing is cleared
// when the DiskSharing goes away first.
struct DiskSharing::ShowRequest
{
    DiskSharing* sharing = nullptr;
    unsigned settlesOperation = 0;
    // The folder shown, for a message that it could not be.
    wxString path;
    // The time after which a running xdg-open counts as having shown the folder (0 once it has fired).
    guint judgeSource = 0;
    bool judged = false;
    // Before xdg-open runs: the look for the mount's folder, and how many looks are left.
    guint folderSource = 0;
    int folderLooksLeft = 0;
};

namespace
{
// GVfs reports a mount before its FUSE daemon serves the mount's folder (up to about half a second later,
// seen after an unmount and a new mount of the same share); xdg-open refuses a folder that is not there yet
// ("does not exist", exit status 2). So xdg-open starts once the folder is there, or after a bounded wait.
// After a new mount of a share that was mounted before, the folder can also be there but not readable, then
// gone for most of a second, and then there for good: xdg-open's refusal of it (exit status 2 or 5) goes back
// to the same wait, which bounds the tries.
constexpr int kFolderLookMilliseconds = 100;
constexpr int kFolderLooks = 30;

bool FolderServed(const wxString& path)
{
    return wxFileName::DirExists(path) && wxFileName::IsDirReadable(path);
}

bool FolderNotServed(int xdgOpenStatus)
{
    return WIFEXITED(xdgOpenStatus) && (WEXITSTATUS(xdgOpenStatus) == kXdgOpenFileMissing ||
                                        WEXITSTATUS(xdgOpenStatus) == kXdgOpenCannotRead);
}

gboolean LookForFolder(gpointer data)
{
    auto* request = static_cast<DiskSharing::ShowRequest*>(data);
    if (!request->sharing)
    {
        delete request;
        return G_SOURCE_REMOVE;
    }
    if (--request->folderLooksLeft > 0 && !FolderServed(request->path))
        return G_SOURCE_CONTINUE;
    request->folderSource = 0;
    request->sharing->LaunchShow(request);
    return G_SOURCE_REMOVE;
}

gboolean ShowJudged(gpointer data)
{
    auto* request = static_cast<DiskSharing::ShowRequest*>(data);
    request->judgeSource = 0;
    request->judged = true;
    if (request->sharing)
        request->sharing->ShowCompletion(request, true, 0, wxString());
    return G_SOURCE_REMOVE;
}
} // namespace

// The listing runs on a thread of wx's own (wx keeps per-thread data that only its own threads free), which
// hands its result to the GUI thread through the owner window. The DiskSharing stops and joins it before it
// goes, so the owner and the DiskSharing outlive it.
class DiskSharing::DriveLookup : public wxThread
{
public:
    DriveLookup(DiskSharing* sharing, wxWindow* owner, const wxString& host, unsigned lookupOperation)
        : wxThread(wxTHREAD_JOINABLE), sharing(sharing), owner(owner), host(host.Clone()),
          account(ReadSmbAccount()), lookupOperation(lookupOperation), alive(sharing->alive)
    {
    }

    std::atomic<bool> stop{false};

private:
    ExitCode Entry() override
    {
        wxString drive, problem;
        const bool found = FindUnitDrive(host, account, &drive, &problem, &stop);
        if (stop)
            return nullptr;
        DiskSharing* const target = sharing;
        const std::shared_ptr<bool> targetAlive = alive;
        const unsigned finished = lookupOperation;
        owner->CallAfter(
            [target, targetAlive, finished, found, drive, problem]
            {
                if (*targetAlive)
                    target->DriveLookedUp(finished, found, drive, problem);
            });
        return nullptr;
    }

    DiskSharing* const sharing;
    wxWindow* const owner;
    const wxString host;
    const SmbAccount account;
    const unsigned lookupOperation;
    const std::shared_ptr<bool> alive;
};

DiskSharing::MessageFunction DiskSharing::showMessage =
    [](const wxString& message, const wxString& caption, long style)
{ return wxMessageBox(message, caption, style, nullptr); };

DiskSharing::DiskSharing(wxWindow* owner) : owner(owner) {}

DiskSharing::~DiskSharing()
{
    *alive = false;
    StopDriveLookup();
    for (MountRequest* request : mountsInFlight)
    {
        request->sharing = nullptr;
        g_cancellable_cancel(request->cancellable.get());
    }
    for (ShowRequest* request : showsInFlight)
    {
        request->sharing = nullptr;
        // A request still looking for its folder has no xdg-open yet to end it: it ends here.
        if (request->folderSource)
        {
            g_source_remove(request->folderSource);
            delete request;
        }
    }
}

int DiskSharing::Open(NadrixDescription unit)
{
    return Mount(unit, true);
}

void DiskSharing::Cancel()
{
    // A mount already handed to GVfs goes on; its completion still shows the share or the failure, but no
    // longer sets the state. A share listing still under way ends now.
    state = 0;
    StopDriveLookup();
}

int DiskSharing::GetState()
{
    return state;
}

int DiskSharing::MountWithoutOpening(NadrixDescription unit)
{
    return Mount(unit, false);
}

wxString DiskSharing::ShareLocation(const wxString& host, const wxString& share)
{
    if (host.empty() || share.empty())
        return wxString();
    for (wxUniChar c : host)
        if (!IsPlainHostCharacter(c))
            return wxString();
    for (wxUniChar c : share)
        if (!IsPlainShareCharacter(c))
            return wxString();
    wxString location = "smb://" + host + "/" + share;
    location.Replace(" ", "%20");
    if (!g_uri_is_valid(location.utf8_str(), G_URI_FLAGS_NONE, nullptr))
        return wxString();
    return location;
}

int DiskSharing::Mount(NadrixDescription unit, bool openInFinder)
{
    StopDriveLookup();
    ++operation;
    alreadyMounted = false;
    host = unit.GetHost();
    state = 1;
    url = ShareLocation(host, unit.GetDriveName());

    wxString mountPoint;
    if (FindMountPoint(mountPoint) == 0)
    {
        alreadyMounted = true;
        if (openInFinder)
            OpenInFinder(mountPoint);
        state = 0;
        return 0;
    }

    // A unit whose host or share cannot be written as a location: a failed mount, without asking GVfs.
    if (url.empty())
        return FailWithoutMount();

    if (!Ping())
    {
        showMessage(AppMsgUnitUnreachable, AppMsgCaption, wxOK);
        state = 2;
        return 2;
    }

    if (DriveNameUnknown(unit))
    {
        // The window goes on (its wait shows, Cancel works) while the unit lists its shares.
        if (owner)
        {
            StartDriveLookup();
            return state;
        }
        wxString drive, problem;
        if (!FindUnitDrive(host, ReadSmbAccount(), &drive, &problem))
        {
            // The copier reports its own failure once it finds no mount.
            volumeLocation.clear();
            return 1;
        }
        url = ShareLocation(host, drive);
        if (url.empty())
            return FailWithoutMount();
    }

    if (owner)
    {
        StartAsyncMount();
        return 1;
    }

    // The synchronous form runs only its own mount's events, in a private main context, so that nothing of
    // the GUI runs in the middle of the copier's work.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    auto* request = new MountRequest(this, url, false, operation);
    request->Start();
    RunPrivateContext(context, request->done, kMountWaitSeconds);
    if (!request->done)
    {
        g_cancellable_cancel(request->cancellable.get());
        RunPrivateContext(context, request->done, kCancelGraceSeconds);
    }
    g_main_context_pop_thread_default(context);
    volumeLocation = request->done && request->mounted ? url : wxString();
    if (request->done)
    {
        delete request;
        g_main_context_unref(context);
    }
    else
    {
        // Its completion, should it ever come, frees it; the context stays for it.
        request->abandoned = true;
    }
    return 1;
}

void DiskSharing::StartAsyncMount()
{
    auto* request = new MountRequest(this, url, true, operation);
    mountsInFlight.insert(request);
    request->Start();
}

void DiskSharing::StartDriveLookup()
{
    driveLookup = std::make_unique<DriveLookup>(this, owner, host, operation);
    if (driveLookup->Run() == wxTHREAD_NO_ERROR)
        return;
    // No thread to be had: the listing runs here, within its bound.
    driveLookup.reset();
    wxString drive, problem;
    const bool found = FindUnitDrive(host, ReadSmbAccount(), &drive, &problem);
    DriveLookedUp(operation, found, drive, problem);
}

void DiskSharing::StopDriveLookup()
{
    if (!driveLookup)
        return;
    driveLookup->stop = true;
    driveLookup->Wait(wxTHREAD_WAIT_BLOCK);
    driveLookup.reset();
}

void DiskSharing::DriveLookedUp(unsigned lookupOperation, bool found, const wxString& drive,
                                const wxString& problem)
{
    if (lookupOperation != operation || state != 1)
        return;
    // The listing's thread has handed over its result and is ending.
    StopDriveLookup();
    if (!found)
    {
        volumeLocation.clear();
        // The state first: the main window's progress timer runs on inside the box below.
        state = 2;
        showMessage(problem, AppMsgCaption, wxOK);
        return;
    }
    url = ShareLocation(host, drive);
    if (url.empty())
    {
        FailWithoutMount();
        return;
    }
    StartAsyncMount();
}

int DiskSharing::FailWithoutMount()
{
    volumeLocation.clear();
    if (!owner)
        return 1;
    OnMountComplete();
    return state;
}

void DiskSharing::MountCompletion(MountRequest* request)
{
    mountsInFlight.erase(request);
    GCharPtr location(g_file_get_uri(request->location.get()));
    volumeLocation = request->mounted ? wxString::FromUTF8(location.get()) : wxString();
    // Last: the message box runs an event loop, during which this object may be destroyed.
    FinishMount(request->sharingOperation);
}

void DiskSharing::OnMountComplete()
{
    FinishMount(operation);
}

void DiskSharing::FinishMount(unsigned mountOperation)
{
    // The state is this mount's only while its operation is the latest and nobody has cancelled it.
    const bool settles = mountOperation == operation && state == 1;
    wxString mountPoint;
    if (FindMountPoint(mountPoint) == 0)
    {
        // The operation goes on until the file manager has the drive (or has failed to show it).
        ShowFolder(mountPoint, settles ? mountOperation : 0);
        return;
    }
    // A mount that left no share behind has failed. Idle here would read as success to the main window,
    // whose progress timer runs on inside the box below and would close the window under it.
    if (settles)
        state = 2;
    showMessage(AppMsgDriveNotFound, AppMsgCaption, wxOK);
}

int DiskSharing::FindMountPoint(wxString& mountPoint)
{
    if (host.empty())
        return -1;

    // Kernel mounts ("//HOST/SHARE" sources). The host must match as a whole: 127.0.0.1 is not 127.0.0.12.
    for (const MountEntry& entry : ReadMountTable())
    {
        if ((entry.type == "cifs" || entry.type == "smb3") &&
            KernelSourceHost(entry.from.c_str()).IsSameAs(host, false))
        {
            mountPoint = wxString::FromUTF8(entry.mountOn.c_str());
            return 0;
        }
    }

    // GVfs mounts of a share on that host.
    GObjectPtr<GVolumeMonitor> monitor(g_volume_monitor_get());
    GList* mounts = g_volume_monitor_get_mounts(monitor.get());
    bool found = false;
    for (GList* item = mounts; item && !found; item = item->next)
    {
        GObjectPtr<GFile> root(g_mount_get_root(G_MOUNT(item->data)));
        GCharPtr uri(g_file_get_uri(root.get()));
        if (ShareHost(uri.get()).IsSameAs(host, false) && GvfsStillMounted(root.get()))
        {
            mountPoint = MountPointOf(root.get());
            found = true;
        }
    }
    g_list_free_full(mounts, g_object_unref);
    if (found)
        return 0;

    // A mount that GVfs has made but the volume monitor has not heard of yet (its news arrive through the
    // GUI's main context, which a synchronous mount does not run).
    if (!url.empty())
    {
        GObjectPtr<GFile> location(g_file_new_for_uri(url.utf8_str()));
        GObjectPtr<GMount> mount(g_file_find_enclosing_mount(location.get(), nullptr, nullptr));
        if (mount)
        {
            GObjectPtr<GFile> root(g_mount_get_root(mount.get()));
            GCharPtr uri(g_file_get_uri(root.get()));
            if (ShareHost(uri.get()).IsSameAs(host, false))
            {
                mountPoint = MountPointOf(root.get());
                return 0;
            }
        }
    }
    return -1;
}

void DiskSharing::Eject()
{
    if (volumeLocation.empty())
        return;
    GObjectPtr<GFile> location(g_file_new_for_uri(volumeLocation.utf8_str()));
    GObjectPtr<GMount> mount(g_file_find_enclosing_mount(location.get(), nullptr, nullptr));
    if (!mount)
        return;
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    GObjectPtr<GCancellable> cancellable(g_cancellable_new());
    // The flag lives on the heap: a completion that comes after the wait gave up must still have it.
    auto* done = new bool(false);
    g_mount_unmount_with_operation(mount.get(), G_MOUNT_UNMOUNT_NONE, nullptr, cancellable.get(),
                                   UnmountReady, done);
    RunPrivateContext(context, *done, kUnmountWaitSeconds);
    if (!*done)
    {
        g_cancellable_cancel(cancellable.get());
        RunPrivateContext(context, *done, kCancelGraceSeconds);
    }
    g_main_context_pop_thread_default(context);
    if (*done)
    {
        delete done;
        g_main_context_unref(context);
    }
}

void DiskSharing::OpenInFinder(const wxString& path)
{
    ShowFolder(path, 0);
}

void DiskSharing::ShowFolder(const wxString& path, unsigned settlesOperation)
{
    auto* request = new ShowRequest;
    request->sharing = this;
    request->settlesOperation = settlesOperation;
    request->path = path;
    showsInFlight.insert(request);
    // A local folder (a GVfs mount's FUSE folder) is waited for; a location is xdg-open's to judge.
    if (wxIsAbsolutePath(path))
        request->folderLooksLeft = kFolderLooks;
    if (wxIsAbsolutePath(path) && !FolderServed(path))
    {
        request->folderSource = g_timeout_add(kFolderLookMilliseconds, LookForFolder, request);
        return;
    }
    LaunchShow(request);
}

void DiskSharing::LaunchShow(ShowRequest* request)
{
    const wxString path = request->path;
    wxString error;
    const long pid = WatchedChild::Start(
        {"xdg-open", std::string(path.utf8_str())}, false,
        [request](int status, const wxString&)
        {
            if (request->judgeSource)
                g_source_remove(request->judgeSource);
            request->judgeSource = 0;
            if (request->sharing && !request->judged && FolderNotServed(status) &&
                request->folderLooksLeft > 0)
            {
                request->folderSource = g_timeout_add(kFolderLookMilliseconds, LookForFolder, request);
                return;
            }
            std::unique_ptr<ShowRequest> owned(request);
            // Once judged, xdg-open is the file manager's own run: its end says nothing about the showing.
            if (request->sharing && !request->judged)
                request->sharing->ShowCompletion(request, WatchedChild::Succeeded(status), status,
                                                 wxString());
        },
        &error);
    if (pid == 0)
    {
        ShowCompletion(request, false, -1, error);
        delete request;
        return;
    }
    request->judgeSource = g_timeout_add_seconds(kShowJudgedSeconds, ShowJudged, request);
}

void DiskSharing::ShowCompletion(ShowRequest* request, bool shown, int status, const wxString& error)
{
    showsInFlight.erase(request);
    if (request->settlesOperation != 0 && request->settlesOperation == operation && state == 1)
        state = shown ? 0 : 2;
    if (shown)
        return;
    wxString why;
    if (status == -1)
        why = wxString::Format(_("The unit's drive is mounted, but it cannot be shown: xdg-open, which opens "
                                 "folders in the file manager, could not be started (%s). It comes with the "
                                 "package xdg-utils."),
                               error);
    else if (WIFEXITED(status) && WEXITSTATUS(status) == kXdgOpenNoMethod)
        why = _("The unit's drive is mounted, but no file manager is installed to show it.\n\nInstall a file "
                "manager that opens folders (such as Nautilus, Thunar or PCManFM).");
    else
        why = wxString::Format(_("The unit's drive is mounted, but the file manager could not show it "
                                 "(xdg-open ended with %s)."),
                               WatchedChild::StatusText(status));
    // Last: the message box runs an event loop, during which this object may be destroyed.
    showMessage(why + "\n\n" + wxString::Format(_("You can open the drive yourself at:\n%s"), request->path),
                AppMsgCaption, wxOK | wxICON_WARNING);
}

bool DiskSharing::Ping()
{
    // "--" keeps a host that begins with "-" from being read as an option.
    wxScopedCharBuffer text = host.utf8_str();
    const char* argv[] = {"ping", "-q", "-c", "1", "-W", "2", "--", text.data(), nullptr};
    gint status = -1;
    if (!g_spawn_sync(
            nullptr, const_cast<char**>(argv), nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, nullptr, nullptr, &status, nullptr))
        return false;
    return g_spawn_check_wait_status(status, nullptr);
}

int FindEjectableMedia(EjectableMediaIterator* mediaIterator, int kind)
{
    if (!mediaIterator)
        return 5;
    *mediaIterator = EjectableMediaIterator();
    const char* mediaKey = kind == 1 ? "ID_CDROM_MEDIA_DVD" : kind == 0 ? "ID_CDROM_MEDIA_CD" : nullptr;
    if (!mediaKey)
        return 5;
    udev* context = udev_new();
    if (!context)
        return 5;
    udev_enumerate* enumerate = udev_enumerate_new(context);
    udev_enumerate_add_match_subsystem(enumerate, "block");
    udev_enumerate_add_match_property(enumerate, "ID_CDROM", "1");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate))
    {
        udev_device* device = udev_device_new_from_syspath(context, udev_list_entry_get_name(entry));
        if (!device)
            continue;
        const char* media = udev_device_get_property_value(device, "ID_CDROM_MEDIA");
        const char* devnode = udev_device_get_devnode(device);
        bool matches = false;
        // The media kind is one property per format (ID_CDROM_MEDIA_DVD, ID_CDROM_MEDIA_DVD_R, ...).
        udev_list_entry* property;
        udev_list_entry_foreach(property, udev_device_get_properties_list_entry(device))
        {
            const char* name = udev_list_entry_get_name(property);
            const char* value = udev_list_entry_get_value(property);
            if (std::strncmp(name, mediaKey, std::strlen(mediaKey)) == 0 && value &&
                std::strcmp(value, "1") == 0)
                matches = true;
        }
        if (matches && media && std::strcmp(media, "1") == 0 && devnode)
            mediaIterator->paths.push_back(devnode);
        udev_device_unref(device);
    }
    udev_enumerate_unref(enumerate);
    udev_unref(context);
    return 0;
}

int NextMediaBSDPath(EjectableMediaIterator& mediaIterator, char* bsdPath, size_t maxPathSize)
{
    if (!bsdPath || maxPathSize == 0)
        return 5;
    bsdPath[0] = '\0';
    if (mediaIterator.next >= mediaIterator.paths.size())
        return 5;
    const std::string& path = mediaIterator.paths[mediaIterator.next++];
    if (path.size() < maxPathSize)
    {
        std::memcpy(bsdPath, path.c_str(), path.size() + 1);
        return 0;
    }
    if (maxPathSize > 5)
        std::memcpy(bsdPath, "/dev/", 6);
    return 5;
}
