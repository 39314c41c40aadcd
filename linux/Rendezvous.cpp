// DNS-SD discovery over avahi-client on GLib's default main context.
#include "linux/Rendezvous.h"

#include "linux/Gestalt.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-glib/glib-watch.h>
#include <arpa/inet.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace
{
// One service being resolved. Avahi reports one address per resolver; when the first answer is IPv6 a second
// resolver asks for IPv4 only, so that a unit that also has an IPv4 address is still reported.
struct Resolution
{
    AvahiServiceResolver* any = nullptr;
    AvahiServiceResolver* ipv4 = nullptr;
    void* context = nullptr;
    std::string name;
    std::string domain;
    // The GLib source of a pending new attempt after both resolvers gave up; 0 when none.
    guint retrySource = 0;
};

// Avahi's resolvers give up after a few seconds; a resolution lasts until the unit's first IPv4 address, so
// it asks again after this pause for as long as the service is announced.
const guint ResolveRetrySeconds = 5;

struct RendezvousState
{
    RendezvousAddCallback addCallback = nullptr;
    RendezvousRemoveCallback removeCallback = nullptr;
    RendezvousResolvedCallback resolvedCallback = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    std::string mServiceType;

    AvahiGLibPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    void* browseContext = nullptr;
    // How many (interface, protocol) instances of each service are present: a service seen over several
    // interfaces or protocols goes away only when its last instance does.
    std::map<std::string, int> instances;
    std::map<Resolution*, std::unique_ptr<Resolution>> resolutions;
};

RendezvousState state;

// Copies a UTF-8 text into a 256-byte buffer; false when it does not fit.
bool CopyName(const char* text, char (&buffer)[256])
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    if (length >= sizeof buffer)
        return false;
    std::memcpy(buffer, text, length + 1);
    return true;
}

// Avahi wants the type without the trailing dot that DNS-SD texts often carry.
std::string AvahiServiceType(const char* type)
{
    std::string text = type ? type : "";
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string InstanceKey(const char* name, const char* type, const char* domain)
{
    std::string key = name ? name : "";
    key += '\0';
    key += type ? type : "";
    key += '\0';
    key += domain ? domain : "";
    return key;
}

void FreeResolution(Resolution* resolution)
{
    if (resolution->retrySource)
        g_source_remove(resolution->retrySource);
    if (resolution->any)
        avahi_service_resolver_free(resolution->any);
    if (resolution->ipv4)
        avahi_service_resolver_free(resolution->ipv4);
    state.resolutions.erase(resolution);
}

void ResolveCallback(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                     const char* name, const char* type, const char* domain, const char*,
                     const AvahiAddress* address, uint16_t, AvahiStringList* txt, AvahiLookupResultFlags,
                     void* userdata);

AvahiServiceResolver* NewResolver(Resolution* resolution, AvahiProtocol addressProtocol)
{
    const char* domain = resolution->domain.empty() ? nullptr : resolution->domain.c_str();
    return avahi_service_resolver_new(state.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                      resolution->name.c_str(), state.mServiceType.c_str(), domain,
                                      addressProtocol, AvahiLookupFlags(0), ResolveCallback, resolution);
}

gboolean RetryResolve(gpointer data)
{
    auto* resolution = static_cast<Resolution*>(data);
    resolution->retrySource = 0;
    resolution->any = state.client ? NewResolver(resolution, AVAHI_PROTO_UNSPEC) : nullptr;
    if (!resolution->any)
        FreeResolution(resolution);
    return G_SOURCE_REMOVE;
}

void ClientCallback(AvahiClient* client, AvahiClientState clientState, void*)
{
    if (clientState == AVAHI_CLIENT_FAILURE)
        std::fprintf(stderr, "Avahi client failed: %s\n", avahi_strerror(avahi_client_errno(client)));
}

void ResolveCallback(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                     const char* name, const char*, const char*, const char*, const AvahiAddress* address,
                     uint16_t, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata)
{
    auto* resolution = static_cast<Resolution*>(userdata);
    if (event != AVAHI_RESOLVER_FOUND)
    {
        // A resolver that timed out or failed is finished; the other one of the pair may still answer.
        avahi_service_resolver_free(resolver);
        if (resolver == resolution->any)
            resolution->any = nullptr;
        else
            resolution->ipv4 = nullptr;
        if (resolution->any || resolution->ipv4)
            return;
        if (state.instances.count(InstanceKey(resolution->name.c_str(), state.mServiceType.c_str(),
                                              resolution->domain.c_str())))
            resolution->retrySource = g_timeout_add_seconds(ResolveRetrySeconds, RetryResolve, resolution);
        else
            FreeResolution(resolution);
        return;
    }
    if (!address)
        return;
    if (address->proto != AVAHI_PROTO_INET)
    {
        std::fputs("Resolver called with IPV6 address\n", stderr);
        if (!resolution->ipv4 && state.client)
            resolution->ipv4 = NewResolver(resolution, AVAHI_PROTO_INET);
        return;
    }

    char nameBuffer[256];
    if (CopyName(name, nameBuffer) && state.resolvedCallback)
    {
        char* text = avahi_string_list_to_string(txt);
        uint32_t hostOrder = ntohl(address->data.ipv4.address);
        // The callback may reach code that runs the event loop; the resolution is ended first so that nothing
        // it does can see it half torn down.
        RendezvousResolvedCallback callback = state.resolvedCallback;
        void* context = resolution->context;
        FreeResolution(resolution);
        // The resolver is gone by now: it is handed on only as a token that names the resolution.
        callback(resolver, nameBuffer, hostOrder, text ? text : "", context);
        avahi_free(text);
        return;
    }
    FreeResolution(resolution);
}

void BrowseCallback(AvahiServiceBrowser* browser, AvahiIfIndex, AvahiProtocol, AvahiBrowserEvent event,
                    const char* name, const char* type, const char* domain, AvahiLookupResultFlags,
                    void* userdata)
{
    switch (event)
    {
    case AVAHI_BROWSER_NEW:
    {
        char nameBuffer[256], typeBuffer[256], domainBuffer[256];
        if (!CopyName(name, nameBuffer) || !CopyName(type, typeBuffer) || !CopyName(domain, domainBuffer))
            return;
        ++state.instances[InstanceKey(name, type, domain)];
        if (state.addCallback)
            state.addCallback(nameBuffer, typeBuffer, domainBuffer, userdata);
        break;
    }
    case AVAHI_BROWSER_REMOVE:
    {
        char nameBuffer[256];
        if (!CopyName(name, nameBuffer))
            return;
        auto found = state.instances.find(InstanceKey(name, type, domain));
        if (found != state.instances.end() && --found->second > 0)
            return;
        if (found != state.instances.end())
            state.instances.erase(found);
        if (state.removeCallback)
            state.removeCallback(nameBuffer, userdata);
        break;
    }
    case AVAHI_BROWSER_FAILURE:
        std::fprintf(stderr, "Rendezvous browsing failed: %s\n",
                     avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(browser))));
        break;
    case AVAHI_BROWSER_ALL_FOR_NOW:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    }
}
} // namespace

int RendezvousValidateOS()
{
    int32_t version = 0;
    int error = Gestalt(gestaltSystemVersion, &version);
    if (error != 0)
    {
        std::fprintf(stderr, "Gestalt call failed with error %d\n", error);
        return error;
    }
    if (version <= 0x101F)
    {
        std::fprintf(stderr, "Incorrect OS, need OS X 10.2 or later. %lX\n",
                     static_cast<unsigned long>(version));
        return -1;
    }
    return 0;
}

long RendezvousBrowse(const char* type, RendezvousAddCallback add, RendezvousRemoveCallback remove,
                      RendezvousResolvedCallback resolved, void* context)
{
    if (RendezvousValidateOS() != 0)
    {
        std::fputs("Error in validating the OS\nBye Bye\n", stderr);
        return -1;
    }
    state.addCallback = add;
    state.removeCallback = remove;
    state.resolvedCallback = resolved;
    state.mServiceType = AvahiServiceType(type);

    long status = RendezvousStartBrowsingForServices("", context);
    if (status != 0)
        std::fprintf(stderr, "RendezvousStartBrowsingForServices returned error %ld\n", status);
    return status;
}

long RendezvousStartBrowsingForServices(const char* domain, void* context)
{
    if (!state.poll)
    {
        state.poll = avahi_glib_poll_new(nullptr, G_PRIORITY_DEFAULT);
        if (!state.poll)
            return -108;
    }
    if (!state.client)
    {
        // Without a daemon this fails at once (no waiting for one to appear): discovery is then off for the
        // rest of the run, and the caller says so on standard error.
        int error = 0;
        state.client = avahi_client_new(avahi_glib_poll_get(state.poll), AvahiClientFlags(0), ClientCallback,
                                        nullptr, &error);
        if (!state.client)
            return error != 0 ? error : -108;
    }
    if (state.browser)
    {
        avahi_service_browser_free(state.browser);
        state.browser = nullptr;
        state.instances.clear();
    }
    state.browseContext = context;
    const char* avahiDomain = domain && *domain ? domain : nullptr;
    state.browser = avahi_service_browser_new(state.client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                              state.mServiceType.c_str(), avahiDomain, AvahiLookupFlags(0),
                                              BrowseCallback, context);
    if (!state.browser)
        return avahi_client_errno(state.client);
    return 0;
}

void RendezvousResolveService(const char* name, const char*, const char* domain, void* context)
{
    if (!state.client)
        return;
    auto resolution = std::make_unique<Resolution>();
    resolution->context = context;
    resolution->name = name ? name : "";
    resolution->domain = domain ? domain : "";
    resolution->any = NewResolver(resolution.get(), AVAHI_PROTO_UNSPEC);
    if (!resolution->any)
        return;
    Resolution* key = resolution.get();
    state.resolutions.emplace(key, std::move(resolution));
}

void RendezvousShutdown()
{
    while (!state.resolutions.empty())
        FreeResolution(state.resolutions.begin()->first);
    if (state.browser)
        avahi_service_browser_free(state.browser);
    if (state.client)
        avahi_client_free(state.client);
    if (state.poll)
        avahi_glib_poll_free(state.poll);
    state = RendezvousState();
}

const char* RendezvousErrorText(long status)
{
    if (status == -108)
        return "out of memory";
    return avahi_strerror(int(status));
}
