// A support folder for viewer tests: a stand-in viewer at the place the launcher starts it from, which
// records its arguments and process ids, connects to the unit's viewer port (5900 + its display) and stays
// until it is killed. A file "mode" beside it changes that: "exit" ends it at once, "refused" ends it at once
// after saying on its error output that the unit refused the connection, "noconnect" stays without
// connecting.
#pragma once

#include "AppTestSupport.h"

#include <wx/ffile.h>
#include <wx/filefn.h>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

namespace apptest
{

class ViewerSupportFolder
{
public:
    ViewerSupportFolder()
    {
        // A blank in the folder's name shows that the two paths reach the viewer whole.
        folder = root.Path() + "/support folder";
        wxString macos = folder + "/Nadrix Remote Viewer.app/Contents/MacOS";
        wxFileName::Mkdir(macos, 0755, wxPATH_MKDIR_FULL);
        viewer = macos + "/Nadrix Remote Viewer";
        Write(viewer,
              "#!/bin/bash\n"
              "here=$(cd \"$(dirname \"$0\")/../../..\" && pwd)\n"
              "echo $$ > \"$here/viewer.pid\"\n"
              "printf '%s\\0' \"$0\" \"$@\" > \"$here/argv.part\" && mv \"$here/argv.part\" \"$here/argv\"\n"
              "mode=$(cat \"$here/mode\" 2>/dev/null)\n"
              "[ \"$mode\" = exit ] && exit 0\n"
              "if [ \"$mode\" = refused ]; then\n"
              "    echo \"Nadrix Remote Viewer: unable to connect to $7:$((5900 + $4)): Connection refused\" "
              ">&2\n"
              "    exit 1\n"
              "fi\n"
              "sleep 300 &\n"
              "echo $! > \"$here/child.pid\"\n"
              "if [ \"$mode\" != noconnect ]; then\n"
              "    { exec 3<>\"/dev/tcp/$7/$((5900 + $4))\"; } 2>/dev/null\n"
              "fi\n"
              "echo started > \"$here/started\"\n"
              "wait\n");
        chmod(viewer.utf8_str(), 0755);
        Write(folder + "/passwd", "secret\n");
        wxGetEnv("NADRIX_DATA_DIR", &previous);
        wxSetEnv("NADRIX_DATA_DIR", folder);
    }
    ~ViewerSupportFolder()
    {
        // Nothing a test started may outlive it.
        KillPid(ReadPid("viewer.pid"), folder);
        KillPid(ReadPid("child.pid"), "sleep");
        wxSetEnv("NADRIX_DATA_DIR", previous);
    }

    const wxString& Folder() const { return folder; }
    wxString Viewer() const { return viewer; }
    void SetMode(const char* mode) { Write(folder + "/mode", mode); }

    // The stand-in has started and, unless told otherwise, connected (or failed to).
    bool Started() const { return wxFileExists(folder + "/started"); }
    bool Launched() const { return wxFileExists(folder + "/argv"); }

    // The arguments the viewer received, its own path first.
    std::vector<wxString> Arguments() const
    {
        std::vector<wxString> arguments;
        wxFFile file(folder + "/argv", "rb");
        wxString bytes;
        if (!file.IsOpened())
            return arguments;
        std::string content;
        char buffer[4096];
        size_t got;
        while ((got = file.Read(buffer, sizeof buffer)) > 0)
            content.append(buffer, got);
        size_t start = 0;
        for (size_t nul; (nul = content.find('\0', start)) != std::string::npos; start = nul + 1)
            arguments.push_back(wxString::FromUTF8(content.substr(start, nul - start)));
        return arguments;
    }

    long ReadPid(const char* name) const
    {
        wxFFile file(folder + "/" + name, "r");
        wxString text;
        long pid = 0;
        if (file.IsOpened() && file.ReadAll(&text))
            text.Trim().ToLong(&pid);
        return pid;
    }

    // Gone, or only a zombie waiting for its parent.
    static bool ProcessGone(long pid)
    {
        if (pid <= 0)
            return true;
        if (kill(pid, 0) != 0)
            return errno == ESRCH;
        // The process may end between the two looks; its vanished file is no error for the test's log.
        wxLogNull quiet;
        wxFFile stat(wxString::Format("/proc/%ld/stat", pid), "r");
        wxString text;
        if (!stat.IsOpened() || !stat.ReadAll(&text))
            return true;
        int close = text.Find(')', true);
        return close != wxNOT_FOUND && text.Mid(close + 2, 1) == "Z";
    }

private:
    static void Write(const wxString& path, const char* text)
    {
        wxFFile file(path, "w");
        file.Write(wxString::FromUTF8(text));
    }
    // Kills the process only while it still is what the stand-in started: a viewer that ended long ago may
    // have left its number to a process of another test running at the same time.
    static void KillPid(long pid, const wxString& commandLinePart)
    {
        if (pid <= 0 || ProcessGone(pid))
            return;
        wxLogNull quiet;
        wxFFile cmdline(wxString::Format("/proc/%ld/cmdline", pid), "rb");
        std::string bytes;
        char buffer[4096];
        size_t got;
        while (cmdline.IsOpened() && (got = cmdline.Read(buffer, sizeof buffer)) > 0)
            bytes.append(buffer, got);
        if (bytes.find(commandLinePart.utf8_str().data()) != std::string::npos)
            kill(pid, SIGKILL);
    }

    TempFolder root;
    wxString folder;
    wxString viewer;
    wxString previous;
};

inline unsigned IpFromDotted(const std::string& dotted)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    sscanf(dotted.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    return (a << 24) | (b << 16) | (c << 8) | d;
}

} // namespace apptest
