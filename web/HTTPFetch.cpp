// The HTTP fetcher's rules: a GET to port 80 of the link's server (web/HttpTransfer.cpp runs it on libcurl
// without blocking the GUI), with credentials only for the server they were given for, the body taken in
// blocks of 1 KiB into an unnamed file of the download folder with the progress dialog, and then saved under
// a name from the response's Content-Disposition, the URL, or a unique temporary name.
#include "web/HTTPFetch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/protocol/protocol.h>

#include "DownloadFolder.h"
#include "InstallMessages.h"
#include "web/HttpTransfer.h"
#include "web/TransferProgress.h"

namespace
{
const wxString DownloadingTitle = _("Downloading...");
const wxString ReplaceQuestion = _("The file %s already exists.  Do you want to replace it?");
const wxString ChooseSaveLocation = _("Choose Save Location");
const wxString FilesizeUnknown = _("Filesize unknown");

const size_t ReadBlockSize = 1024;
const size_t CopyBufferSize = 1024 * 1024;

// A file name that came from the network may name no other folder: keep its last component only, and refuse
// the names that stand for a folder.
wxString SafeFileName(const wxString& name)
{
    const size_t slash = name.find_last_of("/\\");
    const wxString last = slash == wxString::npos ? name : name.Mid(slash + 1);
    if (last == "." || last == "..")
        return "";
    return last;
}

// The same for a file that is handed on as a file URL: "%", "#" and "?" are written as "_", since the URL's
// reader would take them for an escape, a fragment or a query, and so for another file.
wxString SafeFileNameForURL(const wxString& name)
{
    wxString safe = SafeFileName(name);
    for (const char* special : {"%", "#", "?"})
        safe.Replace(special, "_");
    return safe;
}

// "Content-Length" as "%d" would read it: optional blanks and sign, then digits; kept within int.
bool ParseContentLength(const wxString& header, int& length)
{
    const wxScopedCharBuffer text = header.utf8_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.data(), &end, 10);
    if (end == text.data())
        return false;
    if (value > INT_MAX || errno == ERANGE)
        length = value < 0 ? INT_MIN : INT_MAX;
    else if (value < INT_MIN)
        length = INT_MIN;
    else
        length = static_cast<int>(value);
    return true;
}

// A response header's value by its name in any letter case; the last one counts when a header comes twice.
wxString HeaderValue(const std::vector<std::pair<wxString, wxString>>& headers, const wxString& name)
{
    for (auto it = headers.rbegin(); it != headers.rend(); ++it)
    {
        if (it->first.IsSameAs(name, false))
            return it->second;
    }
    return "";
}

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// An unnamed file in `folder` (gone once closed); a named one removed at once where the file system cannot
// make unnamed files.
int OpenUnnamedFile(const wxString& folder)
{
    const std::string path(folder.fn_str());
    const int fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    std::string name = path + "/.fetch-XXXXXX";
    const int named = ::mkostemp(&name[0], O_CLOEXEC);
    if (named >= 0)
        ::unlink(name.c_str());
    return named;
}

// Copies the body to `to`; in text mode up to its first zero byte and without carriage returns.
bool CopyBody(int from, int to, bool text)
{
    off_t offset = 0;
    if (!text)
    {
        // In the kernel, file to file.
        for (;;)
        {
            const ssize_t n = ::sendfile(to, from, &offset, CopyBufferSize);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && offset == 0 && (errno == EINVAL || errno == ENOSYS))
                break;
            if (n <= 0)
                return n == 0;
        }
    }
    std::vector<char> buffer(CopyBufferSize);
    for (;;)
    {
        const ssize_t n = ::pread(from, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        offset += n;
        if (!text)
        {
            if (!WriteAll(to, buffer.data(), size_t(n)))
                return false;
            continue;
        }
        const auto end = std::find(buffer.begin(), buffer.begin() + n, '\0');
        const auto kept = std::remove(buffer.begin(), end, '\r');
        if (!WriteAll(to, buffer.data(), size_t(kept - buffer.begin())))
            return false;
        if (end != buffer.begin() + n)
            return true;
    }
}

bool CloseChecked(int fd)
{
    return ::close(fd) == 0;
}

// The URL as the log may show it: without the user name and password of its authority.
wxString LoggableUrl(const wxString& url)
{
    size_t start = url.find("://");
    if (start == wxString::npos)
        return url;
    start += 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == wxString::npos)
        end = url.length();
    if (end == start)
        return url;
    const size_t at = url.rfind('@', end - 1);
    if (at == wxString::npos || at < start)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

void LogFailure(const wxString& line)
{
    wxLogError("%s", line);
    wxLogError("%s", InstallMsgWebsiteUnreachable);
}

void LogProtocolFailure(const wxString& shownUrl, int error)
{
    LogFailure(wxString::Format(_("Download of '%s' failed (0x%x)"), shownUrl, error));
}

struct CurlUrlDeleter
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What one fetch receives: the body taken in blocks of 1 KiB into its file, with the progress dialog. It
// lives on the stack of Fetch, with the transfer, so that a fetcher destroyed while its fetch waits (the GUI
// runs meanwhile) is never touched again.
struct Download : HttpTransfer::Receiver
{
    enum class Outcome
    {
        Succeeded,
        Failed,    // logged as "Download of '%s' failed (0x%x)" with the transfer's error
        Empty,     // the announced length is below 1 (or no number, which leaves it at 0)
        Cancelled, // the user pressed Cancel
        FileError, // the body's file could not be written
    };

    int file = -1;
    long long size = 0;
    bool lengthKnown = false;
    int contentLength = 0;
    long long received = 0;
    std::vector<char> pending; // the start of the next 1 KiB block
    bool showProgress = false;
    std::unique_ptr<TransferProgress> progress;
    Outcome outcome = Outcome::Succeeded;
    int fileError = 0;

    ~Download() override
    {
        CloseProgress();
        if (file >= 0)
            ::close(file);
    }

    void CloseProgress()
    {
        if (progress)
            progress->Destroy();
        progress.reset();
    }

    bool Stop(Outcome why)
    {
        outcome = why;
        return false;
    }

    bool OnHeaderEnd(const HttpTransfer::Headers& headers) override
    {
        // Without a Content-Length the body runs to the end of the connection (or of its chunks).
        lengthKnown = ParseContentLength(HeaderValue(headers, "Content-Length"), contentLength);
        if (lengthKnown && contentLength < 1)
            return Stop(Outcome::Empty);
        if (showProgress)
        {
            progress.reset(new TransferProgress);
            progress->Create(nullptr, DownloadingTitle, wxPD_AUTO_HIDE);
        }
        return true;
    }

    // Counts one block and shows it; false when the user cancelled (the block is then dropped).
    bool TakeBlock(size_t count)
    {
        received += static_cast<long long>(count);
        if (!progress)
            return true;
        bool goOn;
        if (lengthKnown)
        {
            long divisor = 1;
            const wxString unit = TransferProgress::SizeUnit(static_cast<unsigned long>(received), divisor);
            goOn = progress->UpdateBytes(1.0f, received / divisor, contentLength / divisor, unit, unit,
                                         "Downloaded");
        }
        else
        {
            goOn = progress->Update(1.0f, FilesizeUnknown);
        }
        if (!goOn)
            Stop(Outcome::Cancelled);
        return goOn;
    }

    bool Keep(const char* data, size_t count)
    {
        if (count == 0)
            return true;
        if (!WriteAll(file, data, count))
        {
            fileError = errno;
            Stop(Outcome::FileError);
            return false;
        }
        size += static_cast<long long>(count);
        return true;
    }

    bool OnBody(const char* data, size_t length) override
    {
        size_t offset = 0;
        if (!pending.empty())
        {
            const size_t take = std::min(ReadBlockSize - pending.size(), length);
            pending.insert(pending.end(), data, data + take);
            offset = take;
            if (pending.size() < ReadBlockSize)
                return true;
            if (!TakeBlock(ReadBlockSize) || !Keep(pending.data(), pending.size()))
                return false;
            pending.clear();
        }
        // Whole blocks straight from libcurl's buffer, written together.
        const size_t first = offset;
        while (length - offset >= ReadBlockSize)
        {
            if (!TakeBlock(ReadBlockSize))
            {
                Keep(data + first, offset - first);
                return false;
            }
            offset += ReadBlockSize;
        }
        if (!Keep(data + first, offset - first))
            return false;
        pending.assign(data + offset, data + length);
        return true;
    }

    // The last, shorter block once the body has ended.
    bool TakeLastBlock()
    {
        if (pending.empty())
            return true;
        return TakeBlock(pending.size()) && Keep(pending.data(), pending.size());
    }

    bool GoOn() override
    {
        if (progress && progress->WasCancelled())
            return Stop(Outcome::Cancelled);
        return true;
    }
};
} // namespace

std::chrono::milliseconds HTTPFetch::timeout = std::chrono::seconds(45);

std::function<int(const wxString&, const wxString&, long)> HTTPFetch::messageBox =
    [](const wxString& message, const wxString& caption, long style)
{ return wxMessageBox(message, caption, style); };

std::function<wxString(const wxString&, const wxString&, const wxString&, const wxString&, const wxString&,
                       int)>
    HTTPFetch::fileSelector = [](const wxString& title, const wxString& defaultDir,
                                 const wxString& defaultName, const wxString& defaultExtension,
                                 const wxString& wildcard, int flags)
{ return wxFileSelector(title, defaultDir, defaultName, defaultExtension, wildcard, flags); };

HTTPFetch::HTTPFetch()
{
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
}

HTTPFetch::~HTTPFetch()
{
    if (destroyed)
        *destroyed = true;
    DropBody();
}

void HTTPFetch::DropBody()
{
    if (bodyFile >= 0)
        ::close(bodyFile);
    bodyFile = -1;
    bodySize = 0;
}

bool HTTPFetch::Fetch(const wxString& url, const wxString& user_, const wxString& password_,
                      bool showProgress)
{
    const wxString shownUrl = LoggableUrl(url);
    if (destroyed)
    {
        // This fetcher's own fetch is still waiting further up the stack.
        LogProtocolFailure(shownUrl, wxPROTO_STREAMING);
        return false;
    }
    DropBody();
    headers.clear();
    parsedUrl = wxURI(url);

    // Credentials kept from an earlier fetch go only to the server they were given for, never to another one
    // over plain HTTP.
    if (parsedUrl.GetServer() != credentialsServer)
    {
        user.clear();
        password.clear();
    }
    if (parsedUrl.HasUserInfo())
    {
        user = wxURI::Unescape(parsedUrl.GetUser());
        password = wxURI::Unescape(parsedUrl.GetPassword());
        credentialsServer = parsedUrl.GetServer();
    }
    else if (!user_.empty())
    {
        user = user_;
        password = password_;
        credentialsServer = parsedUrl.GetServer();
    }

    wxString folder, folderError;
    if (!GetDownloadFolder(folder, folderError))
    {
        wxLogError("%s", folderError);
        return false;
    }

    // The request goes to port 80 of the link's server whatever the link's scheme and port; the path and
    // query go as they stand, the fragment not at all.
    wxString path = parsedUrl.GetPath();
    if (path.empty())
        path = "/";
    std::unique_ptr<CURLU, CurlUrlDeleter> requestUrl(curl_url());
    curl_url_set(requestUrl.get(), CURLUPART_SCHEME, "http", 0);
    const CURLUcode hostSet =
        curl_url_set(requestUrl.get(), CURLUPART_HOST, parsedUrl.GetServer().utf8_str(), 0);
    curl_url_set(requestUrl.get(), CURLUPART_PATH, path.utf8_str(), 0);
    if (parsedUrl.HasQuery())
        curl_url_set(requestUrl.get(), CURLUPART_QUERY, parsedUrl.GetQuery().utf8_str(), 0);
    std::unique_ptr<curl_slist, CurlListDeleter> requestHeaders(
        curl_slist_append(nullptr, "Content-type: text/html; charset=utf-8"));
    Download download;
    download.showProgress = showProgress;
    download.file = OpenUnnamedFile(folder);
    if (download.file < 0)
    {
        wxLogError("%s",
                   wxString::Format(_("Download of '%s' failed - %s"), shownUrl, wxSysErrorMsgStr(errno)));
        return false;
    }

    HttpTransfer::Request request;
    request.url = requestUrl.get();
    request.headers = requestHeaders.get();
    request.user = user;
    request.password = password;
    request.maxRedirects = maxRedirects;
    request.maxHeaderBytes = maxHeaderSize;
    request.timeout = timeout;
    bool gone = false;
    int error = 0;
    HttpTransfer::Headers received;
    {
        // Made after what libcurl uses (the URL, the header list), so that it goes first; it goes at the end
        // of this block, letting go of its sockets.
        HttpTransfer transfer(download);
        if (hostSet != CURLUE_OK || !requestHeaders || !transfer.Prepare(request))
        {
            LogProtocolFailure(shownUrl, wxPROTO_CONNERR);
            return false;
        }
        destroyed = &gone;
        switch (transfer.Run(gone))
        {
        case HttpTransfer::Result::Completed:
            download.TakeLastBlock();
            break;
        case HttpTransfer::Result::Failed:
            // A length that is no number leaves the announced length at 0, which fails as an empty file, as a
            // negative one does.
            download.Stop(transfer.LengthRefused() ? Download::Outcome::Empty : Download::Outcome::Failed);
            error = transfer.Error();
            break;
        case HttpTransfer::Result::Stopped:   // the download says why
        case HttpTransfer::Result::Abandoned: // this fetcher is gone
            break;
        }
        received = std::move(transfer.ResponseHeaders());
    }
    download.CloseProgress();

    switch (download.outcome)
    {
    case Download::Outcome::Succeeded:
    case Download::Outcome::Cancelled:
        break;
    case Download::Outcome::Failed:
        LogProtocolFailure(shownUrl, error);
        break;
    case Download::Outcome::Empty:
        LogFailure(wxString::Format(_("Download of '%s' failed - empty file"), shownUrl));
        break;
    case Download::Outcome::FileError:
        wxLogError("%s", wxString::Format(_("Download of '%s' failed - %s"), shownUrl,
                                          wxSysErrorMsgStr(download.fileError)));
        break;
    }
    if (gone)
        return false;
    destroyed = nullptr;

    // What came stays, whether the fetch succeeded or not.
    headers = std::move(received);
    bodyFile = download.file;
    bodySize = download.size;
    download.file = -1;
    return download.outcome == Download::Outcome::Succeeded;
}

wxString HTTPFetch::GetContentType()
{
    return HeaderValue(headers, "Content-Type");
}

std::vector<char> HTTPFetch::GetBody() const
{
    std::vector<char> body(static_cast<size_t>(bodySize));
    size_t done = 0;
    while (bodyFile >= 0 && done < body.size())
    {
        const ssize_t n = ::pread(bodyFile, body.data() + done, body.size() - done, off_t(done));
        if (n <= 0)
            break;
        done += size_t(n);
    }
    body.resize(done);
    return body;
}

wxString HTTPFetch::SaveToFile(const wxString& extension, bool text)
{
    if (bodySize == 0 || bodyFile < 0)
    {
        messageBox(InstallMsgNoData, InstallMsgCaption, wxOK | wxICON_ERROR);
        return "";
    }
    const wxString folder = GetDownloadFolder();
    if (folder.empty())
        return "";

    const wxString disposition = HeaderValue(headers, "Content-Disposition");
    const int at = disposition.Find("filename=");
    // The name keeps its quotes and any later parameters, as the server sent it.
    const wxString name = at == wxNOT_FOUND ? wxString() : SafeFileNameForURL(disposition.Mid(at + 9));

    if (!name.empty())
    {
        // Written beside its name first, then given the name: what is already there is replaced only when
        // this program saved it.
        const wxString path = folder + "/" + name;
        std::string part(wxString(folder + "/.part-XXXXXX").fn_str());
        const int fd = ::mkostemp(&part[0], O_CLOEXEC);
        if (fd < 0)
        {
            wxLogError("%s", wxString::Format(InstallMsgCannotOpenForWriting, path));
            return "";
        }
        const bool copied = CopyBody(bodyFile, fd, text);
        if (!CloseChecked(fd) || !copied)
        {
            ::unlink(part.c_str());
            wxLogError("%s", wxString::Format(InstallMsgErrorWritingFile, path));
            return "";
        }
        wxString error;
        if (!PlaceInDownloadFolder(wxString(part.c_str(), wxConvFile), path, error))
        {
            wxLogError("%s", wxString::Format(InstallMsgCannotOpenForWriting, path));
            wxLogError("%s", error);
            return "";
        }
        return path;
    }

    // A unique name, reserved by creating the file empty; with an extension the data goes beside it, into a
    // file that did not exist before.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        std::string reserved(wxString(folder + "/vozeXXXXXX").fn_str());
        int fd = ::mkostemp(&reserved[0], O_CLOEXEC);
        if (fd < 0)
            break;
        wxString path(reserved.c_str(), wxConvFile);
        if (!extension.empty())
        {
            ::close(fd);
            path += "." + extension;
            fd = ::open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST)
                continue;
            if (fd < 0)
            {
                wxLogError("%s", wxString::Format(InstallMsgCannotOpenForWriting, path));
                return "";
            }
        }
        const bool copied = CopyBody(bodyFile, fd, text);
        if (!CloseChecked(fd) || !copied)
        {
            wxLogError("%s", wxString::Format(InstallMsgErrorWritingFile, path));
            return "";
        }
        return path;
    }
    wxLogError("%s", wxString::Format(InstallMsgCannotOpenForWriting, folder + "/voze"));
    return "";
}

wxString HTTPFetch::FileName()
{
    wxString name;
    const wxString disposition = HeaderValue(headers, "Content-Disposition");
    const int at = disposition.Find("filename=");
    if (at != wxNOT_FOUND)
    {
        name = disposition.Mid(at + 9);
        if (name.StartsWith("\""))
            name.Remove(0, 1);
        if (name.EndsWith("\""))
            name.RemoveLast();
        name = SafeFileName(name);
    }
    if (name.empty())
    {
        // Escapes in the query or path stay as they are in the name.
        const wxString query = parsedUrl.GetQuery();
        if (!query.empty())
        {
            const int equals = query.Find('=', true);
            name = equals == wxNOT_FOUND ? query : query.Mid(equals + 1);
        }
        else
        {
            name = wxFileName(parsedUrl.GetPath()).GetFullName();
        }
        name = SafeFileName(name);
    }
    return name;
}

wxString HTTPFetch::SaveAs(const wxString& directory, bool askBeforeReplacing)
{
    wxString target = wxFileName(directory, FileName()).GetFullPath();

    if (askBeforeReplacing && wxFileExists(target))
    {
        const int answer =
            messageBox(wxString::Format(ReplaceQuestion, target), InstallMsgCaption, wxYES_NO | wxICON_NONE);
        if (answer != wxYES)
        {
            const wxFileName chosen(target);
            target = fileSelector(ChooseSaveLocation, directory, chosen.GetFullName(), chosen.GetExt(),
                                  chosen.GetExt(), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        }
    }

    if (target.empty())
        return "";

    const int fd = ::open(target.fn_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        const wxString reason = wxSysErrorMsgStr(errno);
        wxLogError("%s", wxString::Format(_("Could not write to file '%s' (error: %s)"), target, reason));
        return "";
    }
    const bool copied = bodyFile < 0 || CopyBody(bodyFile, fd, false);
    if (!CloseChecked(fd) || !copied)
    {
        wxLogError("%s", wxString::Format(InstallMsgErrorWritingFile, target));
        return "";
    }
    return target;
}
