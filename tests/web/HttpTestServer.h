// Starts tests/support/http_server.py on one loopback address (port 80) for the life of the object, with its
// own root folder and request log, and stops it again.
#pragma once

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class HttpTestServer
{
public:
    explicit HttpTestServer(const std::string& address) : address(address)
    {
        char folder[] = "/tmp/nadrix-http-XXXXXX";
        if (mkdtemp(folder))
            base = folder;
        root = base + "/root";
        logFile = base + "/requests.log";
        ::mkdir(root.c_str(), 0700);
    }

    ~HttpTestServer()
    {
        Stop();
        if (!base.empty())
        {
            // Argument vector, no shell: the folder is ours, made by mkdtemp.
            const char* argv[] = {"rm", "-rf", base.c_str(), nullptr};
            pid_t rm = 0;
            if (posix_spawnp(&rm, "rm", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
                waitpid(rm, nullptr, 0);
        }
    }

    // Starts the server and waits (at most 10 s) for its "ready" line.
    bool Start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string script = std::string(NADRIX_SOURCE_DIR) + "/tests/support/http_server.py";
        // The system interpreter itself, not a version-manager shim that would stand between us and the
        // server.
        const char* argv[] = {"/usr/bin/python3", script.c_str(), "--bind", address.c_str(), "--port", "80",
                              "--root",           root.c_str(),   "--log",  logFile.c_str(), nullptr};
        const int rc =
            posix_spawn(&pid, "/usr/bin/python3", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0)
        {
            pid = 0;
            close(fds[0]);
            return false;
        }
        std::string seen;
        pollfd pfd{fds[0], POLLIN, 0};
        while (seen.find("ready") == std::string::npos && poll(&pfd, 1, 10000) > 0)
        {
            char buf[64];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            seen.append(buf, n);
        }
        close(fds[0]);
        return seen.find("ready") != std::string::npos;
    }

    void Stop()
    {
        if (pid > 0)
        {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }

    // The request log: one line per request, "METHOD\tPATH\tAUTHORIZATION".
    std::vector<std::string> Requests() const
    {
        std::vector<std::string> lines;
        std::ifstream in(logFile);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    void WriteFile(const std::string& name, const std::string& content) const
    {
        std::ofstream(root + "/" + name, std::ios::binary) << content;
    }

    std::string Url(const std::string& pathAndQuery) const { return "http://" + address + pathAndQuery; }

    const std::string& Root() const { return root; }
    const std::string& Address() const { return address; }

private:
    std::string address;
    std::string base;
    std::string root;
    std::string logFile;
    pid_t pid = 0;
};
