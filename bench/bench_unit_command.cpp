// One complete unit command (Nadrix::GetVersionInfo: connect, request document, reply, parse), made as the
// program makes it on its GUI thread with the GUI loop running, beside the same exchange over bare POSIX
// sockets: the same request bytes, the reply read up to its NUL byte, one connection each. Both sides talk to
// the same fast peer in a process of its own (bench_fast_unit: one thread, blocking sockets), so that the
// peer adds as little as it can to either; they take turns over rounds, the first of each round alternating.
// The ratio, taken round by round, is the client's own cost (wx sockets and event loop, building and parsing
// the documents) over the plain round trip.
//
// Then the heap that version questions leave behind, each on a thread of its own as the unit list asks them,
// to an address that refuses the connection (as a unit does whose control server is down, asked every
// 2040 ms): the unit list's questions beside the same call made on a plain std::thread, which wx does not
// know, in alternating rounds.
//
// usage: bench_unit_command [ROUNDS]   (needs DISPLAY; bench_fast_unit beside it)
#include "BenchLoopApp.h"
#include "Figures.h"
#include "ProgramBeside.h"
#include "support/FakeUnit.h"
#include "unitlink/NadrixCommands.h"
#include "unitlink/UnitQuestion.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

const int ExchangesPerRound = 300;
const char* const PeerVersion = "1.8.20090101";
const char* const PeerModel = "Nadrix";

// Returns the number of reply bytes up to and including the NUL byte, or 0 on failure.
size_t BareExchange(const sockaddr_in& unit, const std::string& request)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    size_t got = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&unit), sizeof unit) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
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

// Microseconds per exchange over `count` exchanges; false in `ok` when one of them failed.
double MicrosecondsEach(const std::function<bool()>& exchange, int count, bool& ok)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count && ok; ++i)
        ok = exchange();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

// The exact bytes the client sends for GetVersionInfo, as a unit receives them (NUL byte included).
bool RequestBytes(std::string* request, std::string* error)
{
    FakeUnit unit("");
    if (!unit.StartOnFreeAddress("127.0.9.", 1, 100, false, error))
        return false;
    NadrixXMLRPC client;
    wxString version;
    wxString model;
    if (!Nadrix::GetVersionInfo(client, wxString::FromUTF8(unit.Address().c_str()), &version, &model))
    {
        *error = client.lastError.utf8_str().data();
        return false;
    }
    *request = unit.Requests().back().raw;
    return true;
}

// Starts the fast peer beside this program on the first free address of 127.0.9.101-200.
bool StartPeer(FakeUnitProcess& peer, std::string* address, std::string* error)
{
    const std::string program = ProgramBesideThis("bench_fast_unit");
    for (int n = 101; n <= 200; ++n)
    {
        *address = "127.0.9." + std::to_string(n);
        if (peer.Start(program, {*address, PeerVersion, PeerModel}, error))
            return true;
    }
    return false;
}

int CompareWithBareExchange(int rounds)
{
    std::string request;
    std::string error;
    if (!RequestBytes(&request, &error))
    {
        fprintf(stderr, "the first call failed: %s\n", error.c_str());
        return 1;
    }
    FakeUnitProcess peer;
    std::string address;
    if (!StartPeer(peer, &address, &error))
    {
        fprintf(stderr, "cannot start the fast peer: %s\n", error.c_str());
        return 1;
    }
    const size_t replyBytes = FakeUnit::ParamsReply({PeerVersion, PeerModel}).size() + 1;
    printf("request %zu bytes, reply %zu bytes (each with its NUL byte), fast peer at %s:52000 in a process "
           "of its own\n",
           request.size(), replyBytes, address.c_str());

    const wxString host = wxString::FromUTF8(address.c_str());
    auto command = [&]
    {
        NadrixXMLRPC client;
        wxString version;
        wxString model;
        if (!Nadrix::GetVersionInfo(client, host, &version, &model))
        {
            fprintf(stderr, "unit command failed: %s\n", client.lastError.utf8_str().data());
            return false;
        }
        return version == PeerVersion && model == PeerModel;
    };
    sockaddr_in unit{};
    unit.sin_family = AF_INET;
    unit.sin_port = htons(52000);
    inet_pton(AF_INET, address.c_str(), &unit.sin_addr);
    auto bare = [&] { return BareExchange(unit, request) == replyBytes; };

    // Both sides once untimed first: the first connection, the first documents.
    bool ok = true;
    MicrosecondsEach(command, 50, ok);
    MicrosecondsEach(bare, 50, ok);
    std::vector<double> commandTimes;
    std::vector<double> bareTimes;
    for (int round = 0; round < rounds && ok; ++round)
        for (int side : RoundOrder(round, 2))
            (side == 0 ? commandTimes : bareTimes)
                .push_back(MicrosecondsEach(side == 0 ? std::function<bool()>(command) : bare,
                                            ExchangesPerRound, ok));
    peer.Stop();
    if (!ok)
    {
        fprintf(stderr, "an exchange failed\n");
        return 1;
    }
    printf("%d rounds of %d exchanges each side, median (lowest-highest) of the rounds' means:\n", rounds,
           ExchangesPerRound);
    printf("  unit command             %s us\n", Text(SpreadOf(commandTimes), 1).c_str());
    printf("  bare TCP request/reply   %s us\n", Text(SpreadOf(bareTimes), 1).c_str());
    printf("  ratio, round by round    %s\n",
           Text(SpreadOf(RatiosByRound(commandTimes, bareTimes)), 2).c_str());
    return 0;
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

class BenchApp : public BenchLoopApp
{
public:
    BenchApp() : BenchLoopApp(21, 3) {}

private:
    int RunRounds(int rounds) override
    {
        const int result = CompareWithBareExchange(rounds);
        if (result == 0)
            MeasureWhatQuestionsLeaveBehind();
        return result;
    }
};
} // namespace

wxIMPLEMENT_APP(BenchApp);
