// The optical-drive handler on Linux: media from libudev (linux/DiskSharing.cpp), mounted file systems from
// the kernel's mount table, fuseiso, fusermount and eject(1) run as argument vectors with a time bound.
//
// The mount point usually sits in a folder that other users can write to (/var/tmp): it is made and removed
// as linux/MountPointSafety.h says, and a link found there is trusted only when this program's user made it.
#include "linux/OpticalHandler.h"

#include "Settings.h"
#include "linux/BoundedCommand.h"
#include "linux/DiskSharing.h"
#include "linux/DrawWithoutEventLoop.h"
#include "linux/LocalFileName.h"
#include "linux/MountPointSafety.h"
#include "linux/MountTable.h"
#include "unitlink/TextFromBytes.h"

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
#include <cstdlib>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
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

enum class DiscFileSystem
{
    Iso9660,
    IsoThroughFuse,
    Udf,
    Hfs,
    Other
};

DiscFileSystem KindOf(const std::string& type)
{
    if (type == "iso9660")
        return DiscFileSystem::Iso9660;
    if (type == "fuse.fuseiso")
        return DiscFileSystem::IsoThroughFuse;
    if (type == "udf")
        return DiscFileSystem::Udf;
    if (type == "hfsplus" || type == "hfs")
        return DiscFileSystem::Hfs;
    return DiscFileSystem::Other;
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

// A FUSE mount names the user who made it among its options ("user_id=1000", the real user id). Any user
// may mount FUSE on a folder of their own, so only this user's mount at the mount point is the handler's.
bool MountedByThisUser(const std::string& options)
{
    const std::string mine = "user_id=" + std::to_string(getuid());
    std::string padded = "," + options + ",";
    return padded.find("," + mine + ",") != std::string::npos;
}

void LogFailure(const wxString& text)
{
    wxLogError("%s", text);
}

// The device path of the medium in the drive, a DVD before a CD, into found (of size bytes); empty without
// one.
void FindMedium(char* found, size_t size)
{
    found[0] = '\0';
    for (int kind : {1, 0}) // DVD media first, then CD media
    {
        EjectableMediaIterator media;
        if (FindEjectableMedia(&media, kind) == 0 && NextMediaBSDPath(media, found, size) == 0)
            break;
        found[0] = '\0';
    }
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
    return TextFromBytes(slash == std::string::npos ? mountOn : mountOn.substr(slash + 1));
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

std::vector<std::string> OpticalHandler::IsoSideMountCommand(const std::string& device,
                                                             const std::string& mountPoint)
{
    // The device's path is one argument, whatever characters its name holds; it is absolute, so it can never
    // be taken for an option. -n keeps fuseiso from writing its own table in the home folder. A FUSE mount
    // is closed to every process but its owner's, root's included, and Samba serves a share as the user it
    // is forced to while keeping root as its saved user: allow_root lets it in, nobody else.
    return {system.mountProgram, "-n", device, mountPoint, "-o", "ro,allow_root"};
}

std::vector<std::string> OpticalHandler::IsoSideUnmountCommand(const std::string& mountPoint)
{
    return {system.umountProgram, "-u", mountPoint};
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
    FindMedium(found, sizeof found);
    // No medium clears the device: a name kept from an earlier disc would make IsDiscMounted and Eject act on
    // a drive that no longer holds one.
    std::memcpy(bsdPath, found, sizeof bsdPath);
    return bsdPath[0] != '\0';
}

bool OpticalHandler::IsDiscInPlace()
{
    const std::string mountPath = MountPointBytes();
    for (const MountEntry& entry : ReadMountTable(system.mountTable))
    {
        DiscFileSystem kind = KindOf(entry.type);
        const bool ownMount = kind == DiscFileSystem::Iso9660 ||
                              (kind == DiscFileSystem::IsoThroughFuse && MountedByThisUser(entry.options));
        if (ownMount && IsAtOrBelow(entry.mountOn, mountPath))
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
    for (const MountEntry& entry : ReadMountTable(system.mountTable))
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
        if (!CheckFoldersAbove(mountPath, true, error, reason))
        {
            LogFailure(
                wxString::Format("Unable to mount disc (code: %d '%s')", error, TextFromBytes(reason)));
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
        bool ready = MakeMountFolder(mountPath, error, reason);
        if (ready)
        {
            step = 1;
            ready = MountWindowsDisc(error, reason);
        }
        if (!ready)
        {
            LogFailure(wxString::Format("Unable to mount Windows disc (code: %d/%d '%s')", error, step,
                                        TextFromBytes(reason)));
            return false;
        }
        volumePath.clear();
        return true;
    }
    case DiscFileSystem::IsoThroughFuse:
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
        CommandOutcome outcome =
            RunBoundedCommand(IsoSideMountCommand(system.deviceFolder + "/" + candidate, MountPointBytes()),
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
    // fusermount follows the path too: through a folder another user controls, it could reach another mount.
    const bool trusted = CheckFoldersAbove(mountPath, false, error, reason);
    if (mountKind == 1)
        result =
            trusted && RunBoundedCommand(IsoSideUnmountCommand(mountPath), system.mountSeconds).code == 0;
    if (!trusted || !RemoveMountPoint(mountPath, error, reason))
        LogFailure(
            wxString::Format("Mount point removal failed (code: %d '%s')", error, TextFromBytes(reason)));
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

wxString OpticalHandler::VolumeHolding(const wxString& path)
{
    // The medium in the drive now, looked up without changing the device the handler works with.
    char medium[sizeof bsdPath];
    FindMedium(medium, sizeof medium);
    if (medium[0] == '\0' || path.empty())
        return wxString();
    const std::string file(path.utf8_str());
    for (const MountEntry& entry : ReadMountTable(system.mountTable))
    {
        if (!IsDeviceOrPartition(medium, entry.from))
            continue;
        const std::string volume = RealPath(entry.mountOn);
        if (IsAtOrBelow(file, volume))
            return wxString::FromUTF8(volume.c_str());
    }
    return wxString();
}

bool OpticalHandler::HoldsPath(const wxString& path)
{
    return !VolumeHolding(path).empty();
}

bool OpticalHandler::IsDiscMounted()
{
    std::string type, mountOn;
    return FindVolume(type, mountOn);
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
