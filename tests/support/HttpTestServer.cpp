// The test HTTP server's starter: the script runs under the system interpreter, started with an argument
// vector, and announces "ready" on a pipe once it listens.
#include "support/HttpTestServer.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

// environ is passed to posix_spawn so that the children inherit the test's environment.
extern char** environ;

namespace
{
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    // A missing or unreadable file gives an empty list.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void MakeFolders(const std::string& path)
{
    // The search starts at index 1 so that the leading slash of an absolute path never leads to
    // mkdir(""). mkdir errors, such as an existing folder, are ignored: "/tmp/a/b" makes "/tmp",
    // "/tmp/a" and then "/tmp/a/b".
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    ::mkdir(path.c_str(), 0700);
}

void Pause(int ms)
{
    // For 1500 ms this gives {1, 500000000}. A signal can end the sleep early, and it is not
    // resumed.
    const timespec pause{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}
} // namespace

HttpTestServer::HttpTestServer(const std::string& address_, int port_, const std::string& root_)
    : address(address_), port(port_), root(root_)
{
    // mkdtemp replaces the XXXXXX in place. If it fails, base stays empty, Start refuses to run
    // and the destructor removes nothing.
    char folder[] = "/tmp/nadrix-http-XXXXXX";
    if (mkdtemp(folder))
        base = folder;
    // Without a root from the caller, files are served from inside the temporary folder, so they
    // go when that folder is removed.
    if (root.empty())
    {
        root = base + "/root";
        ::mkdir(root.c_str(), 0700);
    }
    logFile = base + "/requests.log";
    eventFile = base + "/events.log";
}

HttpTestServer::~HttpTestServer()
{
    Stop();
    // Only base is removed, so a root the caller chose elsewhere is left in place.
    if (!base.empty())
    {
        // Argument vector, no shell: the folder is ours, made by mkdtemp.
        const char* argv[] = {"rm", "-rf", base.c_str(), nullptr};
        pid_t rm = 0;
        if (posix_spawnp(&rm, "rm", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
            waitpid(rm, nullptr, 0);
    }
}

bool HttpTestServer::Start()
{
    // A second Start while a child runs spawns nothing and reports the first start's outcome,
    // which includes a child that never said ready.
    if (pid > 0)
        return ready;
    int fds[2];
    if (base.empty() || pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const std::string script = std::string(NADRIX_SOURCE_DIR) + "/tests/support/http_server.py";
    const std::string portText = std::to_string(port);
    const std::string parentText = std::to_string(getpid());
    // The system interpreter itself, not a version-manager shim that would stand between us and the server.
    const char* argv[] = {
        "/usr/bin/python3", script.c_str(),     "--bind", address.c_str(), "--port",   portText.c_str(),
        "--root",           root.c_str(),       "--log",  logFile.c_str(), "--events", eventFile.c_str(),
        "--parent",         parentText.c_str(), nullptr};
    const int rc =
        posix_spawn(&pid, "/usr/bin/python3", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed so that read returns 0 once the script exits.
    close(fds[1]);
    if (rc != 0)
    {
        pid = 0;
        close(fds[0]);
        return false;
    }
    std::string seen;
    pollfd pfd{fds[0], POLLIN, 0};
    // Output is gathered until "ready" appears anywhere in it, with up to ten seconds for each
    // wait. No line boundary is required.
    while (seen.find("ready") == std::string::npos && poll(&pfd, 1, 10000) > 0)
    {
        char buf[64];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        seen.append(buf, size_t(n));
    }
    close(fds[0]);
    // A child that never said ready keeps running with pid set, until Stop or the destructor ends
    // it.
    ready = seen.find("ready") != std::string::npos;
    return ready;
}

void HttpTestServer::Stop()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    // Waits up to 200 × 10 ms, about two seconds, for an exit after SIGTERM.
    for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        Pause(10);
    // If the loop already reaped the child, this waitpid returns -1 rather than 0, so SIGKILL is
    // sent only to a child that is still running.
    if (waitpid(pid, &status, WNOHANG) == 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    pid = 0;
    ready = false;
}

std::vector<std::string> HttpTestServer::Requests() const
{
    // The log is read again on each call, so the result holds whatever the script has written so
    // far.
    return ReadLines(logFile);
}

std::string HttpTestServer::Log() const
{
    std::ifstream in(logFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> HttpTestServer::Events() const
{
    return ReadLines(eventFile);
}

void HttpTestServer::WriteFile(const std::string& name, const std::string& content) const
{
    const std::string path = root + "/" + name;
    // The path always holds a slash after root, so rfind cannot fail. A name such as "a/b.txt"
    // first creates root/a.
    const size_t slash = path.rfind('/');
    MakeFolders(path.substr(0, slash));
    std::ofstream(path, std::ios::binary) << content;
}

std::string HttpTestServer::Url(const std::string& pathAndQuery) const
{
    return "http://" + address + (port == 80 ? std::string() : ":" + std::to_string(port)) + pathAndQuery;
}
