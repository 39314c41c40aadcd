// The HTTP transfer on libcurl's multi interface: libcurl says which sockets it waits on, and the transfer
// waits on them itself, in the GUI loop when there is one, so that a fetch never blocks the program.
#include "web/HttpTransfer.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <wx/evtloop.h>
#include <wx/evtloopsrc.h>
#include <wx/protocol/protocol.h>
#include <wx/thread.h>

#include "unitlink/TextFromBytes.h"

namespace
{
// libcurl's receive buffer: large enough that a fast body costs few wake-ups.
const long ReceiveBufferSize = 256 * 1024;

using Clock = std::chrono::steady_clock;

wxString Trimmed(const char* data, size_t length)
{
    while (length > 0 && (*data == ' ' || *data == '\t'))
        ++data, --length;
    while (length > 0 && (data[length - 1] == ' ' || data[length - 1] == '\t'))
        --length;
    // Header text as sent: UTF-8 when it is, else each byte as its Latin-1 character.
    return TextFromBytes(data, length);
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
} // namespace

// Watches one of libcurl's sockets for the transfer's wait and notes what it is ready for. It stays in place
// from wait to wait (adding and removing a source would itself end the GUI loop's wait at once), but fires
// only once until it is armed again: a socket that stays readable would otherwise keep every nested event
// loop (a dialog's, another wait's) busy until libcurl reads it.
class HttpTransfer::SocketWatch : public wxEventLoopSourceHandler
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

HttpTransfer::HttpTransfer(Receiver& receiver) : receiver(receiver) {}

HttpTransfer::~HttpTransfer()
{
    // The watches go before libcurl lets go of its sockets (and closes them).
    watches.clear();
    if (added)
        curl_multi_remove_handle(multi.get(), easy.get());
}

bool HttpTransfer::Prepare(const Request& request)
{
    easy.reset(curl_easy_init());
    multi.reset(curl_multi_init());
    if (!easy || !multi)
        return false;
    maxHeaderBytes = request.maxHeaderBytes;
    timeout = request.timeout;
    CURL* const handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_CURLU, request.url);
    // The request itself is plain HTTP (its URL is the caller's); a redirect may lead to HTTPS.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, request.headers);
    // Straight to the server, as the link says; no proxy from the environment.
    curl_easy_setopt(handle, CURLOPT_PROXY, "");
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A transfer ended while its name is still being resolved leaves the resolver behind instead of waiting.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    if (!request.user.empty() || !request.password.empty())
    {
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(handle, CURLOPT_USERNAME, static_cast<const char*>(request.user.utf8_str()));
        curl_easy_setopt(handle, CURLOPT_PASSWORD, static_cast<const char*>(request.password.utf8_str()));
    }
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &HttpTransfer::HeaderCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &HttpTransfer::BodyCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_multi_setopt(multi.get(), CURLMOPT_SOCKETFUNCTION, &HttpTransfer::SocketCallback);
    curl_multi_setopt(multi.get(), CURLMOPT_SOCKETDATA, this);
    curl_multi_add_handle(multi.get(), handle);
    added = true;
    return true;
}

long HttpTransfer::ResponseCode() const
{
    long code = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &code);
    return code;
}

size_t HttpTransfer::Fail(int protocolError)
{
    stopped = true;
    failed = true;
    error = protocolError;
    return 0;
}

size_t HttpTransfer::OnHeaderLine(const char* data, size_t length)
{
    headerBytes += length;
    if (headerBytes > maxHeaderBytes || std::memchr(data, 0, length))
        return Fail(wxPROTO_PROTERR);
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

bool HttpTransfer::OnHeaderEnd()
{
    const long code = ResponseCode();
    if (code >= 100 && code < 200)
        return true;
    // libcurl follows a redirect that names its Location; one that reaches the body fails there.
    if (code >= 300 && code < 400)
        return true;
    if (code < 200 || code >= 300)
        return Fail(wxPROTO_NOFILE), false;

    headerDone = true;
    lastData = Clock::now();
    if (!receiver.OnHeaderEnd(headers))
    {
        stopped = true;
        return false;
    }
    return true;
}

size_t HttpTransfer::OnBody(const char* data, size_t length)
{
    // The body of a redirect that is not followed (no Location, or one too many) is no download.
    const long code = ResponseCode();
    if (!headerDone || code < 200 || code >= 300)
        return Fail(wxPROTO_NOFILE);
    lastData = Clock::now();
    if (!receiver.OnBody(data, length))
    {
        stopped = true;
        return 0;
    }
    return length;
}

size_t HttpTransfer::HeaderCallback(char* data, size_t size, size_t count, void* self)
{
    return static_cast<HttpTransfer*>(self)->OnHeaderLine(data, size * count);
}

size_t HttpTransfer::BodyCallback(char* data, size_t size, size_t count, void* self)
{
    return static_cast<HttpTransfer*>(self)->OnBody(data, size * count);
}

int HttpTransfer::SocketCallback(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto& transfer = *static_cast<HttpTransfer*>(self);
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
void HttpTransfer::Wait(long ms)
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

HttpTransfer::Result HttpTransfer::Run(const bool& gone)
{
    // Why the transfer ended early: a callback stopped it (failing, or for its receiver), else `gone`.
    const auto ended = [this] {
        return failed ? Result::Failed : stopped ? Result::Stopped : Result::Abandoned;
    };
    const Clock::time_point headerDeadline = Clock::now() + timeout;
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
                return ended();
        }
        curl_multi_socket_action(multi.get(), CURL_SOCKET_TIMEOUT, 0, &running);
        if (gone || stopped)
            return ended();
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
        const Clock::time_point deadline = headerDone ? lastData + timeout : headerDeadline;
        if (now >= deadline)
        {
            Fail(wxPROTO_NETERR);
            return Result::Failed;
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
            return Result::Abandoned;
        if (!receiver.GoOn())
        {
            stopped = true;
            return Result::Stopped;
        }
    }

    // A body that ends before its announced length is kept as it came. One that runs on past it is cut there:
    // HTTP frames a body by that length, and what follows is no part of the response.
    if (result != CURLE_OK && !(result == CURLE_PARTIAL_FILE && headerDone))
    {
        // Which header libcurl refused, it says only in its error text.
        const long code = ResponseCode();
        lengthRefused = result == CURLE_WEIRD_SERVER_REPLY && !headerDone && code >= 200 && code < 300 &&
                        strcasestr(errorText, "Content-Length") != nullptr;
        Fail(ProtocolErrorFor(result));
        return Result::Failed;
    }
    const long code = ResponseCode();
    if (!headerDone || code < 200 || code >= 300)
    {
        Fail(wxPROTO_NOFILE);
        return Result::Failed;
    }
    return Result::Completed;
}
