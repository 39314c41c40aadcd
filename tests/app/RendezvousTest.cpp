// Discovery against the real Avahi daemon on lo: units announced with avahi-publish are found, resolved to
// their IPv4 address in host byte order and reported gone once; the OS check and a missing daemon leave their
// lines on standard error and no browsing.
#include "linux/Gestalt.h"
#include "linux/Rendezvous.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using platformtest::ChildProcess;
using platformtest::RunFor;
using platformtest::RunUntil;
using platformtest::UniqueName;

namespace
{
struct Resolved
{
    std::string name;
    uint32_t address;
};

// What the discovery layer told its owner, in order.
struct Recorder
{
    // Names in the order the callbacks delivered them; duplicates are kept, so Count can tell a
    // unit reported twice from one reported once.
    std::vector<std::string> found;
    std::vector<Resolved> resolved;
    std::vector<std::string> removed;

    size_t Count(const std::vector<std::string>& list, const std::string& name) const
    {
        return std::count(list.begin(), list.end(), name);
    }
    // Returns the first resolve for name, or nullptr. The pointer points into the vector, so a
    // later push_back may leave it dangling; the tests read it right away.
    const Resolved* ResolvedFor(const std::string& name) const
    {
        for (const Resolved& entry : resolved)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }

    // The owner's side as the main window's browser does it: every found service is resolved.
    static void OnFound(const char* name, const char* type, const char* domain, void* context)
    {
        // The name is recorded before the resolve starts, so found holds it even when the resolve
        // never reports, as in the IPv6-only and timed-out cases.
        static_cast<Recorder*>(context)->found.push_back(name);
        RendezvousResolveService(name, type, domain, context);
    }
    // The first and fourth arguments are ignored; only the name and the address are checked.
    static void OnResolved(void*, const char* name, uint32_t address, const char*, void* context)
    {
        static_cast<Recorder*>(context)->resolved.push_back({name, address});
    }
    static void OnRemoved(const char* name, void* context)
    {
        static_cast<Recorder*>(context)->removed.push_back(name);
    }
};

// avahi-publish announces the service for as long as it runs, so stopping the ChildProcess
// (SIGTERM) withdraws it, which the removal tests rely on. The caller owns the returned object.
ChildProcess* Announce(const std::string& name, const std::string& port = "52000")
{
    return new ChildProcess({"avahi-publish", "-s", name, "_quillnet._tcp", port});
}

class RendezvousTest : public ::testing::Test
{
protected:
    // Ends browsing and undoes any SetGestaltSystemVersion, so each test starts with neither a
    // browse running nor a faked system version.
    void TearDown() override
    {
        RendezvousShutdown();
        ResetGestaltSystemVersion();
    }

    // Returns RendezvousBrowse's status: 0 when browsing starts, -1 when the OS check refuses,
    // another nonzero value when no daemon answers. &events is the context the static callbacks
    // cast back to a Recorder.
    long Browse()
    {
        return RendezvousBrowse("_quillnet._tcp.", Recorder::OnFound, Recorder::OnRemoved,
                                Recorder::OnResolved, &events);
    }

    Recorder events;
};

TEST_F(RendezvousTest, AnnouncedUnitIsFoundAndResolvedToLoopbackInHostOrder)
{
    // UniqueName appends the pid, so units announced by other test programs on the same daemon
    // never match this name.
    const std::string name = UniqueName("h3 unit");
    ASSERT_EQ(0, Browse());
    std::unique_ptr<ChildProcess> unit(Announce(name));
    ASSERT_TRUE(unit->Started());

    ASSERT_TRUE(RunUntil([&] { return events.ResolvedFor(name) != nullptr; }))
        << "expected '" << name << "' to be resolved; found " << events.found.size() << " services";
    EXPECT_EQ(1u, events.Count(events.found, name));
    // 127 << 24 | 1 gives 0x7F000001.
    EXPECT_EQ(0x7F000001u, events.ResolvedFor(name)->address) << "127.0.0.1 in host byte order";
}

TEST_F(RendezvousTest, UnitThatGoesAwayIsReportedRemovedExactlyOnce)
{
    const std::string name = UniqueName("h3 leaving");
    ASSERT_EQ(0, Browse());
    std::unique_ptr<ChildProcess> unit(Announce(name));
    ASSERT_TRUE(RunUntil([&] { return events.ResolvedFor(name) != nullptr; }));

    unit->Stop();
    ASSERT_TRUE(RunUntil([&] { return events.Count(events.removed, name) > 0; }))
        << "expected a removal of '" << name << "' after its announcer stopped";
    // After the first removal the loop runs on for 1.5 s, so a second removal of the same name
    // would still be counted.
    RunFor(1.5);
    EXPECT_EQ(1u, events.Count(events.removed, name)) << "removals of '" << name << "'";
}

TEST_F(RendezvousTest, TwoUnitsAreBothReported)
{
    const std::string first = UniqueName("h3 first"), second = UniqueName("h3 second");
    // Both units are announced before browsing starts, so discovery has to report services that
    // were already present.
    std::unique_ptr<ChildProcess> unitA(Announce(first)), unitB(Announce(second, "52001"));
    ASSERT_EQ(0, Browse());

    ASSERT_TRUE(RunUntil([&] { return events.ResolvedFor(first) && events.ResolvedFor(second); }))
        << "expected both '" << first << "' and '" << second << "' resolved";
    unitA->Stop();
    ASSERT_TRUE(RunUntil([&] { return events.Count(events.removed, first) == 1; }));
    EXPECT_EQ(0u, events.Count(events.removed, second)) << "the unit still announced must stay";
}

TEST_F(RendezvousTest, NonAsciiUnitNameSurvivesAsUtf8)
{
    // The escaped bytes are UTF-8; the name must come back from the callbacks unchanged, byte for
    // byte.
    const std::string name = UniqueName("Studio \xC3\x84 \xCE\xA9 caf\xC3\xA9");
    ASSERT_EQ(0, Browse());
    std::unique_ptr<ChildProcess> unit(Announce(name));
    ASSERT_TRUE(RunUntil([&] { return events.ResolvedFor(name) != nullptr; }))
        << "expected the UTF-8 name '" << name << "' byte for byte";
    unit->Stop();
    ASSERT_TRUE(RunUntil([&] { return events.Count(events.removed, name) == 1; }));
}

TEST_F(RendezvousTest, UnitWithOnlyAnIpv6AddressIsReportedOnceItsIpv4AddressArrives)
{
    const std::string name = UniqueName("h3 dual");
    const std::string host = "h3-dual-" + std::to_string(getpid()) + ".local";
    // The host first has only an IPv6 address record, so the resolve yields no IPv4 address to
    // report.
    std::unique_ptr<ChildProcess> v6(new ChildProcess({"avahi-publish", "-a", "-R", host, "fe80::77"}));
    std::unique_ptr<ChildProcess> unit(
        new ChildProcess({"avahi-publish", "-s", "-H", host, name, "_quillnet._tcp", "52000"}));

    // Standard error is captured around the browse to check the resolver's IPv6 message; the
    // assertion on foundIt waits until capture ends, so a failure does not leave stderr captured.
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, Browse());
    bool foundIt = RunUntil([&] { return events.Count(events.found, name) > 0; });
    RunFor(1.5);
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(foundIt);
    EXPECT_NE(std::string::npos, errors.find("Resolver called with IPV6 address\n"))
        << "stderr was: " << errors;
    EXPECT_EQ(nullptr, events.ResolvedFor(name)) << "an IPv6-only unit must not be reported";

    std::unique_ptr<ChildProcess> v4(new ChildProcess({"avahi-publish", "-a", "-R", host, "127.0.0.77"}));
    ASSERT_TRUE(RunUntil([&] { return events.ResolvedFor(name) != nullptr; }))
        << "expected the unit reported once its IPv4 address is announced";
    EXPECT_EQ(0x7F00004Du, events.ResolvedFor(name)->address);
}

TEST_F(RendezvousTest, UnitWhoseResolveTimesOutIsReportedWhenItsAddressComesLater)
{
    // The service names a host without any address, so Avahi's resolver gives up after a few seconds; the
    // address is announced only after that.
    const std::string name = UniqueName("h3 late");
    const std::string host = "h3-late-" + std::to_string(getpid()) + ".local";
    std::unique_ptr<ChildProcess> unit(
        new ChildProcess({"avahi-publish", "-s", "-H", host, name, "_quillnet._tcp", "52000"}));
    ASSERT_EQ(0, Browse());
    ASSERT_TRUE(RunUntil([&] { return events.Count(events.found, name) > 0; }));
    // Eight seconds outlast the resolver's give-up, so the address announced next reaches a unit
    // whose first resolve has already failed.
    RunFor(8);
    EXPECT_EQ(nullptr, events.ResolvedFor(name)) << "a unit without an address must not be reported";

    std::unique_ptr<ChildProcess> v4(new ChildProcess({"avahi-publish", "-a", "-R", host, "127.0.0.78"}));
    ASSERT_TRUE(RunUntil([&] { return events.ResolvedFor(name) != nullptr; }, 20))
        << "expected the unit reported once its address is announced, after its first resolve gave up";
    // 0x4E is 78, so this is 127.0.0.78.
    EXPECT_EQ(0x7F00004Eu, events.ResolvedFor(name)->address);
}

// One refused system: version is what the faked Gestalt reports (0x1015 stands for 10.1.5), error
// is the Gestalt result to fake, and expectedErrors is the exact standard-error text.
struct OldSystemCase
{
    const char* what;
    int32_t version;
    int error;
    const char* expectedErrors;
};

class RendezvousOldSystemTest : public RendezvousTest, public ::testing::WithParamInterface<OldSystemCase>
{
};

TEST_P(RendezvousOldSystemTest, RefusesToBrowseAndSaysWhyOnStandardError)
{
    const OldSystemCase& row = GetParam();
    SetGestaltSystemVersion(row.version, row.error);
    const std::string name = UniqueName("h3 unseen");
    // A unit is announced, so an empty found list shows that browsing never started, not that
    // there was nothing to find.
    std::unique_ptr<ChildProcess> unit(Announce(name));

    testing::internal::CaptureStderr();
    long status = Browse();
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(-1, status);
    EXPECT_EQ(row.expectedErrors, errors);
    // The loop runs for a second, long enough for a found callback to arrive had browsing started.
    RunFor(1.0);
    EXPECT_TRUE(events.found.empty()) << "no browsing may start on " << row.what;
}

// Test names come from the index, because the what texts hold dots and spaces, which parameterized
// test names may not contain.
INSTANTIATE_TEST_SUITE_P(
    Systems, RendezvousOldSystemTest,
    ::testing::Values(
        OldSystemCase{"10.1.5", 0x1015, 0,
                      "Incorrect OS, need OS X 10.2 or later. 1015\nError in validating the OS\nBye Bye\n"},
        OldSystemCase{"the last 10.1", 0x101F, 0,
                      "Incorrect OS, need OS X 10.2 or later. 101F\nError in validating the OS\nBye Bye\n"},
        OldSystemCase{"a failing Gestalt", 0x1068, -5550,
                      "Gestalt call failed with error -5550\nError in validating the OS\nBye Bye\n"}),
    [](const ::testing::TestParamInfo<OldSystemCase>& info) { return "Case" + std::to_string(info.index); });

// Once the fake is reset the real system passes, and 0x1020 (10.2.0) is the lowest version the
// refusal messages accept.
TEST_F(RendezvousTest, NewestSystemPassesTheCheck)
{
    EXPECT_EQ(0, RendezvousValidateOS());
    SetGestaltSystemVersion(0x1020);
    EXPECT_EQ(0, RendezvousValidateOS()) << "10.2.0 is new enough";
}

TEST_F(RendezvousTest, WithoutADaemonBrowsingFailsOnStandardErrorAndTheProgramGoesOn)
{
    // A bus on which no Avahi daemon owns its name: the session bus of this test run. libdbus reads the bus
    // address once per process, so the case runs in a fresh process of its own.
    const char* session = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!session)
        GTEST_SKIP() << "needs a session bus (run inside dbus-run-session)";
    // The threadsafe style runs the death test in a freshly started copy of the test program,
    // whose libdbus has not yet read a bus address.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child the system bus address points at the session bus, where no Avahi daemon owns
    // its name. The child exits 0 only if Browse failed and nothing was found, and its stderr must
    // be exactly the discovery error line followed by the status line.
    EXPECT_EXIT(
        {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", session, 1);
            long status = Browse();
            RunFor(0.5);
            fprintf(stderr, "status %ld, %zu found\n", status, events.found.size());
            exit(status != 0 && events.found.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^RendezvousStartBrowsingForServices returned error -[0-9]+\nstatus -[0-9]+, 0 found\n$");
}
} // namespace
