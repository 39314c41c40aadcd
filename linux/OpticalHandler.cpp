// The optical-drive handler on Linux: media from libudev (linux/DiskSharing.cpp), mounted file systems from
// the kernel's mount table, mount(8), umount(8) and eject(1) run as argument vectors with a time bound.
//
// The mount point usually sits in a folder that other users can write to (/var/tmp), so it is handled as
// such a place must be: only a symbolic link or an empty folder is ever removed there, never followed and
// never emptied; a link is trusted only when this program's user made it; and the mount point is made only
// below folders that no other user can change.
#include "linux/OpticalHandler.h"

#include "Settings.h"
#include "linux/BoundedCommand.h"
#include "linux/DiskSharing.h"

#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mntent.h>
#include <sys/stat.h>
#include <unistd.h>

OpticalSystem OpticalHandler::system;

namespace
{
const char kDefaultMountPoint[] = "/var/tmp/.Nadrix";
const char kShareName[] = "vazuzev";
const char kDevicePrefix[] = "/dev/";
// The code an eject reports when the drive's device is not there.
constexpr int kNoSuchDevice = -41;

struct MountEntry
{
    std::string type;
    std::string mountOn;
    std::string from;
};

std::vector<MountEntry> ReadMountTable()
{
    std::vector<MountEntry> entries;
    FILE* table = setmntent(OpticalHandler::system.mountTable.c_str(), "r");
    if (!table)
        return entries;
    mntent entry;
    char buffer[8192];
    // getmntent turns the table's escapes ("\040" for a blank) back into the characters.
    while (getmntent_r(table, &entry, buffer, sizeof buffer))
        entries.push_back({entry.mnt_type, entry.mnt_dir, entry.mnt_fsname});
    endmntent(table);
    return entries;
}

enum class DiscFileSystem
{
    Iso9660,
    Udf,
    Hfs,
    Other
};

DiscFileSystem KindOf(const std::string& type)
{
    if (type == "iso9660")
        return DiscFileSystem::Iso9660;
    if (type == "udf")
        return DiscFileSystem::Udf;
    if (type == "hfsplus" || type == "hfs")
        return DiscFileSystem::Hfs;
    return DiscFileSystem::Other;
}

// path is base itself or lies below it (whole path parts: "/a/bc" is not below "/a/b").
bool IsAtOrBelow(const std::string& path, const std::string& base)
{
    return path.compare(0, base.size(), base) == 0 &&
           (path.size() == base.size() || path[base.size()] == '/');
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

void LogFailure(const wxString& text)
{
    wxLogError("%s", text);
}

wxString FromBytes(const std::string& text)
{
    wxString converted = wxString::FromUTF8(text.c_str());
    if (converted.empty() && !text.empty())
        converted = wxString(text.c_str(), wxConvISO8859_1);
    return converted;
}

// Removes what stands at path when it is a symbolic link (never followed) or an empty folder; a missing
// entry counts as removed. Anything else stays, with error set.
bool RemoveLinkOrEmptyFolder(const std::string& path, int& error)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
    {
        error = errno;
        return error == ENOENT;
    }
    int result;
    if (S_ISLNK(status.st_mode))
        result = unlink(path.c_str());
    else if (S_ISDIR(status.st_mode))
        result = rmdir(path.c_str());
    else
    {
        error = EEXIST;
        return false;
    }
    error = result == 0 ? 0 : errno;
    return result == 0;
}

// Makes sure that no other user can swap the mount point for something else: every folder above it belongs
// to root or to this user, and one that others may write to has the sticky bit (as /tmp and /var/tmp have).
// A folder there may be a symbolic link only when root or this user owns the link, since whoever owns it can
// point it elsewhere after the checks. The folders are checked from the top down; with `make`, a missing one
// is made once the folder above it has passed, else the walk ends there (nothing can lie below it).
bool CheckParents(const std::string& mountPoint, bool make, int& error, std::string& reason)
{
    std::vector<std::string> folders = {"/"};
    for (size_t slash = mountPoint.find('/', 1); slash != std::string::npos;
         slash = mountPoint.find('/', slash + 1))
        folders.push_back(mountPoint.substr(0, slash));
    const auto trusted = [](uid_t owner) { return owner == 0 || owner == geteuid(); };
    for (const std::string& folder : folders)
    {
        if (make && mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
        {
            error = errno;
            reason = folder + ": " + ErrorText(error);
            return false;
        }
        struct stat entry, status;
        const bool found = lstat(folder.c_str(), &entry) == 0;
        if (!found && !make && errno == ENOENT)
            return true;
        if (!found || stat(folder.c_str(), &status) != 0)
        {
            error = errno;
            reason = folder + ": " + ErrorText(error);
            return false;
        }
        if (!S_ISDIR(status.st_mode))
        {
            error = ENOTDIR;
            reason = folder + ": " + ErrorText(error);
            return false;
        }
        if (!trusted(entry.st_uid) || !trusted(status.st_uid))
        {
            error = EPERM;
            reason = folder + " belongs to another user";
            return false;
        }
        if ((status.st_mode & (S_IWGRP | S_IWOTH)) && !(status.st_mode & S_ISVTX))
        {
            error = EPERM;
            reason = "others may change " + folder;
            return false;
        }
    }
    return true;
}

// Removes the link or empty folder at the mount point (a missing one counts as removed), but never through a
// folder above it that another user could have pointed elsewhere.
bool RemoveMountPoint(const std::string& mountPoint, int& error, std::string& reason)
{
    if (!CheckParents(mountPoint, false, error, reason))
        return false;
    const bool removed = RemoveLinkOrEmptyFolder(mountPoint, error);
    reason = ErrorText(error);
    return removed;
}

// Shows a new window's contents at once without running the event loop (no timer, input or other event is
// handled meanwhile): the window system's events for this window alone are handled, every other event goes
// back to the queue in its order, and the window is drawn.
void DrawWithoutEventLoop(wxWindow* window)
{
    GdkWindow* gdkWindow = gtk_widget_get_window(window->GetHandle());
    if (!gdkWindow)
        return;
    GdkDisplay* display = gdk_window_get_display(gdkWindow);
    gdk_display_sync(display);
    std::vector<GdkEvent*> others;
    while (GdkEvent* event = gdk_display_get_event(display))
    {
        if (event->any.window && gdk_window_get_toplevel(event->any.window) == gdkWindow)
        {
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
        else
            others.push_back(event);
    }
    for (GdkEvent* event : others)
    {
        gdk_display_put_event(display, event);
        gdk_event_free(event);
    }
    gdk_window_invalidate_rect(gdkWindow, nullptr, TRUE);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gdkWindow, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_flush(display);
}

} // namespace

OpticalHandler::OpticalHandler() : enabled(false), mountKind(0)
{
    bsdPath[0] = '\0';
    std::unique_ptr<wxFileConfig> settings = OpenSettings();
    mountPoint = MountPointFromSetting(settings->Read("DiscMountPoint", kDefaultMountPoint));
}

OpticalHandler::~OpticalHandler() {}

wxString OpticalHandler::MountPointFromSetting(const wxString& setting)
{
    wxString path = setting;
    while (path.length() > 1 && path.EndsWith("/"))
        path.RemoveLast();
    bool usable = path.StartsWith("/") && path.length() > 1 && !path.Contains("//");
    wxStringTokenizer parts(path, "/");
    while (usable && parts.HasMoreTokens())
    {
        wxString part = parts.GetNextToken();
        usable = part != "." && part != "..";
    }
    return usable ? path : wxString(kDefaultMountPoint);
}

wxString OpticalHandler::VolumeNameOf(const std::string& mountOn)
{
    size_t slash = mountOn.rfind('/');
    return FromBytes(slash == std::string::npos ? mountOn : mountOn.substr(slash + 1));
}

bool OpticalHandler::IsDeviceOrPartition(const std::string& device, const std::string& from)
{
    if (device.empty() || from.compare(0, device.size(), device) != 0)
        return false;
    std::string suffix = from.substr(device.size());
    if (suffix.empty())
        return true;
    // Linux names a partition by the disk's name and a number, with a "p" between them when the disk's name
    // ends in a digit (sda1, sr0p1, nvme0n1p2).
    if (std::isdigit(static_cast<unsigned char>(device.back())))
    {
        if (suffix[0] != 'p')
            return false;
        suffix.erase(0, 1);
    }
    return !suffix.empty() && suffix.find_first_not_of("0123456789") == std::string::npos;
}

std::string OpticalHandler::MountPointBytes() const
{
    return std::string(mountPoint.utf8_str());
}

wxString OpticalHandler::GetMountPointWithSlash()
{
    return mountPoint + "/";
}

bool OpticalHandler::IsMountPoint(const wxString& path)
{
    return path.StartsWith(mountPoint);
}

bool OpticalHandler::FindDevice()
{
    char found[sizeof bsdPath];
    found[0] = '\0';
    for (int kind : {1, 0}) // DVD media first, then CD media
    {
        EjectableMediaIterator media;
        if (FindEjectableMedia(&media, kind) == 0 && NextMediaBSDPath(media, found, sizeof found) == 0)
            break;
        found[0] = '\0';
    }
    // No medium clears the device: a name kept from an earlier disc would make IsDiscMounted and Eject act on
    // a drive that no longer holds one.
    std::memcpy(bsdPath, found, sizeof bsdPath);
    return bsdPath[0] != '\0';
}

bool OpticalHandler::IsDiscInPlace()
{
    const std::string mountPath = MountPointBytes();
    for (const MountEntry& entry : ReadMountTable())
    {
        DiscFileSystem kind = KindOf(entry.type);
        if (kind == DiscFileSystem::Iso9660 && IsAtOrBelow(entry.mountOn, mountPath))
            return true;
        if (kind != DiscFileSystem::Udf)
            continue;
        char target[1024];
        ssize_t length = readlink(mountPath.c_str(), target, sizeof target);
        if (length < 0)
        {
            int error = errno;
            if (error != ENOENT)
                LogFailure(
                    wxString::Format("Failed to read mount point (code:%d '%s')", error, ErrorText(error)));
            continue;
        }
        if (size_t(length) >= sizeof target)
            continue;
        // Another user may have planted a link in a shared folder: only this user's own link counts.
        struct stat link;
        if (lstat(mountPath.c_str(), &link) != 0 || link.st_uid != geteuid())
            continue;
        if (IsAtOrBelow(std::string(target, size_t(length)), entry.mountOn))
            return true;
    }
    return false;
}

bool OpticalHandler::FindVolume(std::string& type, std::string& mountOn)
{
    for (const MountEntry& entry : ReadMountTable())
    {
        if (IsDeviceOrPartition(bsdPath, entry.from))
        {
            type = entry.type;
            mountOn = entry.mountOn;
            return true;
        }
    }
    return false;
}

void OpticalHandler::SetVolumePath(const std::string& path)
{
    volumePath = VolumeNameOf(path);
}

bool OpticalHandler::MountDisc()
{
    FindDevice();
    if (bsdPath[0] == '\0')
        return false;
    if (IsDiscInPlace())
        return true;
    const std::string mountPath = MountPointBytes();
    int error = 0;
    std::string reason;
    RemoveMountPoint(mountPath, error, reason);
    mountKind = 0;

    std::string type, mountOn;
    if (!FindVolume(type, mountOn))
        return false;
    switch (KindOf(type))
    {
    case DiscFileSystem::Iso9660:
    case DiscFileSystem::Udf:
        mountKind = 2;
        if (!CheckParents(mountPath, true, error, reason))
        {
            LogFailure(wxString::Format("Unable to mount disc (code: %d '%s')", error, FromBytes(reason)));
            return false;
        }
        if (symlink(mountOn.c_str(), mountPath.c_str()) != 0)
        {
            error = errno;
            LogFailure(wxString::Format("Unable to mount disc (code: %d '%s')", error, ErrorText(error)));
            return false;
        }
        SetVolumePath(mountOn);
        return true;
    case DiscFileSystem::Hfs:
    {
        mountKind = 1;
        int step = 0;
        error = 0;
        bool ready = CheckParents(mountPath, true, error, reason);
        if (ready)
        {
            // Whatever stands here after mkdir must be this user's own folder: mount(8) follows a link.
            struct stat folder;
            if (mkdir(mountPath.c_str(), 0755) != 0 && errno != EEXIST)
                error = errno;
            else if (lstat(mountPath.c_str(), &folder) != 0)
                error = errno;
            else if (!S_ISDIR(folder.st_mode))
                error = ENOTDIR;
            else if (folder.st_uid != geteuid())
                error = EPERM;
            else
                chmod(mountPath.c_str(), 0755); // the folder's mode does not hang on the umask
            if (error != 0)
            {
                ready = false;
                reason = ErrorText(error);
            }
        }
        if (ready)
        {
            step = 1;
            ready = MountWindowsDisc(error, reason);
        }
        if (!ready)
        {
            LogFailure(wxString::Format("Unable to mount Windows disc (code: %d/%d '%s')", error, step,
                                        FromBytes(reason)));
            return false;
        }
        volumePath.clear();
        return true;
    }
    case DiscFileSystem::Other:
        break;
    }
    return false;
}

bool OpticalHandler::MountWindowsDisc(int& code, std::string& reason)
{
    const std::string device = bsdPath;
    const std::string name = device.compare(0, 5, kDevicePrefix) == 0 ? device.substr(5) : std::string();
    DIR* folder = name.empty() ? nullptr : opendir(system.deviceFolder.c_str());
    if (!folder)
    {
        code = name.empty() ? ENODEV : errno;
        reason = ErrorText(code);
        return false;
    }
    std::vector<std::string> candidates;
    while (dirent* entry = readdir(folder))
    {
        if (IsDeviceOrPartition(name, entry->d_name))
            candidates.push_back(entry->d_name);
    }
    closedir(folder);

    code = ENODEV;
    reason = ErrorText(code);
    // One bound for the whole search, however many partitions the disc has.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(system.mountSeconds);
    for (const std::string& candidate : candidates)
    {
        if (std::chrono::steady_clock::now() >= until)
            break;
        // The device's path is one argument, whatever characters its name holds; it begins with "/dev/",
        // so it can never be taken for an option.
        CommandOutcome outcome = RunBoundedCommand(
            {system.mountProgram, "-t", "iso9660", "-o", "ro", kDevicePrefix + candidate, MountPointBytes()},
            system.mountSeconds, until);
        if (outcome.code == 0)
        {
            mountKind = 1;
            return true;
        }
        code = outcome.code;
        reason = outcome.reason;
    }
    LogFailure("Windows disc mounting failed");
    return false;
}

bool OpticalHandler::Unmount()
{
    bool result = true;
    const std::string mountPath = MountPointBytes();
    int error = 0;
    std::string reason;
    // umount follows the path too: through a folder another user controls, it could reach another mount.
    const bool trusted = CheckParents(mountPath, false, error, reason);
    if (mountKind == 1)
        result =
            trusted && RunBoundedCommand({system.umountProgram, mountPath}, system.mountSeconds).code == 0;
    if (!trusted || !RemoveMountPoint(mountPath, error, reason))
        LogFailure(wxString::Format("Mount point removal failed (code: %d '%s')", error, FromBytes(reason)));
    volumePath.clear();
    mountKind = 0;
    return result;
}

bool OpticalHandler::Eject()
{
    if (std::strlen(bsdPath) < 5)
        FindDevice();
    if (std::strlen(bsdPath) < 5)
        return false;

    wxDialog* dialog =
        new wxDialog(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, 100), 0, "dialog");
    dialog->Centre(wxBOTH);
    // The text is centred in the dialog by a sizer: alone in a dialog without one, it would fill it.
    wxStaticText* text = new wxStaticText(dialog, wxID_ANY, _("Ejecting disc.  Please wait."),
                                          wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    wxBoxSizer* centred = new wxBoxSizer(wxVERTICAL);
    centred->AddStretchSpacer();
    centred->Add(text, 0, wxALIGN_CENTRE_HORIZONTAL);
    centred->AddStretchSpacer();
    dialog->SetSizer(centred);
    dialog->Layout();
    dialog->Show();
    DrawWithoutEventLoop(dialog);

    int code;
    const std::string device = bsdPath;
    const std::string name = device.compare(0, 5, kDevicePrefix) == 0 ? device.substr(5) : device;
    struct stat node;
    if (lstat((system.deviceFolder + "/" + name).c_str(), &node) != 0)
        code = kNoSuchDevice;
    else
        code = RunBoundedCommand({system.ejectProgram, device}, system.ejectSeconds).code;

    dialog->Hide();
    if (code != 0)
        LogFailure(wxString::Format("Failed to eject disc (code: 0x%x)", unsigned(code)));
    dialog->Destroy();
    return code == 0;
}

bool OpticalHandler::IsDiscMounted()
{
    if (bsdPath[0] == '\0')
        return false;
    for (const MountEntry& entry : ReadMountTable())
    {
        if (IsDeviceOrPartition(bsdPath, entry.from))
            return true;
    }
    return false;
}

wxString OpticalHandler::GetVolumePath()
{
    return volumePath;
}

bool OpticalHandler::Enable()
{
    enabled = true;
    return true;
}

bool OpticalHandler::Disable()
{
    enabled = false;
    return true;
}

bool OpticalHandler::IsEnabled()
{
    return enabled;
}

bool OpticalHandler::GetSharePath(wxString& shareRoot, wxString& remainder, const wxString& localPath,
                                  const wxString& host)
{
    if (!enabled)
        return false;
    shareRoot = wxString::Format("\\\\%s\\%s", host, kShareName);
    return localPath.StartsWith(mountPoint, &remainder);
}
