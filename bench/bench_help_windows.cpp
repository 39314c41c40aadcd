// What help windows leave behind: opens the help window from the main window's "Help" button N times, closing
// each one after its page has loaded, then reports the web engine's page processes still running, the memory
// of the program with all its web engine processes (proportional set size), and the processor time they use
// in 10 s of idling. The same figures are taken once before the first window, in the same run, as the
// baseline.
//
// usage: bench_help_windows [WINDOWS]   (needs DISPLAY)
#include "BenchLoopApp.h"
#include "app/MainFrame.h"
#include "linux/Rendezvous.h"

#include <wx/button.h>
#include <wx/utils.h>

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

struct ProcessFigures
{
    size_t webProcesses = 0;
    long memoryKiB = 0; // proportional set size of the program and every web engine process it started
    double cpuSeconds = 0;
};

// One process's comm name, parent, processor time (user and system, in seconds) and memory.
bool ReadProcess(const std::filesystem::path& dir, std::string* name, long* parent, double* cpu, long* pssKiB)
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
    unsigned long utime = 0, stime = 0;
    // Fields after the name: state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime
    // stime.
    if (sscanf(line.c_str() + close + 1, " %c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &state,
               parent, &utime, &stime) != 4 ||
        state == 'Z')
        return false;
    *cpu = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    // The proportional set size: pages shared between the processes count once in all.
    std::ifstream rollup(dir / "smaps_rollup");
    *pssKiB = 0;
    while (std::getline(rollup, line))
        if (line.rfind("Pss:", 0) == 0)
            *pssKiB = std::atol(line.c_str() + 4);
    return true;
}

ProcessFigures Measure()
{
    ProcessFigures figures;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error))
    {
        std::string name;
        long parent = 0, pss = 0;
        double cpu = 0;
        if (!ReadProcess(entry.path(), &name, &parent, &cpu, &pss))
            continue;
        const bool self = entry.path().filename() == std::to_string(getpid());
        const bool webEngine = parent == getpid() && name.rfind("WebKit", 0) == 0;
        if (!self && !webEngine)
            continue;
        figures.memoryKiB += pss;
        figures.cpuSeconds += cpu;
        if (webEngine && name.rfind("WebKitWebProces", 0) == 0)
            ++figures.webProcesses;
    }
    return figures;
}

class BenchApp : public BenchLoopApp
{
public:
    BenchApp() : BenchLoopApp(20, 1) {}

private:
    void PumpFor(double seconds)
    {
        const Clock::time_point start = Clock::now();
        while (std::chrono::duration<double>(Clock::now() - start).count() < seconds)
        {
            while (g_main_context_iteration(nullptr, FALSE))
            {
            }
            ProcessPendingEvents();
            ProcessIdle();
            wxMilliSleep(5);
        }
    }

    // Idle figures: the processes and memory after a quiet second, and the processor time of the next 10 s.
    void Report(const char* when)
    {
        PumpFor(1);
        const ProcessFigures start = Measure();
        PumpFor(10);
        const ProcessFigures end = Measure();
        std::printf("%-40s web page processes %2zu, memory %7.1f MiB, processor %5.1f %% while idle\n", when,
                    end.webProcesses, end.memoryKiB / 1024.0, 100 * (end.cpuSeconds - start.cpuSeconds) / 10);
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
            PumpFor(1.5);
            for (wxWindow* child : frame->GetChildren())
                if (child->GetClassInfo()->GetClassName() == wxString("HelpDeskBrowser") && child->IsShown())
                    child->Close();
            PumpFor(0.2);
        }
        Report(wxString::Format("after %d help windows opened and closed:", windows).utf8_str());
        frame->Destroy();
        return 0;
    }
};
} // namespace

wxIMPLEMENT_APP(BenchApp);
