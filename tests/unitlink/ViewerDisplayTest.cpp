// The viewer's display number by unit version, asking the unit only when the version is not known.
#include "UnitLinkTestSupport.h"

#include "unitlink/ViewerDisplay.h"

// An unreachable host shows that no request is made for a known version. The cases show that
// versions sorting as text at or below "1.7.99999999" give 1 and anything above gives 0. "1.10"
// sorts before "1.8" because '1' < '8', "1.7.999999990" sorts after "1.7.99999999" because the
// shorter one is its prefix, and "abc" or a non-ASCII character sorts above every digit.
TEST(ViewerDisplay, KnownVersionsAreComparedAsTextWithoutAskingTheUnit)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"1.7.99999999", 1},
        {"1.7.2", 1},
        {"1.7", 1},
        {"0.9", 1},
        {"1.10", 1},
        {"1.6.20080101", 1},
        {"1.8", 0},
        {"1.8.20081231", 0},
        {"1.7.999999990", 0},
        {"2.0", 0},
        {"1.9", 0},
        {"abc", 0},
        {"1.7.9999999\xC3\xA9", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, ViewerDisplayForVersion(UnreachableHost, FromUtf8(c.first)))
            << "version '" << c.first << "'";
}

class ViewerDisplayAskTest : public FakeUnitTest
{
};

TEST_F(ViewerDisplayAskTest, EmptyVersionAsksTheUnitExactlyOnce)
{
    // The third case shows that an empty version reported by the unit still gives 1.
    const std::vector<std::pair<std::string, int>> cases = {{"1.7.5", 1}, {"1.8.20090101", 0}, {"", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("unit version '" + c.first + "'");
        unit.Update([&](FakeUnitState& s) { s.version = c.first; });
        // Clearing before each call lets the count below check exactly one GetVersionInfo request
        // per empty version.
        unit.ClearRequests();
        EXPECT_EQ(c.second, ViewerDisplayForVersion(host, ""));
        ASSERT_EQ(1u, unit.RequestCount());
        EXPECT_EQ("Nadrix::GetVersionInfo", unit.Requests()[0].method);
    }
    unit.ClearRequests();
    EXPECT_EQ(0, ViewerDisplayForVersion(host, "1.9"));
    EXPECT_EQ(0u, unit.RequestCount()) << "a known version is not asked for";
}

TEST_F(ViewerDisplayAskTest, UnitThatCannotBeAskedGivesMinusOne)
{
    // -1 covers both a connection that cannot be made and a unit that answers GetVersionInfo with
    // a fault.
    EXPECT_EQ(-1, ViewerDisplayForVersion(UnreachableHost, ""));
    unit.Update([](FakeUnitState& s) { s.faults["Nadrix::GetVersionInfo"] = "busy"; });
    EXPECT_EQ(-1, ViewerDisplayForVersion(host, ""));
}
