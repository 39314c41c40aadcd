// announce_units: announces many units on the Avahi daemon at once, for tests and benchmarks that need more
// of them than one avahi-publish process each allows (every such process holds a connection to the system
// bus, which lets one user have 256).
//
//   announce_units HOSTNAME ADDRESS NAME...
//
// Publishes HOSTNAME with the IPv4 ADDRESS, and on that host a "_quillnet._tcp" service at port 52000 for
// each NAME, each in an entry group of its own. Prints "ready" once Avahi has established all of them and
// keeps them until it is stopped (SIGTERM or SIGINT); the daemon withdraws them when the program's connection
// goes. Exits with 1 when the daemon cannot be reached or refuses an entry (a name already taken, for one).
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <arpa/inet.h>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct Announcer
{
    AvahiSimplePoll* poll = nullptr;
    std::string hostName;
    AvahiAddress address{};
    std::vector<std::string> names;
    std::vector<AvahiEntryGroup*> groups;
    size_t established = 0;
    int exitCode = 0;

    void Fail(const std::string& what, int error)
    {
        std::fprintf(stderr, "announce_units: %s: %s\n", what.c_str(), avahi_strerror(error));
        exitCode = 1;
        avahi_simple_poll_quit(poll);
    }
};

void GroupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data)
{
    auto* announcer = static_cast<Announcer*>(data);
    if (state == AVAHI_ENTRY_GROUP_ESTABLISHED)
    {
        if (++announcer->established == announcer->names.size() + 1)
        {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
    else if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE)
        announcer->Fail("an entry was refused", avahi_client_errno(avahi_entry_group_get_client(group)));
}

// The host's address first, then one group per service.
void Publish(AvahiClient* client, Announcer* announcer)
{
    AvahiEntryGroup* host = avahi_entry_group_new(client, GroupChanged, announcer);
    if (!host ||
        avahi_entry_group_add_address(host, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AVAHI_PUBLISH_NO_REVERSE,
                                      announcer->hostName.c_str(), &announcer->address) < 0 ||
        avahi_entry_group_commit(host) < 0)
        return announcer->Fail("cannot publish " + announcer->hostName, avahi_client_errno(client));
    announcer->groups.push_back(host);
    for (const std::string& name : announcer->names)
    {
        AvahiEntryGroup* group = avahi_entry_group_new(client, GroupChanged, announcer);
        if (!group ||
            avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                          name.c_str(), "_quillnet._tcp", nullptr,
                                          announcer->hostName.c_str(), 52000, nullptr) < 0 ||
            avahi_entry_group_commit(group) < 0)
            return announcer->Fail("cannot publish " + name, avahi_client_errno(client));
        announcer->groups.push_back(group);
    }
}

void ClientChanged(AvahiClient* client, AvahiClientState state, void* data)
{
    auto* announcer = static_cast<Announcer*>(data);
    if (state == AVAHI_CLIENT_S_RUNNING && announcer->groups.empty())
        Publish(client, announcer);
    else if (state == AVAHI_CLIENT_FAILURE || state == AVAHI_CLIENT_S_COLLISION)
        announcer->Fail("the daemon", avahi_client_errno(client));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: announce_units HOSTNAME ADDRESS NAME...\n");
        return 2;
    }
    Announcer announcer;
    announcer.hostName = argv[1];
    announcer.address.proto = AVAHI_PROTO_INET;
    if (inet_pton(AF_INET, argv[2], &announcer.address.data.ipv4.address) != 1)
    {
        std::fprintf(stderr, "announce_units: %s is no IPv4 address\n", argv[2]);
        return 2;
    }
    announcer.names.assign(argv + 3, argv + argc);

    announcer.poll = avahi_simple_poll_new();
    int error = 0;
    AvahiClient* client = avahi_client_new(avahi_simple_poll_get(announcer.poll), AvahiClientFlags(0),
                                           ClientChanged, &announcer, &error);
    if (!client)
    {
        std::fprintf(stderr, "announce_units: the daemon: %s\n", avahi_strerror(error));
        avahi_simple_poll_free(announcer.poll);
        return 1;
    }
    avahi_simple_poll_loop(announcer.poll);
    avahi_client_free(client);
    avahi_simple_poll_free(announcer.poll);
    return announcer.exitCode;
}
