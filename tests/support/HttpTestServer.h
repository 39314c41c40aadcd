// The test HTTP server (tests/support/http_server.py) as a child process on one loopback address and port,
// for the life of the object: every test and benchmark that needs a web server starts it through this class.
//
// It serves a folder (its own fresh one, removed with the object, unless the test names one), logs one line
// per request, and misbehaves on request through its special paths (see http_server.py).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class HttpTestServer
{
public:
    // ADDRESS is a loopback address (127.x.y.z). With an empty ROOT the server gets a folder of its own.
    explicit HttpTestServer(const std::string& address, int port = 80, const std::string& root = "");
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // Starts the server and waits (at most 10 s) until it listens; false when it did not come up.
    bool Start();
    // Stops the server (SIGTERM, then SIGKILL after 2 s); the folder and the log stay until the object goes.
    void Stop();
    bool IsRunning() const { return pid > 0 && ready; }

    // The request log, one line per request: "METHOD\tPATH?QUERY\tAUTHORIZATION" (empty when none was sent).
    std::vector<std::string> Requests() const;
    // The same log as one text, each line ending in "\n".
    std::string Log() const;
    // Lines that the misbehaving paths write about what they did ("trickle\t/path\tsent=N\tclient-gone").
    std::vector<std::string> Events() const;

    // Writes ROOT/NAME (folders on the way are made).
    void WriteFile(const std::string& name, const std::string& content) const;

    // "http://ADDRESS" (":PORT" unless 80) + pathAndQuery, which begins with "/".
    std::string Url(const std::string& pathAndQuery) const;
    // Url("/"), as WebKit writes the server's root back.
    std::string Base() const { return Url("/"); }

    const std::string& Root() const { return root; }
    const std::string& Address() const { return address; }
    int Port() const { return port; }

private:
    std::string address;
    int port;
    std::string base; // our own folder: the log, the events and (without a given root) the served files
    std::string root;
    std::string logFile;
    std::string eventFile;
    pid_t pid = 0;
    bool ready = false;
};
