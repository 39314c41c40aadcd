// Measures HTTPFetch::Fetch + HTTPFetch::SaveAs of a 50 MB file from the local test server, without and with
// the progress dialog, beside the curl program's own transfer time (-w %{time_total}, which leaves out its
// start-up as the fetcher's figure leaves out the program's) and beside libcurl set up as the curl program
// sets it up (its 100 KiB buffer) fetching the same file into a file in this same process. Each round runs
// them in another order; the ratios are taken round by round. Then the peak memory that one 50 MB fetch adds
// to this process (the peak is reset through /proc/self/clear_refs first), beside the same for libcurl in
// this process, and beside the curl program's whole peak.
//
// usage: bench_http_fetch [ROUNDS]   (needs DISPLAY for the dialog case; binds 127.0.5.9:80)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchLoopApp.h"
#include "Figures.h"
#include "support/HttpTestServer.h"
#include "web/HTTPFetch.h"

namespace
{
const size_t FileSize = 50u * 1024 * 1024;

double Seconds(const std::function<bool()>& work, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool FileHasSize(const std::string& path, size_t size)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in && static_cast<size_t>(in.tellg()) == size;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

// libcurl in this process: the same GET into a file, with the buffer size that the curl program sets (as
// `curl --libcurl` shows), nothing else.
bool LibcurlFetch(const std::string& url, const std::string& output)
{
    FILE* file = std::fopen(output.c_str(), "wb");
    if (!file)
        return false;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 102400L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    const bool ok = curl_easy_perform(easy) == CURLE_OK;
    curl_easy_cleanup(easy);
    return std::fclose(file) == 0 && ok;
}

// The curl program: its own transfer time (-w %{time_total}) and its whole peak memory in KiB, as GNU time
// sees it (a program started straight from this large process would be charged this process's memory).
bool RunCurl(const std::string& url, const std::string& output, double& transferSeconds, long& peakKiB)
{
    int out[2];
    if (pipe(out) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const std::string memoryFile = output + ".peak";
    const char* argv[] = {"/usr/bin/time",
                          "-f",
                          "%M",
                          "-o",
                          memoryFile.c_str(),
                          "curl",
                          "-s",
                          "-f",
                          "-o",
                          output.c_str(),
                          "-w",
                          "%{time_total}",
                          url.c_str(),
                          nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, "/usr/bin/time", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0)
    {
        close(out[0]);
        return false;
    }
    std::string text;
    char buffer[128];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    transferSeconds = std::atof(text.c_str());
    std::ifstream(memoryFile) >> peakKiB;
    unlink(memoryFile.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long StatusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

// How much the peak resident memory of this process grows while `work` runs (KiB): the peak is reset first.
long PeakGrowthKiB(const std::function<bool()>& work, bool& ok)
{
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const long before = StatusKiB("VmRSS:");
    ok = work();
    return StatusKiB("VmHWM:") - before;
}

int RunBenchmark(int rounds)
{
    HttpTestServer server("127.0.5.9");
    if (!server.Start())
    {
        std::fprintf(stderr, "the test HTTP server did not start on 127.0.5.9:80\n");
        return 1;
    }
    {
        std::string data(FileSize, '\0');
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 7 + (i >> 12));
        server.WriteFile("big.zip", data);
    }
    const std::string url = server.Url("/big.zip");
    char folder[] = "/tmp/nadrix-bench-fetch-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string out = folder;

    enum
    {
        Curl,
        Libcurl,
        Plain,
        Dialog,
        FetchOnly,
        Kinds
    };
    std::vector<double> seconds[Kinds];
    long curlPeakKiB = 0;
    bool ok = true;
    auto run = [&](int kind)
    {
        bool good = false;
        switch (kind)
        {
        case Curl:
        {
            double transfer = 0;
            good = RunCurl(url, out + "/curl.zip", transfer, curlPeakKiB);
            seconds[Curl].push_back(transfer);
            good = good && FileHasSize(out + "/curl.zip", FileSize);
            break;
        }
        case Libcurl:
            seconds[Libcurl].push_back(
                Seconds([&] { return LibcurlFetch(url, out + "/libcurl.zip"); }, good));
            good = good && FileHasSize(out + "/libcurl.zip", FileSize);
            break;
        case FetchOnly:
            seconds[FetchOnly].push_back(Seconds(
                [&]
                {
                    HTTPFetch fetch;
                    return fetch.Fetch(url, "", "", false);
                },
                good));
            break;
        default:
            seconds[kind].push_back(Seconds(
                [&]
                {
                    HTTPFetch fetch;
                    return fetch.Fetch(url, "", "", kind == Dialog) && !fetch.SaveAs(out, false).empty();
                },
                good));
            good = good && FileHasSize(out + "/big.zip", FileSize);
            break;
        }
        ok = ok && good;
    };
    // One warm-up of each (page cache, the dialog's first creation), then rounds in rotating order.
    for (int kind = 0; kind < Kinds; ++kind)
        run(kind);
    for (auto& figures : seconds)
        figures.clear();
    for (int round = 0; round < rounds && ok; ++round)
        for (int kind : RoundOrder(round, Kinds))
            run(kind);

    // Memory: the fetch's growth of this process's peak, beside libcurl's in this process; alternated too.
    std::vector<double> fetchPeak, libcurlPeak, inMemoryPeak;
    for (int round = 0; round < 3 && ok; ++round)
    {
        for (int i = 0; i < 2; ++i)
        {
            bool good = false;
            if ((round + i) % 2 == 0)
            {
                fetchPeak.push_back(double(PeakGrowthKiB(
                    [&]
                    {
                        HTTPFetch fetch;
                        return fetch.Fetch(url, "", "", false) && !fetch.SaveAs(out, false).empty();
                    },
                    good)));
            }
            else
            {
                libcurlPeak.push_back(
                    double(PeakGrowthKiB([&] { return LibcurlFetch(url, out + "/libcurl.zip"); }, good)));
            }
            ok = ok && good;
        }
        bool good = false;
        inMemoryPeak.push_back(double(PeakGrowthKiB(
            [&]
            {
                HTTPFetch fetch;
                return fetch.Fetch(url, "", "", false) && fetch.GetBody().size() == FileSize;
            },
            good)));
        ok = ok && good;
    }
    for (const char* name : {"/curl.zip", "/libcurl.zip", "/big.zip"})
        unlink((out + name).c_str());
    rmdir(out.c_str());
    if (!ok)
    {
        std::fprintf(stderr, "a transfer failed\n");
        return 1;
    }

    auto seconds3 = [](const std::vector<double>& values) { return Text(SpreadOf(values), 3); };
    auto ratio = [&](int kind, int rival)
    { return Text(SpreadOf(RatiosByRound(seconds[kind], seconds[rival])), 2); };
    std::vector<double> dialogMs;
    for (size_t i = 0; i < seconds[Dialog].size() && i < seconds[Plain].size(); ++i)
        dialogMs.push_back(1000 * (seconds[Dialog][i] - seconds[Plain][i]));
    std::printf("50 MB over HTTP on loopback, %d rounds, median (lowest-highest) in seconds; ratios round by "
                "round\n",
                rounds);
    std::printf("curl -o, its own time_total:          %s\n", seconds3(seconds[Curl]).c_str());
    std::printf("libcurl (100 KiB buffer) into a file: %s\n", seconds3(seconds[Libcurl]).c_str());
    std::printf("Fetch + SaveAs, no dialog:            %s  x curl %s, x libcurl %s\n",
                seconds3(seconds[Plain]).c_str(), ratio(Plain, Curl).c_str(), ratio(Plain, Libcurl).c_str());
    std::printf("Fetch alone, no dialog:               %s  x curl %s, x libcurl %s\n",
                seconds3(seconds[FetchOnly]).c_str(), ratio(FetchOnly, Curl).c_str(),
                ratio(FetchOnly, Libcurl).c_str());
    std::printf("Fetch + SaveAs, with dialog:          %s  x curl %s, x without dialog %s\n",
                seconds3(seconds[Dialog]).c_str(), ratio(Dialog, Curl).c_str(), ratio(Dialog, Plain).c_str());
    std::printf("the dialog's added time, round by round: %s ms\n", Text(SpreadOf(dialogMs), 0).c_str());
    std::printf("peak memory added to this process by one 50 MB download (median of 3):\n");
    std::printf("  Fetch + SaveAs:                       %6.0f KiB\n", Median(fetchPeak));
    std::printf("  libcurl into a file:                  %6.0f KiB\n", Median(libcurlPeak));
    std::printf("  Fetch, then the body read into memory: %6.0f KiB (a check that the measure sees memory)\n",
                Median(inMemoryPeak));
    std::printf("curl program's whole peak (GNU time):   %6ld KiB\n", curlPeakKiB);
    return 0;
}

// Measured from the running loop, where the program's own fetches happen.
class BenchApp : public BenchLoopApp
{
public:
    BenchApp() : BenchLoopApp(9, 1, true) {}

private:
    int RunRounds(int rounds) override { return RunBenchmark(rounds); }
};
} // namespace

wxIMPLEMENT_APP(BenchApp);
