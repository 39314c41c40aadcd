// Units announced on the test Avahi daemon for tests that run the main window with discovery: an
// avahi-publish process per announcement (withdrawn when it stops), or many units from one announce_units
// process, and the main window as the program makes it, discovery included.
#pragma once

#include "app/MainFrame.h"

#include <climits>
#include <csignal>
#include <fcntl.h>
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

// Units announced together under `names`, all at `address` (a host name of their own that resolves to it),
// by one announce_units process (the program beside the running one); withdrawn when the object goes.
// Ready() tells, without waiting, whether Avahi has established every one of them.
class AnnouncedUnits
{
public:
    AnnouncedUnits(const std::vector<std::string>& names, const std::string& hostName,
                   const std::string& address)
    {
        char self[PATH_MAX] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string program = length > 0 ? std::string(self, size_t(length)) : std::string();
        program = program.substr(0, program.rfind('/') + 1) + "announce_units";
        std::vector<std::string> arguments = {program, hostName, address};
        arguments.insert(arguments.end(), names.begin(), names.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(&argument[0]);
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2(out[1], 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        fcntl(out[0], F_SETFL, O_NONBLOCK);
        readyOut = out[0];
    }
    ~AnnouncedUnits()
    {
        Withdraw();
        if (readyOut >= 0)
            close(readyOut);
    }
    AnnouncedUnits(const AnnouncedUnits&) = delete;
    AnnouncedUnits& operator=(const AnnouncedUnits&) = delete;

    bool Ready()
    {
        char buffer[64];
        ssize_t got;
        while (readyOut >= 0 && (got = read(readyOut, buffer, sizeof buffer)) > 0)
            printed.append(buffer, size_t(got));
        return printed.find("ready") != std::string::npos;
    }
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
    int readyOut = -1;
    std::string printed;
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
