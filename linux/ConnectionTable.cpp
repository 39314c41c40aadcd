// Reads the kernel's TCP tables. Each line holds "local remote state ...", the addresses as hexadecimal words
// printed in the machine's byte order and the ports in host order; state 01 is ESTABLISHED.
#include "linux/ConnectionTable.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
const char* const kEstablished = "01";

bool ParseWord(const std::string& hex, uint32_t& word)
{
    if (hex.size() != 8)
        return false;
    char* end = nullptr;
    unsigned long value = std::strtoul(hex.c_str(), &end, 16);
    if (*end != '\0')
        return false;
    word = static_cast<uint32_t>(value);
    return true;
}

// "ADDRESS:PORT" of /proc/net/tcp (8 hex digits) or /proc/net/tcp6 (32); IPv6 addresses count only when they
// are IPv4-mapped. address is in network byte order.
bool ParseEndpoint(const std::string& text, uint32_t& address, int& port)
{
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    std::string hexAddress = text.substr(0, colon);
    char* end = nullptr;
    port = static_cast<int>(std::strtol(text.c_str() + colon + 1, &end, 16));
    if (*end != '\0')
        return false;
    if (hexAddress.size() == 8)
        return ParseWord(hexAddress, address);
    if (hexAddress.size() != 32)
        return false;
    in6_addr v6;
    for (int i = 0; i < 4; ++i)
    {
        uint32_t word;
        if (!ParseWord(hexAddress.substr(i * 8, 8), word))
            return false;
        std::memcpy(&v6.s6_addr[i * 4], &word, 4);
    }
    if (!IN6_IS_ADDR_V4MAPPED(&v6))
        return false;
    std::memcpy(&address, &v6.s6_addr[12], 4);
    return true;
}

bool TableHasConnection(const char* table, uint32_t address, int port)
{
    std::ifstream file(table);
    std::string line;
    std::getline(file, line); // column titles
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        if (!(fields >> slot >> local >> remote >> state))
            continue;
        uint32_t remoteAddress;
        int remotePort;
        if (state == kEstablished && ParseEndpoint(remote, remoteAddress, remotePort) &&
            remoteAddress == address && remotePort == port)
            return true;
    }
    return false;
}
} // namespace

bool IsEstablishedConnection(const wxString& host, int port)
{
    in_addr address;
    if (inet_pton(AF_INET, host.utf8_str(), &address) != 1)
        return false;
    return TableHasConnection("/proc/net/tcp", address.s_addr, port) ||
           TableHasConnection("/proc/net/tcp6", address.s_addr, port);
}
