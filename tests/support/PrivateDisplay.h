// A display of the test program's own, with a window manager: a private Xvfb (started so that it never
// resets) and openbox on it, for tests of what only shows when a window manager places and sizes the windows.
// The test program starts it before wx opens the display and stops both when it ends; other test programs
// keep the shared display to themselves.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport
{

class PrivateDisplay
{
public:
    // Starts Xvfb (and openbox, unless withWindowManager is false) and points DISPLAY at them; false (with a
    // line on standard error) when either does not come up.
    bool Start(bool withWindowManager = true)
    {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return Fail("pipe");
        xvfb = fork();
        if (xvfb == 0)
        {
            close(pipeFds[0]);
            std::string fd = std::to_string(pipeFds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                   "1280x800x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        std::string number;
        char c;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFds[0]);
        if (number.empty())
            return Fail("Xvfb did not start");
        display = ":" + number;
        setenv("DISPLAY", display.c_str(), 1);
        if (!withWindowManager)
            return true;

        windowManager = fork();
        if (windowManager == 0)
        {
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The window manager is ready once it names itself on the root window.
        for (int i = 0; i < 200; ++i)
        {
            if (WindowManagerRunning())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return Fail("openbox did not start");
    }

    ~PrivateDisplay()
    {
        for (pid_t pid : {windowManager, xvfb})
            if (pid > 0)
            {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }

    const std::string& Name() const { return display; }

    bool WindowManagerRunning() const
    {
        Display* x = XOpenDisplay(display.c_str());
        if (!x)
            return false;
        Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        bool running = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type,
                                          &format, &count, &remaining, &data) == Success &&
                       data && count == 1;
        if (data)
            XFree(data);
        XCloseDisplay(x);
        return running;
    }

private:
    bool Fail(const char* what)
    {
        std::fprintf(stderr, "private display: %s\n", what);
        return false;
    }

    pid_t xvfb = -1;
    pid_t windowManager = -1;
    std::string display;
};

} // namespace testsupport
