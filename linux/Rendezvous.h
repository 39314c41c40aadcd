// A thin process-wide layer over Avahi for finding units: browse one DNS-SD service type, resolve a found
// service to its first IPv4 address, and report appearances, resolutions and removals to plain callbacks.
// Avahi runs on GLib's default main context (which wxGTK runs), so every callback arrives on the GUI thread.
// Failures are reported on standard error only; the program goes on without discovery.
#pragma once

#include <cstdint>

// Names, types and domains are UTF-8 texts of at most 255 bytes.
typedef void (*RendezvousAddCallback)(const char* name, const char* type, const char* domain, void* context);
typedef void (*RendezvousRemoveCallback)(const char* name, void* context);
// address is the IPv4 address in host byte order; service identifies the resolution that produced it.
typedef void (*RendezvousResolvedCallback)(void* service, const char* name, uint32_t address,
                                           const char* textRecord, void* context);

// Checks the system, remembers the callbacks and the type, and starts browsing the default domains. Returns 0
// or a negative error code.
long RendezvousBrowse(const char* type, RendezvousAddCallback add, RendezvousRemoveCallback remove,
                      RendezvousResolvedCallback resolved, void* context);

// Starts browsing the remembered type in domain ("" or null: the default domains). Returns 0 or an error
// code.
long RendezvousStartBrowsingForServices(const char* domain, void* context);

// Starts resolving one found service (the remembered type is used, not the given one). Fails silently.
void RendezvousResolveService(const char* name, const char* type, const char* domain, void* context);

// 0 when the system is new enough for discovery, otherwise non-zero (the reason is on standard error).
int RendezvousValidateOS();

// Ends browsing and every resolution and forgets the callbacks. The program itself never stops browsing;
// tests use this to start each case afresh in one process.
void RendezvousShutdown();

// What a non-zero status of RendezvousBrowse means, in words.
const char* RendezvousErrorText(long status);
