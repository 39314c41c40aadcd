// Measures HTTPFetch::Fetch + HTTPFetch::SaveAs of a 50 MB file from the local test server, without and with
// the progress dialog, beside libcurl fetching the same file into a file in this same process and beside the
// curl program's own transfer time (-w %{time_total}, which leaves out its start-up). Each round runs the
// four in a different order. Then the peak memory that one 50 MB fetch adds to this process (the peak is
// reset through /proc/self/clear_refs first), beside the same for libcurl in this process, and beside the
// curl program's whole peak.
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

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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

// libcurl in this process: the same GET into a file, nothing else.
bool LibcurlFetch(const std::string& url, const std::string& output)
{
    FILE* file = std::fopen(output.c_str(), "wb");
    if (!file)
        return false;
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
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
    {
        for (int i = 0; i < Kinds; ++i)
            run((round + i) % Kinds);
    }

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

    const double c = Median(seconds[Curl]), l = Median(seconds[Libcurl]), p = Median(seconds[Plain]),
                 d = Median(seconds[Dialog]), f = Median(seconds[FetchOnly]);
    std::printf("50 MB over HTTP on loopback, median of %d rounds\n", rounds);
    std::printf("curl -o, its own time_total:        %7.3f s\n", c);
    std::printf("libcurl into a file, this process:  %7.3f s\n", l);
    std::printf("Fetch + SaveAs, no dialog:          %7.3f s  (%.2fx libcurl, %.2fx curl)\n", p, p / l,
                p / c);
    std::printf("Fetch alone, no dialog:             %7.3f s  (%.2fx libcurl)\n", f, f / l);
    std::printf("Fetch + SaveAs, with dialog:        %7.3f s  (%.2fx libcurl, %.2fx without dialog)\n", d,
                d / l, d / p);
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
    BenchApp() : BenchLoopApp(7, 1, true) {}

private:
    int RunRounds(int rounds) override { return RunBenchmark(rounds); }
};
} // namespace

wxIMPLEMENT_APP(BenchApp);
