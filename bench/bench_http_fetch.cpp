// Measures HTTPFetch::Fetch + HTTPFetch::SaveAs of a 50 MB file from the local test server, without and with
// the progress dialog, beside curl fetching the same file in the same run; prints the medians and ratios.
//
// usage: bench_http_fetch [RUNS]   (needs DISPLAY for the dialog case; binds 127.0.5.9:80)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "web/HTTPFetch.h"
#include "web/HttpTestServer.h"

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

bool RunCurl(const std::string& url, const std::string& output)
{
    const char* argv[] = {"curl", "-s", "-f", "-o", output.c_str(), url.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool FileHasSize(const std::string& path, size_t size)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in && static_cast<size_t>(in.tellg()) == size;
}

int RunBenchmark(int runs)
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

    std::vector<double> curl, plain, dialog;
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run)
    {
        bool good = false;
        curl.push_back(Seconds([&] { return RunCurl(url, out + "/curl.zip"); }, good));
        ok = ok && good && FileHasSize(out + "/curl.zip", FileSize);

        for (bool withDialog : {false, true})
        {
            const double t = Seconds(
                [&]
                {
                    HTTPFetch fetch;
                    return fetch.Fetch(url, "", "", withDialog) && !fetch.SaveAs(out, false).empty();
                },
                good);
            (withDialog ? dialog : plain).push_back(t);
            ok = ok && good && FileHasSize(out + "/big.zip", FileSize);
        }
    }
    unlink((out + "/curl.zip").c_str());
    unlink((out + "/big.zip").c_str());
    rmdir(out.c_str());
    if (!ok)
    {
        std::fprintf(stderr, "a transfer failed\n");
        return 1;
    }

    const double c = Median(curl), p = Median(plain), d = Median(dialog);
    std::printf("50 MB over HTTP on loopback, median of %d runs\n", runs);
    std::printf("curl -o:                      %7.3f s\n", c);
    std::printf("Fetch + SaveAs, no dialog:    %7.3f s  (%.2fx curl)\n", p, p / c);
    std::printf("Fetch + SaveAs, with dialog:  %7.3f s  (%.2fx curl, %.2fx without dialog)\n", d, d / c,
                d / p);
    return 0;
}

class BenchApp : public wxApp
{
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        delete wxLog::SetActiveTarget(new wxLogStderr);
        runs = argc > 1 ? std::max(1, std::atoi(argv[1].utf8_str())) : 5;
        // Measured from the running loop, where the program's own fetches happen.
        CallAfter(
            [this]
            {
                result = RunBenchmark(runs);
                ExitMainLoop();
            });
        return true;
    }

    int OnRun() override
    {
        wxApp::OnRun();
        return result;
    }

private:
    int runs = 5;
    int result = 1;
};
} // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
