// One complete unit command (Nadrix::GetVersionInfo: connect, request document, reply, parse) against the
// in-process fake unit on loopback, beside the same exchange over bare POSIX sockets: the same request bytes
// to the same fake unit, the reply read up to its NUL byte, one connection each. The ratio is the client's
// own cost (wx sockets and event loop, building and parsing the documents) over the plain round trip.
//
// Then the heap that version questions leave behind, each on a thread of its own as the unit list asks them,
// to an address that refuses the connection (as a unit does whose control server is down, asked every
// 2040 ms): the unit list's questions beside the same call made on a plain std::thread, which wx does not
// know, in alternating rounds.
#include "support/FakeUnit.h"
#include "unitlink/NadrixCommands.h"
#include "unitlink/UnitQuestion.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <thread>

namespace
{
FakeUnit* g_unit = nullptr;
std::string g_request;
size_t g_replyBytes = 0;

void UnitCommand(benchmark::State& state)
{
    const wxString host = wxString::FromUTF8(g_unit->Address().c_str());
    for (auto _ : state)
    {
        NadrixXMLRPC client;
        wxString version;
        wxString model;
        if (!Nadrix::GetVersionInfo(client, host, &version, &model))
        {
            state.SkipWithError(client.lastError.utf8_str().data());
            break;
        }
        benchmark::DoNotOptimize(version);
    }
}

// Returns the number of reply bytes up to and including the NUL byte, or 0 on failure.
size_t BareExchange(const sockaddr_in& unit)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    size_t got = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&unit), sizeof unit) == 0 &&
        send(fd, g_request.data(), g_request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(g_request.size()))
    {
        char buffer[1024];
        for (;;)
        {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
            {
                got = 0;
                break;
            }
            got += static_cast<size_t>(n);
            if (buffer[n - 1] == '\0')
                break;
        }
    }
    close(fd);
    return got;
}

void BareRequestReply(benchmark::State& state)
{
    sockaddr_in unit{};
    unit.sin_family = AF_INET;
    unit.sin_port = htons(52000);
    inet_pton(AF_INET, g_unit->Address().c_str(), &unit.sin_addr);
    for (auto _ : state)
    {
        const size_t got = BareExchange(unit);
        if (got != g_replyBytes)
        {
            state.SkipWithError("bare exchange failed");
            break;
        }
    }
}

// Nothing listens here: every connection is refused at once.
const char* const RefusingHost = "127.0.9.250";

size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

void AskAsTheUnitListDoes()
{
    std::atomic<bool> answered{false};
    UnitQuestion question(RefusingHost, "", "", [&] { answered = true; });
    while (!answered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void AskOnAPlainThread()
{
    std::thread thread(
        []
        {
            NadrixXMLRPC client(NadrixXMLRPC::WorkerThread{-1});
            wxString version;
            wxString model;
            Nadrix::GetVersionInfo(client, RefusingHost, &version, &model);
        });
    thread.join();
}

// Heap bytes left behind per question after `count` questions.
double LeftPerQuestion(void (*ask)(), int count)
{
    const size_t before = HeapInUse();
    for (int i = 0; i < count; ++i)
        ask();
    const size_t after = HeapInUse();
    return after > before ? double(after - before) / count : 0.0;
}

void MeasureWhatQuestionsLeaveBehind()
{
    const int rounds = 6;
    const int questions = 500;
    // One of each first, so that what wx sets up once is not counted.
    AskAsTheUnitListDoes();
    AskOnAPlainThread();
    std::vector<double> list;
    std::vector<double> plain;
    for (int round = 0; round < rounds; ++round)
    {
        if (round % 2 == 0)
        {
            list.push_back(LeftPerQuestion(AskAsTheUnitListDoes, questions));
            plain.push_back(LeftPerQuestion(AskOnAPlainThread, questions));
        }
        else
        {
            plain.push_back(LeftPerQuestion(AskOnAPlainThread, questions));
            list.push_back(LeftPerQuestion(AskAsTheUnitListDoes, questions));
        }
    }
    std::sort(list.begin(), list.end());
    std::sort(plain.begin(), plain.end());
    printf("heap left behind per version question to a refusing address (%d rounds of %d): unit list's "
           "question %.0f-%.0f bytes, the same call on a plain std::thread %.0f-%.0f bytes\n",
           rounds, questions, list.front(), list.back(), plain.front(), plain.back());
}

// Keeps each benchmark's mean real time per iteration (in microseconds, the unit both benchmarks report in),
// to print their ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
            {
                Totals& t = totals[run.run_name.function_name];
                t.microseconds += run.GetAdjustedRealTime() * static_cast<double>(run.iterations);
                t.iterations += static_cast<double>(run.iterations);
            }
        ConsoleReporter::ReportRuns(runs);
    }
    double MeanMicroseconds(const std::string& name) const
    {
        auto found = totals.find(name);
        return found == totals.end() || found->second.iterations == 0
                   ? 0
                   : found->second.microseconds / found->second.iterations;
    }

private:
    struct Totals
    {
        double microseconds = 0;
        double iterations = 0;
    };
    std::map<std::string, Totals> totals;
};
} // namespace

BENCHMARK(UnitCommand)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BareRequestReply)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    wxInitializer wx(argc, argv);
    // The program's calls wait with the GUI loop running; a console loop stands in for it here.
    wxConsoleEventLoop loop;
    wxEventLoopActivator active(&loop);

    FakeUnit unit("");
    std::string error;
    if (!unit.StartOnFreeAddress("127.0.9.", 1, 200, false, &error))
    {
        fprintf(stderr, "cannot start the fake unit: %s\n", error.c_str());
        return 1;
    }
    g_unit = &unit;

    // One real call gives the exact request bytes; the reply is the fake unit's GetVersionInfo reply.
    NadrixXMLRPC client;
    wxString version;
    wxString model;
    if (!Nadrix::GetVersionInfo(client, wxString::FromUTF8(unit.Address().c_str()), &version, &model))
    {
        fprintf(stderr, "first call failed: %s\n", client.lastError.utf8_str().data());
        return 1;
    }
    g_request = unit.Requests().back().raw;
    const FakeUnitState state = unit.GetState();
    g_replyBytes = FakeUnit::ParamsReply({state.version, state.model}).size() + 1;
    printf("request %zu bytes, reply %zu bytes (each with its NUL byte), unit at %s:52000\n",
           g_request.size(), g_replyBytes, unit.Address().c_str());
    unit.ClearRequests();

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double command = reporter.MeanMicroseconds("UnitCommand");
    const double bare = reporter.MeanMicroseconds("BareRequestReply");
    if (command > 0 && bare > 0)
        printf("unit command %.1f us, bare TCP request/reply %.1f us, ratio %.2f\n", command, bare,
               command / bare);
    MeasureWhatQuestionsLeaveBehind();
    return 0;
}
