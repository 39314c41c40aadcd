// The CD/DVD drive as the optical-drive handler sees it in the Plantory tests: a DVD drive "/dev/sr0" that
// umockdev shows to libudev, a disc that the desktop has mounted at FOLDER/media/me/Install Disc (a
// mount-table file names it), a folder standing for /dev, and stand-ins of mount, umount and eject that
// record their arguments in FOLDER/commands. The handler's mount point is FOLDER/shared/.Nadrix. Include it
// in a program that runs under umockdev (support/UnderUmockdev.h).
#pragma once

#include "linux/OpticalHandler.h"

#include <umockdev.h>

#include <filesystem>
#include <fstream>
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
    FakedOpticalDrive()
    {
        char pattern[] = "/tmp/nadrix-drive-XXXXXX";
        root = mkdtemp(pattern);
        chmod(root.c_str(), 0755);
        for (const char* folder : {"/dev", "/bin", "/shared", "/media/me/Install Disc/Setup"})
            std::filesystem::create_directories(root + folder);
        Write(root + "/media/me/Install Disc/Setup.exe", "installer on the disc");
        Write(root + "/media/me/Install Disc/Setup/data.bin", "disc data");
        Write(root + "/mounts",
              "proc /proc proc rw 0 0\n/dev/sr0 " + root + "/media/me/Install\\040Disc udf ro,nosuid 0 0\n");
        Write(root + "/dev/sr0", "");
        const std::string script =
            "#!/bin/sh\nprintf '%s\\n' \"${0##*/} $*\" >> '" + root + "/commands'\nexit 0\n";
        for (const char* name : {"mount", "umount", "eject"})
        {
            Write(root + "/bin/" + name, script);
            chmod((root + "/bin/" + name).c_str(), 0755);
        }
        saved = OpticalHandler::system;
        OpticalHandler::system.mountTable = root + "/mounts";
        OpticalHandler::system.deviceFolder = root + "/dev";
        OpticalHandler::system.mountProgram = root + "/bin/mount";
        OpticalHandler::system.umountProgram = root + "/bin/umount";
        OpticalHandler::system.ejectProgram = root + "/bin/eject";
        mountPoint = root + "/shared/.Nadrix";
    }
    ~FakedOpticalDrive()
    {
        OpticalHandler::system = saved;
        if (bed)
            g_object_unref(bed);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored); // removes links, never what they lead to
    }
    FakedOpticalDrive(const FakedOpticalDrive&) = delete;
    FakedOpticalDrive& operator=(const FakedOpticalDrive&) = delete;

    // The DVD in its drive, as libudev reports it.
    bool InsertDisc()
    {
        bed = umockdev_testbed_new();
        const char* properties[] = {"DEVNAME", "/dev/sr0",           "ID_CDROM", "1",    "ID_CDROM_MEDIA",
                                    "1",       "ID_CDROM_MEDIA_DVD", "1",        nullptr};
        gchar* path = umockdev_testbed_add_devicev(bed, "block", "sr0", nullptr, nullptr,
                                                   const_cast<gchar**>(properties));
        const bool added = path != nullptr;
        g_free(path);
        return added;
    }

    // The commands the stand-ins ran, one line each ("eject /dev/sr0").
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> lines;
        std::ifstream in(root + "/commands");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    int Ejects() const
    {
        int count = 0;
        for (const std::string& line : Commands())
            count += line == "eject /dev/sr0";
        return count;
    }
    // The disc is linked at the mount point.
    bool Linked() const
    {
        char target[4096];
        return readlink(mountPoint.c_str(), target, sizeof target) > 0;
    }

    std::string root;
    std::string mountPoint;

private:
    static void Write(const std::string& path, const std::string& content) { std::ofstream(path) << content; }

    OpticalSystem saved;
    UMockdevTestbed* bed = nullptr;
};
} // namespace plantorytest
