// Reading the mount table through getmntent_r.
#include "linux/MountTable.h"

#include <cstdio>
#include <mntent.h>

std::vector<MountEntry> ReadMountTable(const std::string& path)
{
    std::vector<MountEntry> entries;
    FILE* table = setmntent(path.c_str(), "r");
    if (!table)
        return entries;
    mntent entry;
    // getmntent_r places the entry's strings in this buffer; each is copied into the MountEntry
    // before the next call reuses it.
    char buffer[8192];
    while (getmntent_r(table, &entry, buffer, sizeof buffer))
        entries.push_back({entry.mnt_type, entry.mnt_dir, entry.mnt_fsname, entry.mnt_opts});
    endmntent(table);
    return entries;
}
