// The web view tests' helpers: the HTTP server runs as a child process started with an argument vector.
#include "web/WebTestSupport.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

extern char** environ;

namespace webtest
{
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

void Settle(int ms)
{
    WaitFor([] { return false; }, ms);
}

wxString MakeFolder(const wxString& name)
{
    static int serial = 0;
    wxString path = wxFileName(wxStandardPaths::Get().GetTempDir(), wxString::Format("%s-%d", name, ++serial))
                        .GetFullPath();
    wxFileName::Mkdir(path, 0755, wxPATH_MKDIR_FULL);
    return path;
}

void WriteFile(const wxString& path, const std::string& content)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL);
    std::ofstream out(path.utf8_string(), std::ios::binary);
    out << content;
}

std::string ReadFile(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string BytePattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

HttpServer::HttpServer(const std::string& address_, int port_, const wxString& root)
    : address(address_), port(port_)
{
    logPath =
        wxFileName(wxStandardPaths::Get().GetTempDir(), wxString::Format("http-%s-%d.log", address, port))
            .GetFullPath();
    if (wxFileExists(logPath))
        wxRemoveFile(logPath);
    int out[2];
    if (pipe(out) != 0)
        return;
    const std::string script = std::string(NADRIX_SOURCE_DIR) + "/tests/support/http_server.py";
    const std::string portText = std::to_string(port);
    const std::string rootText = root.utf8_string();
    const std::string logText = logPath.utf8_string();
    // The system interpreter itself, not a version-manager shim that would stand between us and the server.
    const char* argv[] = {
        "/usr/bin/python3", script.c_str(),   "--bind", address.c_str(), "--port", portText.c_str(),
        "--root",           rootText.c_str(), "--log",  logText.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    if (posix_spawn(&pid, "/usr/bin/python3", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    // Wait (bounded) for the server's "ready" line.
    std::string seen;
    pollfd p{out[0], POLLIN, 0};
    while (pid > 0 && seen.find("ready") == std::string::npos && poll(&p, 1, 10000) > 0)
    {
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        seen.append(buf, size_t(n));
    }
    close(out[0]);
    ready = seen.find("ready") != std::string::npos;
}

HttpServer::~HttpServer()
{
    if (pid > 0)
    {
        kill(pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            wxMilliSleep(10);
        if (waitpid(pid, &status, WNOHANG) == 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
}

std::string HttpServer::Base() const
{
    // Written as WebKit writes it back: the standard port is left out.
    return "http://" + address + (port == 80 ? std::string() : ":" + std::to_string(port)) + "/";
}

std::string HttpServer::Log() const
{
    return ReadFile(logPath);
}
} // namespace webtest
