// What help windows leave behind: opens the help window from the main window's "Help" button N times, closing
// each one after its page has loaded, then reports the web engine's page processes still running, the memory
// of the program with all its web engine processes (proportional set size), and the processor time they use
// in 10 s of idling. The same figures are taken once before the first window, in the same run, as the
// baseline. All waiting, idle periods included, is the program's own GUI loop left to run with nothing of the
// benchmark's in it, so the idle figure is what the program uses at rest.
//
// usage: bench_help_windows [WINDOWS]   (needs DISPLAY)
#include "BenchLoopApp.h"
#include "app/MainFrame.h"
#include "linux/Rendezvous.h"

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace
{
// The program and every web engine process it started.
struct Processes
{
    std::vector<pid_t> pids;
    size_t webPageProcesses = 0;
};

// The processor time that a process has used, all its threads (ended ones too), as the scheduler counts it in
// nanoseconds: the clock ticks of "stat" cannot tell 0.02 % from nothing over a short idle period.
double ProcessorSeconds(pid_t pid)
{
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
        return 0;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

double ProcessorSeconds(const Processes& processes)
{
    double seconds = 0;
    for (pid_t pid : processes.pids)
        seconds += ProcessorSeconds(pid);
    return seconds;
}

// One process's comm name and parent, unless it has ended.
bool ReadProcess(const std::filesystem::path& dir, std::string* name, long* parent)
{
    std::ifstream stat(dir / "stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    *name = line.substr(open + 1, close - open - 1);
    char state = 0;
    // Fields after the name: state ppid.
    return sscanf(line.c_str() + close + 1, " %c %ld", &state, parent) == 2 && state != 'Z';
}

Processes FindProcesses()
{
    Processes found;
    found.pids.push_back(getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        std::string name;
        long parent = 0;
        if (!ReadProcess(entry.path(), &name, &parent) || parent != getpid() || name.rfind("WebKit", 0) != 0)
            continue;
        found.pids.push_back(static_cast<pid_t>(std::atol(entry.path().filename().c_str())));
        if (name.rfind("WebKitWebProces", 0) == 0)
            ++found.webPageProcesses;
    }
    return found;
}

// The proportional set size of the processes together (pages they share counted once), in KiB.
long MemoryKiB(const Processes& processes)
{
    long kib = 0;
    for (pid_t pid : processes.pids)
    {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);)
            if (line.rfind("Pss:", 0) == 0)
                kib += std::atol(line.c_str() + 4);
    }
    return kib;
}

class BenchApp : public BenchLoopApp
{
public:
    BenchApp() : BenchLoopApp(20, 1) {}

private:
    // Lets the GUI loop run for `seconds`: the loop sleeps until an event comes, as the program's does.
    static void RunLoopFor(double seconds)
    {
        wxGUIEventLoop loop;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&loop](wxTimerEvent&) { loop.Exit(); });
        timer.StartOnce(static_cast<int>(seconds * 1000));
        loop.Run();
    }

    // Idle figures: the processes after a quiet second, the processor time they use in the next 10 s (only
    // their clocks are read at the two ends, so the measuring costs next to nothing inside the period), then
    // their memory.
    void Report(const char* when)
    {
        RunLoopFor(1);
        const Processes processes = FindProcesses();
        const double start = ProcessorSeconds(processes);
        RunLoopFor(10);
        const double used = ProcessorSeconds(processes) - start;
        std::printf("%-40s web page processes %2zu, memory %7.1f MiB, processor %6.3f %% while idle\n", when,
                    processes.webPageProcesses, MemoryKiB(processes) / 1024.0, 100 * used / 10);
    }

    int RunRounds(int windows) override
    {
        auto* frame = new MainFrame(nullptr, 10002, "Belvan Remote Control", wxDefaultPosition, wxDefaultSize,
                                    wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
        // The figures are about help windows: discovery stays off.
        RendezvousShutdown();
        frame->Show();
        wxWindow* help = wxWindow::FindWindowById(10013, frame);
        Report("main window only:");

        for (int i = 0; i < windows; ++i)
        {
            wxCommandEvent click(wxEVT_BUTTON, 10013);
            click.SetEventObject(help);
            help->GetEventHandler()->ProcessEvent(click);
            RunLoopFor(1.5);
            for (wxWindow* child : frame->GetChildren())
                if (child->GetClassInfo()->GetClassName() == wxString("HelpDeskBrowser") && child->IsShown())
                    child->Close();
            RunLoopFor(0.2);
        }
        Report(wxString::Format("after %d help windows opened and closed:", windows).utf8_str());
        frame->Destroy();
        return 0;
    }
};
} // namespace

wxIMPLEMENT_APP(BenchApp);
