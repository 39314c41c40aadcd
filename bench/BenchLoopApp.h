// The wx application of a benchmark that measures from inside the running GUI loop, where the program's own
// work happens: it takes the number of rounds from its first argument, runs the benchmark once the loop
// runs, then ends the loop and makes the benchmark's result the program's exit status.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <wx/app.h>
#include <wx/log.h>

class BenchLoopApp : public wxApp
{
public:
    // `rounds` when no number is given, and never fewer than `fewest`. With `logToStderr`, wx's log goes to
    // standard error instead of message boxes.
    BenchLoopApp(int rounds, int fewest, bool logToStderr = false)
        : rounds(rounds), fewest(fewest), logToStderr(logToStderr)
    {
    }

    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        if (logToStderr)
            delete wxLog::SetActiveTarget(new wxLogStderr);
        if (argc > 1)
            rounds = std::max(fewest, std::atoi(argv[1].utf8_str()));
        CallAfter(
            [this]
            {
                result = RunRounds(rounds);
                ExitMainLoop();
            });
        return true;
    }

    int OnRun() override
    {
        wxApp::OnRun();
        return result;
    }

protected:
    // The benchmark; its result is the exit status.
    virtual int RunRounds(int rounds) = 0;

private:
    int rounds;
    int fewest;
    bool logToStderr;
    int result = 1;
};
