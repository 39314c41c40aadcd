// The folder of this user where the program keeps what it downloads: the HTTP fetcher's working files, the
// files that the store window saves, WebKit's "installer_data.xml", and the installation's fixer files.
//
// It is "nadrixremote-<uid>" inside the temporary folder, made private (0700) when missing. Another local
// user can neither plant a symbolic link under a name the program writes nor swap a file it has written: an
// existing folder is used only when it is a real folder (not a symbolic link), belongs to this user and is
// writable by nobody else.
#pragma once

#include <wx/string.h>

// The folder's path, without a trailing "/". False, with the reason in `error` (a finished text for the
// user), when the folder cannot be made or is not safe to use.
bool GetDownloadFolder(wxString& folder, wxString& error);

// The same, for callers that only report: logs the reason (wxLogError) and returns "" when the folder
// cannot be used.
wxString GetDownloadFolder();

// Gives a file written in the download folder (`partPath`, made there by the caller with O_EXCL) its final
// name `path` in the same folder, atomically. A file already at `path` is replaced only when this program
// put it there (the same file, unchanged since); anything else there (another process's file, a folder, a
// link) stays as it is, and the call fails with the reason in `error` and removes `partPath`.
bool PlaceInDownloadFolder(const wxString& partPath, const wxString& path, wxString& error);
