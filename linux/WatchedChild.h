// A program started as an argument vector (never through a shell), in a process group of its own, and watched
// until it ends: the end is reported on the GUI thread with the program's exit status and, when asked for,
// the last of what it printed. What it prints goes to a file without a name, which vanishes with the last
// process that holds it, so a program that outlives this one writes on unhindered (a pipe would break under
// it).
#pragma once

#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

class WatchedChild
{
public:
    // waitStatus as waitpid reports it; printed is empty unless the output was kept.
    using EndedFunction = std::function<void(int waitStatus, const wxString& printed)>;

    // Starts argv[0] (looked up on PATH when it holds no "/") with the other entries as its arguments.
    // Standard input is /dev/null; standard output and error go to the kept file when keepOutput is set, else
    // to /dev/null; nothing else of this program goes along. Returns the process id, or 0 with error set when
    // the program could not be started (ended is then never called). ended runs once, from the GUI's main
    // loop, after the program has ended.
    static long Start(const std::vector<std::string>& argv, bool keepOutput, EndedFunction ended,
                      wxString* error);

    // "exit status N" or "signal N", for a message.
    static wxString StatusText(int waitStatus);
    // Whether the program ran to its end with exit status 0.
    static bool Succeeded(int waitStatus);

    // The end of what a program printed, fit for a message box: valid UTF-8, no control characters but line
    // breaks and tabs, at most a few lines of bounded length. wasCut tells that bytes was the tail of a
    // longer output (its first, partial line is dropped).
    static wxString PrintableTail(const std::string& bytes, bool wasCut);
};
