// Reading XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/user-dirs.dirs). The file is
// read on every call rather than through GLib, whose answer is fixed for the process's life.
#include "linux/DesktopFolder.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/textfile.h>
#include <wx/utils.h>

namespace
{
wxString HomeFolder()
{
    wxString home = wxGetHomeDir();
    while (home.length() > 1 && home.EndsWith("/"))
        home.RemoveLast();
    return home;
}

// The value of XDG_DESKTOP_DIR as the file writes it: "$HOME/..." or an absolute path, in double quotes,
// with backslash escapes. Empty when the file does not name the folder in one of these forms.
wxString ConfiguredDesktop(const wxString& home)
{
    wxString configHome;
    if (!wxGetEnv("XDG_CONFIG_HOME", &configHome) || !configHome.StartsWith("/"))
        configHome = home + "/.config";
    const wxString file = configHome + "/user-dirs.dirs";
    wxTextFile text;
    if (!wxFileExists(file) || !text.Open(file, wxConvUTF8))
        return wxString();
    wxString found;
    for (wxString line = text.GetFirstLine(); !text.Eof(); line = text.GetNextLine())
    {
        line.Trim(false).Trim(true);
        if (!line.StartsWith("XDG_DESKTOP_DIR="))
            continue;
        wxString value = line.Mid(16);
        if (value.length() < 2 || !value.StartsWith("\"") || !value.EndsWith("\""))
            continue;
        value = value.Mid(1, value.length() - 2);
        wxString unescaped;
        for (size_t i = 0; i < value.length(); ++i)
        {
            if (value[i] == '\\' && i + 1 < value.length())
                ++i;
            unescaped += value[i];
        }
        if (unescaped.StartsWith("$HOME"))
        {
            const wxString rest = unescaped.Mid(5);
            if (!rest.empty() && !rest.StartsWith("/"))
                continue;
            found = home + rest;
        }
        else if (unescaped.StartsWith("/"))
            found = unescaped;
    }
    text.Close();
    while (found.length() > 1 && found.EndsWith("/"))
        found.RemoveLast();
    return found;
}
} // namespace

wxString GetDesktopFolder()
{
    const wxString home = HomeFolder();
    wxString desktop = ConfiguredDesktop(home);
    if (desktop.empty())
        desktop = home + "/Desktop";
    if (!wxDirExists(desktop))
        wxFileName::Mkdir(desktop, 0755, wxPATH_MKDIR_FULL);
    return desktop;
}
