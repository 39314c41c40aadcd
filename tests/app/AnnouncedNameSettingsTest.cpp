// A unit announced on Avahi under a name with characters that the settings file cannot hold as they are (a
// control character): chosen and the window closed, its name is not remembered, and the next start reads the
// settings file without setting it aside. As found: such a name was saved as it was, and every start after it
// called the program's own settings file unreadable. A name whose characters the file escapes (a line break)
// is remembered and preselected as before.
#include "Announcement.h"
#include "AppTestSupport.h"
#include "MainFrameTestAccess.h"

#include "support/FakeUnit.h"
#include "Settings.h"

#include <unistd.h>

using namespace apptest;
using Access = MainFrameTestAccess;

namespace
{
struct NameRow
{
    const char* what;
    const char* name; // UTF-8; the test adds its process number, so that no other test's unit has it
    bool remembered;
};

TEST(AnnouncedNameSettingsTest, NameThatTheSettingsFileCannotHoldIsNotRememberedAndTheNextStartReadsTheFile)
{
    const NameRow rows[] = {
        {"a control character (U+0001)", "Far\x01Unit", false},
        {"a C1 control, next line (U+0085)", "Far\xC2\x85Unit", false},
        {"delete (U+007F)", "Far\x7FUnit", false},
        {"a line break, which the file escapes", "Far\nUnit", true},
        {"a tab, which the file escapes", "Far\tUnit", true},
    };
    PrivateHome home;
    MessageRecorder messages;
    FakeUnit unit("");
    std::string error;
    ASSERT_TRUE(unit.StartOnFreeAddress("127.0.3.", 1, 250, false, &error)) << error;
    int number = 0;
    for (const NameRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        home.WriteSettings("");
        messages.messages.clear();
        const std::string announcedName = std::string(row.name) + " " + std::to_string(getpid());
        const wxString name = wxString::FromUTF8(announcedName);
        AnnouncedUnit announced(announcedName,
                                "nadrix-names-" + std::to_string(getpid()) + "-" + std::to_string(++number) +
                                    ".local",
                                unit.Address());

        MainFrame* frame = NewDiscoveringMainFrame();
        wxWeakRef<wxWindow> window(frame);
        wxComboBox* combo = Access::Combo(frame);
        ASSERT_TRUE(PumpUntil([&] { return combo->FindString(name, true) != wxNOT_FOUND; }, 15))
            << "the unit was not listed under its announced name";
        // Other programs' units on the shared daemon may be listed too.
        combo->SetSelection(combo->FindString(name, true));
        ASSERT_EQ(frame->GetUnitText(), name);
        frame->Close();
        ASSERT_TRUE(PumpUntil([&] { return !window; }, 5));
        EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;

        const std::string settings = home.ReadSettings();
        EXPECT_TRUE(UnreadableSettingsLines(settings).empty()) << "written what the next start refuses:\n"
                                                               << settings;
        wxString stored;
        ASSERT_TRUE(OpenSettings()->Read("Nadrix", &stored)) << settings;
        EXPECT_EQ(stored, row.remembered ? name : wxString()) << settings;

        // The next start, with the unit still announced: a remembered name is preselected once it is listed.
        frame = NewDiscoveringMainFrame();
        window = frame;
        combo = Access::Combo(frame);
        EXPECT_EQ(Access::Preselect(frame), row.remembered ? name : wxString());
        if (row.remembered)
        {
            EXPECT_TRUE(PumpUntil([&] { return combo->GetStringSelection() == name; }, 15))
                << "not preselected; selected: " << combo->GetStringSelection();
        }
        else
            PumpFor(0.5);
        EXPECT_TRUE(messages.messages.empty()) << "the next start said: " << messages.messages[0].text;
        EXPECT_FALSE(wxFileExists(home.SettingsFile() + ".bad")) << "the settings file was set aside";

        // The unit goes before the next one comes to the same address (the daemon keeps a withdrawn unit for
        // a moment), and before the next test's units do.
        announced.Withdraw();
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                bool known = false;
                Access::Units(frame).FindUidByName(name, &known);
                return !known;
            },
            15));
        window->Destroy();
        ASSERT_TRUE(PumpUntil([&] { return !window; }, 5));
    }
}
} // namespace
