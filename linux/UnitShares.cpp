// Listing a unit's shares with smbclient and picking its drive among them.
#include "linux/UnitShares.h"

#include "linux/BoundedCommand.h"

#include <glib.h>
#include <wx/arrstr.h>
#include <wx/intl.h>

#include <cstdio>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
const char* const DriveSuffix = " HD";
// The most of a password that smbclient reads from a password file; it reads nothing of an empty one.
const size_t PasswordFileBytes = 128;
// A file that smbclient reads as its standard input, by a name that opens it anew.
const char* const StandardInputFile = "/proc/self/fd/0";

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

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        ssize_t count = write(fd, text.data() + done, text.size() - done);
        if (count <= 0)
            return false;
        done += size_t(count);
    }
    return true;
}

// The lines of smbclient's authentication file for the account; the password's only when asked for.
std::string AccountLines(const SmbAccount& account, bool withPassword)
{
    std::string text = "username = " + std::string(account.user.utf8_str()) + "\n";
    if (withPassword)
        text += "password = " + std::string(account.password.utf8_str()) + "\n";
    return text + "domain = " + std::string(account.workgroup.utf8_str()) + "\n";
}

// An authentication file for smbclient on disk, readable by this user only, that holds no password; removed
// with the object.
class AuthenticationFile
{
public:
    explicit AuthenticationFile(const std::string& text)
    {
        std::string pattern = std::string(g_get_tmp_dir()) + "/nadrix-smb-XXXXXX";
        int fd = mkstemp(pattern.data());
        if (fd < 0)
            return;
        path = pattern;
        written = WriteAll(fd, text);
        written = close(fd) == 0 && written;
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

// A file of this program's in memory, never on disk, that smbclient gets as its standard input and reads by
// the name StandardInputFile, which opens it again from its start at each read. Closed with the object.
class MemoryFile
{
public:
    explicit MemoryFile(const std::string& text)
    {
        fd = memfd_create("nadrix-smb-account", MFD_CLOEXEC);
        if (fd >= 0 && !WriteAll(fd, text))
        {
            close(fd);
            fd = -1;
        }
    }
    ~MemoryFile()
    {
        if (fd >= 0)
            close(fd);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int Descriptor() const { return fd; }

private:
    int fd = -1;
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
    // smbclient drops the blanks at the start of a password in its authentication file. It takes the password
    // as it is from a password file (PASSWD_FILE; PASSWD_FD would be found empty after its first read), which
    // holds what fits: the rest of the account goes in an authentication file without it.
    const wxString& password = account.password;
    const bool passwordFile = !password.empty() && password.utf8_str().length() <= PasswordFileBytes;
    if (!passwordFile && (password.StartsWith(" ") || password.StartsWith("\t")))
    {
        *problem = wxString::Format(_("the unit's password in the settings begins with a blank and is longer "
                                      "than the %u bytes that smbclient takes with such a blank"),
                                    unsigned(PasswordFileBytes));
        return false;
    }
    std::vector<std::string> argv = {"smbclient", "--list=" + std::string(host.utf8_str()), "--grepable"};
    CommandInput input;
    std::unique_ptr<AuthenticationFile> onDisk;
    std::unique_ptr<MemoryFile> inMemory;
    if (passwordFile)
    {
        onDisk = std::make_unique<AuthenticationFile>(AccountLines(account, false));
        inMemory = std::make_unique<MemoryFile>(std::string(password.utf8_str()) + "\n");
        argv.push_back("--authentication-file=" + onDisk->Path());
        input.environment = {std::string("PASSWD_FILE=") + StandardInputFile};
    }
    else
    {
        inMemory = std::make_unique<MemoryFile>(AccountLines(account, true));
        argv.push_back(std::string("--authentication-file=") + StandardInputFile);
    }
    input.standardInput = inMemory->Descriptor();
    if ((onDisk && !onDisk->Ready()) || inMemory->Descriptor() < 0)
    {
        *problem = _("no private file for the unit's account could be written");
        return false;
    }
    std::string listing;
    const CommandOutcome outcome = RunBoundedCommandWithOutput(argv, seconds, &listing, 1 << 20, stop, input);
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
