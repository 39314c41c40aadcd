// The unit record and the unit list: uids, lookups, drive names, the host choice, and the information poll
// against fake units, with units removed, added or the list destroyed while a poll waits.
#include "UnitLinkTestSupport.h"

#include "unitlink/NadrixDescriptionList.h"

#include <wx/timer.h>
#include <functional>
#include <memory>

namespace
{
// Records the callbacks the list makes.
struct Described
{
    std::vector<unsigned> uids;
    static void Callback(unsigned uid, void* userData)
    {
        static_cast<Described*>(userData)->uids.push_back(uid);
    }
};

// Runs a function once, from the event loop, after `ms`.
class LaterTimer : public wxTimer
{
public:
    explicit LaterTimer(std::function<void()> action) : action(std::move(action)) {}
    void Notify() override
    {
        fired = true;
        action();
    }
    bool fired = false;

private:
    std::function<void()> action;
};

class SecondFakeUnit
{
public:
    SecondFakeUnit()
    {
        std::string error;
        ok = unit.StartOnFreeAddress("127.0.10.", 1, 200, false, &error);
        EXPECT_TRUE(ok) << error;
    }
    FakeUnit unit{""};
    bool ok = false;
};
} // namespace

TEST(UnitRecord, DriveNameFollowsTheVersion)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},
        {"1.7.20081231", false},
        {"0.9", false},
        {"abc", false},
        {"1", false},
        {"1.7", false},
        {"-3.9", false},
        {"1.", false},
        {"1.x", false},
        {"1.8", true},
        {"1.8.20081231", true},
        {"1.10", true},
        {"2.0", true},
        {"2", true},
        {"+2", true},
        {"10.0", true},
        {"1.08", true},
        {"99999999999999999999.1", true},
    };
    const std::string name = "Studio \xC3\x9C";
    for (const auto& c : cases)
    {
        NadrixDescription record(FromUtf8(name), "10.0.0.2", 1);
        record.version = FromUtf8(c.first);
        EXPECT_EQ(c.second ? name + " HD" : "Hard Drive", Utf8(record.GetDriveName()))
            << "version '" << c.first << "'";
    }
}

TEST(UnitRecord, HostIsTheAddressUntilTheRecordIsToldToUseTheName)
{
    NadrixDescription record("Studio A", "10.0.0.7", 4);
    EXPECT_TRUE(record.useAddress);
    EXPECT_EQ("10.0.0.7", Utf8(record.GetHost()));
    EXPECT_TRUE(record.version.empty());
    EXPECT_TRUE(record.info.empty());

    wxCommandEvent useName(wxEVT_NADRIX_USE_ADDRESS, wxID_ANY);
    useName.SetInt(0);
    record.ProcessEvent(useName);
    EXPECT_EQ("Studio A", Utf8(record.GetHost()));

    wxCommandEvent useAddress(wxEVT_NADRIX_USE_ADDRESS, 1234);
    useAddress.SetInt(5);
    record.ProcessEvent(useAddress);
    EXPECT_EQ("10.0.0.7", Utf8(record.GetHost()));
}

TEST(UnitRecord, CopiesHoldTheFieldsButDoNotListen)
{
    NadrixDescription record("Studio A", "10.0.0.7", 4);
    record.version = "1.8";
    record.info = "Nadrix";
    wxCommandEvent useName(wxEVT_NADRIX_USE_ADDRESS);
    useName.SetInt(0);
    record.ProcessEvent(useName);

    NadrixDescription copy(record);
    EXPECT_EQ(4u, copy.uid);
    EXPECT_FALSE(copy.useAddress);
    EXPECT_EQ("Studio A", Utf8(copy.name));
    EXPECT_EQ("10.0.0.7", Utf8(copy.address));
    EXPECT_EQ("1.8", Utf8(copy.version));
    EXPECT_EQ("Nadrix", Utf8(copy.info));

    wxCommandEvent useAddress(wxEVT_NADRIX_USE_ADDRESS);
    useAddress.SetInt(1);
    copy.ProcessEvent(useAddress);
    EXPECT_FALSE(copy.useAddress) << "a copy makes no connection";

    NadrixDescription assigned("other", "1.2.3.4", 9);
    assigned = record;
    EXPECT_EQ(4u, assigned.uid);
    EXPECT_FALSE(assigned.useAddress);
    EXPECT_EQ("Studio A", Utf8(assigned.name));
    assigned.ProcessEvent(useAddress);
    EXPECT_TRUE(assigned.useAddress) << "assignment keeps the record's own connection";
}

TEST(UnitList, UidsStartAtOneAndAreNeverReused)
{
    NadrixDescriptionList list;
    EXPECT_EQ(1u, list.Add("A", "10.0.0.1"));
    EXPECT_EQ(2u, list.Add("B", "10.0.0.2"));
    list.Remove(1);
    EXPECT_EQ(nullptr, list.Find(1));
    EXPECT_EQ(3u, list.Add("C", "10.0.0.3"));
    ASSERT_NE(nullptr, list.Find(2));
    EXPECT_EQ("B", Utf8(list.Find(2)->name));
    EXPECT_EQ(3u, list.Find(3)->uid);
    list.Remove(42);
    EXPECT_NE(nullptr, list.Find(2));
    EXPECT_NE(nullptr, list.Find(3));
}

TEST(UnitList, FindUidByNameIsExactAndTakesTheEarliestUnit)
{
    NadrixDescriptionList list;
    const std::string utf8Name = "Studio \xC3\x9C";
    list.Add("Studio", "10.0.0.1");
    list.Add("Twin", "10.0.0.2");
    list.Add("Twin", "10.0.0.3");
    list.Add(FromUtf8(utf8Name), "10.0.0.4");
    bool found = false;
    EXPECT_EQ(2u, list.FindUidByName("Twin", &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(4u, list.FindUidByName(FromUtf8(utf8Name), &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(0u, list.FindUidByName("studio", &found));
    EXPECT_FALSE(found) << "names differing in letter case do not match";
    EXPECT_EQ(0u, list.FindUidByName(FromUtf8("Studio \xC3\xBC"), &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(1u, list.FindUidByName("Studio", nullptr));
    list.Remove(2);
    EXPECT_EQ(3u, list.FindUidByName("Twin", nullptr));
}

class UnitInfoTest : public FakeUnitTest
{
};

TEST_F(UnitInfoTest, FetchInfoAsksOnlyWhileTheVersionIsUnknown)
{
    NadrixDescription record("unit", host, 1);
    record.FetchInfo();
    EXPECT_EQ("1.8.20090101", Utf8(record.version));
    EXPECT_EQ("Nadrix", Utf8(record.info));
    EXPECT_EQ(1u, unit.RequestCount());
    record.FetchInfo();
    EXPECT_EQ(1u, unit.RequestCount()) << "a known version is not asked again";

    NadrixDescription unreachable("unit", UnreachableHost, 2);
    unreachable.FetchInfo();
    EXPECT_TRUE(unreachable.version.empty());
}

TEST_F(UnitInfoTest, PollDescribesEachUnitOnceWithOneCallbackEach)
{
    SecondFakeUnit second;
    ASSERT_TRUE(second.ok);
    second.unit.Update(
        [](FakeUnitState& s)
        {
            s.version = "1.7.2";
            s.model = "BelvanBox";
        });
    NadrixDescriptionList list;
    Described described;
    list.callback = &Described::Callback;
    list.userData = &described;
    const unsigned a = list.Add("A", host);
    const unsigned dead = list.Add("Gone", UnreachableHost);
    const unsigned b = list.Add("B", FromUtf8(second.unit.Address()));

    list.PollInfo();
    EXPECT_EQ((std::vector<unsigned>{a, b}), described.uids);
    EXPECT_EQ("1.8.20090101", Utf8(list.Find(a)->version));
    EXPECT_EQ("Nadrix", Utf8(list.Find(a)->info));
    EXPECT_EQ("1.7.2", Utf8(list.Find(b)->version));
    EXPECT_EQ("BelvanBox", Utf8(list.Find(b)->info));
    EXPECT_TRUE(list.Find(dead)->version.empty());

    list.PollInfo();
    EXPECT_EQ(2u, described.uids.size()) << "no second callback for a described unit";
    EXPECT_EQ(1u, unit.RequestCount());
    EXPECT_EQ(1u, second.unit.RequestCount());
}

TEST_F(UnitInfoTest, FaultKeepsTheVersionEmptyUntilALaterPollGetsIt)
{
    unit.Update([](FakeUnitState& s) { s.faults["Nadrix::GetVersionInfo"] = "starting up"; });
    NadrixDescriptionList list;
    Described described;
    list.callback = &Described::Callback;
    list.userData = &described;
    const unsigned uid = list.Add("A", host);
    list.PollInfo();
    list.PollInfo();
    EXPECT_TRUE(described.uids.empty());
    EXPECT_TRUE(list.Find(uid)->version.empty());
    EXPECT_EQ(2u, unit.RequestCount()) << "asked again at each poll";

    unit.Update([](FakeUnitState& s) { s.faults.clear(); });
    list.PollInfo();
    list.PollInfo();
    EXPECT_EQ((std::vector<unsigned>{uid}), described.uids);
    EXPECT_EQ(3u, unit.RequestCount());
}

TEST_F(UnitInfoTest, EmptyVersionFromTheUnitGivesNoCallback)
{
    unit.Update([](FakeUnitState& s) { s.version = ""; });
    NadrixDescriptionList list;
    Described described;
    list.callback = &Described::Callback;
    list.userData = &described;
    list.Add("A", host);
    list.PollInfo();
    EXPECT_TRUE(described.uids.empty());
    EXPECT_EQ("Nadrix", Utf8(list.Find(1)->info)) << "the model text lands even without a version";
}

TEST_F(UnitInfoTest, UnitRemovedWhileThePollWaitsIsSkippedWithoutCallback)
{
    unit.Update([](FakeUnitState& s) { s.delayMs = 500; });
    NadrixDescriptionList list;
    Described described;
    list.callback = &Described::Callback;
    list.userData = &described;
    const unsigned first = list.Add("First", host);
    const unsigned second = list.Add("Second", host);
    LaterTimer remove([&] { list.Remove(first); });
    remove.StartOnce(100);

    list.PollInfo();
    EXPECT_TRUE(remove.fired);
    EXPECT_EQ(nullptr, list.Find(first));
    EXPECT_EQ((std::vector<unsigned>{second}), described.uids);
    EXPECT_EQ("1.8.20090101", Utf8(list.Find(second)->version));
}

TEST_F(UnitInfoTest, UnitsAddedDuringAPollAreAskedAtTheNextPoll)
{
    unit.Update([](FakeUnitState& s) { s.delayMs = 400; });
    NadrixDescriptionList list;
    Described described;
    list.callback = &Described::Callback;
    list.userData = &described;
    const unsigned first = list.Add("First", host);
    unsigned added = 0;
    // Adding may move the units in memory: the poll must still find the first unit by its uid.
    LaterTimer add(
        [&]
        {
            added = list.Add("Added", host);
            for (int i = 0; i < 50; ++i)
                list.Add("Filler", UnreachableHost);
        });
    add.StartOnce(100);

    list.PollInfo();
    EXPECT_TRUE(add.fired);
    EXPECT_EQ((std::vector<unsigned>{first}), described.uids);
    EXPECT_EQ(1u, unit.RequestCount());
    ASSERT_NE(nullptr, list.Find(added));
    EXPECT_TRUE(list.Find(added)->version.empty());

    unit.Update([](FakeUnitState& s) { s.delayMs = 0; });
    list.PollInfo();
    EXPECT_EQ((std::vector<unsigned>{first, added}), described.uids);
}

TEST_F(UnitInfoTest, TimerTickDuringAPollReturnsAtOnce)
{
    unit.Update([](FakeUnitState& s) { s.delayMs = 400; });
    NadrixDescriptionList list;
    Described described;
    list.callback = &Described::Callback;
    list.userData = &described;
    list.Add("A", host);
    list.Add("B", host);
    size_t requestsSeenByTick = 0;
    LaterTimer tick(
        [&]
        {
            list.PollInfo();
            requestsSeenByTick = unit.RequestCount();
        });
    tick.StartOnce(100);

    list.PollInfo();
    EXPECT_TRUE(tick.fired);
    EXPECT_EQ(1u, requestsSeenByTick) << "the nested poll made no call of its own";
    EXPECT_EQ((std::vector<unsigned>{1u, 2u}), described.uids);
    EXPECT_EQ(2u, unit.RequestCount());
}

TEST_F(UnitInfoTest, ListDestroyedWhileAPollWaitsEndsThePollQuietly)
{
    unit.Update([](FakeUnitState& s) { s.delayMs = 400; });
    auto* list = new NadrixDescriptionList;
    Described described;
    list->callback = &Described::Callback;
    list->userData = &described;
    list->Add("A", host);
    list->Add("B", host);
    LaterTimer destroy([&] { delete list; });
    destroy.StartOnce(100);

    list->PollInfo();
    EXPECT_TRUE(destroy.fired);
    EXPECT_TRUE(described.uids.empty());
    EXPECT_EQ(1u, unit.RequestCount()) << "no unit of a destroyed list is asked";

    // The process-wide poll flag is clear again: a new list polls.
    NadrixDescriptionList next;
    next.callback = &Described::Callback;
    next.userData = &described;
    unit.Update([](FakeUnitState& s) { s.delayMs = 0; });
    next.Add("C", host);
    next.PollInfo();
    EXPECT_EQ((std::vector<unsigned>{1u}), described.uids);
}

TEST_F(UnitInfoTest, ListDestroyedByItsCallbackEndsThePollQuietly)
{
    auto* list = new NadrixDescriptionList;
    struct Owner
    {
        NadrixDescriptionList* list;
        int calls = 0;
    } owner{list};
    list->callback = [](unsigned, void* data)
    {
        auto* o = static_cast<Owner*>(data);
        ++o->calls;
        delete o->list;
    };
    list->userData = &owner;
    list->Add("A", host);
    list->Add("B", host);
    list->PollInfo();
    EXPECT_EQ(1, owner.calls);
}

TEST_F(UnitInfoTest, InfoTimerPollsEvery2040Milliseconds)
{
    NadrixDescriptionList list;
    Described described;
    list.callback = &Described::Callback;
    list.userData = &described;
    const unsigned uid = list.Add("A", host);
    list.StartInfoTimer();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !described.uids.empty(); }, 10000))
        << "the timer should have polled within 10 s";
    EXPECT_EQ((std::vector<unsigned>{uid}), described.uids);
}
