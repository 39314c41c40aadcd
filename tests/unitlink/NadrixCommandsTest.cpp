// The unit commands: wire names, parameters sent, and how each turns the unit's first result into its answer.
#include "UnitLinkTestSupport.h"

#include "unitlink/NadrixCommands.h"

// Builds on FakeUnitTest, which supplies the `unit` and `host` used by every test in this file.
class CommandsTest : public FakeUnitTest
{
protected:
    // Returns the newest request the fake unit received, or a default-constructed one if none
    // arrived, so the field checks that follow fail rather than reading from an empty vector.
    FakeUnitRequest LastRequest()
    {
        const std::vector<FakeUnitRequest> received = unit.Requests();
        return received.empty() ? FakeUnitRequest() : received.back();
    }
};

using Strings = std::vector<std::string>;

// The first result is compared as a whole string, never parsed. ShareInUse and UnmountShare are
// true only for exactly "1", and IsUtilityMode is true for anything except exactly "0". So " 1",
// "01", "true" and "" give false, false, true, while "00" gives true for utility mode because it
// is not exactly "0".
TEST_F(CommandsTest, FlagCommandsCompareTheWholeFirstResult)
{
    struct FlagCase
    {
        std::string first;
        bool inUse;    // ShareInUse: exactly "1"
        bool released; // UnmountShare: exactly "1"
        bool utility;  // IsUtilityMode: anything but exactly "0"
    };
    const std::vector<FlagCase> cases = {
        {"1", true, true, true},    {"0", false, false, false}, {"true", false, false, true},
        {"01", false, false, true}, {"", false, false, true},   {" 1", false, false, true},
        {"00", false, false, true}, {"1 ", false, false, true},
    };
    for (const FlagCase& c : cases)
    {
        SCOPED_TRACE("first result '" + c.first + "'");
        // All three replies are set to the same text, so one case checks all three commands
        // against it.
        unit.Update(
            [&](FakeUnitState& s)
            {
                s.shareInUse = c.first;
                s.released = c.first;
                s.utilityMode = c.first;
            });
        NadrixXMLRPC client;
        // Each out flag starts at the opposite of its expected value, so a command that left it
        // untouched fails the check that follows.
        bool inUse = !c.inUse;
        bool released = !c.released;
        bool utility = !c.utility;
        ASSERT_TRUE(Nadrix::ShareInUse(client, host, "x", &inUse)) << Utf8(client.lastError);
        EXPECT_EQ(c.inUse, inUse) << "ShareInUse";
        ASSERT_TRUE(Nadrix::UnmountShare(client, host, "x", &released)) << Utf8(client.lastError);
        EXPECT_EQ(c.released, released) << "UnmountShare";
        ASSERT_TRUE(Nadrix::IsUtilityMode(client, host, &utility)) << Utf8(client.lastError);
        EXPECT_EQ(c.utility, utility) << "IsUtilityMode";
    }
}

// Each command makes exactly one call, with its wire name and its arguments sent in order as
// strings. The record's version "1.9" is newer than the cutoff, so MountShare also sends the
// volume "Disc" as a third parameter.
TEST_F(CommandsTest, EachCommandSendsItsWireNameAndStringParameters)
{
    NadrixXMLRPC client;
    bool flag = false;
    wxString text;
    // The fake unit's address serves as both name and address, so the record reaches the fake unit
    // whichever host it picks.
    NadrixDescription record(FromUtf8(unit.Address()), FromUtf8(unit.Address()), 0);
    record.version = "1.9";

    struct Sent
    {
        std::string method;
        Strings params;
    };
    const std::vector<std::pair<std::function<bool()>, Sent>> cases = {
        {[&] { return Nadrix::ShareInUse(client, host, "x", &flag); }, {"Nadrix::ShareInUse", {"x"}}},
        {[&] { return Nadrix::GetSerial(client, host, &text); }, {"Nadrix::GetSerial", {}}},
        {[&] { return Nadrix::GetVersionInfo(client, host, &text, nullptr); },
         {"Nadrix::GetVersionInfo", {}}},
        {[&] { return Nadrix::IsUtilityMode(client, host, &flag); }, {"Nadrix::IsUtilityMode", {}}},
        {[&] { return Nadrix::RunUtility(client, host, "plantory.sh install", "Plantory"); },
         {"Nadrix::RunUtility", {"plantory.sh install", "Plantory"}}},
        {[&] {
             return Nadrix::MountShare(client, record, "\\\\10.0.0.2\\vazuzev", "guest,sec=none", "Disc",
                                       &text);
         },
         {"Nadrix::MountShare", {"\\\\10.0.0.2\\vazuzev", "guest,sec=none", "Disc"}}},
        {[&] { return Nadrix::UnmountShare(client, host, "x", &flag); }, {"Nadrix::UnmountShare", {"x"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.second.method);
        // Clearing before each case makes RequestCount count only that command's call.
        unit.ClearRequests();
        EXPECT_TRUE(c.first()) << Utf8(client.lastError);
        ASSERT_EQ(1u, unit.RequestCount()) << "exactly one call per command";
        const FakeUnitRequest request = LastRequest();
        EXPECT_EQ(c.second.method, request.method);
        EXPECT_EQ(c.second.params, request.params);
        // The raw request text is searched for an <int> element, so a parameter sent as an XML-RPC
        // integer is caught even if its text matches.
        EXPECT_EQ(std::string::npos, request.raw.find("<int>")) << "every parameter goes as a string";
    }
}

// On a fault each command returns false, puts the fault string in client.lastError, and does not
// write its out parameter. Both false and true are tried as starting values, so a command that
// writes a fixed default on failure is caught.
TEST_F(CommandsTest, ConvertingCommandsLeaveTheirOutParameterOnFailure)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            for (const char* method :
                 {"Nadrix::ShareInUse", "Nadrix::IsUtilityMode", "Nadrix::UnmountShare", "Nadrix::GetSerial"})
                s.faults[method] = "Share not found";
        });
    for (bool before : {false, true})
    {
        NadrixXMLRPC client;
        bool inUse = before;
        bool utility = before;
        bool released = before;
        EXPECT_FALSE(Nadrix::ShareInUse(client, host, "x", &inUse));
        EXPECT_EQ("Share not found", Utf8(client.lastError));
        EXPECT_FALSE(Nadrix::IsUtilityMode(client, host, &utility));
        EXPECT_FALSE(Nadrix::UnmountShare(client, host, "x", &released));
        EXPECT_EQ(before, inUse);
        EXPECT_EQ(before, utility);
        EXPECT_EQ(before, released);
    }
    NadrixXMLRPC client;
    wxString serial;
    EXPECT_FALSE(Nadrix::GetSerial(client, host, &serial));
    EXPECT_EQ("Share not found", Utf8(client.lastError));
    EXPECT_TRUE(serial.empty()) << "the serial stays empty on failure";
}

// The texts are delivered untrimmed: the leading and trailing spaces of the serial survive.
TEST_F(CommandsTest, GetSerialAndGetVersionInfoDeliverTheTextsAsSent)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            s.serial = " SN-0042 ";
            s.version = "1.8.20090101";
            s.model = "BelvanBox 2";
        });
    NadrixXMLRPC client;
    wxString serial;
    ASSERT_TRUE(Nadrix::GetSerial(client, host, &serial));
    EXPECT_EQ(" SN-0042 ", Utf8(serial));
    wxString version;
    wxString model;
    ASSERT_TRUE(Nadrix::GetVersionInfo(client, host, &version, &model));
    EXPECT_EQ("1.8.20090101", Utf8(version));
    EXPECT_EQ("BelvanBox 2", Utf8(model));
}

// The reply carries only the version. The version is written, but the model keeps its earlier text
// instead of being cleared. The raw reply ends with a NUL byte, as the other raw replies here do.
TEST_F(CommandsTest, GetVersionInfoWithOneValueLeavesTheModelUnchanged)
{
    unit.Update([](FakeUnitState& s)
                { s.rawReplies["Nadrix::GetVersionInfo"] = FakeUnit::ParamsReply({"1.7.3"}) + '\0'; });
    NadrixXMLRPC client;
    wxString version;
    wxString model = "earlier model";
    ASSERT_TRUE(Nadrix::GetVersionInfo(client, host, &version, &model)) << Utf8(client.lastError);
    EXPECT_EQ("1.7.3", Utf8(version));
    EXPECT_EQ("earlier model", Utf8(model));
}

// The volume is sent only to units newer than 1.8.20081231, and the expected counts match a plain
// character comparison, not a numeric one. "1.10" counts as older because '1' sorts before '8',
// and "1.8" as older because it is a prefix. An extra digit ("1.8.200812310") counts as newer, as
// does a last character with bytes above 0x7F. An empty version counts as older.
TEST_F(CommandsTest, MountShareSendsTheVolumeOnlyToUnitsNewerThan1_8_20081231)
{
    const std::vector<std::pair<std::string, size_t>> cases = {
        {"", 2},     {"1.8.20081231", 2}, {"1.8.20081230", 2},  {"1.7.99999999", 2},
        {"1.10", 2}, {"1.8", 2},          {"0.9", 2},           {"1.8.20090101", 3},
        {"1.9", 3},  {"2.0", 3},          {"1.8.200812310", 3}, {"1.8.2008123\xC3\xA9", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("unit version '" + c.first + "'");
        NadrixDescription record("unit", FromUtf8(unit.Address()), 1);
        record.version = FromUtf8(c.first);
        unit.ClearRequests();
        NadrixXMLRPC client;
        wxString drive;
        ASSERT_TRUE(
            Nadrix::MountShare(client, record, "\\\\127.0.0.1\\vazuzev", "guest,sec=none", "Disc", &drive))
            << Utf8(client.lastError);
        // With no mountDrive set, the unit's reply gives drive "x"; the last test sets "e" to see
        // a different value come through.
        EXPECT_EQ("x", Utf8(drive));
        ASSERT_EQ(1u, unit.RequestCount());
        EXPECT_EQ(c.second, LastRequest().params.size());
    }
}

// MountShare must contact GetHost() of the record, not its address field. The address is
// UnreachableHost, so success shows that the name, switched on by the event with int 0, was used.
TEST_F(CommandsTest, MountShareTalksToTheRecordsHost)
{
    // The record is told to use its name as the host; the name is the fake unit's address.
    NadrixDescription record(FromUtf8(unit.Address()), UnreachableHost, 3);
    wxCommandEvent useName(wxEVT_NADRIX_USE_ADDRESS);
    useName.SetInt(0);
    record.ProcessEvent(useName);
    unit.Update([](FakeUnitState& s) { s.mountDrive = "e"; });
    NadrixXMLRPC client;
    wxString drive;
    ASSERT_TRUE(
        Nadrix::MountShare(client, record, "\\\\127.0.0.1\\vazuzev", "guest,sec=none", "Disc", &drive))
        << Utf8(client.lastError);
    EXPECT_EQ("e", Utf8(drive));
}

// Any reply that is not a fault counts as success for RunUtility, even a struct it cannot read.
// Only a fault fails, and its string becomes lastError.
TEST_F(CommandsTest, RunUtilitySucceedsOnUnreadableParamsAndFailsOnAFault)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            s.rawReplies["Nadrix::RunUtility"] =
                "<methodResponse><params><param><value><struct/></value></param>"
                "</params></methodResponse>" +
                std::string(1, '\0');
        });
    NadrixXMLRPC client;
    EXPECT_TRUE(Nadrix::RunUtility(client, host, "plantory.sh", "Plantory")) << Utf8(client.lastError);

    unit.Update(
        [](FakeUnitState& s)
        {
            // The canned reply is removed so that the fault, not the struct, answers the second
            // call.
            s.rawReplies.clear();
            s.faults["Nadrix::RunUtility"] = "script not found";
        });
    EXPECT_FALSE(Nadrix::RunUtility(client, host, "plantory.sh", "Plantory"));
    EXPECT_EQ("script not found", Utf8(client.lastError));
}

// With nothing answering, every command fails, and no out parameter is written: the flag stays
// true and the text stays "kept". The client is reused, so lastError ends up holding the text of
// the last call, which every call shares.
TEST(CommandsUnreachable, EveryCommandFailsWithOpenFailed)
{
    NadrixXMLRPC client;
    bool flag = true;
    wxString text = "kept";
    NadrixDescription record("unit", UnreachableHost, 1);
    EXPECT_FALSE(Nadrix::ShareInUse(client, UnreachableHost, "x", &flag));
    EXPECT_FALSE(Nadrix::GetSerial(client, UnreachableHost, &text));
    EXPECT_FALSE(Nadrix::GetVersionInfo(client, UnreachableHost, &text, &text));
    EXPECT_FALSE(Nadrix::IsUtilityMode(client, UnreachableHost, &flag));
    EXPECT_FALSE(Nadrix::RunUtility(client, UnreachableHost, "a", "b"));
    EXPECT_FALSE(Nadrix::MountShare(client, record, "s", "o", "v", &text));
    EXPECT_FALSE(Nadrix::UnmountShare(client, UnreachableHost, "x", &flag));
    EXPECT_EQ("NadrixXMLRPC: Open failed", Utf8(client.lastError));
    EXPECT_TRUE(flag);
    EXPECT_EQ("kept", Utf8(text));
}
