// The HTTP fetcher on libcurl: a GET to port 80 of the link's server, driven from the GUI thread so that the
// program stays live while it waits (the wait wakes for the network and for the GUI alike), the body taken in
// blocks of 1 KiB into an unnamed file of the download folder, and then saved under a name from the
// response's Content-Disposition, the URL, or a unique temporary name.
#include "web/HTTPFetch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/protocol/protocol.h>
#include <wx/thread.h>

#include "DownloadFolder.h"
#include "InstallMessages.h"
#include "web/TransferProgress.h"

namespace
{
const wxString DownloadingTitle = _("Downloading...");
const wxString ReplaceQuestion = _("The file %s already exists.  Do you want to replace it?");
const wxString ChooseSaveLocation = _("Choose Save Location");
const wxString FilesizeUnknown = _("Filesize unknown");

const size_t ReadBlockSize = 1024;
// libcurl's receive buffer: large enough that a fast body costs few wake-ups.
const long ReceiveBufferSize = 256 * 1024;
const size_t CopyBufferSize = 1024 * 1024;

using Clock = std::chrono::steady_clock;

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

// Header text as sent: UTF-8 when it is, else each byte as its Latin-1 character.
wxString HeaderText(const char* data, size_t length)
{
    const wxString text = wxString::FromUTF8(data, length);
    return text.empty() && length > 0 ? wxString(data, wxConvISO8859_1, length) : text;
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

wxString Trimmed(const char* data, size_t length)
{
    while (length > 0 && (*data == ' ' || *data == '\t'))
        ++data, --length;
    while (length > 0 && (data[length - 1] == ' ' || data[length - 1] == '\t'))
        --length;
    return HeaderText(data, length);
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

// What a transfer that libcurl ended with `code` shows, as a wx protocol error number.
int ProtocolErrorFor(CURLcode code)
{
    switch (code)
    {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_URL_MALFORMAT:
        return wxPROTO_CONNERR;
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return wxPROTO_NETERR;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL: // a redirect to a scheme other than HTTP(S)
        return wxPROTO_NOFILE;
    default:
        return wxPROTO_PROTERR;
    }
}

struct CurlEasyDeleter
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiDeleter
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlUrlDeleter
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Watches one of libcurl's sockets for the fetch's wait and notes what it is ready for. It stays in place
// from wait to wait (adding and removing a source would itself end the GUI loop's wait at once), but fires
// only once until it is armed again: a socket that stays readable would otherwise keep every nested event
// loop (a dialog's, another wait's) busy until libcurl reads it.
class SocketWatch : public wxEventLoopSourceHandler
{
public:
    SocketWatch(curl_socket_t socket, std::vector<std::pair<curl_socket_t, int>>& ready)
        : socket(socket), ready(ready)
    {
    }
    void Arm(int flags)
    {
        if (source && flags == armedFlags)
            return;
        source.reset();
        armedFlags = flags;
        source.reset(wxEventLoopBase::AddSourceForFD(int(socket), this, flags));
    }
    void OnReadWaiting() override { Fire(CURL_CSELECT_IN); }
    void OnWriteWaiting() override { Fire(CURL_CSELECT_OUT); }
    void OnExceptionWaiting() override { Fire(CURL_CSELECT_ERR); }

private:
    void Fire(int what)
    {
        ready.emplace_back(socket, what);
        source.reset();
    }
    curl_socket_t socket;
    std::vector<std::pair<curl_socket_t, int>>& ready;
    int armedFlags = 0;
    std::unique_ptr<wxEventLoopSource> source;
};
} // namespace

// One fetch on its way: everything that libcurl's callbacks touch lives here, on the stack of Fetch, so that
// a fetcher destroyed while its fetch waits (the GUI runs meanwhile) is never touched again.
struct HTTPFetch::Transfer
{
    enum class Outcome
    {
        Succeeded,
        Failed,    // logged as "Download of '%s' failed (0x%x)" with `error`
        Empty,     // the announced length is below 1
        Cancelled, // the user pressed Cancel
        FileError, // the body's file could not be written
    };

    std::unique_ptr<CURL, CurlEasyDeleter> easy;
    std::unique_ptr<CURLM, CurlMultiDeleter> multi;
    int file = -1;
    long long size = 0;
    std::vector<std::pair<wxString, wxString>> headers;
    size_t headerBytes = 0;
    bool headerDone = false;
    bool lengthKnown = false;
    int contentLength = 0;
    long long received = 0;
    std::vector<char> pending; // the start of the next 1 KiB block
    bool showProgress = false;
    std::unique_ptr<TransferProgress> progress;
    Clock::time_point lastData;
    // Set by a callback that stopped the transfer (returning 0 to libcurl).
    bool stopped = false;
    Outcome outcome = Outcome::Succeeded;
    int error = 0;
    int fileError = 0;
    // The sockets libcurl waits on, and for what (CURL_POLL_IN, _OUT or _INOUT); those found ready; their
    // watches in the GUI loop (declared last, so that they go before libcurl's handles close the sockets).
    std::map<curl_socket_t, int> sockets;
    std::vector<std::pair<curl_socket_t, int>> ready;
    std::map<curl_socket_t, std::unique_ptr<SocketWatch>> watches;

    ~Transfer()
    {
        if (progress)
            progress->Destroy();
        if (file >= 0)
            ::close(file);
    }

    long ResponseCode() const
    {
        long code = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    size_t Stop(Outcome why, int protocolError = 0)
    {
        stopped = true;
        outcome = why;
        error = protocolError;
        return 0;
    }

    size_t OnHeaderLine(const char* data, size_t length)
    {
        headerBytes += length;
        if (headerBytes > maxHeaderSize || std::memchr(data, 0, length))
            return Stop(Outcome::Failed, wxPROTO_PROTERR);
        size_t end = length;
        while (end > 0 && (data[end - 1] == '\n' || data[end - 1] == '\r'))
            --end;
        if (end >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
        {
            // A new response (after a redirect or an interim 1xx): only the last one's headers count.
            headers.clear();
            return length;
        }
        if (end == 0)
            return OnHeaderEnd() ? length : 0;
        const char* colon = static_cast<const char*>(std::memchr(data, ':', end));
        if (colon)
            headers.emplace_back(Trimmed(data, size_t(colon - data)),
                                 Trimmed(colon + 1, size_t(data + end - colon - 1)));
        return length;
    }

    bool OnHeaderEnd()
    {
        const long code = ResponseCode();
        if (code >= 100 && code < 200)
            return true;
        // libcurl follows a redirect that names its Location; one that reaches the body fails there.
        if (code >= 300 && code < 400)
            return true;
        if (code < 200 || code >= 300)
            return Stop(Outcome::Failed, wxPROTO_NOFILE), false;

        headerDone = true;
        lastData = Clock::now();
        // Without a Content-Length the body runs to the end of the connection (or of its chunks).
        lengthKnown = ParseContentLength(HeaderValue(headers, "Content-Length"), contentLength);
        if (lengthKnown && contentLength < 1)
            return Stop(Outcome::Empty), false;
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

    size_t OnBody(const char* data, size_t length)
    {
        // The body of a redirect that is not followed (no Location, or one too many) is no download.
        const long code = ResponseCode();
        if (!headerDone || code < 200 || code >= 300)
            return Stop(Outcome::Failed, wxPROTO_NOFILE);
        lastData = Clock::now();

        size_t offset = 0;
        if (!pending.empty())
        {
            const size_t take = std::min(ReadBlockSize - pending.size(), length);
            pending.insert(pending.end(), data, data + take);
            offset = take;
            if (pending.size() < ReadBlockSize)
                return length;
            if (!TakeBlock(ReadBlockSize) || !Keep(pending.data(), pending.size()))
                return 0;
            pending.clear();
        }
        // Whole blocks straight from libcurl's buffer, written together.
        const size_t first = offset;
        while (length - offset >= ReadBlockSize)
        {
            if (!TakeBlock(ReadBlockSize))
            {
                Keep(data + first, offset - first);
                return 0;
            }
            offset += ReadBlockSize;
        }
        if (!Keep(data + first, offset - first))
            return 0;
        pending.assign(data + offset, data + length);
        return length;
    }

    // The last, shorter block once the body has ended.
    bool TakeLastBlock()
    {
        if (pending.empty())
            return true;
        return TakeBlock(pending.size()) && Keep(pending.data(), pending.size());
    }

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self)
    {
        return static_cast<Transfer*>(self)->OnHeaderLine(data, size * count);
    }

    static size_t BodyCallback(char* data, size_t size, size_t count, void* self)
    {
        return static_cast<Transfer*>(self)->OnBody(data, size * count);
    }

    static int SocketCallback(CURL*, curl_socket_t socket, int what, void* self, void*)
    {
        auto& transfer = *static_cast<Transfer*>(self);
        if (what == CURL_POLL_REMOVE)
        {
            // Before libcurl closes it.
            transfer.sockets.erase(socket);
            transfer.watches.erase(socket);
        }
        else
        {
            transfer.sockets[socket] = what;
        }
        return 0;
    }

    // Waits up to `ms` for libcurl's sockets and notes in `ready` which are ready for what. On the GUI thread
    // inside a running event loop the wait is the loop's: the GUI's events (a click on Cancel, a repaint, a
    // timer) are dispatched and end it too.
    void Wait(long ms)
    {
        wxEventLoopBase* const loop = wxEventLoopBase::GetActive();
        if (loop && wxThread::IsMain())
        {
            for (const auto& [socket, what] : sockets)
            {
                int flags = wxEVENT_SOURCE_EXCEPTION;
                if (what & CURL_POLL_IN)
                    flags |= wxEVENT_SOURCE_INPUT;
                if (what & CURL_POLL_OUT)
                    flags |= wxEVENT_SOURCE_OUTPUT;
                auto& watch = watches[socket];
                if (!watch)
                    watch.reset(new SocketWatch(socket, ready));
                watch->Arm(flags);
            }
            loop->DispatchTimeout(static_cast<unsigned long>(ms));
            return;
        }
        std::vector<pollfd> fds;
        for (const auto& [socket, what] : sockets)
        {
            short events = 0;
            if (what & CURL_POLL_IN)
                events |= POLLIN;
            if (what & CURL_POLL_OUT)
                events |= POLLOUT;
            fds.push_back({int(socket), events, 0});
        }
        if (::poll(fds.data(), fds.size(), int(ms)) <= 0)
            return;
        for (const pollfd& fd : fds)
        {
            int what = 0;
            if (fd.revents & (POLLIN | POLLHUP))
                what |= CURL_CSELECT_IN;
            if (fd.revents & POLLOUT)
                what |= CURL_CSELECT_OUT;
            if (fd.revents & (POLLERR | POLLNVAL))
                what |= CURL_CSELECT_ERR;
            if (what)
                ready.emplace_back(fd.fd, what);
        }
    }

    // Runs the transfer to its end. `gone` turns true when the fetcher is destroyed meanwhile.
    void Run(const bool& gone)
    {
        const Clock::time_point headerDeadline = Clock::now() + HTTPFetch::timeout;
        CURLcode result = CURLE_OK;
        bool finished = false;
        for (;;)
        {
            int running = 0;
            std::vector<std::pair<curl_socket_t, int>> woken;
            woken.swap(ready);
            for (const auto& [socket, what] : woken)
            {
                curl_multi_socket_action(multi.get(), socket, what, &running);
                if (gone || stopped)
                    return;
            }
            curl_multi_socket_action(multi.get(), CURL_SOCKET_TIMEOUT, 0, &running);
            if (gone || stopped)
                return;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
            {
                if (message->msg == CURLMSG_DONE)
                {
                    finished = true;
                    result = message->data.result;
                }
            }
            if (finished)
                break;

            const Clock::time_point now = Clock::now();
            const Clock::time_point deadline = headerDone ? lastData + HTTPFetch::timeout : headerDeadline;
            if (now >= deadline)
            {
                Stop(Outcome::Failed, wxPROTO_NETERR);
                return;
            }
            long ms = -1;
            curl_multi_timeout(multi.get(), &ms);
            const long left =
                long(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
            // At least once a second, whatever libcurl asks for.
            ms = std::min(ms < 0 ? 1000L : ms, std::min(left, 1000L));
            if (ms > 0)
                Wait(ms);
            if (gone)
                return;
            if (progress && progress->WasCancelled())
            {
                Stop(Outcome::Cancelled);
                return;
            }
        }

        // A body that ends before its announced length is kept as it came.
        if (result != CURLE_OK && !(result == CURLE_PARTIAL_FILE && headerDone))
        {
            Stop(Outcome::Failed, ProtocolErrorFor(result));
            return;
        }
        const long code = ResponseCode();
        if (!headerDone || code < 200 || code >= 300)
        {
            Stop(Outcome::Failed, wxPROTO_NOFILE);
            return;
        }
        TakeLastBlock();
    }
};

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
    // Declared after what libcurl uses (the URL, the header list), so that it goes first.
    Transfer transfer;
    transfer.showProgress = showProgress;
    transfer.file = OpenUnnamedFile(folder);
    if (transfer.file < 0)
    {
        wxLogError("%s", wxString::Format(_("Download of '%s' failed - %s"), shownUrl,
                                          wxString::FromUTF8(std::strerror(errno))));
        return false;
    }

    transfer.easy.reset(curl_easy_init());
    transfer.multi.reset(curl_multi_init());
    if (hostSet != CURLUE_OK || !transfer.easy || !transfer.multi || !requestHeaders)
    {
        LogProtocolFailure(shownUrl, wxPROTO_CONNERR);
        return false;
    }
    CURL* const easy = transfer.easy.get();
    curl_easy_setopt(easy, CURLOPT_CURLU, requestUrl.get());
    // The request itself is plain HTTP (its URL is made above); a redirect may lead to HTTPS.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, maxRedirects);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, requestHeaders.get());
    // Straight to the server, as the link says; no proxy from the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer ended while its name is still being resolved leaves the resolver behind instead of waiting.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    // The credentials go as HTTP Basic authentication; libcurl sends them to no other server after a
    // redirect.
    if (!user.empty() || !password.empty())
    {
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(easy, CURLOPT_USERNAME, static_cast<const char*>(user.utf8_str()));
        curl_easy_setopt(easy, CURLOPT_PASSWORD, static_cast<const char*>(password.utf8_str()));
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::BodyCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_multi_setopt(transfer.multi.get(), CURLMOPT_SOCKETFUNCTION, &Transfer::SocketCallback);
    curl_multi_setopt(transfer.multi.get(), CURLMOPT_SOCKETDATA, &transfer);
    curl_multi_add_handle(transfer.multi.get(), easy);

    bool gone = false;
    destroyed = &gone;
    transfer.Run(gone);
    transfer.watches.clear();
    curl_multi_remove_handle(transfer.multi.get(), easy);
    if (transfer.progress)
    {
        transfer.progress->Destroy();
        transfer.progress.reset();
    }

    switch (transfer.outcome)
    {
    case Transfer::Outcome::Succeeded:
    case Transfer::Outcome::Cancelled:
        break;
    case Transfer::Outcome::Failed:
        LogProtocolFailure(shownUrl, transfer.error);
        break;
    case Transfer::Outcome::Empty:
        LogFailure(wxString::Format(_("Download of '%s' failed - empty file"), shownUrl));
        break;
    case Transfer::Outcome::FileError:
        wxLogError("%s", wxString::Format(_("Download of '%s' failed - %s"), shownUrl,
                                          wxString::FromUTF8(std::strerror(transfer.fileError))));
        break;
    }
    if (gone)
        return false;
    destroyed = nullptr;

    // What came stays, whether the fetch succeeded or not.
    headers = std::move(transfer.headers);
    contentLength = transfer.contentLength;
    bodyFile = transfer.file;
    bodySize = transfer.size;
    transfer.file = -1;
    return transfer.outcome == Transfer::Outcome::Succeeded;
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
            if (path.Right(4).Lower() == ".tmp")
                path.RemoveLast(4);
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
        const wxString reason = wxString::FromUTF8(std::strerror(errno));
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
