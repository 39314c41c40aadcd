// A fast stand-in for a unit's control server, for benchmarks: one thread and plain blocking sockets in a
// process of its own. It reads each request up to its NUL byte, answers with the GetVersionInfo reply (the
// reply document and a NUL byte, as a unit frames it) and closes the connection, so that it adds as little
// as a peer can to each exchange. Both sides of a comparison talk to it.
//
// usage: bench_fast_unit ADDRESS VERSION MODEL   (prints "ready" once it listens on ADDRESS:52000, then
// serves until it is stopped by SIGTERM)
#include "support/FakeUnit.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// True once the request's NUL byte has arrived; false when the peer went away first.
bool ReadRequest(int fd)
{
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (memchr(buffer, '\0', static_cast<size_t>(n)))
            return true;
    }
}

void SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: %s ADDRESS VERSION MODEL\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const std::string reply = FakeUnit::ParamsReply({argv[2], argv[3]}) + '\0';

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(52000);
    if (inet_pton(AF_INET, argv[1], &address.sin_addr) != 1)
    {
        printf("not an IPv4 address: %s\n", argv[1]);
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 64) != 0)
    {
        printf("cannot listen on %s:52000: %s\n", argv[1], strerror(errno));
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    // Whoever started us reads only the first line: nothing more goes to standard output.
    for (;;)
    {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            perror("accept");
            return 1;
        }
        if (ReadRequest(fd))
            SendAll(fd, reply);
        close(fd);
    }
}
