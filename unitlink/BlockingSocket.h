// A TCP connection for a thread other than the GUI thread. wx's sockets run the GUI event loop while they
// wait and belong to the GUI thread; this one blocks its own thread instead. Every wait is bounded, and every
// wait also ends at once when the cancel pipe given at construction becomes readable, so whoever owns the
// thread can stop it without waiting for the peer.
#pragma once

#include <cstddef>
#include <string>

class BlockingSocket
{
public:
    enum Outcome
    {
        Done,
        TimedOut,
        Cancelled,
        Failed, // an error, or the peer closed the connection
    };

    // cancelFd: the reading end of a pipe that the owner writes to in order to cancel; -1 for none.
    explicit BlockingSocket(int cancelFd);
    ~BlockingSocket();
    BlockingSocket(const BlockingSocket&) = delete;
    BlockingSocket& operator=(const BlockingSocket&) = delete;

    // Resolves host (a dotted IPv4 address or a name) to IPv4 and connects within `seconds`.
    Outcome Connect(const std::string& host, unsigned short port, long seconds);
    // Writes all of the bytes within `seconds` in all.
    Outcome WriteAll(const char* data, size_t size, long seconds);
    // Waits until data (or the end of the stream) can be read.
    Outcome WaitReadable(long seconds);
    // Reads what is there, up to `size` bytes, waiting at most `seconds` for the first of them. The end of
    // the stream is Failed.
    Outcome ReadSome(char* buffer, size_t size, long seconds, size_t* count);

private:
    // Waits for `events` on the socket; Done when they came.
    Outcome Wait(short events, long milliseconds);

    int fd = -1;
    int cancelFd;
};
