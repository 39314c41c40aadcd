// Making and removing the disc's mount point. The mount point usually sits in a folder that other users can
// write to (/var/tmp), so it is handled as such a place must be: only a symbolic link or an empty folder is
// ever removed there, never followed and never emptied, and the mount point is made only below folders that
// no other user can change. A failure gives an errno value and a reason to show.
#pragma once

#include <string>

// Makes sure that no other user can swap the mount point for something else: every folder above it belongs
// to root or to this user, and one that others may write to has the sticky bit (as /tmp and /var/tmp have).
// A folder there may be a symbolic link only when root or this user owns the link, since whoever owns it can
// point it elsewhere after the checks. The folders are checked from the top down; with `make`, a missing one
// is made once the folder above it has passed, else the walk ends there (nothing can lie below it).
bool CheckFoldersAbove(const std::string& mountPoint, bool make, int& error, std::string& reason);

// Makes the mount point a folder of this user's own (mode 0755) to mount a file system on, below folders that
// pass CheckFoldersAbove.
bool MakeMountFolder(const std::string& mountPoint, int& error, std::string& reason);

// Removes the link or empty folder at the mount point (a missing one counts as removed), but never through a
// folder above it that another user could have pointed elsewhere.
bool RemoveMountPoint(const std::string& mountPoint, int& error, std::string& reason);
