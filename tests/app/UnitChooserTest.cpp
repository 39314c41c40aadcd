// The unit chooser with the real unit list: units announced to the main window are described by the list's
// information poll against fake units on loopback and then appear in the chooser; units go away; the unit to
// preselect is picked by name or address while the preselection lasts; a BelvanBox hides two buttons.
#include "MainFrameTestAccess.h"
#include "ViewerTestSupport.h"

#include "support/FakeUnit.h"

#include <wx/fileconf.h>

using namespace apptest;
using Access = MainFrameTestAccess;

namespace
{
class UnitChooserTest : public testing::Test
{
protected:
    FakeUnit& StartUnit(const std::string& model = "Nadrix 8")
    {
        FakeUnitState state;
        state.model = model;
        units.emplace_back(new FakeUnit("", state));
        std::string error;
        EXPECT_TRUE(units.back()->StartOnFreeAddress("127.0.2.", 1, 250, false, &error)) << error;
        return *units.back();
    }
    void Open(const wxString& preselect = wxString())
    {
        frame = NewMainFrame(preselect);
        window = frame;
    }
    void Announce(const wxString& name, FakeUnit& unit)
    {
        frame->AddNadrixList(name, IpFromDotted(unit.Address()));
    }
    std::vector<wxString> Entries()
    {
        std::vector<wxString> entries;
        for (unsigned i = 0; i < Access::Combo(frame)->GetCount(); ++i)
            entries.push_back(Access::Combo(frame)->GetString(i));
        return entries;
    }
    bool WaitForEntries(size_t count, double seconds = 8)
    {
        return PumpUntil(
            [&] { return Entries().size() == count && Entries()[0] != "Scanning for Devices..."; }, seconds);
    }
    void SelectByUser(int index)
    {
        wxComboBox* combo = Access::Combo(frame);
        combo->SetSelection(index);
        wxCommandEvent selected(wxEVT_COMBOBOX, combo->GetId());
        selected.SetEventObject(combo);
        selected.SetInt(index);
        combo->GetEventHandler()->ProcessEvent(selected);
    }
    void TearDown() override
    {
        if (window)
            window->Destroy();
        PumpUntil([this] { return !window; }, 5);
    }

    PrivateHome home;
    MessageRecorder messages;
    std::vector<std::unique_ptr<FakeUnit>> units;
    MainFrame* frame = nullptr;
    wxWeakRef<wxWindow> window;
};

TEST_F(UnitChooserTest, FirstDescribedUnitReplacesThePlaceholderAndIsSelected)
{
    FakeUnit& unit = StartUnit();
    Open();
    Announce("Studio A", unit);
    EXPECT_EQ(Entries(), std::vector<wxString>{"Scanning for Devices..."}) << "shown only once described";

    ASSERT_TRUE(WaitForEntries(1)) << "the information poll did not describe the unit";
    EXPECT_EQ(Entries(), std::vector<wxString>{"Studio A"});
    EXPECT_EQ(Access::Combo(frame)->GetSelection(), 0);
    EXPECT_EQ(frame->GetUnitText(), "Studio A");
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
    EXPECT_TRUE(Access::ShowDriveButton(frame)->IsEnabled());
    EXPECT_TRUE(Access::PlantoryButton(frame)->IsEnabled());
    EXPECT_TRUE(Access::ShowDriveButton(frame)->IsShown()) << "not a BelvanBox";
    EXPECT_EQ(frame->GetDefaultItem(), Access::OpenViewerButton(frame));

    unsigned uid = Access::Units(frame).FindUidByName("Studio A", nullptr);
    NadrixDescription* record = Access::Units(frame).Find(uid);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->address, wxString::FromUTF8(unit.Address()));
    EXPECT_EQ(record->version, "1.8.20090101");
    EXPECT_EQ(record->info, "Nadrix 8");
}

TEST_F(UnitChooserTest, LaterUnitsAreAppendedAndTheSelectionStays)
{
    FakeUnit& first = StartUnit();
    FakeUnit& second = StartUnit();
    Open();
    Announce("Studio A", first);
    ASSERT_TRUE(WaitForEntries(1));
    Announce("Studio B", second);
    ASSERT_TRUE(WaitForEntries(2));
    EXPECT_EQ(Entries(), (std::vector<wxString>{"Studio A", "Studio B"}));
    EXPECT_EQ(Access::Combo(frame)->GetStringSelection(), "Studio A");
}

TEST_F(UnitChooserTest, UnitAnnouncedAgainOnlyChangesItsAddress)
{
    FakeUnit& unit = StartUnit();
    Open();
    Announce("Studio A", unit);
    ASSERT_TRUE(WaitForEntries(1));
    frame->AddNadrixList("Studio A", (10u << 24) | 7);
    unsigned uid = Access::Units(frame).FindUidByName("Studio A", nullptr);
    EXPECT_EQ(Access::Units(frame).Find(uid)->address, "10.0.0.7");
    EXPECT_EQ(Entries(), std::vector<wxString>{"Studio A"});
    EXPECT_EQ(Access::Combo(frame)->GetSelection(), 0);
    EXPECT_TRUE(messages.messages.empty());

    frame->AddNadrixList("Studio A", 0);
    EXPECT_EQ(Access::Units(frame).Find(uid)->address, "") << "an address of 0 is no address";
}

TEST_F(UnitChooserTest, UnitGoneBeforeItsDescriptionIsForgottenAndNeverAskedAgain)
{
    FakeUnit& gone = StartUnit();
    FakeUnit& staying = StartUnit();
    // The unit answers nothing but faults, so it stays undescribed and would be asked at every poll.
    gone.Update([](FakeUnitState& s) { s.faults["Nadrix::GetVersionInfo"] = "starting up"; });
    Open();
    Announce("Studio A", gone);
    ASSERT_TRUE(PumpUntil([&] { return gone.RequestCount() > 0; }, 8))
        << "the information poll did not ask the unit";
    frame->RemoveNadrix("Studio A");
    bool found = true;
    Access::Units(frame).FindUidByName("Studio A", &found);
    EXPECT_FALSE(found) << "a unit that went away leaves the unit list, described or not";

    // Over two more poll periods nothing asks the unit that went away, though it would answer now.
    const size_t askedBefore = gone.RequestCount();
    gone.Update([](FakeUnitState& s) { s.faults.clear(); });
    Announce("Studio B", staying);
    ASSERT_TRUE(WaitForEntries(1));
    PumpFor(2 * 2.04 + 0.5);
    EXPECT_EQ(gone.RequestCount(), askedBefore) << "the unit that went away was asked again";
    EXPECT_EQ(Entries(), std::vector<wxString>{"Studio B"});
}

TEST_F(UnitChooserTest, UnitGoneKeepsTheRecordOfAListedUnitWhoseNameDiffersOnlyInCase)
{
    FakeUnit& upper = StartUnit();
    FakeUnit& lower = StartUnit();
    Open();
    Announce("Studio", upper);
    Announce("studio", lower);
    ASSERT_TRUE(WaitForEntries(2));

    frame->RemoveNadrix("studio");
    // The chooser finds the entry to remove regardless of case, so one entry of the two is left; whichever
    // it is, it must still lead to its unit.
    ASSERT_EQ(Entries().size(), 1u);
    wxComboBox* combo = Access::Combo(frame);
    const unsigned uid = static_cast<unsigned>(reinterpret_cast<uintptr_t>(combo->GetClientData(0)));
    EXPECT_NE(Access::Units(frame).Find(uid), nullptr)
        << "the entry '" << Entries()[0] << "' is left without its unit";
}

TEST_F(UnitChooserTest, RemovingTheLastUnitBringsThePlaceholderBack)
{
    FakeUnit& first = StartUnit();
    FakeUnit& second = StartUnit();
    Open();
    Announce("Studio A", first);
    Announce("Studio B", second);
    ASSERT_TRUE(WaitForEntries(2));

    frame->RemoveNadrix("Studio A");
    EXPECT_EQ(Entries(), std::vector<wxString>{"Studio B"});
    EXPECT_EQ(Access::Combo(frame)->GetSelection(), 0) << "the first entry is selected";
    bool found = true;
    Access::Units(frame).FindUidByName("Studio A", &found);
    EXPECT_FALSE(found) << "the unit left the unit list with its entry";
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());

    frame->RemoveNadrix("Studio B");
    EXPECT_EQ(Entries(), std::vector<wxString>{"Scanning for Devices..."});
    EXPECT_EQ(Access::Combo(frame)->GetSelection(), 0);
    EXPECT_EQ(frame->GetUnitText(), "");
    EXPECT_FALSE(Access::OpenViewerButton(frame)->IsEnabled());
    EXPECT_FALSE(Access::ShowDriveButton(frame)->IsEnabled());
    EXPECT_FALSE(Access::PlantoryButton(frame)->IsEnabled());
    EXPECT_EQ(frame->GetDefaultItem(), Access::HelpButton(frame));

    // Removing a unit the chooser does not show changes nothing.
    frame->RemoveNadrix("Studio C");
    EXPECT_EQ(Entries(), std::vector<wxString>{"Scanning for Devices..."});
}

TEST_F(UnitChooserTest, UnitToPreselectIsChosenByNameOrAddress)
{
    for (bool byAddress : {false, true})
    {
        SCOPED_TRACE(byAddress ? "by address" : "by name");
        units.clear();
        FakeUnit& first = StartUnit();
        FakeUnit& second = StartUnit();
        Open(byAddress ? wxString::FromUTF8(second.Address()) : wxString("Studio B"));
        Announce("Studio A", first);
        Announce("Studio B", second);
        ASSERT_TRUE(WaitForEntries(2));
        EXPECT_EQ(Access::Combo(frame)->GetStringSelection(), "Studio B");
        EXPECT_EQ(Access::Preselect(frame), "") << "a preselection is used once";
        window->Destroy();
        PumpUntil([this] { return !window; }, 5);
    }
}

TEST_F(UnitChooserTest, RememberedUnitIsPreselectedAtTheNextStart)
{
    // A name outside ASCII survives the chooser, the settings file and the next start.
    const wxString name = wxString::FromUTF8("Estúdio Ü");
    FakeUnit& first = StartUnit();
    FakeUnit& second = StartUnit();
    Open();
    Announce("Studio A", first);
    Announce(name, second);
    ASSERT_TRUE(WaitForEntries(2));
    // The two units are asked at once, so either may be listed first.
    SelectByUser(Access::Combo(frame)->FindString(name, true));
    frame->Close();
    ASSERT_TRUE(PumpUntil([this] { return !window; }, 5));

    Open();
    EXPECT_EQ(Access::Preselect(frame), name);
    Announce("Studio A", first);
    Announce(name, second);
    ASSERT_TRUE(WaitForEntries(2));
    EXPECT_EQ(Access::Combo(frame)->GetStringSelection(), name);
}

TEST_F(UnitChooserTest, UnitDescribedAfterThePreselectionEndedIsNotSelected)
{
    FakeUnit& first = StartUnit();
    FakeUnit& second = StartUnit();
    Open("Studio B");
    Announce("Studio A", first);
    ASSERT_TRUE(WaitForEntries(1));
    ASSERT_TRUE(PumpUntil([&] { return Access::Preselect(frame).empty(); }, 5))
        << "the preselection ends by itself";
    Announce("Studio B", second);
    ASSERT_TRUE(WaitForEntries(2));
    EXPECT_EQ(Access::Combo(frame)->GetStringSelection(), "Studio A");
}

TEST_F(UnitChooserTest, BelvanBoxHidesTheDriveAndPlantoryButtons)
{
    FakeUnit& box = StartUnit("Nadrix BelvanBox 2");
    FakeUnit& studio = StartUnit("Nadrix 8");
    home.WriteSettings("LastUnitWasBelvanBox=0\n");
    Open();
    EXPECT_TRUE(Access::ShowDriveButton(frame)->IsShown());
    Announce("Box", box);
    ASSERT_TRUE(WaitForEntries(1));
    EXPECT_FALSE(Access::ShowDriveButton(frame)->IsShown());
    EXPECT_FALSE(Access::PlantoryButton(frame)->IsShown());
    EXPECT_TRUE(Access::ShowDriveButton(frame)->IsEnabled()) << "hidden, but enabled like the others";
    EXPECT_TRUE(Access::PlantoryButton(frame)->IsEnabled());
    EXPECT_TRUE(Access::LastUnitWasBelvanBox(frame));

    Announce("Studio", studio);
    ASSERT_TRUE(WaitForEntries(2));
    SelectByUser(1);
    EXPECT_TRUE(Access::ShowDriveButton(frame)->IsShown());
    EXPECT_TRUE(Access::PlantoryButton(frame)->IsShown());
    EXPECT_FALSE(Access::LastUnitWasBelvanBox(frame));

    SelectByUser(0);
    frame->Close();
    ASSERT_TRUE(PumpUntil([this] { return !window; }, 5));
    EXPECT_NE(home.ReadSettings().find("LastUnitWasBelvanBox=1"), std::string::npos)
        << "the next start begins without the two buttons";
}
// The user's action on a typed address comes while the unit list waits for a slow unit's answer: the action
// reaches the typed unit all the same (asked for its version, which picks the viewer's display).
TEST_F(UnitChooserTest, TypedAddressIsAskedOnceTheUnitListsCallEnds)
{
    ViewerSupportFolder support;
    FakeUnit& slow = StartUnit();
    slow.Update(
        [](FakeUnitState& state)
        {
            state.misbehaveMethod = "Nadrix::GetVersionInfo";
            state.delayMs = 1500;
        });
    FakeUnitState oldState;
    oldState.version = "1.7.20080101";
    units.emplace_back(new FakeUnit("", oldState));
    std::string error;
    ASSERT_TRUE(units.back()->StartOnFreeAddress("127.0.2.", 1, 250, true, &error)) << error;
    FakeUnit& typed = *units.back();

    Open();
    Access::KeepOpen(frame)->SetValue(true);
    Access::Combo(frame)->SetValue(wxString::FromUTF8(typed.Address()));
    Announce("Slow", slow);
    // The click arrives while the list's call to the slow unit waits (its timer fires inside that wait).
    bool clicked = false;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   if (!clicked && slow.RequestCount() > 0)
                   {
                       clicked = true;
                       ClickButton(frame, 10004);
                   }
               });
    watch.Start(20);
    ASSERT_TRUE(PumpUntil([&] { return support.Launched(); }, 20)) << "the typed unit's viewer never started";
    watch.Stop();
    EXPECT_TRUE(clicked);
    std::vector<wxString> arguments = support.Arguments();
    ASSERT_EQ(arguments.size(), 8u);
    EXPECT_EQ(arguments[4], "1") << "display of a 1.7 unit";
    EXPECT_EQ(arguments[7], wxString::FromUTF8(typed.Address()));
    EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
    PumpUntil([&] { return support.Started(); }, 5);
}

// An address typed while the unit announced there is not listed yet (its description has not come): the unit
// keeps the name it was announced under, which its drive is shared under.
TEST_F(UnitChooserTest, TypedAddressOfAnAnnouncedUnitKeepsItsAnnouncedName)
{
    FakeUnit& unit = StartUnit();
    Open();
    auto* sharing = new StandInDiskSharing(0);
    Access::ReplaceDiskSharing(frame, sharing);
    Announce("Studio A", unit);
    Access::Combo(frame)->SetValue(wxString::FromUTF8(unit.Address()));
    ClickButton(frame, 10003);
    // The typed address is asked for its version first; the drive is opened once it has answered.
    ASSERT_TRUE(PumpUntil([&] { return !sharing->openedNames.empty(); }, 20))
        << "Show Drive did not reach drive sharing";
    ASSERT_EQ(sharing->openedNames.size(), 1u);
    EXPECT_EQ(sharing->openedNames[0], "Studio A");
    EXPECT_TRUE(messages.messages.empty());
}

// A unit reached by its typed address (no discovery, a fresh home folder that starts without the two
// buttons): once it has answered, its model shows or hides Show Drive and Plantory as a listed unit's does.
TEST_F(UnitChooserTest, TypedUnitsModelShowsOrHidesTheDriveAndPlantoryButtons)
{
    const struct
    {
        const char* model;
        bool buttons;
    } rows[] = {{"Nadrix 8", true}, {"Nadrix BelvanBox 2", false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.model);
        FakeUnit& unit = StartUnit(row.model);
        home.WriteSettings("LastUnitWasBelvanBox=1\n");
        Open();
        auto* sharing = new StandInDiskSharing(0);
        Access::ReplaceDiskSharing(frame, sharing);
        ASSERT_FALSE(Access::ShowDriveButton(frame)->IsShown());
        Access::Combo(frame)->SetValue(wxString::FromUTF8(unit.Address()));
        ClickButton(frame, 10003);
        ASSERT_TRUE(PumpUntil([&] { return !sharing->openedNames.empty(); }, 20))
            << "the unit never answered";
        EXPECT_EQ(Access::ShowDriveButton(frame)->IsShown(), row.buttons);
        EXPECT_EQ(Access::PlantoryButton(frame)->IsShown(), row.buttons);
        EXPECT_EQ(Access::LastUnitWasBelvanBox(frame), !row.buttons);
        window->Destroy();
        ASSERT_TRUE(PumpUntil([this] { return !window; }, 5));
    }
}
} // namespace
