// Lends this computer's CD/DVD drive to a unit: finds the drive's device through libudev, makes the disc's
// contents reachable at one local mount point (the "DiscMountPoint" setting, which Samba shares as
// "vazuzev"), unmounts and ejects the disc, and turns a path on the disc into the share path the unit mounts.
// A disc the desktop has mounted is reached through a symbolic link at the mount point; the ISO 9660 side of
// a hybrid Mac/Windows disc, whose Mac side the desktop has mounted, is read in user space by fuseiso and
// mounted at the mount point through FUSE. Everything is synchronous.
#pragma once

#include "OpticalHandlerInterface.h"
#include "linux/BoundedCommand.h"

#include <wx/string.h>

#include <cstdint>
#include <string>
#include <vector>

// Where the handler meets the system. Tests point these at a mount-table file, a folder standing for /dev
// and stand-in programs.
struct OpticalSystem
{
    std::string mountTable = "/proc/self/mounts";
    std::string deviceFolder = "/dev";
    // Linux refuses to mount a block device a second time with another file system, and mount(8) needs root:
    // fuseiso reads the ISO 9660 side straight from the device, and needs only fusermount, as fusermount -u
    // does to take the mount away again.
    std::string mountProgram = "fuseiso";
    std::string umountProgram = "fusermount";
    std::string ejectProgram = "eject";
    // Each command is stopped when it has not finished within its bound (a bad disc can keep a drive busy).
    int mountSeconds = 60;
    int ejectSeconds = 30;
};

class OpticalHandler : public OpticalHandlerInterface
{
public:
    OpticalHandler();
    ~OpticalHandler() override;

    wxString GetMountPointWithSlash() override;
    bool IsMountPoint(const wxString& path) override;
    bool MountDisc() override;
    bool Unmount() override;
    bool Eject() override;
    bool IsDiscMounted() override;
    wxString GetVolumePath() override;
    bool Enable() override;
    bool Disable() override;
    bool IsEnabled() override;
    // The share root "\\HOST\vazuzev" and the part of localPath below the mount point; false while sharing
    // is off (both outputs untouched) or when localPath is not below the mount point (shareRoot is set).
    virtual bool GetSharePath(wxString& shareRoot, wxString& remainder, const wxString& localPath,
                              const wxString& host);
    // The real path (links resolved) lies on the disc now in the drive: in a folder that one of the drive's
    // volumes is mounted on.
    bool HoldsPath(const wxString& realPath);
    // The real path of the folder that volume is mounted on; empty when realPath lies on no disc in the
    // drive.
    wxString VolumeHolding(const wxString& realPath);

    static OpticalSystem system;

    // The mount point named by the "DiscMountPoint" text: an absolute path without "." or ".." parts, with
    // its trailing slashes dropped; anything else gives the default "/var/tmp/.Nadrix".
    static wxString MountPointFromSetting(const wxString& setting);
    // The volume name the unit is told for a disc mounted at mountOn: the last part of the path (the desktop
    // mounts a disc at /media/USER/LABEL or /run/media/USER/LABEL, so this is the disc's label).
    static wxString VolumeNameOf(const std::string& mountOn);
    // Whether the device path from names the disc device or one of its partitions ("/dev/sr0", "/dev/sr0p1";
    // "/dev/sda1" for "/dev/sda"), never another device whose name merely begins the same ("/dev/sr10").
    static bool IsDeviceOrPartition(const std::string& device, const std::string& from);
    // The command that mounts the ISO 9660 side of the disc device at mountPoint, and the one that unmounts
    // it again.
    static std::vector<std::string> IsoSideMountCommand(const std::string& device,
                                                        const std::string& mountPoint);
    static std::vector<std::string> IsoSideUnmountCommand(const std::string& mountPoint);

private:
    bool FindDevice();
    bool IsDiscInPlace();
    bool FindVolume(std::string& type, std::string& mountOn);
    void SetVolumePath(const std::string& path);
    bool MountWindowsDisc(int& code, std::string& reason);
    std::string MountPointBytes() const;

    char bsdPath[1024];
    wxString mountPoint;
    bool enabled;
    wxString volumePath;
    int32_t mountKind;
};
