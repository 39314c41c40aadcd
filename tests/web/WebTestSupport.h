// Helpers of the web view tests: the test HTTP server on a loopback address, fixture folders, and a bounded
// wait that keeps the GUI loop (and with it WebKit) running.
#pragma once

#include <wx/string.h>

#include <functional>
#include <string>
#include <sys/types.h>

namespace webtest
{
// Runs the GUI loop until `done` is true or `timeoutMs` has passed; returns `done()`.
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 20000);

// Runs the GUI loop for a while, for checks that something does NOT happen.
void Settle(int ms);

// A fresh folder under the test's temporary folder.
wxString MakeFolder(const wxString& name);

void WriteFile(const wxString& path, const std::string& content);
std::string ReadFile(const wxString& path);

// Bytes 0..n-1 of the server's /_/bytes pattern (byte i is i % 251).
std::string BytePattern(size_t n);

// tests/support/http_server.py on ADDRESS:PORT serving ROOT; stopped when the object goes.
class HttpServer
{
public:
    HttpServer(const std::string& address, int port, const wxString& root);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool IsReady() const { return ready; }
    std::string Base() const; // "http://ADDRESS:PORT/"
    // The request lines logged so far ("GET\t/path?query\t").
    std::string Log() const;

private:
    std::string address;
    int port;
    wxString logPath;
    pid_t pid = -1;
    bool ready = false;
};
} // namespace webtest
