// The main window as a new user meets it under a window manager (openbox on a display of this test program's
// own), driven with real pointer and key events: the button column fits the window at every start and in both
// directions, "Cancel" ends a wait without closing the window, and a unit typed into the chooser (by name or
// by address, then Enter) or given on the command line by address is the unit the actions act on; a typed
// address whose unit accepts and never answers is a wait like the others, which Cancel ends at once, and no
// message box is left with a question to the unit running under it.
#include "MainFrameTestAccess.h"
#include "ViewerTestSupport.h"

#include "support/FakeUnit.h"
#include "Settings.h"

// X11 last: its macros would clash with names in the headers above.
#include "ScreenLook.h"

#include "linux/ConnectionTable.h"
#include "unitlink/NadrixXMLRPCLimits.h"

#include <wx/process.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

using namespace apptest;
using Access = MainFrameTestAccess;

namespace
{
const wxWindowID columnIds[] = {10014, 10013, 10008, 10003, 10004};

// The height of the chooser's open drop-down list (GTK shows it as a menu in a pop-up window); 0 when closed.
int OpenListHeight()
{
    int height = 0;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next)
    {
        GtkWindow* popup = GTK_WINDOW(item->data);
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(popup));
        if (gtk_window_get_window_type(popup) == GTK_WINDOW_POPUP &&
            gtk_widget_get_visible(GTK_WIDGET(popup)) && child && GTK_IS_MENU(child))
            height = gtk_widget_get_allocated_height(GTK_WIDGET(popup));
    }
    g_list_free(windows);
    return height;
}

class WindowManagerTest : public testing::Test
{
protected:
    FakeUnit& StartUnit(const std::string& model = "Nadrix 8", const std::string& version = "1.8.20090101")
    {
        FakeUnitState state;
        state.model = model;
        state.version = version;
        units.emplace_back(new FakeUnit("", state));
        std::string error;
        EXPECT_TRUE(units.back()->StartOnFreeAddress("127.0.4.", 1, 250, true, &error)) << error;
        return *units.back();
    }
    void Open(const wxString& preselect = wxString())
    {
        frame = NewMainFrame(preselect);
        window = frame;
        // The window manager maps and places the window; wait until it is on the screen.
        ASSERT_TRUE(PumpUntil([&] { return frame->IsShownOnScreen(); }, 5));
        PumpFor(0.3);
    }
    void ListUnit(const wxString& name, FakeUnit& unit)
    {
        frame->AddNadrixList(name, IpFromDotted(unit.Address()));
        ASSERT_TRUE(
            PumpUntil([&] { return Access::Combo(frame)->FindString(name, true) != wxNOT_FOUND; }, 10))
            << "the unit " << name << " was not described";
    }
    void SelectByUser(const wxString& name)
    {
        wxComboBox* combo = Access::Combo(frame);
        int index = combo->FindString(name, true);
        combo->SetSelection(index);
        wxCommandEvent selected(wxEVT_COMBOBOX, combo->GetId());
        selected.SetEventObject(combo);
        selected.SetInt(index);
        combo->GetEventHandler()->ProcessEvent(selected);
    }

    // The part of the screen where the window shows its contents.
    wxRect ClientOnScreen() { return wxRect(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize()); }
    std::vector<wxButton*> ShownColumn()
    {
        std::vector<wxButton*> shown;
        for (wxWindowID id : columnIds)
        {
            auto* button = wxDynamicCast(wxWindow::FindWindowById(id, frame), wxButton);
            if (button && button->IsShown())
                shown.push_back(button);
        }
        return shown;
    }
    // Every shown button of the column lies wholly inside the window's visible contents.
    bool ColumnInsideWindow()
    {
        wxRect client = ClientOnScreen();
        for (wxButton* button : ShownColumn())
            if (!client.Contains(button->GetScreenRect()))
                return false;
        return true;
    }
    // Clicks where each shown and enabled button is drawn; the ids of the buttons that received the clicks,
    // in order. The clicks are only recorded, not acted on.
    std::vector<wxWindowID> ClickEachShownButton()
    {
        std::vector<wxWindowID> clicked;
        auto record = [&](wxCommandEvent& event) { clicked.push_back(event.GetId()); };
        frame->Bind(wxEVT_BUTTON, record);
        wxUIActionSimulator sim;
        for (wxButton* button : ShownColumn())
        {
            if (!button->IsEnabled())
                continue;
            size_t before = clicked.size();
            sim.MouseMove(button->GetScreenRect().GetPosition() + button->GetSize() / 2);
            PumpFor(0.1);
            sim.MouseClick();
            PumpUntil([&] { return clicked.size() > before; }, 2);
        }
        frame->Unbind(wxEVT_BUTTON, record);
        return clicked;
    }
    std::vector<wxWindowID> ShownIds(bool enabledOnly = false)
    {
        std::vector<wxWindowID> ids;
        for (wxButton* button : ShownColumn())
            if (!enabledOnly || button->IsEnabled())
                ids.push_back(button->GetId());
        return ids;
    }
    // Ends the viewer that the last action started (its whole process group), so that the next one can start.
    void StopViewer()
    {
        PumpUntil([&] { return support.Started(); }, 5);
        long viewer = support.ReadPid("viewer.pid");
        if (viewer > 0)
        {
            kill(-viewer, SIGKILL);
            PumpUntil([&] { return ViewerSupportFolder::ProcessGone(viewer); }, 5);
        }
        for (const char* file : {"argv", "started", "viewer.pid", "child.pid"})
            wxRemoveFile(support.Folder() + "/" + file);
    }
    void Click(wxWindow* target)
    {
        wxUIActionSimulator sim;
        sim.MouseMove(target->GetScreenRect().GetPosition() + target->GetSize() / 2);
        PumpFor(0.1);
        sim.MouseClick();
    }
    // Types text into the chooser as a person does (click, select all, type) and presses Enter.
    void TypeIntoChooserAndPressEnter(const wxString& text)
    {
        wxComboBox* combo = Access::Combo(frame);
        Click(combo);
        ASSERT_TRUE(PumpUntil([&] { return combo->HasFocus(); }, 3)) << "the chooser did not take the keys";
        // Selected by key, not by a call: a chooser that had the keyboard already may not have taken the
        // click yet, which would undo a selection made now and leave the typed text beside the old.
        wxUIActionSimulator sim;
        sim.Char('a', wxMOD_CONTROL);
        sim.Text(text.utf8_str());
        ASSERT_TRUE(PumpUntil([&] { return combo->GetValue() == text; }, 3)) << combo->GetValue();
        sim.Char(WXK_RETURN);
    }

    void TearDown() override
    {
        if (window)
            window->Destroy();
        PumpUntil([this] { return !window; }, 5);
    }

    PrivateHome home;
    ViewerSupportFolder support;
    MessageRecorder messages;
    std::vector<std::unique_ptr<FakeUnit>> units;
    MainFrame* frame = nullptr;
    wxWeakRef<wxWindow> window;
};

struct StartRow
{
    const char* what;
    const char* settings;
};

TEST_F(WindowManagerTest, ButtonColumnFitsTheWindowInBothDirectionsAtEveryStart)
{
    const StartRow starts[] = {
        {"first start, no settings", ""},
        {"last unit was a BelvanBox", "LastUnitWasBelvanBox=1\n"},
        {"last unit was another model", "LastUnitWasBelvanBox=0\n"},
    };
    FakeUnit& studio = StartUnit("Nadrix 8");
    FakeUnit& box = StartUnit("Nadrix BelvanBox 2");
    for (const StartRow& start : starts)
    {
        SCOPED_TRACE(start.what);
        home.WriteSettings(start.settings);
        Open();
        EXPECT_TRUE(PumpUntil([&] { return ColumnInsideWindow(); }, 3)) << "at start";
        EXPECT_EQ(ClickEachShownButton(), ShownIds(true)) << "at start";

        ListUnit("Studio", studio);
        SelectByUser("Studio");
        ASSERT_EQ(ShownIds(), std::vector<wxWindowID>(std::begin(columnIds), std::end(columnIds)));
        EXPECT_TRUE(PumpUntil([&] { return ColumnInsideWindow(); }, 3))
            << "the grown column is cut off: window " << ClientOnScreen().GetHeight() << " high";
        EXPECT_EQ(ClickEachShownButton(), ShownIds())
            << "a click where a button is drawn reaches that button";

        ListUnit("Box", box);
        SelectByUser("Box");
        EXPECT_EQ(ShownIds(), (std::vector<wxWindowID>{10014, 10013, 10004}));
        EXPECT_TRUE(PumpUntil([&] { return frame->GetClientSize() == frame->GetSizer()->GetMinSize(); }, 3))
            << "the window keeps the room of the hidden buttons";
        EXPECT_TRUE(ColumnInsideWindow());
        EXPECT_EQ(ClickEachShownButton(), ShownIds()) << "after the column shrank";

        window->Destroy();
        ASSERT_TRUE(PumpUntil([this] { return !window; }, 5));
    }
}

TEST_F(WindowManagerTest, CancelWhileWaitingForTheViewerEndsTheWaitAndKeepsTheWindow)
{
    FakeUnit& unit = StartUnit();
    support.SetMode("noconnect");
    Open();
    ListUnit("Studio A", unit);
    ASSERT_FALSE(Access::KeepOpen(frame)->GetValue()) << "the window would close on success";

    Click(Access::OpenViewerButton(frame));
    ASSERT_TRUE(PumpUntil([&] { return support.Started(); }, 10)) << "the viewer was not started";
    long viewer = support.ReadPid("viewer.pid");
    wxWindow* cancel = wxWindow::FindWindowById(10010, frame);
    ASSERT_TRUE(cancel->IsShown());
    Click(cancel);

    EXPECT_TRUE(PumpUntil([&] { return ViewerSupportFolder::ProcessGone(viewer); }, 5)) << "Cancel kills it";
    EXPECT_TRUE(PumpUntil([&] { return !Access::Gauge(frame)->IsShown(); }, 3)) << "the wait ends at once";
    PumpFor(2.5);
    EXPECT_TRUE(window) << "a cancelled wait is no success: the window stays";
    EXPECT_TRUE(Access::Combo(frame)->IsEnabled());
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
    EXPECT_TRUE(messages.messages.empty());
}

struct TypedRow
{
    const char* what;
    int typed; // 0: the listed unit's name in other letters, 1: the unlisted unit's address, 2: no unit
    const char* display; // the display the viewer gets, or "" when no viewer may start
};

TEST_F(WindowManagerTest, TypedNameOrAddressAndEnterActOnThatUnit)
{
    FakeUnit& listed = StartUnit("Nadrix 8", "1.8.20090101");
    FakeUnit& unlisted = StartUnit("Nadrix 8", "1.7.20080101");
    const TypedRow rows[] = {
        {"a listed unit's name, case ignored", 0, "0"},
        {"the address of a unit that is not listed", 1, "1"},
        {"text that names no unit", 2, ""},
    };
    for (const TypedRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        Open();
        Access::KeepOpen(frame)->SetValue(true);
        ListUnit("Studio A", listed);
        wxString text = row.typed == 0   ? wxString("sTUDIO a")
                        : row.typed == 1 ? wxString::FromUTF8(unlisted.Address())
                                         : wxString("Studio Z");
        unlisted.ClearRequests();
        messages.messages.clear();
        ASSERT_NO_FATAL_FAILURE(TypeIntoChooserAndPressEnter(text));

        if (*row.display)
        {
            ASSERT_TRUE(PumpUntil([&] { return support.Launched(); }, 10)) << "Enter started no viewer";
            std::vector<wxString> arguments = support.Arguments();
            ASSERT_EQ(arguments.size(), 8u);
            EXPECT_EQ(arguments[4], row.display) << "the display follows the unit's version";
            EXPECT_EQ(arguments[6], row.typed == 0 ? wxString("Studio A") : text) << "window name";
            EXPECT_EQ(arguments[7], row.typed == 0 ? wxString::FromUTF8(listed.Address()) : text) << "host";
            if (row.typed == 1)
            {
                EXPECT_GE(unlisted.RequestCount(), 1u);
                EXPECT_EQ(unlisted.Requests()[0].method, "Nadrix::GetVersionInfo") << "asked first";
            }
            EXPECT_TRUE(messages.messages.empty());
        }
        else
        {
            ASSERT_TRUE(PumpUntil([&] { return !messages.messages.empty(); }, 5)) << "no message";
            EXPECT_NE(messages.messages[0].caption, "DEBUG") << "typed text is the user's, not a fault";
            EXPECT_NE(messages.messages[0].text.Find("Studio Z"), wxNOT_FOUND) << messages.messages[0].text;
            EXPECT_FALSE(support.Launched());
            EXPECT_FALSE(Access::Gauge(frame)->IsShown());
        }
        StopViewer();
        window->Destroy();
        ASSERT_TRUE(PumpUntil([this] { return !window; }, 5));
    }
}

// As found: a typed address whose unit accepts the connection and never answers, Enter, and Enter again. The
// question shows as the other waits do ("Searching...", the gauge, Cancel; the actions and the chooser wait),
// the second Enter joins it instead of being told that "another unit" is asked, and Cancel ends it at once,
// closing the unit's connection. Once the unit link gives up on its own, the no-answer box comes, and no
// question to the unit starts while that box is up.
TEST_F(WindowManagerTest, TypedAddressOfAUnitThatNeverAnswersIsAWaitThatCancelEndsAtOnce)
{
    home.WriteSettings("LastUnitWasBelvanBox=0\n");
    FakeUnitState state;
    state.mode = FakeUnitMode::NeverAnswer;
    units.emplace_back(new FakeUnit("", state));
    std::string error;
    ASSERT_TRUE(units.back()->StartOnFreeAddress("127.0.4.", 1, 250, true, &error)) << error;
    FakeUnit& silent = *units.back();
    const wxString address = wxString::FromUTF8(silent.Address());
    Open();
    wxGauge* gauge = Access::Gauge(frame);
    wxWindow* searching = gauge->GetContainingSizer()->GetItem(size_t(1))->GetWindow();
    wxWindow* cancel = wxWindow::FindWindowById(10010, frame);

    ASSERT_NO_FATAL_FAILURE(TypeIntoChooserAndPressEnter(address));
    ASSERT_TRUE(PumpUntil([&] { return gauge->IsShown(); }, 3)) << "the question shows no wait";
    EXPECT_TRUE(searching->IsShown()) << "\"Searching...\" while the address is asked";
    EXPECT_EQ(searching->GetLabel(), "Searching...");
    EXPECT_TRUE(cancel->IsShown());
    for (wxWindowID action : {10003, 10004, 10008})
        EXPECT_FALSE(wxWindow::FindWindowById(action, frame)->IsEnabled()) << "button " << action;
    EXPECT_FALSE(Access::Combo(frame)->IsEnabled());
    ASSERT_TRUE(silent.WaitForRequests(1, 10000)) << "the unit was not asked";

    wxUIActionSimulator sim;
    sim.Char(WXK_RETURN);
    PumpFor(1.5);
    EXPECT_TRUE(messages.messages.empty()) << "the second Enter said: " << messages.messages[0].text;
    EXPECT_EQ(silent.RequestCount(), 1u) << "the second request was asked again instead of joining";
    EXPECT_TRUE(gauge->IsShown());

    Click(cancel);
    EXPECT_TRUE(PumpUntil([&] { return !gauge->IsShown(); }, 3)) << "Cancel did not end the wait at once";
    EXPECT_TRUE(PumpUntil([&] { return !IsEstablishedConnection(address, 52000); }, 3))
        << "the question's connection to the unit stayed open";
    EXPECT_TRUE(Access::Combo(frame)->IsEnabled());
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
    EXPECT_TRUE(messages.messages.empty()) << "Cancel is no failure: " << messages.messages[0].text;
    EXPECT_FALSE(support.Launched());

    // The unit link's own bound (shortened here) ends the next question; the box that says so is up for a
    // while, running the event loop as a modal box does, and nothing asks the unit meanwhile.
    NadrixXMLRPCLimits& limits = GetNadrixXMLRPCLimits();
    const NadrixXMLRPCLimits savedLimits = limits;
    limits.replyWaitSeconds = 2;
    // The handler outlives this test's body (the fixture's recorder puts back the real box at its end).
    auto askedDuringBox = std::make_shared<size_t>(0);
    FakeUnit* unit = &silent;
    MessageRecorder& recorder = messages;
    SetMessageHandler(
        [askedDuringBox, unit, &recorder](const wxString& text, const wxString& caption, long style)
        {
            recorder.messages.push_back({text, caption, style});
            const size_t before = unit->RequestCount();
            PumpFor(1.5);
            *askedDuringBox += unit->RequestCount() - before;
            return wxOK;
        });
    ASSERT_NO_FATAL_FAILURE(TypeIntoChooserAndPressEnter(address));
    ASSERT_TRUE(PumpUntil([&] { return gauge->IsShown(); }, 3));
    sim.Char(WXK_RETURN);
    const bool told = PumpUntil([&] { return !messages.messages.empty(); }, 20);
    limits = savedLimits;
    ASSERT_TRUE(told) << "no answer was never told";
    EXPECT_TRUE(messages.messages[0].text.StartsWith("No Nadrix unit answers at " + address + "."))
        << messages.messages[0].text;
    EXPECT_TRUE(messages.messages[0].text.EndsWith("Error: no response")) << messages.messages[0].text;
    EXPECT_EQ(*askedDuringBox, 0u) << "a question to the unit ran under the message box";
    PumpFor(1);
    EXPECT_EQ(messages.messages.size(), 1u) << "told once";
    EXPECT_FALSE(gauge->IsShown());
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());
}

TEST_F(WindowManagerTest, AddressOnTheCommandLineReachesAUnitThatIsNotAnnounced)
{
    FakeUnit& unit = StartUnit("Nadrix 8", "1.8.20090101");
    const wxString address = wxString::FromUTF8(unit.Address());
    Open(address);
    Access::KeepOpen(frame)->SetValue(true);
    ASSERT_TRUE(PumpUntil([&] { return Access::Combo(frame)->GetValue() == address; }, 8))
        << "the address was not put into the chooser once the preselection ended";
    EXPECT_TRUE(Access::OpenViewerButton(frame)->IsEnabled());

    Click(Access::OpenViewerButton(frame));
    ASSERT_TRUE(PumpUntil([&] { return support.Launched(); }, 10)) << "no viewer for the address";
    std::vector<wxString> arguments = support.Arguments();
    ASSERT_EQ(arguments.size(), 8u);
    EXPECT_EQ(arguments[4], "0");
    EXPECT_EQ(arguments[7], address);
    EXPECT_TRUE(messages.messages.empty());
    StopViewer();
}
TEST_F(WindowManagerTest, OpenListShrinksWhenUnitsLeave)
{
    FakeUnit& one = StartUnit();
    FakeUnit& two = StartUnit();
    FakeUnit& three = StartUnit();
    Open();
    ListUnit("Unit One", one);
    ListUnit("Unit Two", two);
    ListUnit("Unit Three", three);
    wxComboBox* combo = Access::Combo(frame);
    combo->Popup();
    ASSERT_TRUE(PumpUntil([&] { return OpenListHeight() > 0; }, 3)) << "the list did not open";
    PumpFor(0.3);
    int threeRows = OpenListHeight();

    frame->RemoveNadrix("Unit Two");
    frame->RemoveNadrix("Unit Three");
    PumpFor(0.5);
    int oneRow = OpenListHeight();
    EXPECT_LT(oneRow, threeRows) << "the open list kept blank rows for the units that left";
    EXPECT_EQ(combo->GetCount(), 1u);
    combo->Dismiss();
    PumpFor(0.2);
}
// The first unit to arrive takes the placeholder's place in the list while the user is typing an address over
// it: what is typed stays, and so do the cursor and the selection, so that the next keys go where they would
// have gone (and a handed address, selected, stays the display's primary selection).
TEST_F(WindowManagerTest, TextBeingTypedKeepsItsCursorAndSelectionWhenTheFirstUnitArrives)
{
    const struct
    {
        const char* typed;
        int keyBefore; // pressed before the unit arrives; 0: none
        int modifiers;
        const char* typedAfter;
        const char* expected;
    } rows[] = {
        {"127.0.0.", 0, 0, "5", "127.0.0.5"},
        {"27.0.0.5", WXK_HOME, 0, "1", "127.0.0.5"},
        {"10.0.0.9", 'a', wxMOD_CONTROL, "127.0.0.1", "127.0.0.1"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.typed);
        FakeUnit& unit = StartUnit();
        Open();
        wxComboBox* combo = Access::Combo(frame);
        ASSERT_EQ(combo->GetCount(), 1u);
        const wxString placeholder = combo->GetString(0);
        Click(combo);
        ASSERT_TRUE(PumpUntil([&] { return combo->HasFocus(); }, 3)) << "the chooser did not take the keys";
        wxUIActionSimulator sim;
        sim.Char('a', wxMOD_CONTROL);
        sim.Text(row.typed);
        ASSERT_TRUE(PumpUntil([&] { return combo->GetValue() == row.typed; }, 3)) << combo->GetValue();
        if (row.keyBefore)
            sim.Char(row.keyBefore, row.modifiers);
        PumpFor(0.3);
        long from = 0, to = 0;
        combo->GetSelection(&from, &to);
        const long insertion = combo->GetInsertionPoint();

        frame->AddNadrixList("Studio A", IpFromDotted(unit.Address()));
        ASSERT_TRUE(
            PumpUntil([&] { return combo->GetCount() == 1 && combo->GetString(0) != placeholder; }, 10))
            << "the unit was not described";
        EXPECT_EQ(combo->GetValue(), row.typed);
        long fromAfter = 0, toAfter = 0;
        combo->GetSelection(&fromAfter, &toAfter);
        EXPECT_EQ(fromAfter, from);
        EXPECT_EQ(toAfter, to);
        if (from == to)
        {
            EXPECT_EQ(combo->GetInsertionPoint(), insertion);
        }

        sim.Text(row.typedAfter);
        EXPECT_TRUE(PumpUntil([&] { return combo->GetValue() == row.expected; }, 3)) << combo->GetValue();
        window->Destroy();
        ASSERT_TRUE(PumpUntil([this] { return !window; }, 5));
    }
}

// Text that the program itself puts into the Device box while the box has the keyboard is selected, as GTK
// selects an entry's text when the entry takes the keyboard, so that an address typed then replaces it. As
// found: the first unit listed took the placeholder's place with the cursor before its name, and the typed
// address went in front of it ("127.0.5.40Far Unit"), which Enter refused as neither a unit nor an address.
// Text put in while another window is in front is selected when the main window comes back with the keys.
TEST_F(WindowManagerTest, AddressTypedOverTextThatTheProgramPutIntoTheChooserReplacesIt)
{
    FakeUnit& far = StartUnit();
    FakeUnit& near = StartUnit();
    FakeUnit& typed = StartUnit("Nadrix 8", "1.7.20080101");
    const wxString typedAddress = wxString::FromUTF8(typed.Address());
    const wxString nearAddress = wxString::FromUTF8(near.Address());
    const struct
    {
        const char* what;
        wxString preselect;
        std::function<void()> change; // what the program does while the box has the keyboard
        bool inBackground = false;    // while another window is in front instead
    } rows[] = {
        {"the first unit listed takes the placeholder's place", "", [&] { ListUnit("Far Unit", far); }},
        {"the first unit listed while another window is in front", "", [&] { ListUnit("Far Unit", far); },
         true},
        {"a unit to preselect is selected when it is listed", "",
         [&]
         {
             // The preselection lasts only a moment beyond the unit list's first poll, which a slow start may
             // have passed by now: here it lasts until the unit is listed.
             Access::PreselectUntilListed(frame, "Near Unit");
             frame->AddNadrixList("Far Unit", IpFromDotted(far.Address()));
             ListUnit("Near Unit", near);
             ASSERT_TRUE(PumpUntil([&] { return Access::Combo(frame)->GetCount() == 2; }, 10));
             ASSERT_EQ(Access::Combo(frame)->GetValue(), "Near Unit");
         }},
        {"the placeholder comes back when the last unit goes", "",
         [&]
         {
             ListUnit("Far Unit", far);
             frame->RemoveNadrix("Far Unit");
             ASSERT_EQ(Access::Combo(frame)->GetCount(), 1u);
         }},
        {"the first unit is selected when the selected one goes", "",
         [&]
         {
             ListUnit("Far Unit", far);
             ListUnit("Near Unit", near);
             SelectByUser("Near Unit");
             frame->RemoveNadrix("Near Unit");
             ASSERT_EQ(Access::Combo(frame)->GetValue(), "Far Unit");
         }},
        {"an address given on the command line goes into the box", nearAddress,
         [&]
         {
             ASSERT_TRUE(PumpUntil([&] { return Access::Combo(frame)->GetValue() == nearAddress; }, 8))
                 << "the address was not put into the box";
         }},
        {"a later start hands over a listed unit", "",
         [&]
         {
             ListUnit("Far Unit", far);
             ListUnit("Near Unit", near);
             frame->ChooseUnit("near unit");
             ASSERT_EQ(Access::Combo(frame)->GetValue(), "Near Unit");
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        Open(row.preselect);
        Access::KeepOpen(frame)->SetValue(true);
        wxComboBox* combo = Access::Combo(frame);
        frame->FocusChooser();
        ASSERT_TRUE(PumpUntil([&] { return combo->HasFocus(); }, 3)) << "the chooser did not take the keys";
        if (row.inBackground)
        {
            ScreenLook screen;
            ASSERT_NE(screen.x, nullptr);
            ASSERT_EQ(screen.Titled("Belvan Remote Control", long(getpid())).size(), 1u);
            const unsigned long mainWindow = screen.Titled("Belvan Remote Control", long(getpid()))[0];
            wxWeakRef<wxWindow> other = new wxFrame(nullptr, wxID_ANY, "Another program");
            other->Show();
            other->Raise();
            ASSERT_TRUE(PumpUntil([&] { return screen.Active() != mainWindow && screen.Active() != 0; }, 5));
            ASSERT_TRUE(PumpUntil([&] { return !combo->HasFocus(); }, 3));
            ASSERT_NO_FATAL_FAILURE(row.change());
            screen.Activate(mainWindow);
            ASSERT_TRUE(PumpUntil([&] { return screen.Active() == mainWindow; }, 5));
            other->Destroy();
            ASSERT_TRUE(PumpUntil([&] { return combo->HasFocus(); }, 3)) << "the keys did not come back";
        }
        else
            ASSERT_NO_FATAL_FAILURE(row.change());
        ASSERT_TRUE(combo->HasFocus());
        PumpFor(0.3);
        typed.ClearRequests();
        messages.messages.clear();

        wxUIActionSimulator sim;
        sim.Text(typedAddress.utf8_str());
        EXPECT_TRUE(PumpUntil([&] { return combo->GetValue() == typedAddress; }, 3))
            << "typed over it: " << combo->GetValue();
        sim.Char(WXK_RETURN);
        ASSERT_TRUE(PumpUntil([&] { return support.Launched(); }, 10))
            << "Enter started no viewer; said: "
            << (messages.messages.empty() ? wxString() : messages.messages[0].text);
        ASSERT_GE(typed.RequestCount(), 1u) << "the unit at the typed address was not asked";
        EXPECT_EQ(typed.Requests()[0].method, "Nadrix::GetVersionInfo");
        const std::vector<wxString> arguments = support.Arguments();
        ASSERT_EQ(arguments.size(), 8u);
        EXPECT_EQ(arguments[7], typedAddress) << "the viewer's host";
        EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
        StopViewer();
        window->Destroy();
        ASSERT_TRUE(PumpUntil([this] { return !window; }, 5));
    }
}

TEST_F(WindowManagerTest, SecondStartBringsTheRunningWindowForwardWithItsUnitAndEnds)
{
    FakeUnit& unit = StartUnit("Nadrix 8", "1.8.20090101");
    TempFolder runtime;
    chmod(runtime.Path().utf8_str(), 0700);
    ScreenLook screen;
    ASSERT_NE(screen.x, nullptr);

    StartedProgram first(home.Path(), runtime.Path());
    const long firstPid = first.Pid();
    ASSERT_NE(firstPid, 0);
    ASSERT_TRUE(PumpUntil([&] { return screen.Titled("Belvan Remote Control", firstPid).size() == 1; }, 15))
        << "the first start opened no window";
    unsigned long programWindow = screen.Titled("Belvan Remote Control", firstPid)[0];

    // Another window takes the front.
    wxFrame* other = new wxFrame(nullptr, wxID_ANY, "Another program");
    other->Show();
    other->Raise();
    ASSERT_TRUE(PumpUntil([&] { return screen.Active() != programWindow && screen.Active() != 0; }, 5));

    const std::string address = unit.Address();
    StartedProgram second(home.Path(), runtime.Path(), {address});
    ASSERT_NE(second.Pid(), 0);
    bool ended = PumpUntil([&] { return second.Ended(); }, 15);
    EXPECT_TRUE(ended) << "the second start kept running";
    EXPECT_EQ(second.ExitStatus(), 0) << "the second start ends successfully";
    EXPECT_EQ(screen.Titled("Belvan Remote Control").size(), 1u) << "a second main window opened";
    EXPECT_TRUE(PumpUntil([&] { return screen.Active() == programWindow; }, 5))
        << "the running program's window did not come to the front";

    // The handed address is in the running window's chooser now, selected there with the keyboard on it, so
    // the window holds it as the display's primary selection. (The running program also hears the units other
    // tests announce on the shared Avahi, so the viewer path is tested with a window of this program's own.)
    EXPECT_TRUE(PumpUntil([&] { return PrimarySelection() == address; }, 10))
        << "the running window's chooser does not hold the handed address; selection: " << PrimarySelection();

    other->Destroy();
    if (!first.Ended())
        wxProcess::Kill(firstPid, wxSIGTERM);
    PumpUntil([&] { return first.Ended(); }, 10);
}

// The build tree's support folder, with the help pages, in place of the viewer's for one test.
struct BuildSupportFolder
{
    BuildSupportFolder()
    {
        wxGetEnv("NADRIX_DATA_DIR", &previous);
        wxSetEnv("NADRIX_DATA_DIR", NADRIX_BINARY_DIR "/share/nadrixremote");
    }
    ~BuildSupportFolder() { wxSetEnv("NADRIX_DATA_DIR", previous); }
    wxString previous;
};

// The help window opens beside the main window, leaving as much of it in view as the screen allows; when the
// user brings the main window back (as a task bar or "xdotool windowactivate" does), it comes to the front
// with the keyboard, and its keys work there (Ctrl+Q quits).
TEST_F(WindowManagerTest, HelpWindowLeavesTheMainWindowInViewAndTheMainWindowComesBackOnTop)
{
    BuildSupportFolder pages;
    Open();
    ScreenLook screen;
    ASSERT_NE(screen.x, nullptr);
    const long self = long(getpid());
    ASSERT_TRUE(PumpUntil([&] { return screen.Titled("Belvan Remote Control", self).size() == 1; }, 5));
    const unsigned long mainWindow = screen.Titled("Belvan Remote Control", self)[0];

    auto helpWindows = [&] { return screen.Titled("Belvan Remote Control - Help", self); };
    for (int attempt = 0; attempt < 3 && helpWindows().empty(); ++attempt)
    {
        Click(Access::HelpButton(frame));
        PumpUntil([&] { return !helpWindows().empty(); }, 10);
    }
    ASSERT_EQ(helpWindows().size(), 1u) << "a click on Help opened no help window";
    const unsigned long helpWindow = helpWindows()[0];
    ASSERT_TRUE(PumpUntil([&] { return screen.Active() == helpWindow; }, 5))
        << "the new window has not the keys";
    PumpFor(0.5);

    std::string why;
    EXPECT_TRUE(MainWindowInViewAsTheScreenAllows(screen.OuterRect(mainWindow), screen.OuterRect(helpWindow),
                                                  wxGetDisplaySize(), &why))
        << "the help window covers more of the main window than it must: " << why;

    screen.Activate(mainWindow);
    EXPECT_TRUE(PumpUntil([&] { return screen.Active() == mainWindow; }, 5))
        << "the main window did not activate";
    EXPECT_TRUE(PumpUntil([&] { return screen.IsAbove(mainWindow, helpWindow); }, 5))
        << "the main window has the keys but stays under the help window";

    wxUIActionSimulator sim;
    sim.Char('q', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return !window; }, 5)) << "Ctrl+Q in the main window did not quit";
    EXPECT_TRUE(helpWindows().empty() || PumpUntil([&] { return helpWindows().empty(); }, 5));
    EXPECT_NE(home.ReadSettings().find("StayOpen=0"), std::string::npos) << "quitting keeps the settings";
}

// Ctrl+Q in the help window quits the program as in the main window.
TEST_F(WindowManagerTest, CtrlQInTheHelpWindowQuits)
{
    BuildSupportFolder pages;
    Open();
    wxWindow* help = nullptr;
    for (int attempt = 0; attempt < 3 && !help; ++attempt)
    {
        Click(Access::HelpButton(frame));
        PumpUntil(
            [&]
            {
                for (wxWindow* child : frame->GetChildren())
                    if (child->GetClassInfo()->GetClassName() == wxString("HelpDeskBrowser") &&
                        child->IsShownOnScreen())
                        help = child;
                return help != nullptr;
            },
            10);
    }
    ASSERT_NE(help, nullptr) << "a click on Help opened no help window";
    wxWindow* page = wxWindow::FindWindowById(10002, help);
    Click(page);
    ASSERT_TRUE(PumpUntil([&] { return page->HasFocus(); }, 5)) << "the help page did not take the keys";
    wxUIActionSimulator sim;
    sim.Char('q', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return !window; }, 5)) << "Ctrl+Q in the help window did not quit";
}

// The program itself, started by a user whose settings file holds lines that cannot be read: one message box
// (Enter closes it), and after Ctrl+Q the program ends without another box; the file as it was is set aside
// and the settings file holds only readable lines, the user's among them.
TEST_F(WindowManagerTest, UnreadableSettingsAreToldOnceAndTheProgramEndsWithoutAnotherBox)
{
    const std::string junk = "StayOpen=1\n" + std::string("\xff\xfe\0\x01", 4) +
                             "gar\x80"
                             "bage\n=novalue\n[Recent\nSmbUser=me\n";
    home.WriteSettings(junk);
    TempFolder runtime;
    chmod(runtime.Path().utf8_str(), 0700);
    ScreenLook screen;
    ASSERT_NE(screen.x, nullptr);
    StartedProgram program(home.Path(), runtime.Path());
    const long pid = program.Pid();
    ASSERT_NE(pid, 0);

    ASSERT_TRUE(PumpUntil([&] { return screen.OfProcess(pid).size() == 2; }, 15))
        << "expected the main window and one message box, got " << screen.OfProcess(pid).size() << " windows";
    PumpFor(0.5);
    ASSERT_EQ(screen.OfProcess(pid).size(), 2u) << "more than one box";
    const unsigned long box = screen.OfProcess(pid)[1];
    ASSERT_TRUE(PumpUntil([&] { return screen.Active() == box; }, 5)) << "the message box has not the keys";
    wxUIActionSimulator sim;
    sim.Char(WXK_RETURN);
    ASSERT_TRUE(PumpUntil([&] { return screen.OfProcess(pid).size() == 1; }, 5)) << "Enter left the box open";
    const unsigned long mainWindow = screen.OfProcess(pid)[0];
    ASSERT_TRUE(PumpUntil([&] { return screen.Active() == mainWindow; }, 5));
    PumpFor(0.5);
    EXPECT_EQ(screen.OfProcess(pid).size(), 1u) << "another box came";

    sim.Char('q', wxMOD_CONTROL);
    EXPECT_TRUE(PumpUntil([&] { return program.Ended(); }, 10))
        << "the program did not end; its windows: " << screen.OfProcess(pid).size();
    EXPECT_EQ(program.ExitStatus(), 0);

    std::ifstream setAside((home.SettingsFile() + ".bad").utf8_str().data(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(setAside), std::istreambuf_iterator<char>()), junk)
        << "the file as it was is not kept";
    const std::string settings = home.ReadSettings();
    EXPECT_TRUE(UnreadableSettingsLines(settings).empty()) << settings;
    EXPECT_NE(settings.find("StayOpen=1\n"), std::string::npos) << settings;
    EXPECT_NE(settings.find("SmbUser=me\n"), std::string::npos) << settings;
}
} // namespace
