// Measures, for one announcement at a time, the time from a unit's Avahi announcement to its name in the main
// window's chooser, beside the time avahi-browse takes to resolve the same announcement, both watching the
// one announcement in the same run. The unit answers as a fake unit on its own loopback address.
//
// usage: bench_discovery [RUNS]   (needs DISPLAY, the system D-Bus and the Avahi daemon of the test services)
#include "app/MainFrame.h"
#include "support/FakeUnit.h"

#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/utils.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Starts a program with the arguments; with `out` set, its standard output comes through a non-blocking pipe.
pid_t Spawn(const std::vector<std::string>& arguments, int* out = nullptr)
{
    int pipeFds[2] = {-1, -1};
    if (out && pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (out)
        {
            dup2(pipeFds[1], 1);
            close(pipeFds[0]);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (out)
    {
        close(pipeFds[1]);
        fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
        *out = pipeFds[0];
    }
    return pid;
}

void Stop(pid_t pid)
{
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        runs = argc > 1 ? std::max(1, std::atoi(argv[1].utf8_str())) : 5;
        SetExitOnFrameDelete(false);
        CallAfter([this] { Run(); });
        return true;
    }

private:
    void Pump()
    {
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
        ProcessPendingEvents();
        wxMilliSleep(1);
    }

    void Run()
    {
        FakeUnit unit("");
        std::string error;
        if (!unit.StartOnFreeAddress("127.0.4.", 1, 250, false, &error))
        {
            std::fprintf(stderr, "fake unit: %s\n", error.c_str());
            ExitMainLoop();
            return;
        }
        const std::string hostName = "nadrix-bench-" + std::to_string(getpid()) + ".local";
        const pid_t addressPid = Spawn({"avahi-publish", "-a", "-R", hostName, unit.Address()});
        wxMilliSleep(500);

        auto* frame = new MainFrame(nullptr, 10002, "Belvan Remote Control", wxDefaultPosition, wxDefaultSize,
                                    wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
        frame->Show();
        auto* combo = static_cast<wxComboBox*>(wxWindow::FindWindowById(10000, frame));

        std::vector<double> browse, chooser;
        for (int run = 0; run < runs; ++run)
        {
            const std::string name = "Bench Unit " + std::to_string(getpid()) + "-" + std::to_string(run);
            int browseOut = -1;
            // Line-buffered, so each of its lines arrives as it is printed.
            const pid_t browsePid =
                Spawn({"stdbuf", "-oL", "avahi-browse", "-r", "-p", "_quillnet._tcp"}, &browseOut);
            wxMilliSleep(300); // the browser is listening before the announcement

            const Clock::time_point announced = Clock::now();
            const pid_t servicePid =
                Spawn({"avahi-publish", "-s", "-H", hostName, name, "_quillnet._tcp", "52000"});
            double browseMs = -1, chooserMs = -1;
            std::string browseText;
            std::string escapedName; // avahi-browse -p writes a blank as \032
            for (char c : name)
                escapedName += c == ' ' ? std::string("\\032") : std::string(1, c);
            while (Ms(announced, Clock::now()) < 15000 && (browseMs < 0 || chooserMs < 0))
            {
                char buffer[4096];
                ssize_t got;
                while ((got = read(browseOut, buffer, sizeof buffer)) > 0)
                    browseText.append(buffer, size_t(got));
                if (browseMs < 0 && browseText.find("=;lo;IPv4;" + escapedName) != std::string::npos)
                    browseMs = Ms(announced, Clock::now());
                if (chooserMs < 0 && combo->FindString(wxString::FromUTF8(name.c_str()), true) != wxNOT_FOUND)
                    chooserMs = Ms(announced, Clock::now());
                Pump();
            }
            std::printf(
                "run %d: avahi-browse resolved after %.0f ms, chooser listed the unit after %.0f ms\n", run,
                browseMs, chooserMs);
            browse.push_back(browseMs);
            chooser.push_back(chooserMs);
            Stop(servicePid);
            Stop(browsePid);
            close(browseOut);
            // Let the removal reach the window before the next announcement.
            const Clock::time_point removed = Clock::now();
            while (Ms(removed, Clock::now()) < 1500)
                Pump();
        }
        Stop(addressPid);
        const double b = Median(browse), c = Median(chooser);
        std::printf("announcement to resolve (avahi-browse -r): median %.0f ms\n", b);
        std::printf("announcement to chooser: median %.0f ms; %.0f ms after the resolve (one poll period is "
                    "2040 ms)\n",
                    c, c - b);
        frame->Destroy();
        ExitMainLoop();
    }

    int runs = 5;
};
} // namespace

wxIMPLEMENT_APP(BenchApp);
