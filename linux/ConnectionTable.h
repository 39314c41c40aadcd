// Whether this computer holds an established TCP connection to a given peer, read from the kernel's
// connection tables (/proc/net/tcp and, for IPv4-mapped peers of IPv6 sockets, /proc/net/tcp6).
#pragma once

#include <wx/string.h>

// host is a dotted IPv4 address; any other text gives false.
bool IsEstablishedConnection(const wxString& host, int port);
