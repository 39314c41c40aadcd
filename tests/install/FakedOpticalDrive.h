// The CD/DVD drive as the optical-drive handler sees it in tests: optical drives that umockdev shows to
// libudev, volumes the desktop has mounted below FOLDER/media/me (a mount-table file names them), a folder
// standing for /dev, and one stand-in script serving as fuseiso, fusermount and eject. The stand-in records
// each call in FOLDER/commands and exits as the test plans (a fuseiso that succeeds adds its FUSE mount's
// line to the mount table, fusermount -u removes it). The handler's mount point is FOLDER/shared/.Nadrix.
// Include it in a program that runs under umockdev (support/UnderUmockdev.h).
#pragma once

#include "linux/OpticalHandler.h"

#include <umockdev.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plantorytest
{
class FakedOpticalDrive
{
public:
    // One call of a stand-in: its name, then its arguments.
    using Call = std::vector<std::string>;

    FakedOpticalDrive()
    {
        bed = umockdev_testbed_new();
        char pattern[] = "/tmp/nadrix-drive-XXXXXX";
        root = mkdtemp(pattern);
        chmod(root.c_str(), 0755);
        for (const char* folder : {"/dev", "/bin", "/shared", "/media", "/media/me"})
            MakeFolder(root + folder);
        WriteFile(root + "/mounts", "sysfs /sys sysfs rw 0 0\nproc /proc proc rw 0 0\n");
        std::string script = kStandIn;
        script.replace(script.find("ROOT"), 4, root);
        for (const char* name : {"fuseiso", "fusermount", "eject"})
            WriteFile(root + "/bin/" + name, script, 0755);
        saved = OpticalHandler::system;
        OpticalHandler::system.mountTable = root + "/mounts";
        OpticalHandler::system.deviceFolder = root + "/dev";
        OpticalHandler::system.mountProgram = root + "/bin/fuseiso";
        OpticalHandler::system.umountProgram = root + "/bin/fusermount";
        OpticalHandler::system.ejectProgram = root + "/bin/eject";
        mountPoint = root + "/shared/.Nadrix";
    }
    ~FakedOpticalDrive()
    {
        OpticalHandler::system = saved;
        g_object_unref(bed);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored); // removes links, never what they lead to
    }
    FakedOpticalDrive(const FakedOpticalDrive&) = delete;
    FakedOpticalDrive& operator=(const FakedOpticalDrive&) = delete;

    // An optical drive holding a DVD (dvd true) or a CD, as libudev reports it, and its node in the /dev
    // folder. False when umockdev could not add it.
    bool AddDrive(const std::string& name, bool dvd)
    {
        const std::string devname = "/dev/" + name;
        const char* properties[] = {"DEVNAME",
                                    devname.c_str(),
                                    "ID_CDROM",
                                    "1",
                                    "ID_CDROM_MEDIA",
                                    "1",
                                    dvd ? "ID_CDROM_MEDIA_DVD" : "ID_CDROM_MEDIA_CD",
                                    "1",
                                    nullptr};
        gchar* path = umockdev_testbed_add_devicev(bed, "block", name.c_str(), nullptr, nullptr,
                                                   const_cast<gchar**>(properties));
        if (!path)
            return false;
        syspaths[name] = path;
        g_free(path);
        WriteFile(root + "/dev/" + name, "");
        return true;
    }

    void RemoveDrive(const std::string& name) { umockdev_testbed_remove_device(bed, syspaths[name].c_str()); }

    // A test bed without devices (a device once added cannot be added again to the same bed).
    void NewTestbed()
    {
        g_object_unref(bed);
        bed = umockdev_testbed_new();
        syspaths.clear();
    }

    // A volume the desktop mounted from device at ROOT/media/me/LABEL, holding SETUP.EXE.
    std::string AddSystemMount(const std::string& device, const std::string& label, const std::string& type)
    {
        const std::string folder = MountVolume(device, label, type);
        WriteFile(folder + "/SETUP.EXE", "installer on " + label);
        return folder;
    }

    // The DVD "Install Disc" in drive sr0, mounted by the desktop, holding Setup.exe and Setup/data.bin.
    bool InsertDisc()
    {
        if (!AddDrive("sr0", true))
            return false;
        const std::string disc = MountVolume("/dev/sr0", "Install Disc", "udf");
        MakeFolder(disc + "/Setup");
        WriteFile(disc + "/Setup.exe", "installer on the disc");
        WriteFile(disc + "/Setup/data.bin", "disc data");
        return true;
    }

    // How the stand-in named program answers its next calls, one line each: "CODE [MESSAGE]" exits with CODE
    // after writing MESSAGE to standard error, "sleep" hangs; once the lines are used up, calls succeed.
    void Plan(const std::string& program, const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        WriteFile(root + "/plan-" + program, text);
    }

    // The calls the stand-ins took, in their order.
    std::vector<Call> Calls() const
    {
        std::vector<Call> calls;
        std::ifstream lines(root + "/commands");
        for (std::string line; std::getline(lines, line);)
        {
            Call call;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '\0');)
                call.push_back(field);
            calls.push_back(call);
        }
        return calls;
    }
    // The calls as text, one a line ("eject /dev/sr0"), for a failure message.
    std::string CallsText() const
    {
        std::string text;
        for (const Call& call : Calls())
        {
            for (size_t i = 0; i < call.size(); ++i)
                text += (i ? " " : "") + call[i];
            text += "\n";
        }
        return text;
    }
    int Ejects() const
    {
        int count = 0;
        for (const Call& call : Calls())
            count += call == Call{"eject", "/dev/sr0"};
        return count;
    }
    // The disc is linked at the mount point.
    bool Linked() const
    {
        char target[4096];
        return readlink(mountPoint.c_str(), target, sizeof target) > 0;
    }

    static void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
    {
        std::ofstream(path) << text;
        chmod(path.c_str(), mode);
    }
    static void MakeFolder(const std::string& path, mode_t mode = 0755)
    {
        mkdir(path.c_str(), mode);
        chmod(path.c_str(), mode);
    }

    std::string root;
    std::string mountPoint;

private:
    // An empty volume the desktop mounted from device at ROOT/media/me/LABEL.
    std::string MountVolume(const std::string& device, const std::string& label, const std::string& type)
    {
        const std::string folder = root + "/media/me/" + label;
        MakeFolder(folder);
        std::ofstream(root + "/mounts", std::ios::app)
            << Escaped(device) << " " << Escaped(folder) << " " << type << " ro,nosuid,nodev 0 0\n";
        return folder;
    }

    // How the kernel's mount table writes a path: a blank becomes "\040".
    static std::string Escaped(const std::string& path)
    {
        std::string text;
        for (char c : path)
            text += c == ' ' ? std::string("\\040") : std::string(1, c);
        return text;
    }

    // The stand-in. Each call appends its name and arguments (NUL-separated, one call a line) to
    // ROOT/commands, then takes the first line of ROOT/plan-NAME (see Plan). While ROOT/capture-windows
    // exists, eject first records each visible window of the program that ran it: its size and the mean
    // brightness of its pixels, in ROOT/windows.txt.
    static constexpr const char* kStandIn = R"SH(#!/bin/sh
root='ROOT'
prog=${0##*/}
{ printf '%s\0' "$prog" "$@"; printf '\n'; } >> "$root/commands"
plan="$root/plan-$prog"
line=""
if [ -s "$plan" ]; then line=$(head -n 1 "$plan"); sed -i 1d "$plan"; fi
code=${line%% *}
message=${line#* }
[ -n "$code" ] || code=0
[ "$code" = sleep ] && exec sleep 60
if [ "$prog" = eject ] && [ -e "$root/capture-windows" ]; then
    for id in $(xdotool search --onlyvisible --pid "$PPID"); do
        size=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: //p')
        printf '%s %s\n' "$size" "$(import -window "$id" png:- | convert png:- -format '%[fx:mean]' info:)"
    done > "$root/windows.txt" 2>&1
fi
if [ "$code" != 0 ]; then
    [ "$message" = "$line" ] || printf '%s\n' "$message" >&2
    exit "$code"
fi
esc() { printf '%s' "$1" | sed 's/ /\\040/g'; }
case "$prog" in
fuseiso)
    printf 'fuseiso %s fuse.fuseiso ro,nosuid,nodev,relatime,user_id=%s,group_id=%s 0 0\n' \
        "$(esc "$3")" "$(id -ru)" "$(id -rg)" >> "$root/mounts" ;;
fusermount)
    MP=$(esc "$2") awk '$2 != ENVIRON["MP"]' "$root/mounts" > "$root/mounts.new"
    mv "$root/mounts.new" "$root/mounts" ;;
esac
exit 0
)SH";

    OpticalSystem saved;
    UMockdevTestbed* bed = nullptr;
    std::map<std::string, std::string> syspaths;
};
} // namespace plantorytest
