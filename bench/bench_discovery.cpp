// Measures, for every unit of an announcement, the time from its Avahi announcement to its name in the main
// window's chooser, beside the time avahi-browse takes to resolve the same unit: both watch the same
// announcements in the same run. The units answer as a fake unit on a loopback address of its own.
//
// Scenarios: 1, 50 and 200 units announced together, each alone and after 64 units that accept the
// connection and never answer (as many as the unit list asks at once): those are announced first, and the
// units measured come as soon as the list is asking every one of them. The scenarios take turns in an order
// that rotates round by round, and each round starts at a random moment of the unit list's 2040 ms poll.
// avahi-browse is read on a thread of its own, which stamps each line as it arrives; the chooser is looked
// at after every dispatch of the window's loop.
//
// Besides the times it reports how often the silent units were asked, in the rounds and then with 200 of them
// announced for a minute, the most question threads alive at once, and the program's memory.
//
// usage: bench_discovery [ROUNDS]   (needs DISPLAY, the system D-Bus and the Avahi daemon of the test
// services)
#include "BenchLoopApp.h"
#include "app/Announcement.h"
#include "app/MainFrameTestAccess.h"
#include "support/FakeUnit.h"
#include "support/QuestionThreads.h"

#include <wx/combobox.h>
#include <wx/utils.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using apptest::AnnouncedUnits;

const double PollMs = 2040;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Starts a program with the arguments, its standard output through a non-blocking pipe.
pid_t SpawnReading(const std::vector<std::string>& arguments, int* out)
{
    int pipeFds[2] = {-1, -1};
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    *out = pipeFds[0];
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

// avahi-browse -p writes a service name with its dots, backslashes and unusual bytes as \DDD.
std::string UnescapeBrowseName(const std::string& text)
{
    std::string name;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\\' && i + 3 < text.size() && isdigit(text[i + 1]))
        {
            name += char(std::stoi(text.substr(i + 1, 3)));
            i += 3;
        }
        else
            name += text[i];
    return name;
}

// One avahi-browse -r -p, read on a thread of its own that notes the moment each name first shows resolved to
// IPv4 as its line arrives, whatever the window's loop is doing.
class BrowseWatch
{
public:
    bool Start()
    {
        // Line-buffered, so that each line arrives as it is printed.
        pid = SpawnReading({"stdbuf", "-oL", "avahi-browse", "-r", "-p", "_quillnet._tcp"}, &out);
        if (pid <= 0)
            return false;
        fcntl(out, F_SETFL, 0);
        reader = std::thread([this] { Read(); });
        return true;
    }
    ~BrowseWatch()
    {
        Stop(pid);
        if (reader.joinable())
            reader.join();
        if (out >= 0)
            close(out);
    }
    bool Resolved(const std::string& name, Clock::time_point* when)
    {
        std::lock_guard<std::mutex> guard(mutex);
        auto found = resolved.find(name);
        if (found == resolved.end())
            return false;
        *when = found->second;
        return true;
    }

private:
    void Read()
    {
        std::string pending;
        char buffer[8192];
        ssize_t got;
        // Ends when avahi-browse has gone.
        while ((got = read(out, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        {
            if (got <= 0)
                continue;
            const Clock::time_point now = Clock::now();
            pending.append(buffer, size_t(got));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos)
            {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                const std::string prefix = "=;lo;IPv4;";
                if (line.compare(0, prefix.size(), prefix) != 0)
                    continue;
                const size_t nameEnd = line.find(';', prefix.size());
                std::lock_guard<std::mutex> guard(mutex);
                resolved.emplace(UnescapeBrowseName(line.substr(prefix.size(), nameEnd - prefix.size())),
                                 now);
            }
        }
    }

    pid_t pid = -1;
    int out = -1;
    std::thread reader;
    std::mutex mutex;
    std::map<std::string, Clock::time_point> resolved;
};

struct Scenario
{
    size_t units;
    bool afterSilent;
    std::string Title() const
    {
        return std::to_string(units) + (units == 1 ? " unit" : " units") +
               (afterSilent ? ", after 64 silent ones" : ", alone");
    }
};

struct Figures
{
    std::vector<double> resolved, listed, afterResolve;
    size_t missed = 0;        // units not listed within the round's limit
    size_t beyondOnePoll = 0; // units listed more than one poll after their resolve
    size_t silentAsked = 0;   // questions to the silent units
    double silentSeconds = 0; // over this much time
};

double Quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[size_t(q * double(values.size() - 1) + 0.5)];
}

void PrintSpread(const char* what, const std::vector<double>& values)
{
    std::printf("    %-40s min %6.0f  median %6.0f  p90 %6.0f  max %6.0f ms\n", what, Quantile(values, 0),
                Quantile(values, 0.5), Quantile(values, 0.9), Quantile(values, 1));
}

long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, strlen(key), key) == 0)
            return std::stol(line.substr(strlen(key) + 1));
    return -1;
}

class BenchApp : public BenchLoopApp
{
public:
    BenchApp() : BenchLoopApp(5, 1) {}

private:
    // The window's loop, one dispatch at a time, with a look at the chooser after each.
    void Pump()
    {
        while (g_main_context_iteration(nullptr, FALSE))
            LookAtChooser();
        ProcessPendingEvents();
        LookAtChooser();
        threads.Look();
        wxMilliSleep(1);
    }

    void PumpFor(double ms)
    {
        const Clock::time_point start = Clock::now();
        while (Ms(start, Clock::now()) < ms)
            Pump();
    }

    template <typename F> bool PumpUntil(F done, double ms)
    {
        const Clock::time_point start = Clock::now();
        while (!done())
        {
            if (Ms(start, Clock::now()) > ms)
                return false;
            Pump();
        }
        return true;
    }

    // Notes the moment each name first shows in the chooser.
    void LookAtChooser()
    {
        if (!combo)
            return;
        const unsigned count = combo->GetCount();
        const wxString first = count ? combo->GetString(0) : wxString();
        if (count == chooserCount && first == chooserFirst)
            return;
        chooserCount = count;
        chooserFirst = first;
        const Clock::time_point now = Clock::now();
        for (unsigned i = 0; i < count; ++i)
            listed.emplace(std::string(combo->GetString(i).utf8_str()), now);
    }

    void RunRound(const Scenario& scenario, int round, Figures& figures)
    {
        const std::string prefix = "Bench " + tag + "-" + std::to_string(round) + "-";
        std::vector<std::string> names;
        for (size_t i = 0; i < scenario.units; ++i)
            names.push_back(prefix + std::to_string(i));

        // A random moment of the poll, from the browser's and the window's point of view alike.
        PumpFor(300 + phase(random));
        std::unique_ptr<AnnouncedUnits> silentUnits;
        std::string lastSilentName;
        const size_t silentAskedBefore = silent->RequestCount();
        const Clock::time_point silentStart = Clock::now();
        if (scenario.afterSilent)
        {
            std::vector<std::string> silentNames;
            for (size_t i = 0; i < NadrixDescriptionList::MaxQuestionsAtOnce; ++i)
                silentNames.push_back("Bench silent " + tag + "-" + std::to_string(round) + "-" +
                                      std::to_string(i));
            lastSilentName = silentNames.back();
            silentUnits.reset(new AnnouncedUnits(silentNames, silentHost, silent->Address()));
            // The units measured come as soon as the list asks every silent one.
            if (!PumpUntil(
                    [&] {
                        return silent->RequestCount() - silentAskedBefore >=
                               NadrixDescriptionList::MaxQuestionsAtOnce;
                    },
                    15000))
                std::printf("    (round %d: the silent units were not all asked)\n", round);
        }

        listed.clear();
        const Clock::time_point announced = Clock::now();
        AnnouncedUnits units(names, workingHost, working->Address());
        PumpUntil(
            [&]
            {
                Clock::time_point when;
                for (const std::string& name : names)
                    if (!listed.count(name) || !browse.Resolved(name, &when))
                        return false;
                return true;
            },
            30000);

        for (const std::string& name : names)
        {
            Clock::time_point resolvedAt;
            const bool wasResolved = browse.Resolved(name, &resolvedAt);
            const bool wasListed = listed.count(name) != 0;
            if (wasResolved)
                figures.resolved.push_back(Ms(announced, resolvedAt));
            if (!wasListed)
            {
                ++figures.missed;
                continue;
            }
            figures.listed.push_back(Ms(announced, listed[name]));
            if (wasResolved)
            {
                const double after = Ms(resolvedAt, listed[name]);
                figures.afterResolve.push_back(after);
                figures.beyondOnePoll += after > PollMs;
            }
        }
        figures.silentAsked += silent->RequestCount() - silentAskedBefore;
        if (scenario.afterSilent)
            figures.silentSeconds += Ms(silentStart, Clock::now()) / 1000;

        units.Withdraw();
        if (silentUnits)
            silentUnits->Withdraw();
        // The removals reach the window before the next round.
        NadrixDescriptionList& list = MainFrameTestAccess::Units(frame);
        if (!PumpUntil(
                [&]
                {
                    bool unitLeft = false, silentLeft = false;
                    list.FindUidByName(wxString::FromUTF8(names.back()), &unitLeft);
                    if (!lastSilentName.empty())
                        list.FindUidByName(wxString::FromUTF8(lastSilentName), &silentLeft);
                    return !unitLeft && !silentLeft && combo->GetCount() == 1 &&
                           combo->GetString(0) == "Scanning for Devices...";
                },
                15000))
            std::printf("    (round %d: the units did not all leave the chooser)\n", round);
        PumpFor(1000);
    }

    // What units that never answer cost while they stay announced: more of them than the list asks at once,
    // so that they keep taking places from each other.
    void SilentUnitsOverAMinute()
    {
        const size_t count = 200;
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i)
            names.push_back("Bench lasting silent " + tag + "-" + std::to_string(i));
        const size_t askedBefore = silent->RequestCount();
        AnnouncedUnits units(names, silentHost, silent->Address());
        std::printf("%zu silent units announced for 60 s: questions to them in each 10 s:", count);
        size_t asked = askedBefore;
        for (int tenth = 0; tenth < 6; ++tenth)
        {
            PumpFor(10000);
            std::printf(" %zu", silent->RequestCount() - asked);
            asked = silent->RequestCount();
        }
        std::printf(" (%zu in all)\n", asked - askedBefore);
        units.Withdraw();
        PumpFor(2000);
    }

    int RunRounds(int rounds) override
    {
        FakeUnitState silentState;
        silentState.mode = FakeUnitMode::NeverAnswer;
        working.reset(new FakeUnit(""));
        silent.reset(new FakeUnit("", silentState));
        std::string error;
        if (!working->StartOnFreeAddress("127.0.4.", 1, 250, false, &error) ||
            !silent->StartOnFreeAddress("127.0.4.", 1, 250, false, &error))
        {
            std::fprintf(stderr, "fake unit: %s\n", error.c_str());
            return 1;
        }
        tag = std::to_string(getpid());
        workingHost = "nadrix-bench-" + tag + ".local";
        silentHost = "nadrix-bench-silent-" + tag + ".local";
        if (!browse.Start())
            return 1;

        const long rssBefore = StatusKiB("VmRSS:");
        frame = new MainFrame(nullptr, 10002, "Belvan Remote Control", wxDefaultPosition, wxDefaultSize,
                              wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
        frame->Show();
        combo = MainFrameTestAccess::Combo(frame);
        PumpFor(500);
        const long rssWindow = StatusKiB("VmRSS:");

        const unsigned seed = std::random_device()();
        random.seed(seed);
        std::printf("rounds start at random moments of the 2040 ms poll (seed %u); rival: avahi-browse -r "
                    "resolving the same announcements\n",
                    seed);

        const std::vector<Scenario> scenarios = {{1, false}, {50, false}, {200, false},
                                                 {1, true},  {50, true},  {200, true}};
        std::vector<Figures> figures(scenarios.size());
        int roundNumber = 0;
        for (int round = 0; round < rounds; ++round)
            for (size_t i = 0; i < scenarios.size(); ++i)
            {
                // The scenarios take turns in a rotating order.
                const size_t s = (i + size_t(round)) % scenarios.size();
                RunRound(scenarios[s], roundNumber++, figures[s]);
            }

        for (size_t s = 0; s < scenarios.size(); ++s)
        {
            const Figures& f = figures[s];
            std::printf("%s: %d rounds, %zu units\n", scenarios[s].Title().c_str(), rounds,
                        f.listed.size() + f.missed);
            PrintSpread("announcement to resolve (avahi-browse -r):", f.resolved);
            PrintSpread("announcement to listed in the chooser:", f.listed);
            PrintSpread("listed after the resolve:", f.afterResolve);
            std::printf("    listed more than one poll (2040 ms) after the resolve: %zu; never listed: %zu\n",
                        f.beyondOnePoll, f.missed);
            if (scenarios[s].afterSilent)
                std::printf("    questions to the 64 silent units: %zu in %.0f s\n", f.silentAsked,
                            f.silentSeconds);
        }
        SilentUnitsOverAMinute();
        std::printf("question threads alive at once, at most: %zu (bound %zu)\n", threads.most,
                    NadrixDescriptionList::MaxQuestionsAtOnce);
        std::printf("resident memory: %ld KiB before the window, %ld KiB with it, %ld KiB after all rounds "
                    "(peak %ld KiB)\n",
                    rssBefore, rssWindow, StatusKiB("VmRSS:"), StatusKiB("VmHWM:"));
        frame->Destroy();
        return 0;
    }

    std::unique_ptr<FakeUnit> working, silent;
    std::string tag, workingHost, silentHost;
    BrowseWatch browse;
    MainFrame* frame = nullptr;
    wxComboBox* combo = nullptr;
    unsigned chooserCount = 0;
    wxString chooserFirst;
    std::map<std::string, Clock::time_point> listed;
    QuestionThreadWatch threads;
    std::mt19937 random;
    std::uniform_real_distribution<double> phase{0, PollMs};
};
} // namespace

wxIMPLEMENT_APP(BenchApp);
