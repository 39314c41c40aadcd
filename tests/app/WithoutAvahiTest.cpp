// The main window on a computer without Avahi, as a new user meets it: under a window manager (openbox on a
// display of this program's own), driven with real keys. The whole program runs without a system bus, so no
// Avahi daemon can be reached: the bus library reads the bus's address once per process, so the address is
// set before anything starts, and every test here (and every program it starts) sees the same computer.
#include "AppTestSupport.h"
#include "MainFrameTestAccess.h"

#include <wx/uiaction.h>

#include <sys/stat.h>

// X11 last: its macros would clash with names in the headers above.
#include "ScreenLook.h"

using namespace apptest;
using Access = MainFrameTestAccess;

namespace
{
struct NoSystemBus
{
    NoSystemBus() { setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1); }
} noSystemBus;

class WithoutAvahiTest : public testing::Test
{
protected:
    // The main window as the program opens it: shown, with the keys in the chooser.
    void Open()
    {
        frame = NewMainFrame();
        window = frame;
        frame->FocusChooser();
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }, 5));
    }

    void TearDown() override
    {
        if (window)
            window->Destroy();
        PumpUntil([this] { return !window; }, 5);
    }

    PrivateHome home;
    MessageRecorder messages;
    MainFrame* frame = nullptr;
    wxWeakRef<wxWindow> window;
};

// One clear message, a chooser that no longer says it is scanning, and a window that goes on working with
// typed addresses.
TEST_F(WithoutAvahiTest, TheUserIsToldOnceAndTheWindowGoesOn)
{
    Open();
    ASSERT_TRUE(PumpUntil([&] { return !messages.messages.empty(); }, 5)) << "nothing told the user";
    PumpFor(0.5);
    ASSERT_EQ(messages.messages.size(), 1u) << "told once";
    EXPECT_NE(messages.messages[0].text.Find("avahi-daemon"), wxNOT_FOUND) << messages.messages[0].text;
    EXPECT_NE(messages.messages[0].text.Find("system D-Bus"), wxNOT_FOUND) << messages.messages[0].text;
    EXPECT_EQ(messages.messages[0].caption, "Belvan Remote Control");
    wxComboBox* combo = Access::Combo(frame);
    EXPECT_EQ(combo->GetValue(), "") << "the box holds no text of the program's own";
    EXPECT_EQ(combo->GetHint(), "Type an IP address") << "what to do instead is a hint";
    EXPECT_EQ(combo->GetCount(), 0u) << "no entry promises a scan";
    EXPECT_EQ(frame->GetUnitText(), "") << "the hint is no unit";
    EXPECT_FALSE(Access::OpenViewerButton(frame)->IsEnabled());
    combo->SetValue("10.0.0.7");
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled()) << "typed addresses still work";
}

TEST_F(WithoutAvahiTest, TheFirstAddressTypedIsAllThatTheChooserHolds)
{
    Open();
    ASSERT_TRUE(PumpUntil([&] { return !messages.messages.empty(); }, 5)) << "nothing told the user";
    wxComboBox* combo = Access::Combo(frame);
    ASSERT_TRUE(PumpUntil([&] { return combo->HasFocus(); }, 5)) << "the keys do not go to the chooser";
    // A person just types: no click, no selecting first.
    wxUIActionSimulator sim;
    sim.Text("127.0.0.1");
    EXPECT_TRUE(PumpUntil([&] { return combo->GetValue() == "127.0.0.1"; }, 3))
        << "the chooser holds \"" << combo->GetValue() << "\"";
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
}

// The program itself, started by a new user on a computer without Avahi: one message box, which Enter
// closes; then the typed address is all the Device box holds; Ctrl+Q ends the program.
TEST_F(WithoutAvahiTest, TheProgramTellsOnceTakesTheTypedAddressAndQuitsOnCtrlQ)
{
    TempFolder runtime;
    chmod(runtime.Path().utf8_str(), 0700);
    ScreenLook screen;
    ASSERT_NE(screen.x, nullptr);
    StartedProgram program(home.Path(), runtime.Path());
    const long pid = program.Pid();
    ASSERT_NE(pid, 0);
    auto programWindows = [&] { return screen.Titled("Belvan Remote Control", pid); };

    ASSERT_TRUE(PumpUntil([&] { return programWindows().size() == 2; }, 15))
        << "expected the main window and one message box, got " << programWindows().size() << " windows";
    const unsigned long mainWindow = programWindows()[0];
    const unsigned long box = programWindows()[1];
    ASSERT_TRUE(PumpUntil([&] { return screen.Active() == box; }, 5)) << "the message box has not the keys";
    wxUIActionSimulator sim;
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return programWindows().size() == 1; }, 5)) << "Enter left the box open";
    PumpFor(0.5);
    EXPECT_EQ(programWindows().size(), 1u) << "told more than once";
    ASSERT_TRUE(PumpUntil([&] { return screen.Active() == mainWindow; }, 5));

    sim.Text("127.0.0.1");
    PumpFor(0.3);
    sim.Char('a', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return PrimarySelection() == "127.0.0.1"; }, 5))
        << "the Device box holds \"" << PrimarySelection() << "\"";

    sim.Char('q', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return program.Ended(); }, 10)) << "Ctrl+Q did not end the program";
    EXPECT_EQ(program.ExitStatus(), 0);
}
} // namespace
