// Measures the time from a click on the main window's "Plantory" button to the store page loaded from the
// local store, beside the time from a click on "Help" to the help page loaded, in the same run, the two taken
// in turn (the order swapped every round). Each round opens a new window of each kind and closes it again.
// The unit is a fake unit on a loopback address; the store is the test HTTP server on 127.0.0.1:80; this
// computer's SMB server test runs against the test services' Samba, as in the program.
//
// Both windows are made in this program's own image (the program loads them from the web module on the first
// click, once, for both), so the figures compare the windows themselves.
//
// usage: bench_plantory_open [ROUNDS]   (needs DISPLAY and the test services; run as bench/run.sh does)
#include "BenchLoopApp.h"
#include "app/MainFrame.h"
#include "app/WebModule.h"
#include "install/InstallPlugins.h"
#include "linux/Rendezvous.h"
#include "support/FakeUnit.h"
#include "support/HttpTestServer.h"
#include "web/HelpDeskBrowser.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs the GUI loop until done or seconds have passed.
bool PumpUntil(const std::function<bool()>& done, double seconds)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    while (!done() && Clock::now() < end)
    {
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        wxMilliSleep(1);
    }
    return done();
}

wxDialog* MakeHelpDeskBrowser(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                              const wxSize& size, long style)
{
    return new HelpDeskBrowser(parent, id, caption, pos, size, style);
}

PlantoryWindowInterface* MakeInstallPlugins(wxWindow* parent, wxWindowID id, const wxString& caption,
                                            const wxPoint& pos, const wxSize& size, long style)
{
    return new InstallPlugins(parent, id, caption, pos, size, style);
}

void Click(wxWindow* frame, wxWindowID id)
{
    wxWindow* button = wxWindow::FindWindowById(id, frame);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class BenchApp : public BenchLoopApp
{
public:
    BenchApp() : BenchLoopApp(9, 1) {}

private:
    // The newest top-level child of the main window of the given class.
    wxWindow* Newest(wxWindow* frame, const char* className)
    {
        wxWindow* found = nullptr;
        for (wxWindow* child : frame->GetChildren())
            if (child->GetClassInfo()->GetClassName() == wxString(className))
                found = child;
        return found;
    }

    // Click to the first page loaded for which `isTarget` holds when it has loaded.
    double Measure(MainFrame* frame, wxWindowID button, const char* className,
                   const std::function<bool()>& isTarget)
    {
        bool loaded = false;
        Clock::time_point end;
        const Clock::time_point start = Clock::now();
        Click(frame, button);
        wxWindow* window = Newest(frame, className);
        window->Bind(wxEVT_ZENTARO_PAGE_LOADED,
                     [&, window](wxCommandEvent& event)
                     {
                         event.Skip();
                         if (!loaded && isTarget())
                         {
                             end = Clock::now();
                             loaded = true;
                         }
                     });
        if (!PumpUntil([&] { return loaded; }, 30))
        {
            fprintf(
                stderr, "%s never loaded (last page: %s)\n", className,
                static_cast<const char*>(static_cast<wxWebKitCtrl*>(wxWindow::FindWindowById(10002, window))
                                             ->GetPageTitle()
                                             .utf8_str()));
            return -1;
        }
        window->Close(true);
        window->Destroy();
        PumpUntil([] { return false; }, 0.3);
        return Ms(start, end);
    }

    int RunRounds(int rounds) override
    {
        FakeUnit unit("");
        std::string error;
        if (!unit.StartOnFreeAddress("127.0.9.", 1, 200, false, &error))
        {
            fprintf(stderr, "fake unit: %s\n", error.c_str());
            return 1;
        }
        HttpTestServer store("127.0.0.1", 80);
        if (!store.Start())
        {
            fprintf(stderr, "the local store did not start on 127.0.0.1:80\n");
            return 1;
        }
        store.WriteFile("index.htm", "<html><head><title>Plantory Store</title></head><body><h1>Store</h1>"
                                     "</body></html>");
        std::ofstream(wxGetHomeDir().utf8_string() + "/.NadrixRemote") << "StoreURL=http://127.0.0.1\n";

        UseHelpDeskBrowserFactory(&MakeHelpDeskBrowser);
        UseInstallPluginsFactory(&MakeInstallPlugins);
        MainFrame* frame =
            new MainFrame(nullptr, 10002, "Belvan Remote Control", wxDefaultPosition, wxDefaultSize,
                          wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
        RendezvousShutdown();
        frame->Show();
        unsigned a, b, c, d;
        sscanf(unit.Address().c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
        frame->AddNadrixList("Studio A", (a << 24) | (b << 16) | (c << 8) | d);
        wxComboBox* combo = static_cast<wxComboBox*>(wxWindow::FindWindowById(10000, frame));
        if (!PumpUntil([&] { return combo->FindString("Studio A") != wxNOT_FOUND; }, 10))
        {
            fprintf(stderr, "the unit was never described\n");
            return 1;
        }
        combo->SetStringSelection("Studio A");
        frame->UpdateControls();

        // The help window shows one page; the Plantory window's store page is the first to finish loading
        // after the store has been asked for it (the start page comes before).
        size_t storeRequests = 0;
        auto helpPage = [] { return true; };
        auto storePage = [&] { return store.Requests().size() > storeRequests; };
        auto measureHelp = [&] { return Measure(frame, 10013, "HelpDeskBrowser", helpPage); };
        auto measurePlantory = [&]
        {
            storeRequests = store.Requests().size();
            return Measure(frame, 10008, "InstallPlugins", storePage);
        };

        // One untimed round of each first: the web engine's processes and caches start there.
        measureHelp();
        measurePlantory();

        std::vector<double> help, plantory;
        for (int round = 0; round < rounds; ++round)
        {
            const bool helpFirst = round % 2 == 0;
            for (int turn = 0; turn < 2; ++turn)
            {
                if ((turn == 0) == helpFirst)
                    help.push_back(measureHelp());
                else
                    plantory.push_back(measurePlantory());
            }
        }
        frame->Destroy();
        PumpUntil([] { return false; }, 0.3);

        printf("click to page loaded, median of %d (min-max):\n", rounds);
        printf("  Help     %.0f ms (%.0f-%.0f)\n", Median(help), *std::min_element(help.begin(), help.end()),
               *std::max_element(help.begin(), help.end()));
        printf("  Plantory %.0f ms (%.0f-%.0f)\n", Median(plantory),
               *std::min_element(plantory.begin(), plantory.end()),
               *std::max_element(plantory.begin(), plantory.end()));
        printf("  ratio    %.2f (goal < 1.5)\n", Median(plantory) / Median(help));
        return 0;
    }
};
} // namespace

wxIMPLEMENT_APP(BenchApp);
