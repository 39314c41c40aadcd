// The unit record and the unit list: uids, lookups, drive names, the host choice, and the information poll
// against fake units: one callback per unit, silent and slow units beside working ones, units removed, added,
// moved or the list destroyed while they are asked.
#include "UnitLinkTestSupport.h"

#include "support/QuestionThreads.h"
#include "unitlink/NadrixCommands.h"
#include "unitlink/NadrixDescriptionList.h"
#include "unitlink/NadrixXMLRPCLimits.h"

#include <wx/thread.h>
#include <wx/timer.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace
{
// Records the callbacks the list makes.
struct Described
{
    // Uids are kept in the order the callbacks came. Some tests compare this order directly;
    // others sort it first.
    std::vector<unsigned> uids;
    // Has the shape of the list's callback; userData must point at a Described.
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

// Far above one poll period (2040 ms): a bound for waits that end within a poll or two.
const int AnswerBoundMs = 10000;

// Starts a second fake unit on a free address under the 127.0.10. prefix. `ok` records whether one
// was found, and each test asserts it before using the unit.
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

// Unlike the MountShare volume check, this one reads the version as numbers. A leading number of 2
// or more, or 1 followed by a minor of 8 or more, gives "<name> HD"; anything else gives "Hard
// Drive". Traced: "1.10" and "1.08" both give minor 8 or more, so HD; "1", "1." and "1.x" have no
// readable minor, so Hard Drive; "+2" and a 20-digit major give HD; "-3.9" gives Hard Drive.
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
    // A name given as UTF-8 beyond ASCII checks that the drive name keeps the name's bytes
    // unchanged.
    const std::string name = "Studio \xC3\x9C";
    for (const auto& c : cases)
    {
        NadrixDescription record(FromUtf8(name), "10.0.0.2", 1);
        record.version = FromUtf8(c.first);
        EXPECT_EQ(c.second ? name + " HD" : "Hard Drive", Utf8(record.GetDriveName()))
            << "version '" << c.first << "'";
    }
}

// A new record uses its address, with empty version and info. A wxEVT_NADRIX_USE_ADDRESS event
// with int 0 switches it to its name, and any nonzero int (5 here) switches it back. The event id
// (wxID_ANY or 1234) makes no difference.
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

// Copy construction takes every field, including useAddress, but the copy does not react to the
// event afterwards. Assignment also takes the fields, yet the target keeps reacting, so `assigned`
// switches back to its address.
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

// Uids start at 1, rise by one with each Add, and are not reused after Remove. Removing an unknown
// uid (42) leaves the list as it was.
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

// The name match is exact and case-sensitive. With duplicates, the earliest remaining unit wins:
// "Twin" gives 2, and 3 once 2 is removed. When nothing matches, the result is 0 with found set to
// false. The found pointer may be null.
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
    // This name differs from the stored one only in the bytes of its last letter, so it must not
    // match.
    EXPECT_EQ(0u, list.FindUidByName(FromUtf8("Studio \xC3\xBC"), &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(1u, list.FindUidByName("Studio", nullptr));
    list.Remove(2);
    EXPECT_EQ(3u, list.FindUidByName("Twin", nullptr));
}

class UnitInfoTest : public FakeUnitTest
{
protected:
    // Every test here wires the list's callback to `described`, so each description the list makes
    // is recorded.
    void SetUp() override
    {
        FakeUnitTest::SetUp();
        list.callback = &Described::Callback;
        list.userData = &described;
    }

    // One poll, then the event loop until `done`: the answers come in by themselves after the poll.
    bool PollUntil(const std::function<bool()>& done)
    {
        // PollInfo only starts questions. Their answers are taken in by the event loop, hence the
        // bounded loop run afterwards.
        list.PollInfo();
        return RunEventLoopUntil(done, AnswerBoundMs);
    }
    // One poll, then the event loop until every question it asked has been answered and taken in.
    bool PollUntilAnswered(std::vector<unsigned> uids)
    {
        // The lambda refers to the by-value parameter `uids`, which lives for the whole call.
        return PollUntil(
            [&] {
                return std::none_of(uids.begin(), uids.end(),
                                    [&](unsigned uid) { return list.IsAsking(uid); });
            });
    }
    std::vector<unsigned> SortedDescribed() const
    {
        std::vector<unsigned> sorted = described.uids;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    // NeverAnswer makes the unit take the request and never reply, so the question on it stays
    // under way.
    void BeSilent(FakeUnit& silent)
    {
        silent.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::NeverAnswer; });
    }

    // Declared before the list, so it is destroyed after the list and its questions.
    LimitsScope restoreLimits;
    NadrixDescriptionList list;
    Described described;
};

// FetchInfo asks the unit directly and fills the record before returning. The unit's default reply
// gives version "1.8.20090101" and model "Nadrix", which lands in info. Once the version is known,
// FetchInfo sends nothing; an unreachable host leaves the version empty.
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

// Only units whose version got filled are reported, so the unreachable unit gets no callback. The
// second poll asks only that unit, which is why each working fake unit holds exactly one request.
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
    const unsigned a = list.Add("A", host);
    const unsigned dead = list.Add("Gone", UnreachableHost);
    const unsigned b = list.Add("B", FromUtf8(second.unit.Address()));

    ASSERT_TRUE(PollUntilAnswered({a, dead, b}));
    EXPECT_EQ((std::vector<unsigned>{a, b}), SortedDescribed());
    EXPECT_EQ("1.8.20090101", Utf8(list.Find(a)->version));
    EXPECT_EQ("Nadrix", Utf8(list.Find(a)->info));
    EXPECT_EQ("1.7.2", Utf8(list.Find(b)->version));
    EXPECT_EQ("BelvanBox", Utf8(list.Find(b)->info));
    EXPECT_TRUE(list.Find(dead)->version.empty());

    ASSERT_TRUE(PollUntilAnswered({dead}));
    EXPECT_EQ(2u, described.uids.size()) << "no second callback for a described unit";
    EXPECT_EQ(1u, unit.RequestCount());
    EXPECT_EQ(1u, second.unit.RequestCount());
}

// A fault leaves the version empty with no callback, and each poll asks again: 2 requests after
// two polls. Once the fault is cleared, the third poll describes the unit and the fourth sends
// nothing, for 3 requests in all.
TEST_F(UnitInfoTest, FaultKeepsTheVersionEmptyUntilALaterPollGetsIt)
{
    unit.Update([](FakeUnitState& s) { s.faults["Nadrix::GetVersionInfo"] = "starting up"; });
    const unsigned uid = list.Add("A", host);
    ASSERT_TRUE(PollUntilAnswered({uid}));
    ASSERT_TRUE(PollUntilAnswered({uid}));
    EXPECT_TRUE(described.uids.empty());
    EXPECT_TRUE(list.Find(uid)->version.empty());
    EXPECT_EQ(2u, unit.RequestCount()) << "asked again at each poll";

    unit.Update([](FakeUnitState& s) { s.faults.clear(); });
    ASSERT_TRUE(PollUntilAnswered({uid}));
    ASSERT_TRUE(PollUntilAnswered({uid}));
    EXPECT_EQ((std::vector<unsigned>{uid}), described.uids);
    EXPECT_EQ(3u, unit.RequestCount());
}

// The callback depends on a non-empty version. The model text is stored either way.
TEST_F(UnitInfoTest, EmptyVersionFromTheUnitGivesNoCallback)
{
    unit.Update([](FakeUnitState& s) { s.version = ""; });
    const unsigned uid = list.Add("A", host);
    ASSERT_TRUE(PollUntilAnswered({uid}));
    EXPECT_TRUE(described.uids.empty());
    EXPECT_EQ("Nadrix", Utf8(list.Find(uid)->info)) << "the model text lands even without a version";
}

// Questions run side by side, so an answer from one unit is taken in while another unit is still
// silent.
TEST_F(UnitInfoTest, SilentUnitHoldsUpNoOtherUnit)
{
    BeSilent(unit);
    SecondFakeUnit working;
    ASSERT_TRUE(working.ok);
    const unsigned silent = list.Add("Silent", host);
    const unsigned answering = list.Add("Answering", FromUtf8(working.unit.Address()));

    ASSERT_TRUE(PollUntil([&] { return !described.uids.empty(); }))
        << "the answering unit was not described while the silent one was being asked";
    EXPECT_EQ((std::vector<unsigned>{answering}), described.uids);
    EXPECT_TRUE(list.IsAsking(silent)) << "the silent unit's question goes on meanwhile";
    EXPECT_TRUE(list.Find(silent)->version.empty());
    // Both questions start at once, so the silent unit's request may arrive after the other unit's answer.
    EXPECT_TRUE(unit.WaitForRequests(1, AnswerBoundMs)) << "the silent unit was never asked";
    EXPECT_EQ(1u, unit.RequestCount());
}

// While a question for this unit is still under way, later polls skip it: three more polls leave
// the count at one request.
TEST_F(UnitInfoTest, UnitStillBeingAskedIsNotAskedAgain)
{
    BeSilent(unit);
    const unsigned uid = list.Add("Silent", host);
    list.PollInfo();
    ASSERT_TRUE(unit.WaitForRequests(1, AnswerBoundMs));
    for (int poll = 0; poll < 3; ++poll)
    {
        list.PollInfo();
        RunEventLoopFor(300);
    }
    EXPECT_EQ(1u, unit.RequestCount()) << "one question at a time per unit";
    EXPECT_TRUE(list.IsAsking(uid));
}

// A command from the test's thread, on its own client, still succeeds while a poll question hangs
// on another unit. "ABC" is the second unit's default serial.
TEST_F(UnitInfoTest, GuiThreadCommandIsNotRefusedWhileAUnitIsAsked)
{
    BeSilent(unit);
    SecondFakeUnit working;
    ASSERT_TRUE(working.ok);
    list.Add("Silent", host);
    list.PollInfo();
    ASSERT_TRUE(unit.WaitForRequests(1, AnswerBoundMs));

    NadrixXMLRPC client;
    wxString serial;
    EXPECT_TRUE(Nadrix::GetSerial(client, FromUtf8(working.unit.Address()), &serial))
        << Utf8(client.lastError);
    EXPECT_EQ("ABC", Utf8(serial));
}

// Two ways of removal are tried: while the question is pending, and after a reply that carries no
// version. Remove ends IsAsking at once. Once the unit answers normally again, later polls do not
// ask it, because its uid is gone.
TEST_F(UnitInfoTest, RemovedUnitIsNeverDescribedNorAskedAgain)
{
    const std::vector<std::pair<const char*, FakeUnitMode>> cases = {
        {"removed while it is asked", FakeUnitMode::NeverAnswer},
        {"removed after an answer without a version", FakeUnitMode::Garbage},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        unit.ClearRequests();
        unit.Update([&](FakeUnitState& s) { s.mode = c.second; });
        described.uids.clear();
        const unsigned gone = list.Add("Gone", host);
        list.PollInfo();
        ASSERT_TRUE(unit.WaitForRequests(1, AnswerBoundMs));
        list.Remove(gone);
        EXPECT_FALSE(list.IsAsking(gone));
        unit.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::Normal; });
        for (int poll = 0; poll < 3; ++poll)
        {
            list.PollInfo();
            RunEventLoopFor(300);
        }
        EXPECT_EQ(1u, unit.RequestCount());
        EXPECT_TRUE(described.uids.empty());
        EXPECT_EQ(nullptr, list.Find(gone));
    }
}

// Both questions are under way, each delayed 500 ms, when the first unit is removed. Only the
// second unit's answer may reach the callback; the extra 700 ms covers the late answer for the
// removed unit, which must be dropped.
TEST_F(UnitInfoTest, UnitRemovedWhileItIsAskedIsSkippedWithoutCallback)
{
    unit.Update([](FakeUnitState& s) { s.delayMs = 500; });
    const unsigned first = list.Add("First", host);
    const unsigned second = list.Add("Second", host);
    list.PollInfo();
    ASSERT_TRUE(unit.WaitForRequests(2, AnswerBoundMs)) << "both units are asked at once";
    list.Remove(first);

    ASSERT_TRUE(RunEventLoopUntil([&] { return !described.uids.empty(); }, AnswerBoundMs));
    RunEventLoopFor(700);
    EXPECT_EQ(nullptr, list.Find(first));
    EXPECT_EQ((std::vector<unsigned>{second}), described.uids);
    EXPECT_EQ("1.8.20090101", Utf8(list.Find(second)->version));
}

// While the question to the old address still hangs, a poll asks the new address. Together with
// UnitStillBeingAskedIsNotAskedAgain, this shows that a pending question blocks asking again only
// at the address it went to.
TEST_F(UnitInfoTest, UnitAnnouncedAgainAtAnotherAddressIsAskedThere)
{
    BeSilent(unit);
    SecondFakeUnit working;
    ASSERT_TRUE(working.ok);
    const unsigned uid = list.Add("Moved", host);
    list.PollInfo();
    ASSERT_TRUE(unit.WaitForRequests(1, AnswerBoundMs));

    list.Find(uid)->address = FromUtf8(working.unit.Address());
    ASSERT_TRUE(PollUntil([&] { return !described.uids.empty(); }))
        << "the question to the old address held up the new one";
    EXPECT_EQ((std::vector<unsigned>{uid}), described.uids);
    EXPECT_EQ(1u, working.unit.RequestCount());
}

// Units added after a poll wait for the next poll, so `added` still has no version after the first
// answer.
TEST_F(UnitInfoTest, UnitsAddedAfterAPollAreAskedAtTheNextPoll)
{
    unit.Update([](FakeUnitState& s) { s.delayMs = 400; });
    const unsigned first = list.Add("First", host);
    list.PollInfo();
    // Adding may move the units in memory: the answer must still find the first unit by its uid.
    const unsigned added = list.Add("Added", host);
    for (int i = 0; i < 50; ++i)
        list.Add("Filler", UnreachableHost);

    // The answer for `first` must land on the unit with that uid, even after 51 Adds have grown
    // the list.
    ASSERT_TRUE(RunEventLoopUntil([&] { return !list.IsAsking(first); }, AnswerBoundMs));
    EXPECT_EQ((std::vector<unsigned>{first}), described.uids);
    EXPECT_EQ(1u, unit.RequestCount());
    ASSERT_NE(nullptr, list.Find(added));
    EXPECT_TRUE(list.Find(added)->version.empty());

    unit.Update([](FakeUnitState& s) { s.delayMs = 0; });
    ASSERT_TRUE(PollUntilAnswered({added}));
    EXPECT_EQ((std::vector<unsigned>{first, added}), described.uids);
}

// A PollInfo called from inside the callback returns without asking anyone. Unit B, added there,
// is not asked, and the unit receives only the first request.
TEST_F(UnitInfoTest, PollStartedFromACallbackReturnsAtOnce)
{
    list.Add("A", host);
    unsigned addedInCallback = 0;
    struct Reentry
    {
        NadrixDescriptionList* list;
        const wxString* host;
        unsigned* added;
    } reentry{&list, &host, &addedInCallback};
    list.callback = [](unsigned, void* data)
    {
        auto* r = static_cast<Reentry*>(data);
        *r->added = r->list->Add("B", *r->host);
        r->list->PollInfo();
    };
    list.userData = &reentry;

    ASSERT_TRUE(PollUntil([&] { return addedInCallback != 0; }));
    RunEventLoopFor(300);
    EXPECT_FALSE(list.IsAsking(addedInCallback)) << "the poll from inside the callback asked nobody";
    EXPECT_EQ(1u, unit.RequestCount());
}

// Silent units fill every allowed place, so the next unit waits. Removing one frees a place, and
// the waiting unit gets it with no further poll.
TEST_F(UnitInfoTest, AtMostSoManyQuestionsAreUnderWayAtOnce)
{
    BeSilent(unit);
    SecondFakeUnit working;
    ASSERT_TRUE(working.ok);
    std::vector<unsigned> silent;
    for (size_t i = 0; i < NadrixDescriptionList::MaxQuestionsAtOnce; ++i)
        silent.push_back(list.Add(wxString::Format("Silent %zu", i), host));
    const unsigned waiting = list.Add("Waiting", FromUtf8(working.unit.Address()));
    list.PollInfo();
    // Looked at as the poll returns: the questions it started have had no time to give a place up.
    EXPECT_FALSE(list.IsAsking(waiting)) << "a unit beyond the bound was asked";
    EXPECT_EQ(NadrixDescriptionList::MaxQuestionsAtOnce,
              size_t(std::count_if(silent.begin(), silent.end(),
                                   [&](unsigned uid) { return list.IsAsking(uid); })));
    ASSERT_TRUE(unit.WaitForRequests(NadrixDescriptionList::MaxQuestionsAtOnce, AnswerBoundMs));

    // A place that comes free goes to the waiting unit without another poll (or one of the silent questions
    // has given its place up to it by now).
    list.Remove(silent[0]);
    ASSERT_TRUE(RunEventLoopUntil([&] { return !described.uids.empty(); }, AnswerBoundMs))
        << "the waiting unit was not asked once a place came free";
    EXPECT_EQ((std::vector<unsigned>{waiting}), described.uids);
}

// A single poll has to work through 200 units as places free up. Calling Look inside the predicate
// samples the thread count during the wait, so `most` records the peak, which must not exceed the
// bound.
TEST_F(UnitInfoTest, UnitsAddedTogetherAreAllDescribedAfterOnePoll)
{
    const size_t count = 200;
    std::vector<unsigned> uids;
    for (size_t i = 0; i < count; ++i)
        uids.push_back(list.Add(wxString::Format("Unit %zu", i), host));
    QuestionThreadWatch threads;
    list.PollInfo();
    // No further poll: the units beyond the bound are asked as places come free.
    EXPECT_TRUE(
        RunEventLoopUntil([&] { return threads.Look() && described.uids.size() >= count; }, AnswerBoundMs))
        << described.uids.size() << " of " << count << " units were described after one poll";
    EXPECT_EQ(uids, SortedDescribed()) << "each unit is described exactly once";
    EXPECT_LE(threads.most, NadrixDescriptionList::MaxQuestionsAtOnce);
    EXPECT_GE(unit.RequestCount(), count);
}

// Runs once with exactly the bound of silent units and once with 200. Either way, an answering
// unit added later must still be described. Afterwards every silent unit is removed, and their
// question threads must end.
TEST_F(UnitInfoTest, SilentUnitsAddedFirstDoNotKeepAnAnsweringUnitOut)
{
    BeSilent(unit);
    SecondFakeUnit working;
    ASSERT_TRUE(working.ok);
    // The list as discovery runs it: each unit is asked as it comes.
    list.StartInfoTimer();
    for (size_t silentCount : {NadrixDescriptionList::MaxQuestionsAtOnce, size_t(200)})
    {
        SCOPED_TRACE(std::to_string(silentCount) + " silent units");
        unit.ClearRequests();
        described.uids.clear();
        std::vector<unsigned> silent;
        for (size_t i = 0; i < silentCount; ++i)
            silent.push_back(list.Add(wxString::Format("Silent %zu", i), host));
        QuestionThreadWatch threads;
        ASSERT_TRUE(RunEventLoopUntil(
            [&]
            {
                threads.Look();
                return unit.RequestCount() >= NadrixDescriptionList::MaxQuestionsAtOnce;
            },
            AnswerBoundMs))
            << "the silent units did not take every place";

        const unsigned answering = list.Add("Answering", FromUtf8(working.unit.Address()));
        EXPECT_TRUE(
            RunEventLoopUntil([&] { return threads.Look() && !described.uids.empty(); }, AnswerBoundMs))
            << "the answering unit was kept out by " << silentCount << " silent ones";
        EXPECT_EQ((std::vector<unsigned>{answering}), described.uids);
        EXPECT_LE(threads.most, NadrixDescriptionList::MaxQuestionsAtOnce);
        for (unsigned uid : silent)
        {
            EXPECT_TRUE(list.Find(uid)->version.empty());
            list.Remove(uid);
        }
        list.Remove(answering);
        EXPECT_FALSE(list.IsAsking(answering));
        EXPECT_TRUE(RunEventLoopUntil([] { return QuestionThreads() == 0; }, AnswerBoundMs))
            << "threads of removed units' questions were left alive";
    }
}

// With a 2-second reply wait, the silent units' questions end and they are asked again, pushing
// requests past the unit count. Once the unit answers normally, each unit is described exactly
// once, within the bound.
TEST_F(UnitInfoTest, SilentUnitsAreAskedAgainAndDescribedOnceTheyAnswer)
{
    // Questions that no unit waits behind end with the reply wait: short here, so that every silent unit's
    // question ends one way or the other within the test.
    GetNadrixXMLRPCLimits().replyWaitSeconds = 2;
    BeSilent(unit);
    list.StartInfoTimer();
    const size_t count = 100;
    std::vector<unsigned> uids;
    for (size_t i = 0; i < count; ++i)
        uids.push_back(list.Add(wxString::Format("Sleeper %zu", i), host));
    QuestionThreadWatch threads;
    ASSERT_TRUE(
        RunEventLoopUntil([&] { return threads.Look() && unit.RequestCount() > count; }, 4 * AnswerBoundMs))
        << "the silent units were not asked again";
    EXPECT_TRUE(described.uids.empty());

    unit.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::Normal; });
    EXPECT_TRUE(RunEventLoopUntil([&] { return threads.Look() && described.uids.size() >= count; },
                                  6 * AnswerBoundMs))
        << described.uids.size() << " of " << count << " units were described once they answered";
    EXPECT_EQ(uids, SortedDescribed());
    EXPECT_LE(threads.most, NadrixDescriptionList::MaxQuestionsAtOnce);
}

// Deleting the list while its only question hangs, with a 24-hour reply wait, must return promptly
// and give no callback.
TEST_F(UnitInfoTest, ListDestroyedWhileAUnitIsAskedEndsTheQuestionAtOnce)
{
    // A list that waited for its question to end would hang here far beyond the test's time-out.
    GetNadrixXMLRPCLimits().replyWaitSeconds = 24 * 3600;
    BeSilent(unit);
    auto* doomed = new NadrixDescriptionList;
    doomed->callback = &Described::Callback;
    doomed->userData = &described;
    doomed->Add("A", host);
    doomed->PollInfo();
    ASSERT_TRUE(unit.WaitForRequests(1, AnswerBoundMs));
    delete doomed;
    RunEventLoopFor(300);
    EXPECT_TRUE(described.uids.empty());

    // Nothing of the destroyed list stands in the way of a new one.
    unit.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::Normal; });
    const unsigned uid = list.Add("C", host);
    ASSERT_TRUE(PollUntilAnswered({uid}));
    EXPECT_EQ((std::vector<unsigned>{uid}), described.uids);
}

// The callback deletes its own list. The second unit's answer must then produce no further call,
// so the count stays at one.
TEST_F(UnitInfoTest, ListDestroyedByItsCallbackEndsThePollQuietly)
{
    auto* doomed = new NadrixDescriptionList;
    struct Owner
    {
        NadrixDescriptionList* list;
        int calls = 0;
    } owner{doomed};
    doomed->callback = [](unsigned, void* data)
    {
        auto* o = static_cast<Owner*>(data);
        ++o->calls;
        delete o->list;
    };
    doomed->userData = &owner;
    doomed->Add("A", host);
    doomed->Add("B", host);
    doomed->PollInfo();
    ASSERT_TRUE(RunEventLoopUntil([&] { return owner.calls > 0; }, AnswerBoundMs));
    RunEventLoopFor(500);
    EXPECT_EQ(1, owner.calls);
}

// Covers the timer alone, with no PollInfo: a first poll plus its answer must arrive within the 10
// s bound.
TEST_F(UnitInfoTest, InfoTimerPollsEvery2040Milliseconds)
{
    const unsigned uid = list.Add("A", host);
    list.StartInfoTimer();
    EXPECT_TRUE(RunEventLoopUntil([&] { return !described.uids.empty(); }, AnswerBoundMs))
        << "the timer should have polled and the answer come in within 10 s";
    EXPECT_EQ((std::vector<unsigned>{uid}), described.uids);
}

TEST_F(UnitInfoTest, QuestionRunsOnAThreadOfWxsOwn)
{
    // wx keeps the texts of its translation lookup (every error text of a call goes through it) for each
    // thread that asks for them, and frees them only when a thread of its own ends: a question on any other
    // thread would leave some kilobytes behind, every 2040 ms for a unit that refuses the connection.
    const std::vector<std::pair<const char*, wxString>> cases = {
        {"a unit that answers", host},
        {"an address that refuses the connection", UnreachableHost},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        std::atomic<bool> answered{false};
        std::atomic<bool> onWxThread{false};
        UnitQuestion question(c.second, "", "",
                              [&]
                              {
                                  // wxThread::This returns null on the main thread, so a non-null
                                  // value here means the question ran on a thread that wx created.
                                  onWxThread = wxThread::This() != nullptr;
                                  answered = true;
                              });
        ASSERT_TRUE(RunEventLoopUntil([&] { return answered.load(); }, AnswerBoundMs));
        EXPECT_TRUE(onWxThread) << "the question ran on a thread that wx does not know";
    }
}
