// Discovery with units that misbehave, as the main window meets them: units announced on the test Avahi
// daemon and answering (or not) as fake units. A unit that accepts the connection and never answers delays
// neither a unit announced after it nor a question of the user's to a working unit, nor do more such units
// than the list asks at once; a unit whose announcement has gone is never asked again; and units announced
// by the hundred are all listed, with no more question threads than the list's bound.
#include "Announcement.h"
#include "MainFrameTestAccess.h"
#include "ViewerTestSupport.h"

#include "support/FakeUnit.h"
#include "support/QuestionThreads.h"
#include "unitlink/NadrixXMLRPCLimits.h"

#include <algorithm>
#include <set>
#include <unistd.h>

using namespace apptest;
using Access = MainFrameTestAccess;

namespace
{
// Far above one poll period (2040 ms) after Avahi resolves a unit, which takes a second or less here.
const double ListedBoundSeconds = 15;

class DiscoveryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A silent unit would hold a one-call-at-a-time client for an hour: far beyond every bound below.
        savedLimits = GetNadrixXMLRPCLimits();
        GetNadrixXMLRPCLimits().replyWaitSeconds = 3600;
    }
    void TearDown() override
    {
        // A withdrawn unit stays announced on the daemon for a moment. The next test's fake units may take
        // the same addresses, and its window would ask this test's units there (64 questions to the next
        // test's silent unit, before its own one was known): the test ends once its window has seen them go.
        announcements.clear();
        manyAnnouncements.clear();
        if (window)
        {
            EXPECT_TRUE(PumpUntil(
                [this]
                {
                    return std::none_of(announcedNames.begin(), announcedNames.end(),
                                        [this](const std::string& name) { return Known(name); });
                },
                ListedBoundSeconds))
                << "the window still knows units whose announcements have ended";
        }
        if (window)
            window->Destroy();
        PumpUntil([this] { return !window; }, 5);
        GetNadrixXMLRPCLimits() = savedLimits;
    }

    FakeUnit& StartUnit(FakeUnitMode mode = FakeUnitMode::Normal, bool viewerPorts = false)
    {
        FakeUnitState state;
        state.mode = mode;
        units.emplace_back(new FakeUnit("", state));
        std::string error;
        EXPECT_TRUE(units.back()->StartOnFreeAddress("127.0.3.", 1, 250, viewerPorts, &error)) << error;
        return *units.back();
    }
    // Announces the unit under a name that no other test program on the shared daemon uses.
    AnnouncedUnit& Announce(const std::string& name, FakeUnit& unit)
    {
        const std::string tag = std::to_string(getpid()) + "-" + std::to_string(announcements.size());
        announcedNames.push_back(name);
        announcements.emplace_back(
            new AnnouncedUnit(UnitName(name), "nadrix-discovery-" + tag + ".local", unit.Address()));
        return *announcements.back();
    }
    // Announces each of the names under a name that no other test program on the shared daemon uses, all at
    // the unit's address, from one program.
    AnnouncedUnits& AnnounceMany(const std::vector<std::string>& names, FakeUnit& unit)
    {
        std::vector<std::string> unitNames;
        for (const std::string& name : names)
            unitNames.push_back(UnitName(name));
        announcedNames.insert(announcedNames.end(), names.begin(), names.end());
        const std::string tag = std::to_string(getpid()) + "-" + std::to_string(manyAnnouncements.size());
        manyAnnouncements.emplace_back(
            new AnnouncedUnits(unitNames, "nadrix-discovery-many-" + tag + ".local", unit.Address()));
        return *manyAnnouncements.back();
    }
    static std::string UnitName(const std::string& name) { return name + " " + std::to_string(getpid()); }
    static std::vector<std::string> Numbered(const std::string& name, size_t count)
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i)
            names.push_back(name + " " + std::to_string(i));
        return names;
    }
    // How many of the names the chooser lists; `entries` receives the number of its entries that bear one of
    // them (more when a unit is listed twice).
    size_t ListedOf(const std::vector<std::string>& names, size_t* entries = nullptr)
    {
        std::set<std::string> wanted;
        for (const std::string& name : names)
            wanted.insert(UnitName(name));
        std::set<std::string> listed;
        size_t bearing = 0;
        wxComboBox* combo = Access::Combo(frame);
        for (unsigned i = 0; i < combo->GetCount(); ++i)
        {
            const std::string entry(combo->GetString(i).utf8_str());
            if (wanted.count(entry))
            {
                listed.insert(entry);
                ++bearing;
            }
        }
        if (entries)
            *entries = bearing;
        return listed.size();
    }
    void Open()
    {
        frame = NewDiscoveringMainFrame();
        window = frame;
    }
    bool Listed(const std::string& name)
    {
        return Access::Combo(frame)->FindString(wxString::FromUTF8(UnitName(name)), true) != wxNOT_FOUND;
    }
    bool Known(const std::string& name, unsigned* uid = nullptr)
    {
        bool found = false;
        const unsigned known = Access::Units(frame).FindUidByName(wxString::FromUTF8(UnitName(name)), &found);
        if (uid)
            *uid = known;
        return found;
    }

    PrivateHome home;
    MessageRecorder messages;
    NadrixXMLRPCLimits savedLimits;
    std::vector<std::unique_ptr<FakeUnit>> units;
    std::vector<std::unique_ptr<AnnouncedUnit>> announcements;
    std::vector<std::unique_ptr<AnnouncedUnits>> manyAnnouncements;
    std::vector<std::string> announcedNames;
    MainFrame* frame = nullptr;
    wxWeakRef<wxWindow> window;
};

TEST_F(DiscoveryTest, SilentUnitDoesNotDelayAUnitAnnouncedAfterIt)
{
    FakeUnit& silent = StartUnit(FakeUnitMode::NeverAnswer);
    FakeUnit& working = StartUnit();
    Open();
    Announce("Silent", silent);
    ASSERT_TRUE(PumpUntil([&] { return silent.RequestCount() > 0; }, ListedBoundSeconds))
        << "the silent unit was never asked for its version";

    Announce("Working", working);
    EXPECT_TRUE(PumpUntil([&] { return Listed("Working"); }, ListedBoundSeconds))
        << "the unit announced after the silent one was not listed while the silent one was being asked";
    unsigned silentUid = 0;
    ASSERT_TRUE(Known("Silent", &silentUid));
    EXPECT_TRUE(Access::Units(frame).IsAsking(silentUid)) << "the silent unit is still being asked";
    EXPECT_FALSE(Listed("Silent"));
}

TEST_F(DiscoveryTest, MoreSilentUnitsThanTheListAsksAtOnceDoNotKeepOutAUnitAnnouncedAfterThem)
{
    const size_t silentCount = NadrixDescriptionList::MaxQuestionsAtOnce + 36;
    FakeUnit& silent = StartUnit(FakeUnitMode::NeverAnswer);
    FakeUnit& working = StartUnit();
    Open();
    const std::vector<std::string> silentNames = Numbered("Silent", silentCount);
    AnnouncedUnits& silentUnits = AnnounceMany(silentNames, silent);
    ASSERT_TRUE(PumpUntil(
        [&]
        { return silentUnits.Ready() && silent.RequestCount() >= NadrixDescriptionList::MaxQuestionsAtOnce; },
        ListedBoundSeconds))
        << "the silent units were not announced and asked";

    QuestionThreadWatch threads;
    Announce("Working", working);
    EXPECT_TRUE(PumpUntil([&] { return threads.Look() && Listed("Working"); }, ListedBoundSeconds))
        << "the unit announced after " << silentCount << " silent ones was not listed";
    EXPECT_EQ(0u, ListedOf(silentNames));
    EXPECT_LE(threads.most, NadrixDescriptionList::MaxQuestionsAtOnce);
}

TEST_F(DiscoveryTest, UnitsAnnouncedTogetherAreAllListed)
{
    const size_t count = 200;
    FakeUnit& working = StartUnit();
    Open();
    const std::vector<std::string> names = Numbered("Together", count);
    QuestionThreadWatch threads;
    AnnouncedUnits& announced = AnnounceMany(names, working);
    EXPECT_TRUE(PumpUntil([&] { return threads.Look() && announced.Ready() && ListedOf(names) == count; },
                          2 * ListedBoundSeconds))
        << ListedOf(names) << " of " << count << " units announced together were listed";
    EXPECT_LE(threads.most, NadrixDescriptionList::MaxQuestionsAtOnce);
    size_t entries = 0;
    ListedOf(names, &entries);
    EXPECT_EQ(count, entries) << "a unit was listed more than once";

    announced.Withdraw();
    EXPECT_TRUE(PumpUntil([&] { return ListedOf(names) == 0; }, ListedBoundSeconds))
        << ListedOf(names) << " units stayed listed after their announcements went away";
}

TEST_F(DiscoveryTest, WithdrawnUnitIsNeverAskedAgain)
{
    struct Case
    {
        const char* what;
        FakeUnitMode mode;
    } cases[] = {
        // Answers without a version: it stays undescribed and is asked at every poll while announced.
        {"unit that answers with garbage", FakeUnitMode::Garbage},
        {"unit that never answers", FakeUnitMode::NeverAnswer},
    };
    Open();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeUnit& unit = StartUnit(c.mode);
        const std::string name = std::string("Withdrawn ") + (c.mode == FakeUnitMode::Garbage ? "G" : "N");
        AnnouncedUnit& announced = Announce(name, unit);
        ASSERT_TRUE(PumpUntil([&] { return unit.RequestCount() > 0; }, ListedBoundSeconds))
            << "the unit was never asked";

        announced.Withdraw();
        ASSERT_TRUE(PumpUntil([&] { return !Known(name); }, ListedBoundSeconds))
            << "the unit stayed in the unit list after its announcement went away";
        // Other programs on the shared daemon with their main windows open hear of the withdrawal too.
        PumpFor(1);
        // From now on the unit would answer, and be listed, if anything still asked it.
        const size_t asked = unit.RequestCount();
        unit.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::Normal; });
        PumpFor(3 * 2.04);
        EXPECT_EQ(unit.RequestCount(), asked) << "the withdrawn unit was asked again";
        EXPECT_FALSE(Listed(name));
    }
}

TEST_F(DiscoveryTest, UsersVersionQuestionToAWorkingUnitIsNotHeldUpByASilentOne)
{
    ViewerSupportFolder support;
    FakeUnit& silent = StartUnit(FakeUnitMode::NeverAnswer);
    FakeUnit& working = StartUnit(FakeUnitMode::Normal, true);
    home.WriteSettings("StayOpen=1\n");
    Open();
    Announce("Working", working);
    ASSERT_TRUE(PumpUntil([&] { return Listed("Working"); }, ListedBoundSeconds));
    Announce("Silent", silent);
    ASSERT_TRUE(PumpUntil([&] { return silent.RequestCount() > 0; }, ListedBoundSeconds));

    // The viewer's display depends on the unit's version; a copy without one makes the launcher ask the unit,
    // as it does for a unit given by its address.
    unsigned uid = 0;
    ASSERT_TRUE(Known("Working", &uid));
    NadrixDescription unit = *Access::Units(frame).Find(uid);
    unit.version.clear();
    const size_t asked = working.RequestCount();
    frame->OpenViewerFor(unit);
    EXPECT_GT(working.RequestCount(), asked) << "the launcher's question did not reach the working unit";
    ASSERT_TRUE(PumpUntil([&] { return support.Launched(); }, 10)) << "no viewer was started";
    ASSERT_GE(support.Arguments().size(), 5u);
    EXPECT_EQ(support.Arguments()[4], "0") << "the display of a 1.8 unit, known only from its answer";
    EXPECT_TRUE(Access::Units(frame).IsAsking(
        Access::Units(frame).FindUidByName(wxString::FromUTF8(UnitName("Silent")), nullptr)))
        << "the silent unit was still being asked meanwhile";
    Access::Launcher(frame)->Close();
}
} // namespace
