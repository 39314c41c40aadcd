// Measures the time from starting a program to its top-level window being mapped on the X display, for the
// program and for a minimal wx frame, in turn in one run (the first of each round alternating), and prints
// the medians with their spread and the ratio of the two, round by round.
//
// usage: bench_startup PROGRAM TITLE MINIMAL_PROGRAM MINIMAL_TITLE [RUNS]
// Needs DISPLAY (the test Xvfb has no window manager, so top-level windows are the root's children).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "Figures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

static bool TitleMatches(Display* display, Window window, const std::string& title)
{
    // wx maps the GTK toplevel; its WM_NAME carries the frame title.
    char* name = nullptr;
    bool match = false;
    if (XFetchName(display, window, &name) && name)
    {
        match = title == name;
        XFree(name);
    }
    return match;
}

// Milliseconds from spawning `program` until a window titled `title` is mapped; -1 on time-out.
static double TimeToWindow(const std::string& program, const std::string& title)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
    {
        std::fprintf(stderr, "no display\n");
        std::exit(2);
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
    {
        std::perror("posix_spawn");
        std::exit(2);
    }

    double elapsed = -1;
    const auto deadline = start + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && elapsed < 0)
    {
        while (XPending(display))
        {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && TitleMatches(display, event.xmap.window, title))
            {
                elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                              .count();
                break;
            }
        }
        usleep(200);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    return elapsed;
}

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: %s PROGRAM TITLE MINIMAL_PROGRAM MINIMAL_TITLE [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 5 ? std::atoi(argv[5]) : 10;
    std::vector<double> program, minimal;
    TimeToWindow(argv[1], argv[2]); // warm the file cache for both
    TimeToWindow(argv[3], argv[4]);
    for (int round = 0; round < runs; ++round)
        for (int side : RoundOrder(round, 2))
        {
            const double ms = side == 0 ? TimeToWindow(argv[1], argv[2]) : TimeToWindow(argv[3], argv[4]);
            if (ms < 0)
            {
                std::fprintf(stderr, "%s showed no window within 20 s\n", side == 0 ? argv[1] : argv[3]);
                return 1;
            }
            (side == 0 ? program : minimal).push_back(ms);
        }
    std::printf("start-up to window shown, %d rounds, median (lowest-highest):\n", runs);
    std::printf("  program            %s ms\n", Text(SpreadOf(program), 1).c_str());
    std::printf("  minimal wx frame   %s ms\n", Text(SpreadOf(minimal), 1).c_str());
    std::printf("  ratio, round by round %s\n", Text(SpreadOf(RatiosByRound(program, minimal)), 2).c_str());
    return 0;
}
