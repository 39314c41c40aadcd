// Listing a unit's shares with smbclient and picking its drive among them.
#include "linux/UnitShares.h"

#include "linux/BoundedCommand.h"

#include <glib.h>
#include <wx/arrstr.h>
#include <wx/intl.h>

#include <cstdio>
#include <unistd.h>

namespace
{
const char* const DriveSuffix = " HD";

// A host that smbclient takes as a host and nothing else: letters, digits, dots, dashes and underscores, not
// beginning with a dash.
bool IsPlainHost(const wxString& host)
{
    if (host.empty() || host[0] == '-')
        return false;
    for (wxUniChar c : host)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_'))
            return false;
    return true;
}

// A value that fits on one line of smbclient's authentication file.
bool FitsOnOneLine(const wxString& value)
{
    return value.find_first_of("\r\n") == wxString::npos;
}

// The authentication file for smbclient, readable by this user only; removed with the object.
class AuthenticationFile
{
public:
    explicit AuthenticationFile(const SmbAccount& account)
    {
        std::string pattern = std::string(g_get_tmp_dir()) + "/nadrix-smb-XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0)
            return;
        path = pattern;
        const std::string text = "username = " + std::string(account.user.utf8_str()) +
                                 "\npassword = " + std::string(account.password.utf8_str()) +
                                 "\ndomain = " + std::string(account.workgroup.utf8_str()) + "\n";
        size_t done = 0;
        while (done < text.size())
        {
            ssize_t count = write(fd, text.data() + done, text.size() - done);
            if (count <= 0)
                break;
            done += size_t(count);
        }
        written = close(fd) == 0 && done == text.size();
    }
    ~AuthenticationFile()
    {
        if (!path.empty())
            unlink(path.c_str());
    }
    AuthenticationFile(const AuthenticationFile&) = delete;
    AuthenticationFile& operator=(const AuthenticationFile&) = delete;

    bool Ready() const { return written; }
    const std::string& Path() const { return path; }

private:
    std::string path;
    bool written = false;
};

// The first line of text that is not blank.
wxString FirstLine(const std::string& text)
{
    for (wxString line : wxSplit(wxString::FromUTF8(text), '\n', '\0'))
        if (!line.Trim().Trim(false).empty())
            return line;
    return wxString();
}
} // namespace

std::vector<wxString> ParseDiskShares(const std::string& listing)
{
    std::vector<wxString> disks;
    for (const wxString& line : wxSplit(wxString::FromUTF8(listing), '\n', '\0'))
    {
        wxString rest;
        if (!line.StartsWith("Disk|", &rest))
            continue;
        const wxString name = rest.BeforeFirst('|');
        if (!name.empty())
            disks.push_back(name);
    }
    return disks;
}

bool PickUnitDrive(const std::vector<wxString>& disks, const wxString& host, wxString* drive,
                   wxString* problem)
{
    std::vector<wxString> drives;
    for (const wxString& disk : disks)
        if (disk.length() > wxStrlen(DriveSuffix) && disk.EndsWith(DriveSuffix))
            drives.push_back(disk);
    if (drives.size() == 1)
    {
        *drive = drives[0];
        return true;
    }
    if (drives.empty())
        *problem =
            wxString::Format(_("The drive of the unit at %s could not be found: it shares no drive whose "
                               "name ends in \"%s\"."),
                             host, DriveSuffix);
    else
    {
        wxString names;
        for (const wxString& name : drives)
            names += (names.empty() ? "\"" : ", \"") + name + "\"";
        *problem =
            wxString::Format(_("The unit at %s shares more than one drive (%s), so its own drive cannot "
                               "be told from its address. Choose the unit by its name in the Device "
                               "list."),
                             host, names);
    }
    return false;
}

bool ListDiskShares(const wxString& host, const SmbAccount& account, int seconds,
                    std::vector<wxString>* disks, wxString* problem, const std::atomic<bool>* stop)
{
    if (!IsPlainHost(host))
    {
        *problem = wxString::Format(_("\"%s\" is no address that its shares can be asked at"), host);
        return false;
    }
    if (!FitsOnOneLine(account.user) || !FitsOnOneLine(account.password) || !FitsOnOneLine(account.workgroup))
    {
        *problem = _("the unit's account in the settings holds a line break");
        return false;
    }
    AuthenticationFile authentication(account);
    if (!authentication.Ready())
    {
        *problem = _("no private file for the unit's account could be written");
        return false;
    }
    std::string listing;
    const CommandOutcome outcome =
        RunBoundedCommandWithOutput({"smbclient", "--list=" + std::string(host.utf8_str()), "--grepable",
                                     "--authentication-file=" + authentication.Path()},
                                    seconds, &listing, 1 << 20, stop);
    if (outcome.code != 0)
    {
        // smbclient writes some of its reasons (a refused account) to its standard output.
        const std::string generic = "smbclient exited with status";
        const wxString said = FirstLine(listing);
        *problem = outcome.reason.compare(0, generic.size(), generic) == 0 && !said.empty()
                       ? said
                       : wxString::FromUTF8(outcome.reason);
        return false;
    }
    *disks = ParseDiskShares(listing);
    return true;
}

bool FindUnitDrive(const wxString& host, const SmbAccount& account, wxString* drive, wxString* problem,
                   const std::atomic<bool>* stop)
{
    std::vector<wxString> disks;
    wxString why;
    if (!ListDiskShares(host, account, FindUnitDriveSeconds, &disks, &why, stop))
    {
        *problem =
            wxString::Format(_("The drive of the unit at %s could not be found: its shares could not be "
                               "listed (%s)."),
                             host, why);
        return false;
    }
    return PickUnitDrive(disks, host, drive, problem);
}
