// The client's failure rows outside the reply readers, the process-wide busy flag with a real timer, the
// local address kept from the last successful connection, and the worker thread's client: the same failures,
// no part in the busy flag, and cancelling.
#include "UnitLinkTestSupport.h"

#include "unitlink/NadrixCommands.h"
#include "unitlink/NadrixXMLRPC.h"
#include "unitlink/NadrixXMLRPCLimits.h"

#include <wx/timer.h>
#include <fcntl.h>
#include <regex>
#include <thread>
#include <unistd.h>

namespace
{
// The exact error texts the client leaves in lastError, compared whole.
const char* const OpenFailed = "NadrixXMLRPC: Open failed";
const char* const AlreadyRunning = "NadrixXMLRPC: XMLRPC already running";

struct WorkerOutcome
{
    bool ok = false;
    std::string error;
    std::string result;
};

// One call through a worker thread's client, on a thread of its own; `cancelFd` may cancel it.
WorkerOutcome CallOnWorker(const wxString& host, const wxString& method,
                           const std::vector<XmlRpcParam>& params, int cancelFd = -1)
{
    // Filled by the thread and read only after join, so no further synchronisation is needed.
    WorkerOutcome outcome;
    // Joining at once blocks the calling thread; called from a timer, this freezes the GUI
    // thread's own wait until the worker's call ends.
    std::thread(
        [&]
        {
            NadrixXMLRPC client(NadrixXMLRPC::WorkerThread{cancelFd});
            // Preset so a failed call can be shown to leave the result unwritten.
            wxString result = "untouched";
            outcome.ok = client.Call(host, method, params, &result, nullptr);
            outcome.error = Utf8(client.lastError);
            outcome.result = Utf8(result);
        })
        .join();
    return outcome;
}

// Makes a second call when it fires, from inside the first call's wait.
class SecondCallTimer : public wxTimer
{
public:
    explicit SecondCallTimer(const wxString& host) : host(host) {}
    // Runs inside the first call's wait, because that wait dispatches timer events; this client is
    // a GUI-thread client and shares the process-wide busy flag.
    void Notify() override
    {
        NadrixXMLRPC client;
        wxString serial;
        fired = true;
        ok = client.Call(host, "Nadrix::GetSerial", {}, &serial, nullptr);
        error = Utf8(client.lastError);
    }

    wxString host;
    bool fired = false;
    // Starts true so the refusal check fails if Notify never ran.
    bool ok = true;
    std::string error;
};
} // namespace

class CallTest : public FakeUnitTest
{
protected:
    // After any failure the flag must be clear again: a plain call succeeds.
    void ExpectNextCallWorks()
    {
        // A default state removes any mode, delay or fault a test set, so only a leftover busy
        // flag can make this call fail; a default unit answers "ABC".
        unit.SetState(FakeUnitState());
        NadrixXMLRPC client;
        wxString serial;
        EXPECT_TRUE(Nadrix::GetSerial(client, host, &serial))
            << "busy flag left set? " << Utf8(client.lastError);
        EXPECT_EQ("ABC", Utf8(serial));
    }
};

TEST_F(CallTest, UnreachableOrUnresolvableHostIsOpenFailed)
{
    // The three hosts are an address that refuses connections, a name that cannot resolve, and an
    // empty name; each must give the same open failure text.
    for (const char* bad : {UnreachableHost, "nonexistent.invalid", ""})
    {
        SCOPED_TRACE(std::string("host '") + bad + "'");
        NadrixXMLRPC client;
        wxString result = "untouched";
        EXPECT_FALSE(client.Call(bad, "Nadrix::GetSerial", {}, &result, nullptr));
        EXPECT_EQ(OpenFailed, Utf8(client.lastError));
        EXPECT_EQ("untouched", Utf8(result));

        const WorkerOutcome worker = CallOnWorker(bad, "Nadrix::GetSerial", {});
        EXPECT_FALSE(worker.ok) << "worker thread";
        EXPECT_EQ(OpenFailed, worker.error) << "worker thread";
        EXPECT_EQ("untouched", worker.result) << "worker thread";
    }
    // None of these hosts reaches the fake unit, so it records no request.
    EXPECT_EQ(0u, unit.RequestCount());
    ExpectNextCallWorks();
}

TEST_F(CallTest, TimerCallDuringAWaitIsRefusedWhileTheFirstCallCompletes)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            // The 800 ms delay is aimed at GetVersionInfo through misbehaveMethod, giving the 100
            // ms timer room to fire while the first call waits.
            s.delayMs = 800;
            s.misbehaveMethod = "Nadrix::GetVersionInfo";
        });
    SecondCallTimer timer(host);
    timer.StartOnce(100);
    NadrixXMLRPC first;
    wxString version;
    wxString model;
    const bool ok = Nadrix::GetVersionInfo(first, host, &version, &model);

    EXPECT_TRUE(timer.fired) << "the timer must fire while the first call waits for its reply";
    EXPECT_FALSE(timer.ok);
    // The second call is refused by the busy flag before it connects, which is why the unit sees
    // only one request below.
    EXPECT_EQ(AlreadyRunning, timer.error);
    EXPECT_TRUE(ok) << Utf8(first.lastError);
    EXPECT_EQ("1.8.20090101", Utf8(version));
    EXPECT_EQ("Nadrix", Utf8(model));
    EXPECT_EQ(1u, unit.RequestCount()) << "the refused call must not reach the unit";
    ExpectNextCallWorks();
}

TEST_F(CallTest, ConnectionLostWhileAwaitingTheReplyIsAReadError)
{
    unit.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::NeverAnswer; });
    // The unit goes away (closing the connection) while the client waits for the first reply byte.
    struct StopUnit : wxTimer
    {
        FakeUnit* unit = nullptr;
        // Stopping the unit closes the open connection, so the client sees the peer go away
        // instead of a reply.
        void Notify() override { unit->Stop(); }
    } stopper;
    stopper.unit = &unit;
    stopper.StartOnce(300);
    NadrixXMLRPC client;
    EXPECT_FALSE(client.Call(host, "Nadrix::GetSerial", {}, nullptr, nullptr));
    // The wait would otherwise last as long as the reply limit allows; closing at 300 ms turns it
    // into a read error.
    EXPECT_EQ("NadrixXMLRPC: error reading response", Utf8(client.lastError));
}

TEST_F(CallTest, SocketErrorWhileWritingIsReportedWithItsCode)
{
    unit.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::Reset; });
    // A request far larger than the socket buffers is still being written when the unit resets the
    // connection.
    const wxString huge(32 * 1024 * 1024, 'z');
    NadrixXMLRPC client;
    EXPECT_FALSE(Nadrix::RunUtility(client, host, huge, "title"));
    const WorkerOutcome worker =
        CallOnWorker(host, "Nadrix::RunUtility", {XmlRpcParam(huge), XmlRpcParam("t")});
    EXPECT_FALSE(worker.ok);
    for (const std::string& error : {Utf8(client.lastError), worker.error})
    {
        std::smatch match;
        // The message carries the same code in decimal and in hex; matching both checks that they
        // agree and that a real, nonzero code was reported.
        ASSERT_TRUE(std::regex_match(error, match, std::regex("Socket error: (\\d+) \\(0x([0-9a-f]+)\\)")))
            << error;
        EXPECT_EQ(std::stoul(match[1]), std::stoul(match[2], nullptr, 16))
            << "the same code twice: " << error;
        EXPECT_NE("0", match[1]) << error;
    }
    ExpectNextCallWorks();
}

// The worker's client takes no part in the busy flag, so its GetSerial call succeeds while the GUI
// thread's GetVersionInfo call is still waiting.
TEST_F(CallTest, WorkerThreadCallIsNotRefusedWhileTheGuiThreadWaits)
{
    unit.Update(
        [](FakeUnitState& s)
        {
            s.delayMs = 800;
            s.misbehaveMethod = "Nadrix::GetVersionInfo";
        });
    struct WorkerCallTimer : wxTimer
    {
        wxString host;
        WorkerOutcome outcome;
        bool fired = false;
        void Notify() override
        {
            fired = true;
            outcome = CallOnWorker(host, "Nadrix::GetSerial", {});
        }
    } timer;
    timer.host = host;
    timer.StartOnce(100);
    NadrixXMLRPC first;
    wxString version;
    EXPECT_TRUE(Nadrix::GetVersionInfo(first, host, &version, nullptr)) << Utf8(first.lastError);

    EXPECT_TRUE(timer.fired) << "the timer must fire while the first call waits for its reply";
    EXPECT_TRUE(timer.outcome.ok) << timer.outcome.error;
    EXPECT_EQ("ABC", timer.outcome.result);
    // One request from each client, showing that the worker's call really reached the unit.
    EXPECT_EQ(2u, unit.RequestCount());
    ExpectNextCallWorks();
}

TEST_F(CallTest, CancelledWorkerCallEndsAtOnce)
{
    // Without the cancel, the call would wait far beyond the test's time-out.
    LimitsScope restore;
    // 24 * 3600 = 86400 seconds of reply wait, restored by LimitsScope when the test ends, so only
    // the cancel can end the call within the test.
    GetNadrixXMLRPCLimits().replyWaitSeconds = 24 * 3600;
    unit.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::NeverAnswer; });
    int cancel[2];
    // The worker's client is handed the read end; a byte written to the write end cancels its
    // call.
    ASSERT_EQ(0, pipe2(cancel, O_CLOEXEC));
    std::thread canceller(
        [&]
        {
            // Writing only after the unit has the request makes sure the cancel lands during the
            // reply wait, not before the connection. The (void)! discards write's result without a
            // warning.
            if (unit.WaitForRequests(1, 10000))
                (void)!write(cancel[1], "x", 1);
        });
    const WorkerOutcome outcome = CallOnWorker(host, "Nadrix::GetSerial", {}, cancel[0]);
    canceller.join();
    close(cancel[0]);
    close(cancel[1]);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ("NadrixXMLRPC: cancelled", outcome.error);
    // A cancelled call leaves the result unwritten.
    EXPECT_EQ("untouched", outcome.result);
}

TEST_F(CallTest, LocalAddressIsKeptFromTheLastSuccessfulConnection)
{
    NadrixXMLRPC client;
    // Port 0 marks an address never set by a connection.
    EXPECT_EQ(0, client.GetLocalAddress().Service()) << "unset before the first connection";
    EXPECT_FALSE(client.Call(UnreachableHost, "Nadrix::GetSerial", {}, nullptr, nullptr));
    EXPECT_EQ(0, client.GetLocalAddress().Service()) << "a failed connection sets nothing";

    ASSERT_TRUE(client.Call(host, "Nadrix::GetSerial", {}, nullptr, nullptr)) << Utf8(client.lastError);
    const wxIPV4address local = client.GetLocalAddress();
    EXPECT_EQ("127.0.0.1", Utf8(local.IPAddress())) << "this computer's address toward a loopback unit";
    EXPECT_NE(0, local.Service());

    // A failed connection after a successful one leaves the earlier address and port in place.
    EXPECT_FALSE(client.Call(UnreachableHost, "Nadrix::GetSerial", {}, nullptr, nullptr));
    EXPECT_EQ(Utf8(local.IPAddress()), Utf8(client.GetLocalAddress().IPAddress()));
    EXPECT_EQ(local.Service(), client.GetLocalAddress().Service());
}

// Covers connection closed before the NUL, unreadable data, endless data and a fault reply, each
// followed by a plain call that must succeed.
TEST_F(CallTest, EveryFailureClearsTheBusyFlag)
{
    const std::vector<std::pair<const char*, FakeUnitMode>> modes = {
        {"close before NUL", FakeUnitMode::CloseBeforeNul},
        {"garbage", FakeUnitMode::Garbage},
        {"endless data", FakeUnitMode::EndlessData},
    };
    for (const auto& mode : modes)
    {
        SCOPED_TRACE(mode.first);
        unit.Update([&](FakeUnitState& s) { s.mode = mode.second; });
        NadrixXMLRPC client;
        EXPECT_FALSE(client.Call(host, "Nadrix::GetSerial", {}, nullptr, nullptr));
        ExpectNextCallWorks();
    }
    unit.Update([](FakeUnitState& s) { s.faults["Nadrix::GetSerial"] = "refused"; });
    NadrixXMLRPC client;
    EXPECT_FALSE(client.Call(host, "Nadrix::GetSerial", {}, nullptr, nullptr));
    // A fault reply's text becomes lastError exactly, with no prefix.
    EXPECT_EQ("refused", Utf8(client.lastError));
    ExpectNextCallWorks();
}

TEST_F(CallTest, NonAsciiTextsSurviveBothWays)
{
    // The non-ASCII bytes check that replies are decoded as UTF-8 on the way in.
    const std::string version = "1.8.2009\xC3\xBC";
    const std::string model = "Nadr\xC3\xAFx \xE2\x9C\x93 \xE6\x97\xA5\xE6\x9C\xAC";
    unit.Update(
        [&](FakeUnitState& s)
        {
            s.version = version;
            s.model = model;
        });
    NadrixXMLRPC client;
    wxString gotVersion;
    wxString gotModel;
    ASSERT_TRUE(Nadrix::GetVersionInfo(client, host, &gotVersion, &gotModel)) << Utf8(client.lastError);
    EXPECT_EQ(FromUtf8(version), gotVersion);
    // The model is compared as UTF-8 bytes, so a change in the decoding would show up as different
    // bytes.
    EXPECT_EQ(model, Utf8(gotModel));

    const std::string command = "plantory.sh 'Pl\xC3\xBCgin \xE2\x84\xA2'";
    const std::string title = "Install \xC3\xA9\xC3\xA0";
    ASSERT_TRUE(Nadrix::RunUtility(client, host, FromUtf8(command), FromUtf8(title)))
        << Utf8(client.lastError);
    // The unit records parameters as raw bytes, so equality with the UTF-8 inputs shows the
    // command and title were sent as UTF-8.
    const FakeUnitRequest request = unit.Requests().back();
    EXPECT_EQ((std::vector<std::string>{command, title}), request.params);
}
