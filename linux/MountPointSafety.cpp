// The mount point's safety checks, on POSIX calls: lstat sees a symbolic link as one, and nothing is followed
// that another user could have planted.
#include "linux/MountPointSafety.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string ErrorText(int error)
{
    return std::strerror(error);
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
} // namespace

bool CheckFoldersAbove(const std::string& mountPoint, bool make, int& error, std::string& reason)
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

bool MakeMountFolder(const std::string& mountPoint, int& error, std::string& reason)
{
    error = 0;
    if (!CheckFoldersAbove(mountPoint, true, error, reason))
        return false;
    // Whatever stands here after mkdir must be this user's own folder: mount(8) follows a link.
    struct stat folder;
    if (mkdir(mountPoint.c_str(), 0755) != 0 && errno != EEXIST)
        error = errno;
    else if (lstat(mountPoint.c_str(), &folder) != 0)
        error = errno;
    else if (!S_ISDIR(folder.st_mode))
        error = ENOTDIR;
    else if (folder.st_uid != geteuid())
        error = EPERM;
    else
        chmod(mountPoint.c_str(), 0755); // the folder's mode does not hang on the umask
    if (error == 0)
        return true;
    reason = ErrorText(error);
    return false;
}

bool RemoveMountPoint(const std::string& mountPoint, int& error, std::string& reason)
{
    if (!CheckFoldersAbove(mountPoint, false, error, reason))
        return false;
    const bool removed = RemoveLinkOrEmptyFolder(mountPoint, error);
    reason = ErrorText(error);
    return removed;
}
