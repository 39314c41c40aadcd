// The fake unit's server: one accepting thread, one thread per control connection, plain POSIX sockets.
#include "support/FakeUnit.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Each connection to this port gets a worker thread that runs Serve. Start always puts this
// listener first in listeners, and AcceptLoop relies on index 0 being the control port.
const unsigned short ControlPort = 52000;
// These are listened on only when Start is asked for viewer ports. Their connections stay open in
// viewerFds, and AcceptLoop drains them.
const unsigned short ViewerPorts[] = {5900, 5901};
// A request larger than this is not a request the client can send; the fake unit stops reading.
const size_t MaxRequestBytes = 64u * 1024 * 1024;
// Endless data ends here at the latest, should the client never stop reading.
const size_t MaxEndlessBytes = 1024u * 1024 * 1024;

// Returns a bound, listening IPv4 socket, or -1 with the reason written to *error. The error
// pointer must not be null; Start always passes a string of its own.
int Listen(const std::string& address, unsigned short port, std::string* error)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
    {
        *error = "not an IPv4 address: " + address;
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        *error = std::string("socket: ") + strerror(errno);
        return -1;
    }
    const int one = 1;
    // SO_REUSEADDR lets a test start a fake unit on an address and port that a stopped one has
    // just closed, without waiting for old connections to expire.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // One fake unit may stand in for many units that a unit list asks at the same time: a short queue of
    // pending connections would drop some of them, and their clients would try again only a second later.
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, SOMAXCONN) != 0)
    {
        *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " + strerror(errno);
        // The socket is closed on failure so that StartOnFreeAddress, which may try many
        // addresses, leaks no descriptors.
        close(fd);
        return -1;
    }
    return fd;
}

// Reads back the five named entities and numeric references below 0x80. Any other entity, and an
// '&' with no later ';', is copied as written. For example, "a&lt;b&#10;" becomes "a<b" followed
// by a newline, while "&#233;" stays as it is.
std::string UnescapeXml(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '&')
        {
            out += text[i];
            continue;
        }
        const size_t semi = text.find(';', i);
        if (semi == std::string::npos)
        {
            out += text[i];
            continue;
        }
        const std::string entity = text.substr(i + 1, semi - i - 1);
        if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "amp")
            out += '&';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (!entity.empty() && entity[0] == '#')
        {
            const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            // strtoul stops at the first character that is not a digit, so "#x1F" gives 31 and a
            // bare "#" gives 0.
            const unsigned long code = std::strtoul(entity.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
            // Only the characters our client escapes numerically (control characters) are expected here.
            if (code < 0x80)
                out += static_cast<char>(code);
            else
                out += "&" + entity + ";";
        }
        else
            out += "&" + entity + ";";
        // Moves past the ';' so the loop resumes after the entity.
        i = semi;
    }
    return out;
}

// Method name and parameter texts of a methodCall document, read by a plain scan: the client writes one
// shape.
void ParseRequest(const std::string& raw, FakeUnitRequest* request)
{
    // If the name tags are missing or out of order, the request keeps an empty method and no
    // parameters. Serve then answers it with the "unknown method" fault.
    const size_t nameStart = raw.find("<methodName>");
    const size_t nameEnd = raw.find("</methodName>");
    if (nameStart == std::string::npos || nameEnd == std::string::npos || nameEnd < nameStart)
        return;
    // 12 is the length of "<methodName>".
    request->method = UnescapeXml(raw.substr(nameStart + 12, nameEnd - nameStart - 12));
    size_t pos = nameEnd;
    // Each <value> after the name becomes one parameter if it holds a string or int element. Other
    // types add nothing, so params can be shorter than the list of values sent.
    while ((pos = raw.find("<value>", pos)) != std::string::npos)
    {
        pos += 7;
        while (pos < raw.size() &&
               (raw[pos] == ' ' || raw[pos] == '\n' || raw[pos] == '\r' || raw[pos] == '\t'))
            ++pos;
        for (const char* type : {"string", "int"})
        {
            const std::string open = std::string("<") + type + ">";
            const std::string empty = std::string("<") + type + "/>";
            const std::string close = std::string("</") + type + ">";
            // A self-closing element counts as an empty parameter.
            if (raw.compare(pos, empty.size(), empty) == 0)
                request->params.push_back(std::string());
            else if (raw.compare(pos, open.size(), open) == 0)
            {
                const size_t end = raw.find(close, pos);
                // An unclosed element ends parsing, and the parameters read so far are kept.
                if (end == std::string::npos)
                    return;
                request->params.push_back(
                    UnescapeXml(raw.substr(pos + open.size(), end - pos - open.size())));
            }
        }
    }
}

// Escapes tab, newline and backslash so that each request takes exactly one line of the log, with
// tab-separated fields. A tab inside a parameter is written as a backslash followed by t.
std::string LogField(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
    return out;
}

// The first result texts of each method, from the state.
bool ResultsFor(const FakeUnitState& state, const std::string& method, std::vector<std::string>* values)
{
    // Any method not listed returns false, which Serve turns into an "unknown method" fault.
    // GetVersionInfo is the only method with two values, version then model. A scripted answer
    // replaces only values[0].
    if (method == "Nadrix::GetVersionInfo")
        *values = {state.version, state.model};
    else if (method == "Nadrix::GetSerial")
        *values = {state.serial};
    else if (method == "Nadrix::IsUtilityMode")
        *values = {state.utilityMode};
    else if (method == "Nadrix::ShareInUse")
        *values = {state.shareInUse};
    else if (method == "Nadrix::RunUtility")
        *values = {state.runUtility};
    else if (method == "Nadrix::MountShare")
        *values = {state.mountDrive};
    else if (method == "Nadrix::UnmountShare")
        *values = {state.released};
    else
        return false;
    return true;
}
} // namespace

// Only stores the address and the first state; nothing listens until Start.
FakeUnit::FakeUnit(const std::string& address, const FakeUnitState& state) : address(address), state(state) {}

FakeUnit::~FakeUnit()
{
    Stop();
}

// Opens the control listener, then the two viewer listeners if asked, then the stop pipe, and
// starts the accept thread last. A call while running returns true and changes nothing. On any
// failure, every listener opened so far is closed.
bool FakeUnit::Start(bool viewerPorts, std::string* error)
{
    std::string ignored;
    // The error pointer may be null; reasons then go to a local string.
    std::string& why = error ? *error : ignored;
    if (running)
        return true;
    const int control = Listen(address, ControlPort, &why);
    if (control < 0)
        return false;
    listeners.push_back(control);
    if (viewerPorts)
        for (unsigned short port : ViewerPorts)
        {
            const int fd = Listen(address, port, &why);
            if (fd < 0)
            {
                for (int l : listeners)
                    close(l);
                listeners.clear();
                return false;
            }
            listeners.push_back(fd);
        }
    // AcceptLoop, each Serve and SendAll all poll the read end of this pipe. The single byte that
    // Stop writes is never read, so it stays readable and wakes all of them.
    if (pipe2(stopPipe, O_CLOEXEC) != 0)
    {
        why = std::string("pipe: ") + strerror(errno);
        for (int l : listeners)
            close(l);
        listeners.clear();
        return false;
    }
    running = true;
    acceptThread = std::thread(&FakeUnit::AcceptLoop, this);
    return true;
}

bool FakeUnit::StartOnFreeAddress(const std::string& prefix, int first, int last, bool viewerPorts,
                                  std::string* error)
{
    for (int n = first; n <= last; ++n)
    {
        address = prefix + std::to_string(n);
        if (Start(viewerPorts, error))
            return true;
    }
    return false;
}

// Does nothing unless Start succeeded. The stop byte goes first so that every thread blocked in
// poll returns. The joins come next, so that no thread still uses a descriptor when the
// descriptors are closed last.
void FakeUnit::Stop()
{
    if (!running)
        return;
    running = false;
    const char byte = 1;
    (void)!write(stopPipe[1], &byte, 1);
    acceptThread.join();
    for (Worker& worker : workers)
        worker.thread.join();
    workers.clear();
    for (int fd : listeners)
        close(fd);
    listeners.clear();
    for (int fd : viewerFds)
        close(fd);
    viewerFds.clear();
    close(stopPipe[0]);
    close(stopPipe[1]);
    stopPipe[0] = stopPipe[1] = -1;
}

// Returns a copy under the mutex, because workers pop scripted answers from the shared state.
FakeUnitState FakeUnit::GetState()
{
    std::lock_guard<std::mutex> guard(mutex);
    return state;
}

void FakeUnit::SetState(const FakeUnitState& newState)
{
    std::lock_guard<std::mutex> guard(mutex);
    state = newState;
}

void FakeUnit::SetStateFile(const std::string& path)
{
    std::lock_guard<std::mutex> guard(mutex);
    stateFile = path;
}

void FakeUnit::SetLogFile(const std::string& path)
{
    std::lock_guard<std::mutex> guard(mutex);
    logFile = path;
}

std::vector<FakeUnitRequest> FakeUnit::Requests()
{
    std::lock_guard<std::mutex> guard(mutex);
    return requests;
}

size_t FakeUnit::RequestCount()
{
    std::lock_guard<std::mutex> guard(mutex);
    return requests.size();
}

void FakeUnit::ClearRequests()
{
    std::lock_guard<std::mutex> guard(mutex);
    requests.clear();
}

// Returns true as soon as at least count requests have been recorded, or false after timeoutMs.
// After ClearRequests, counting starts again from zero.
bool FakeUnit::WaitForRequests(size_t count, int timeoutMs)
{
    std::unique_lock<std::mutex> guard(mutex);
    return requestArrived.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                   [&] { return requests.size() >= count; });
}

int FakeUnit::ViewerConnectionsAccepted()
{
    std::lock_guard<std::mutex> guard(mutex);
    return viewerAccepted;
}

// AcceptLoop removes a connection from viewerFds once its peer closes, so this counts only open
// connections.
int FakeUnit::ViewerConnectionsOpen()
{
    std::lock_guard<std::mutex> guard(mutex);
    return static_cast<int>(viewerFds.size());
}

// Escapes only <, > and &, which is enough for element text; quotes pass through unchanged.
std::string FakeUnit::EscapeXml(const std::string& text)
{
    std::string out;
    for (char c : text)
    {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// Puts all values into one <param> as consecutive string values. For example, {"1.2","X"} gives
// two <value><string> lines. Callers append the NUL that ends a reply.
std::string FakeUnit::ParamsReply(const std::vector<std::string>& values)
{
    std::string reply =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<methodResponse>\n  <params>\n    <param>\n";
    for (const std::string& value : values)
        reply += "      <value><string>" + EscapeXml(value) + "</string></value>\n";
    reply += "    </param>\n  </params>\n</methodResponse>\n";
    return reply;
}

// Builds a fault whose faultCode is always 1 and whose faultString is the escaped text.
std::string FakeUnit::FaultReply(const std::string& faultString)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<methodResponse>\n  <fault>\n    <value>\n      "
           "<struct>\n"
           "        <member><name>faultCode</name><value><int>1</int></value></member>\n"
           "        <member><name>faultString</name><value><string>" +
           EscapeXml(faultString) +
           "</string></value></member>\n      </struct>\n    </value>\n  </fault>\n</methodResponse>\n";
}

// Waits up to ms milliseconds, but returns true early once Stop has written its byte.
bool FakeUnit::WaitStop(int ms)
{
    pollfd p{stopPipe[0], POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

// MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE. Polling the stop pipe means a
// client that never reads cannot block Stop's joins. Returns false on stop or on error.
bool FakeUnit::SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        pollfd p[2] = {{fd, POLLOUT, 0}, {stopPipe[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (p[1].revents)
            return false;
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0)
        {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Before adding a thread, joins and removes the workers whose done flag is set, so the list does
// not grow with finished connections.
void FakeUnit::StartWorker(int conn)
{
    for (auto it = workers.begin(); it != workers.end();)
    {
        if (*it->done)
        {
            it->thread.join();
            it = workers.erase(it);
        }
        else
            ++it;
    }
    // The flag is shared through a shared_ptr, so it lives as long as both the thread and the list
    // entry.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread(
        [this, conn, done]
        {
            Serve(conn);
            *done = true;
        });
    workers.push_back({std::move(thread), done});
}

void FakeUnit::AcceptLoop()
{
    for (;;)
    {
        // The pollfd layout is the stop pipe at index 0, then one entry per listener in order,
        // then one per viewer connection. The indexes used below depend on this order.
        std::vector<pollfd> fds;
        fds.push_back({stopPipe[0], POLLIN, 0});
        for (int fd : listeners)
            fds.push_back({fd, POLLIN, 0});
        std::vector<int> viewers;
        {
            std::lock_guard<std::mutex> guard(mutex);
            // Copied under the lock because ViewerConnectionsOpen reads viewerFds from other
            // threads. The copy also keeps the pollfd indexes valid while this pass changes the
            // list.
            viewers = viewerFds;
        }
        for (int fd : viewers)
            fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        for (size_t i = 0; i < listeners.size(); ++i)
        {
            if (!fds[1 + i].revents)
                continue;
            const int conn = accept4(listeners[i], nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0)
                continue;
            // Index 0 is the control listener; the others are viewer ports.
            if (i == 0)
                StartWorker(conn);
            else
            {
                std::lock_guard<std::mutex> guard(mutex);
                ++viewerAccepted;
                viewerFds.push_back(conn);
            }
        }
        // The viewer stand-in reads and drops whatever arrives, and closes its end when the viewer does.
        for (size_t i = 0; i < viewers.size(); ++i)
        {
            if (!fds[1 + listeners.size() + i].revents)
                continue;
            char buffer[4096];
            // A recv result of zero (the peer closed) or an error closes and forgets the
            // connection. Any data received is dropped.
            if (recv(viewers[i], buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
            {
                std::lock_guard<std::mutex> guard(mutex);
                for (auto it = viewerFds.begin(); it != viewerFds.end(); ++it)
                    if (*it == viewers[i])
                    {
                        viewerFds.erase(it);
                        break;
                    }
                close(viewers[i]);
            }
        }
    }
}

// Handles one request per connection: reads up to a NUL byte, records and logs the request,
// answers according to state and mode, and closes the connection.
void FakeUnit::Serve(int fd)
{
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    // This first snapshot decides only Reset mode while the request is read. When a state file is
    // set, it is applied over every snapshot.
    FakeUnitState current;
    {
        std::lock_guard<std::mutex> guard(mutex);
        current = state;
        if (!stateFile.empty())
            current.ApplyFile(stateFile);
    }
    std::string raw;
    char buffer[65536];
    bool complete = false;
    // Reading stops at a NUL, at end of stream, on Stop, or past MaxRequestBytes. Anything that
    // ends without a NUL is closed with no reply and no record.
    while (!complete && raw.size() < MaxRequestBytes)
    {
        pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if (p[1].revents)
            break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        raw.append(buffer, static_cast<size_t>(n));
        // Reset applies to every method, including those not named by misbehaveMethod, since the
        // method is not yet parsed.
        if (current.mode == FakeUnitMode::Reset)
        {
            // A zero linger time turns the close into a reset, which the client's pending write runs into.
            const linger hard{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            close(fd);
            return;
        }
        // Only this chunk is searched, so a NUL anywhere in it ends the request, and later bytes
        // in the same chunk stay in raw.
        complete = memchr(buffer, '\0', static_cast<size_t>(n)) != nullptr;
    }
    if (!complete)
    {
        close(fd);
        return;
    }

    FakeUnitRequest request;
    request.raw = raw;
    ParseRequest(raw, &request);
    std::string log;
    bool hasScripted = false;
    std::string scriptedAnswer;
    {
        std::lock_guard<std::mutex> guard(mutex);
        // A fresh snapshot, so a SetState or state-file change made while the request was being
        // read applies to the reply.
        current = state;
        if (!stateFile.empty())
            current.ApplyFile(stateFile);
        // Scripted answers are popped from the shared state, not the copy. Each queued answer is
        // therefore used once, in order, and once the queue is empty the method falls back to its
        // normal result.
        auto script = state.scripted.find(request.method);
        if (script != state.scripted.end() && !script->second.empty())
        {
            hasScripted = true;
            scriptedAnswer = script->second.front();
            script->second.pop_front();
        }
        requests.push_back(request);
        log = logFile;
    }
    // Wakes WaitForRequests after the lock is released, so the waiter can take it at once.
    requestArrived.notify_all();
    if (!log.empty())
    {
        std::ofstream out(log, std::ios::app);
        out << LogField(request.method);
        for (const std::string& param : request.params)
            out << '\t' << LogField(param);
        out << '\n';
        out.flush();
    }

    // An empty misbehaveMethod makes mode, delay and segments apply to every method. Otherwise,
    // every other method is answered normally.
    const bool misbehave = current.misbehaveMethod.empty() || current.misbehaveMethod == request.method;
    const FakeUnitMode mode = misbehave ? current.mode : FakeUnitMode::Normal;

    std::string reply;
    std::vector<std::string> values;
    // The reply is chosen in this order: garbage, a raw reply for the method or for "*", a
    // scripted fault, a configured fault, a scripted value, the state's value, then the
    // unknown-method fault. Raw replies are sent exactly as given, with no NUL added.
    auto raw1 = current.rawReplies.find(request.method);
    if (raw1 == current.rawReplies.end())
        raw1 = current.rawReplies.find("*");
    auto fault = current.faults.find(request.method);
    if (mode == FakeUnitMode::Garbage)
        reply = std::string("this is no reply \x01\x7f<<&&>>", 24) + '\0';
    else if (raw1 != current.rawReplies.end())
        reply = raw1->second;
    else if (hasScripted && scriptedAnswer.compare(0, 6, "fault:") == 0)
        reply = FaultReply(scriptedAnswer.substr(6)) + '\0';
    else if (fault != current.faults.end())
        reply = FaultReply(fault->second) + '\0';
    else if (hasScripted && ResultsFor(current, request.method, &values))
    {
        // Every method ResultsFor accepts yields at least one value, so values[0] exists.
        values[0] = scriptedAnswer;
        reply = ParamsReply(values) + '\0';
    }
    else if (ResultsFor(current, request.method, &values))
        reply = ParamsReply(values) + '\0';
    else
        reply = FaultReply("unknown method " + request.method) + '\0';

    // The delay ends early only on Stop; the connection is then closed without a reply.
    if (misbehave && current.delayMs > 0 && WaitStop(current.delayMs))
    {
        close(fd);
        return;
    }

    switch (mode)
    {
    // Sends nothing and only drains what the client sends until it closes.
    case FakeUnitMode::NeverAnswer:
        // Hold the connection until the client gives up or the test ends.
        for (;;)
        {
            pollfd p[2] = {{fd, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno == EINTR)
                continue;
            if (p[1].revents || recv(fd, buffer, sizeof buffer, 0) <= 0)
                break;
        }
        break;
    case FakeUnitMode::EndlessData:
    {
        const std::string filler(65536, 'x');
        // Sends 64 KiB chunks until the client stops taking them or the cap is reached, which is
        // at most 16384 chunks.
        for (size_t sent = 0; sent < MaxEndlessBytes && SendAll(fd, filler); sent += filler.size())
        {
        }
        break;
    }
    case FakeUnitMode::CloseBeforeNul:
        // Dropping the terminating NUL makes the client see the connection end before the reply is
        // complete.
        if (!reply.empty() && reply.back() == '\0')
            reply.pop_back();
        SendAll(fd, reply);
        break;
    default:
        // For example, a 10-byte reply with segments {4,4} sends bytes 0-3, pauses, sends 4-7,
        // pauses, then sends 8-9 in one piece. Segments that start past the end of the reply are
        // skipped.
        if (misbehave && !current.segments.empty())
        {
            size_t offset = 0;
            for (size_t size : current.segments)
            {
                if (offset >= reply.size())
                    break;
                if (!SendAll(fd, reply.substr(offset, size)) || WaitStop(current.segmentPauseMs))
                {
                    close(fd);
                    return;
                }
                offset += size;
            }
            if (offset < reply.size())
                SendAll(fd, reply.substr(offset));
        }
        else
            SendAll(fd, reply);
        break;
    }
    close(fd);
}
