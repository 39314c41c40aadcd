// A stand-in for a Nadrix unit's control server, for tests: it listens on a loopback address (127.0.0.x) at
// port 52000, answers the unit commands from a state the test sets, records every request, and misbehaves on
// request (split replies, missing NUL byte, faults, garbage, delays, silence, endless data). Optionally it
// also accepts and holds connections on ports 5900 and 5901, where the remote viewer would connect.
//
// It runs on threads of its own with plain POSIX sockets, so it answers while the test's GUI thread waits in
// the client. The same state drives the `fake_unit` program, which other processes start (FakeUnitProcess).
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// How a reply goes wrong (for the methods that `FakeUnitState::misbehaveMethod` selects).
enum class FakeUnitMode
{
    Normal,
    CloseBeforeNul, // sends the whole reply except its NUL byte, then closes
    NeverAnswer,    // reads the request and keeps the connection open without a byte of reply
    EndlessData,    // sends reply bytes without a NUL byte until the client goes away
    Garbage,        // answers with bytes that are no XML at all, NUL-terminated
    Reset,          // reads the first bytes of the request, then resets the connection
};

struct FakeUnitState
{
    // Results of the unit commands (first result texts, as the unit sends them).
    std::string version = "1.8.20090101"; // Nadrix::GetVersionInfo, first value
    std::string model = "Nadrix";         // Nadrix::GetVersionInfo, second value
    std::string serial = "ABC";           // Nadrix::GetSerial
    std::string utilityMode = "0";        // Nadrix::IsUtilityMode ("0": not in utility mode)
    std::string shareInUse = "0";         // Nadrix::ShareInUse ("1": in use)
    std::string mountDrive = "x";         // Nadrix::MountShare (the drive of the mounted share)
    std::string released = "1";           // Nadrix::UnmountShare ("1": released)
    std::string runUtility = "1";         // Nadrix::RunUtility
    // Wire method name ("Nadrix::GetSerial") to a fault string: that method answers with a fault.
    std::map<std::string, std::string> faults;
    // Wire method name, or "*" for every method, to the exact reply bytes (the test adds the NUL byte).
    std::map<std::string, std::string> rawReplies;
    // Wire method name to the first results of its next calls, one per call, used up in order; once used up,
    // the fields above answer again. An entry "fault:TEXT" answers that call with the fault TEXT. So a unit
    // in utility mode for three more calls: scripted["Nadrix::IsUtilityMode"] = {"1", "1", "1"} with
    // utilityMode "0". Only the unit's own state is used up: a state file cannot script answers.
    std::map<std::string, std::deque<std::string>> scripted;

    FakeUnitMode mode = FakeUnitMode::Normal;
    // The method that the mode, delay and segments apply to; empty: every method.
    std::string misbehaveMethod;
    // Milliseconds to wait after the request before answering.
    int delayMs = 0;
    // The reply is sent in pieces of these sizes (the rest as the last piece), with a pause after each.
    std::vector<size_t> segments;
    int segmentPauseMs = 30;

    // Sets one field from its key and text, as the command line and the state file name them:
    // version, model, serial, utility_mode, share_in_use, mount_drive, released, run_utility, fault.METHOD,
    // raw.METHOD (raw.* for all), script.METHOD (comma-separated answers), mode (normal, close_before_nul,
    // never_answer, endless, garbage, reset), misbehave_method, delay_ms, segments (comma-separated sizes),
    // segment_pause_ms. Values take the escapes \n \r \t \0 \\ and \xHH. False for an unknown key or a bad
    // number.
    bool Set(const std::string& key, const std::string& value);
    // Applies every "key=value" line of a file (blank lines and lines starting with # are skipped).
    bool ApplyFile(const std::string& path);
};

// One request as the unit received it.
struct FakeUnitRequest
{
    std::string method;
    std::vector<std::string> params; // the texts of the "string" and "int" values, in order, unescaped
    std::string raw;                 // every byte received, the final NUL byte included
};

class FakeUnit
{
public:
    explicit FakeUnit(const std::string& address, const FakeUnitState& state = FakeUnitState());
    ~FakeUnit();
    FakeUnit(const FakeUnit&) = delete;
    FakeUnit& operator=(const FakeUnit&) = delete;

    // Starts listening (port 52000, and 5900 and 5901 when `viewerPorts`); false with `error` set on failure.
    bool Start(bool viewerPorts = false, std::string* error = nullptr);
    // Starts on the first address prefix+N (first <= N <= last) that no other fake unit holds, so that tests
    // running in parallel need not agree on addresses beforehand; Address() tells which one it got.
    bool StartOnFreeAddress(const std::string& prefix, int first, int last, bool viewerPorts = false,
                            std::string* error = nullptr);
    // Closes every listener and connection and joins the threads (also done by the destructor).
    void Stop();

    const std::string& Address() const { return address; }
    FakeUnitState GetState();
    void SetState(const FakeUnitState& state);
    // Changes the state under the unit's lock: unit.Update([](FakeUnitState& s) { s.version = "1.7"; }).
    template <typename F> void Update(F change)
    {
        std::lock_guard<std::mutex> guard(mutex);
        change(state);
    }
    // A file of key=value lines applied over the state before every request (the file may change meanwhile).
    void SetStateFile(const std::string& path);
    // A file that gets one line per request: the method and its parameters, tab-separated (tabs, newlines
    // and backslashes inside them written as \t, \n and \\), flushed at once.
    void SetLogFile(const std::string& path);

    std::vector<FakeUnitRequest> Requests();
    size_t RequestCount();
    void ClearRequests();
    // Waits until at least `count` requests have arrived; false after `timeoutMs`.
    bool WaitForRequests(size_t count, int timeoutMs);
    // Connections accepted on the viewer ports so far, and those still open.
    int ViewerConnectionsAccepted();
    int ViewerConnectionsOpen();

    // Reply documents as the unit writes them, without the NUL byte, for tests that build raw replies.
    static std::string ParamsReply(const std::vector<std::string>& values);
    static std::string FaultReply(const std::string& faultString);
    static std::string EscapeXml(const std::string& text);

private:
    void AcceptLoop();
    void StartWorker(int conn);
    void Serve(int fd);
    bool WaitStop(int ms);
    bool SendAll(int fd, const std::string& bytes);

    std::string address;
    std::mutex mutex;
    std::condition_variable requestArrived;
    FakeUnitState state;
    std::string stateFile;
    std::string logFile;
    std::vector<FakeUnitRequest> requests;
    int viewerAccepted = 0;
    std::vector<int> viewerFds;

    std::vector<int> listeners; // [0] is the control port
    int stopPipe[2] = {-1, -1};
    bool running = false;
    std::thread acceptThread;
    // One thread per control connection; finished ones are joined as new connections arrive, so a long run
    // (a benchmark, a GUI test polling for minutes) does not pile up threads.
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Worker> workers;
};

// The `fake_unit` program, started from a test as a child process (argument vector, no shell). Start waits
// for its "ready" line; Stop sends SIGTERM, waits for it and returns its exit status (-1 when none was
// running or it died of a signal).
class FakeUnitProcess
{
public:
    FakeUnitProcess() = default;
    ~FakeUnitProcess();
    FakeUnitProcess(const FakeUnitProcess&) = delete;
    FakeUnitProcess& operator=(const FakeUnitProcess&) = delete;

    // `program` is the path of fake_unit (usually NADRIX_BINARY_DIR "/bin/fake_unit"); `args` its options.
    bool Start(const std::string& program, const std::vector<std::string>& args,
               std::string* error = nullptr);
    int Stop();
    pid_t Pid() const { return pid; }

private:
    pid_t pid = -1;
};
