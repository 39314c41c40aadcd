// Measures, for one announcement at a time, the time from a unit's Avahi announcement to its name in the main
// window's chooser, beside the time avahi-browse takes to resolve the same announcement, both watching the
// one announcement in the same run. The unit answers as a fake unit on its own loopback address.
//
// The unit list polls every 2040 ms, so the moment of each announcement is drawn at random within that
// period (a fixed pause would put every announcement at the same point of the cycle and measure one point of
// the spread only). Every other run has a unit announced beside it that accepts the connection and never
// answers, which must not change the figures; and the two watchers are looked at in alternating order.
//
// usage: bench_discovery [RUNS]   (needs DISPLAY, the system D-Bus and the Avahi daemon of the test services)
#include "BenchLoopApp.h"
#include "app/MainFrame.h"
#include "support/FakeUnit.h"

#include <wx/combobox.h>
#include <wx/utils.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <random>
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

struct Spread
{
    double min = -1, median = -1, max = -1;
};

// Of the samples that came (a watcher that saw nothing within the limit gives -1).
Spread SpreadOf(std::vector<double> values)
{
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return v < 0; }), values.end());
    Spread spread;
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    spread.min = values.front();
    spread.median = values.size() % 2 ? values[values.size() / 2]
                                      : (values[values.size() / 2 - 1] + values[values.size() / 2]) / 2;
    spread.max = values.back();
    return spread;
}

void PrintSpread(const char* what, const std::vector<double>& values)
{
    const Spread s = SpreadOf(values);
    std::printf("%-52s min %5.0f  median %5.0f  max %5.0f ms  (%zu samples)\n", what, s.min, s.median, s.max,
                values.size());
}

class BenchApp : public BenchLoopApp
{
public:
    BenchApp() : BenchLoopApp(6, 2) {}

private:
    void Pump()
    {
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
        ProcessPendingEvents();
        wxMilliSleep(1);
    }

    void PumpFor(double ms)
    {
        const Clock::time_point start = Clock::now();
        while (Ms(start, Clock::now()) < ms)
            Pump();
    }

    int RunRounds(int runs) override
    {
        FakeUnit unit("");
        FakeUnitState silentState;
        silentState.mode = FakeUnitMode::NeverAnswer;
        FakeUnit silent("", silentState);
        std::string error;
        if (!unit.StartOnFreeAddress("127.0.4.", 1, 250, false, &error) ||
            !silent.StartOnFreeAddress("127.0.4.", 1, 250, false, &error))
        {
            std::fprintf(stderr, "fake unit: %s\n", error.c_str());
            return 1;
        }
        const std::string tag = std::to_string(getpid());
        const std::string hostName = "nadrix-bench-" + tag + ".local";
        const std::string silentHost = "nadrix-bench-silent-" + tag + ".local";
        const pid_t addressPid = Spawn({"avahi-publish", "-a", "-R", hostName, unit.Address()});
        const pid_t silentAddressPid = Spawn({"avahi-publish", "-a", "-R", silentHost, silent.Address()});
        PumpFor(500);

        auto* frame = new MainFrame(nullptr, 10002, "Belvan Remote Control", wxDefaultPosition, wxDefaultSize,
                                    wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
        frame->Show();
        auto* combo = static_cast<wxComboBox*>(wxWindow::FindWindowById(10000, frame));

        std::random_device seedSource;
        const unsigned seed = seedSource();
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> phase(0, 2040);
        std::printf("announcement moments drawn at random within the 2040 ms poll (seed %u)\n", seed);

        std::vector<double> browse, chooser, afterResolve, afterResolveBesideSilent;
        for (int run = 0; run < runs; ++run)
        {
            const bool besideSilent = run % 2 == 1;
            const std::string name = "Bench Unit " + tag + "-" + std::to_string(run);
            pid_t silentPid = -1;
            if (besideSilent)
            {
                // Announced first, so that it is being asked (and stays silent) when the unit measured comes.
                const std::string silentName = "Bench Silent " + tag + "-" + std::to_string(run);
                const size_t asked = silent.RequestCount();
                silentPid =
                    Spawn({"avahi-publish", "-s", "-H", silentHost, silentName, "_quillnet._tcp", "52000"});
                const Clock::time_point start = Clock::now();
                while (silent.RequestCount() == asked && Ms(start, Clock::now()) < 10000)
                    Pump();
            }
            int browseOut = -1;
            // Line-buffered, so each of its lines arrives as it is printed.
            const pid_t browsePid =
                Spawn({"stdbuf", "-oL", "avahi-browse", "-r", "-p", "_quillnet._tcp"}, &browseOut);
            // The browser is listening before the announcement, which comes at a random point of the poll.
            PumpFor(300 + phase(random));

            const Clock::time_point announced = Clock::now();
            const pid_t servicePid =
                Spawn({"avahi-publish", "-s", "-H", hostName, name, "_quillnet._tcp", "52000"});
            double browseMs = -1, chooserMs = -1;
            std::string browseText;
            std::string escapedName; // avahi-browse -p writes a blank as \032
            for (char c : name)
                escapedName += c == ' ' ? std::string("\\032") : std::string(1, c);
            auto lookAtBrowse = [&]
            {
                char buffer[4096];
                ssize_t got;
                while ((got = read(browseOut, buffer, sizeof buffer)) > 0)
                    browseText.append(buffer, size_t(got));
                if (browseMs < 0 && browseText.find("=;lo;IPv4;" + escapedName) != std::string::npos)
                    browseMs = Ms(announced, Clock::now());
            };
            auto lookAtChooser = [&]
            {
                if (chooserMs < 0 && combo->FindString(wxString::FromUTF8(name.c_str()), true) != wxNOT_FOUND)
                    chooserMs = Ms(announced, Clock::now());
            };
            while (Ms(announced, Clock::now()) < 15000 && (browseMs < 0 || chooserMs < 0))
            {
                // Neither watcher is always looked at first.
                if (run % 4 < 2)
                {
                    lookAtBrowse();
                    lookAtChooser();
                }
                else
                {
                    lookAtChooser();
                    lookAtBrowse();
                }
                Pump();
            }
            const double difference = browseMs >= 0 && chooserMs >= 0 ? chooserMs - browseMs : -1;
            std::printf(
                "run %d%s: avahi-browse resolved after %.0f ms, chooser listed the unit after %.0f ms "
                "(%.0f ms after the resolve)\n",
                run, besideSilent ? " (beside a silent unit)" : "", browseMs, chooserMs, difference);
            browse.push_back(browseMs);
            chooser.push_back(chooserMs);
            (besideSilent ? afterResolveBesideSilent : afterResolve).push_back(difference);
            Stop(servicePid);
            Stop(silentPid);
            Stop(browsePid);
            close(browseOut);
            // Let the removals reach the window before the next announcement.
            PumpFor(1500);
        }
        Stop(addressPid);
        Stop(silentAddressPid);
        PrintSpread("announcement to resolve (avahi-browse -r):", browse);
        PrintSpread("announcement to chooser:", chooser);
        PrintSpread("chooser after the resolve, alone:", afterResolve);
        PrintSpread("chooser after the resolve, beside a silent unit:", afterResolveBesideSilent);
        std::printf("(one poll period is 2040 ms)\n");
        frame->Destroy();
        return 0;
    }
};
} // namespace

wxIMPLEMENT_APP(BenchApp);
