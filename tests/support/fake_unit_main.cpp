// fake_unit: a pretend Nadrix unit for tests that run the program in another process.
//
//   fake_unit --address 127.0.0.5 [--version V] [--model M] [--serial S] [--viewer-ports] [--log FILE]
//             [--state FILE] [--set KEY=VALUE]...
//
// Prints "ready" once it listens and runs until SIGTERM or SIGINT. The state file holds KEY=VALUE lines (the
// keys of FakeUnitState::Set) and is read again before every request, over the state the options set.
#include "support/FakeUnit.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace
{
int Usage(const char* message)
{
    std::cerr
        << "fake_unit: " << message << "\n"
        << "usage: fake_unit --address 127.0.0.X [--version V] [--model M] [--serial S] [--viewer-ports]\n"
           "                 [--log FILE] [--state FILE] [--set KEY=VALUE]...\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    // Block the stop signals before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::string address;
    std::string log;
    std::string stateFile;
    bool viewerPorts = false;
    FakeUnitState state;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--viewer-ports")
        {
            viewerPorts = true;
            continue;
        }
        if (i + 1 >= argc)
            return Usage(("missing value after " + option).c_str());
        const std::string value = argv[++i];
        if (option == "--address")
            address = value;
        else if (option == "--version")
            state.version = value;
        else if (option == "--model")
            state.model = value;
        else if (option == "--serial")
            state.serial = value;
        else if (option == "--log")
            log = value;
        else if (option == "--state")
            stateFile = value;
        else if (option == "--set")
        {
            const size_t eq = value.find('=');
            if (eq == std::string::npos || !state.Set(value.substr(0, eq), value.substr(eq + 1)))
                return Usage(("bad setting " + value).c_str());
        }
        else
            return Usage(("unknown option " + option).c_str());
    }
    if (address.empty())
        return Usage("--address is required");

    FakeUnit unit(address, state);
    if (!log.empty())
        unit.SetLogFile(log);
    if (!stateFile.empty())
        unit.SetStateFile(stateFile);
    std::string error;
    if (!unit.Start(viewerPorts, &error))
    {
        std::cout << "error: " << error << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;

    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    unit.Stop();
    return 0;
}
