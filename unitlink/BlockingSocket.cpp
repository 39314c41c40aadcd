// A connection with bounded, cancellable waits: a non-blocking socket and poll() on it and the cancel pipe.
#include "unitlink/BlockingSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

long MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? long(left) : 0;
}
} // namespace

BlockingSocket::BlockingSocket(int cancelFd) : cancelFd(cancelFd) {}

BlockingSocket::~BlockingSocket()
{
    if (fd >= 0)
        close(fd);
}

BlockingSocket::Outcome BlockingSocket::Wait(short events, long milliseconds)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        pollfd waits[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
        const int ready = poll(waits, cancelFd >= 0 ? 2 : 1, int(MillisecondsLeft(deadline)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Failed;
        if (cancelFd >= 0 && waits[1].revents)
            return Cancelled;
        // An error or a hang-up also ends the wait: the read or write that follows reports it.
        if (waits[0].revents)
            return Done;
        if (MillisecondsLeft(deadline) == 0)
            return TimedOut;
    }
}

BlockingSocket::Outcome BlockingSocket::Connect(const std::string& host, unsigned short port, long seconds)
{
    if (host.empty())
        return Failed;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A name lookup cannot be cancelled; the units' hosts are dotted addresses, which need none.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return Failed;
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    address.sin_port = htons(port);

    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Failed;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return Done;
    if (errno != EINPROGRESS)
        return Failed;
    const Outcome waited = Wait(POLLOUT, seconds * 1000);
    if (waited != Done)
        return waited;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return Failed;
    return Done;
}

BlockingSocket::Outcome BlockingSocket::WriteAll(const char* data, size_t size, long seconds)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    while (size > 0)
    {
        // No SIGPIPE for a peer that has gone: the error comes back here instead.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0)
        {
            data += sent;
            size -= size_t(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return Failed;
        const Outcome waited = Wait(POLLOUT, MillisecondsLeft(deadline));
        if (waited != Done)
            return waited;
    }
    return Done;
}

BlockingSocket::Outcome BlockingSocket::WaitReadable(long seconds)
{
    return Wait(POLLIN, seconds * 1000);
}

BlockingSocket::Outcome BlockingSocket::ReadSome(char* buffer, size_t size, long seconds, size_t* count)
{
    *count = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;)
    {
        const Outcome waited = Wait(POLLIN, MillisecondsLeft(deadline));
        if (waited != Done)
            return waited;
        const ssize_t got = recv(fd, buffer, size, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0)
            return Failed;
        *count = size_t(got);
        return Done;
    }
}
