// Units announced on the test Avahi daemon for tests that run the main window with discovery: an
// avahi-publish process per announcement (withdrawn when it stops), and the main window as the program makes
// it, discovery included.
#pragma once

#include "app/MainFrame.h"

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace apptest
{

// One avahi-publish process, stopped (and so withdrawn) when the object goes.
class Announcement
{
public:
    explicit Announcement(const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        std::string program = "avahi-publish";
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0)
        {
            execvp(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Announcement() { Withdraw(); }
    Announcement(const Announcement&) = delete;
    Announcement& operator=(const Announcement&) = delete;

    void Withdraw()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

private:
    pid_t pid = -1;
};

// A unit announced under `name` at `address` (a host name of its own that resolves to the address, and the
// "_quillnet._tcp" service on it); withdrawn when the object goes.
class AnnouncedUnit
{
public:
    AnnouncedUnit(const std::string& name, const std::string& hostName, const std::string& address)
        : host({"-a", "-R", hostName, address}),
          service({"-s", "-H", hostName, name, "_quillnet._tcp", "52000"})
    {
    }
    void Withdraw() { service.Withdraw(); }

private:
    Announcement host;
    Announcement service;
};

// The main window as the program makes it, discovery included.
inline MainFrame* NewDiscoveringMainFrame()
{
    MainFrame* frame =
        new MainFrame(nullptr, 10002, "Belvan Remote Control", wxDefaultPosition, wxDefaultSize,
                      wxCAPTION | wxCLIP_CHILDREN | wxCLOSE_BOX | wxSYSTEM_MENU | wxMINIMIZE_BOX);
    frame->Centre(wxBOTH);
    frame->Show(true);
    frame->ApplyLastUnitModel();
    return frame;
}

} // namespace apptest
