// The private download folder: made and checked with POSIX calls (lstat, so a symbolic link is seen as one),
// and files given their names there without ever following a link or replacing what someone else put there.
//
// Which files the program itself saved there is kept in a small ledger in the folder, one line per file
// ("device inode size mtime-seconds mtime-nanoseconds"), so that a later run may replace them too. The
// ledger's name holds a "%", which no file saved under a name from the network can have.
#include "DownloadFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace
{
const char* const LedgerName = ".nadrixremote%saved";
// A ledger grown past this is started afresh: the files it named can then no longer be replaced, only kept.
const off_t LedgerLimit = 1024 * 1024;

std::string Identity(const struct stat& st)
{
    char line[128];
    std::snprintf(line, sizeof line, "%llu %llu %lld %lld %ld\n", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
    return line;
}

std::string LedgerPath(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return (slash == std::string::npos ? std::string(".") : file.substr(0, slash)) + "/" + LedgerName;
}

std::string ReadLedger(const std::string& file)
{
    std::string text;
    const int fd = ::open(LedgerPath(file).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[16384];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= size_t(LedgerLimit);)
        text.append(buffer, size_t(n));
    ::close(fd);
    return text;
}

// Whether the program saved the file at `file` (and nobody has changed or linked it since).
bool SavedByUs(const std::string& file)
{
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_nlink != 1)
        return false;
    const std::string line = Identity(st);
    const std::string ledger = ReadLedger(file);
    for (size_t at = ledger.find(line); at != std::string::npos; at = ledger.find(line, at + 1))
    {
        if (at == 0 || ledger[at - 1] == '\n')
            return true;
    }
    return false;
}

void RecordSaved(const std::string& file)
{
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0)
        return;
    const int fd =
        ::open(LedgerPath(file).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat ledger;
    if (::fstat(fd, &ledger) == 0 && S_ISREG(ledger.st_mode))
    {
        if (ledger.st_size > LedgerLimit)
            (void)::ftruncate(fd, 0);
        const std::string line = Identity(st);
        (void)::write(fd, line.data(), line.size());
    }
    ::close(fd);
}
} // namespace

bool GetDownloadFolder(wxString& folder, wxString& error)
{
    folder = wxString::Format("%s/nadrixremote-%lu", wxStandardPaths::Get().GetTempDir(),
                              static_cast<unsigned long>(::geteuid()));
    const std::string path(folder.fn_str());
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = wxString::Format(_("Downloads cannot be saved: the folder '%s' could not be made (%s)."),
                                 folder, wxSysErrorMsgStr(errno));
        return false;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
    {
        error = wxString::Format(_("Downloads cannot be saved: the folder '%s' could not be made (%s)."),
                                 folder, wxSysErrorMsgStr(errno));
        return false;
    }
    if (S_ISLNK(st.st_mode))
        error =
            wxString::Format(_("Downloads cannot be saved: '%s' is a symbolic link, not a folder."), folder);
    else if (!S_ISDIR(st.st_mode))
        error = wxString::Format(_("Downloads cannot be saved: '%s' is not a folder."), folder);
    else if (st.st_uid != ::geteuid())
        error = wxString::Format(_("Downloads cannot be saved: the folder '%s' belongs to another user."),
                                 folder);
    else if (st.st_mode & (S_IWGRP | S_IWOTH))
        error = wxString::Format(_("Downloads cannot be saved: other users may write to the folder '%s'."),
                                 folder);
    else
        return true;
    return false;
}

wxString GetDownloadFolder()
{
    wxString folder, error;
    if (GetDownloadFolder(folder, error))
        return folder;
    wxLogError("%s", error);
    return "";
}

bool PlaceInDownloadFolder(const wxString& partPath, const wxString& path, wxString& error)
{
    const std::string part(partPath.fn_str());
    const std::string target(path.fn_str());
    int failure = 0;
    if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    {
        RecordSaved(target);
        return true;
    }
    failure = errno;
    if (failure == EINVAL || failure == ENOSYS)
    {
        // A file system without no-replace renames: a hard link never replaces either.
        if (::link(part.c_str(), target.c_str()) == 0)
        {
            ::unlink(part.c_str());
            RecordSaved(target);
            return true;
        }
        failure = errno;
    }
    if (failure == EEXIST && SavedByUs(target))
    {
        if (::rename(part.c_str(), target.c_str()) == 0)
        {
            RecordSaved(target);
            return true;
        }
        failure = errno;
    }
    ::unlink(part.c_str());
    if (failure == EEXIST)
        error = wxString::Format(
            _("'%s' is already there and was not saved by this program; it is left as it is."), path);
    else
        error = wxString::Format(_("'%s' could not be saved (%s)."), path, wxSysErrorMsgStr(failure));
    return false;
}
