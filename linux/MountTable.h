// The kernel's table of mounted file systems (/proc/self/mounts, or a file of the same form).
#pragma once

#include <string>
#include <vector>

struct MountEntry
{
    std::string type;    // the file system's type ("iso9660", "cifs")
    std::string mountOn; // where it is mounted
    std::string from;    // what is mounted there: a device ("/dev/sr0") or a share ("//host/share")
    std::string options; // its mount options, comma-separated ("ro,nosuid,user_id=1000")
};

// The table's entries in its order, with its escapes ("\040" for a blank) read back into the characters;
// none when the table cannot be read.
std::vector<MountEntry> ReadMountTable(const std::string& path = "/proc/self/mounts");
