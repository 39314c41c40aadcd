// A file of this computer that someone else names (a page in the web view, a link on a disc): where it really
// is, and whether that lies in a given folder.
#pragma once

#include <wx/string.h>

#include <string>

// path's real path: every symbolic link and every "." and ".." part resolved; empty when no file is there.
std::string RealPath(const std::string& path);

// path is base itself or lies below it, by whole path parts ("/a/bc" is not below "/a/b"); never for an empty
// path or base.
bool IsAtOrBelow(const std::string& path, const std::string& base);

// The file's absolute path with every symbolic link and every "." and ".." part resolved. False when no file
// is there (a name holding a NUL character names none) or when the real path is not UTF-8 text.
bool RealPathOf(const wxString& path, wxString* realPath);
