// The program's settings file (~/.NadrixRemote). Every reader and writer opens it through here, so that every
// key reads back exactly as it was written: a value such as "$HOME" or "\$x" is text, never expanded.
//
// wx reports the lines of a settings file that it cannot parse through its log, which the toolkit shows as
// raw parser errors in a box (at the next idle time, or after the last window has gone), and it writes such
// lines back at the next save. The program judges the file itself instead: at start, unreadable lines are
// set aside with the whole file as it was, and a file that still holds them is only read, never written.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include <wx/fileconf.h>

// The settings store. The toolkit's own messages about the file stay out of sight. When the file holds lines
// that cannot be read, the store holds the readable ones and is never written back (see above). When the file
// is a symbolic link, the store writes the file at the end of its links, and the links stay; links that loop
// or lead to something other than a plain file are neither read nor written.
std::unique_ptr<wxFileConfig> OpenSettings();

// Writes what was changed; false when the file could not be written (or may not be: links as above). A store
// that holds only the readable lines of a file (above) has nothing to write to and succeeds.
bool SaveSettings(wxFileConfig& config);

// The settings file's path.
wxString SettingsFilePath();

// Whether the store writes value under key as a line that reads back as that same value. The toolkit writes
// control characters other than line ends and tabs as they are, and a line that holds one is unreadable
// (below), so a value that holds one (a unit's announced name may) cannot be kept.
bool SettingsHoldExactly(const wxString& key, const wxString& value);

// The numbers (from 1) of the lines of a settings file's content that cannot be read: bytes that are not
// UTF-8 text, control characters, and lines that are neither blank, a comment, a group header nor a
// KEY=VALUE pair as the toolkit reads them. Lines end at "\n", "\r\n" or a lone "\r", as the toolkit splits
// them.
std::vector<size_t> UnreadableSettingsLines(const std::string& content);

// Run at start, before the settings are read. When the file holds lines that cannot be read, the file as it
// was is kept as FILE.bad (FILE.bad.2 and on when that exists) and FILE keeps only its readable lines, so
// that nothing the user wrote is lost and later starts read it cleanly. Returns the one message for the
// user (which names the file and says that the defaults are used in place of those lines), or an empty text
// when the file is absent or fine.
wxString SetAsideUnreadableSettings();
