// The connection test against real loopback connections: established ones are seen, others are not.
#include "linux/ConnectionTable.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace
{
// A listener on one loopback address and a connection to it (over an IPv6 socket when mapped is set, which
// the kernel lists in /proc/net/tcp6 with the IPv4-mapped peer).
class LoopbackConnection
{
public:
    // The listener binds with port zero, so the kernel picks a free port, which getsockname reads
    // back. On loopback the handshake completes inside connect, so the accept that follows finds
    // the connection waiting.
    LoopbackConnection(const char* address, bool mapped)
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        inet_pton(AF_INET, address, &where.sin_addr);
        bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where);
        listen(listener, 1);
        socklen_t length = sizeof where;
        getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length);
        port = ntohs(where.sin_port);

        // An IPv6 socket aimed at ::ffff: plus the address reaches the same IPv4 listener.
        if (mapped)
        {
            client = socket(AF_INET6, SOCK_STREAM, 0);
            sockaddr_in6 target{};
            target.sin6_family = AF_INET6;
            target.sin6_port = htons(port);
            inet_pton(AF_INET6, (std::string("::ffff:") + address).c_str(), &target.sin6_addr);
            connected = connect(client, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
        }
        else
        {
            client = socket(AF_INET, SOCK_STREAM, 0);
            connected = connect(client, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
        }
        accepted = accept(listener, nullptr, nullptr);
    }
    ~LoopbackConnection() { Close(); }
    // Each closed descriptor is set to -1. A later Close, including the destructor's, therefore
    // closes nothing twice.
    void Close()
    {
        for (int* fd : {&client, &accepted, &listener})
            if (*fd >= 0)
            {
                close(*fd);
                *fd = -1;
            }
    }

    int port = 0;
    bool connected = false;

private:
    int listener = -1, client = -1, accepted = -1;
};

TEST(ConnectionTableTest, EstablishedConnectionToTheHostAndPortIsSeen)
{
    // Each test uses its own loopback address (.61, .62, .63), so one test's connection cannot
    // answer another's question.
    LoopbackConnection link("127.0.0.61", false);
    ASSERT_TRUE(link.connected);
    EXPECT_TRUE(IsEstablishedConnection("127.0.0.61", link.port)) << "connection to 127.0.0.61:" << link.port;
}

TEST(ConnectionTableTest, ConnectionOfAnIpv6SocketToAMappedAddressIsSeen)
{
    LoopbackConnection link("127.0.0.62", true);
    ASSERT_TRUE(link.connected);
    EXPECT_TRUE(IsEstablishedConnection("127.0.0.62", link.port))
        << "mapped connection to 127.0.0.62:" << link.port;
}

TEST(ConnectionTableTest, OtherPortOtherHostOrClosedConnectionIsNotSeen)
{
    LoopbackConnection link("127.0.0.63", false);
    ASSERT_TRUE(link.connected);
    // The port above the real one wraps 65535 to 1, so the port asked about stays in range.
    EXPECT_FALSE(IsEstablishedConnection("127.0.0.63", link.port == 65535 ? 1 : link.port + 1))
        << "another port";
    EXPECT_FALSE(IsEstablishedConnection("127.0.0.64", link.port)) << "another host";
    EXPECT_FALSE(IsEstablishedConnection("127.0.0.6", link.port))
        << "a host that is a prefix of the real one";
    link.Close();
    // Once both ends are closed, the connection is no longer in the established state.
    EXPECT_FALSE(IsEstablishedConnection("127.0.0.63", link.port)) << "after both ends closed";
}

TEST(ConnectionTableTest, HostThatIsNotADottedAddressGivesFalse)
{
    // None of these hosts is a dotted IPv4 address: empty, a name, text with trailing shell words,
    // three parts only, and IPv6.
    for (const char* host : {"", "localhost", "127.0.0.1; rm -rf /", "127.0.0", "::1"})
        EXPECT_FALSE(IsEstablishedConnection(host, 5900)) << "host '" << host << "'";
}
} // namespace
