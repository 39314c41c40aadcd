// The user's desktop folder, where the store's downloads land: the XDG desktop folder, which is ~/Desktop
// unless the user's XDG settings (user-dirs.dirs) name another.
#pragma once

#include <wx/string.h>

// The folder's path without a trailing "/". It is created (with its parents) when it does not exist yet, as
// the desktop's own tools would; the path is returned either way.
wxString GetDesktopFolder();
