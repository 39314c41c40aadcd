// Measures NiceCopy::Copy, progress dialog shown, to the test services' "Hard Drive" share on 127.0.0.1
// through GVfs: one file of 200 MB, and a folder of 2,000 files of 4 KiB (with one file and with a few files
// of the folder on their way at once). The copier runs as a process of its own (bench_copy_once: process
// start, toolkit start and mount look-up included), as `gio copy` does; for the 200 MB file it also runs
// inside this process, which has found the mount already. Beside it, in the same run and in an order that
// changes every round: `gio copy` of the same data onto the same mount, smbclient's `put` and recursive
// `mput`, and `cp` into the share's own folder on disk, the limit. Ratios to `gio copy` are taken round by
// round. Every copy writes new files (the target is removed, untimed, before each one), except the last
// pair, which copies the folder again over its earlier copy.
//
// usage: bench_nice_copy [RUNS [file|folder]]   (needs DISPLAY, a session bus where GVfs can mount, and the
// test services; NADRIX_STATE names their folder). With "file" only the 200 MB file is copied, with "folder"
// only the folder: each half takes its figures in a shorter quiet spell of a shared machine.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <spawn.h>
#include <string>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "BenchLoopApp.h"
#include "Figures.h"
#include "ProgramBeside.h"
#include "linux/DiskSharing.h"
#include "linux/NiceCopy.h"

namespace
{
namespace fs = std::filesystem;

const size_t LargeSize = 200u * 1000 * 1000;
const int SmallCount = 2000;
const size_t SmallSize = 4096;
const char* ShareLocation = "smb://127.0.0.1/Hard%20Drive";

// Runs a command from an argument vector with its output (and, unless `showErrors`, its error output) thrown
// away; true when it exits with 0.
bool Run(const std::vector<std::string>& argv, bool showErrors = false)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!showErrors)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WriteData(const std::string& path, size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; i += 4)
    {
        const uint32_t word = random();
        std::copy_n(reinterpret_cast<const char*>(&word), std::min<size_t>(4, size - i), bytes.begin() + i);
    }
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes and files below a folder (or of one file), to check each copy.
std::pair<uintmax_t, int> Contents(const std::string& path)
{
    if (fs::is_regular_file(path))
        return {fs::file_size(path), 1};
    std::pair<uintmax_t, int> found{0, 0};
    if (!fs::is_directory(path))
        return found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path))
    {
        if (entry.is_regular_file())
        {
            found.first += entry.file_size();
            ++found.second;
        }
    }
    return found;
}

struct Case
{
    Case(std::string name, std::function<bool()> copy, std::string result, std::string earlier = "")
        : name(std::move(name)), copy(std::move(copy)), result(std::move(result)), earlier(std::move(earlier))
    {
    }

    std::string name;
    // The copy, and where on the share's own folder its result lands (removed before each run).
    std::function<bool()> copy;
    std::string result;
    // When not empty, a folder put at `result` before each run, for a copy over an earlier one.
    std::string earlier;
    std::vector<double> seconds;
};

int RunBenchmark(int runs, const wxString& only)
{
    const char* state = getenv("NADRIX_STATE");
    const std::string share = std::string(state && *state ? state : "/tmp/nadrix-services") + "/share";
    if (!fs::is_directory(share))
    {
        std::fprintf(stderr, "the test services' share folder %s is missing\n", share.c_str());
        return 1;
    }
    char folder[] = "/tmp/nadrix-bench-copy-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string data = folder;
    const std::string large = data + "/large.bin";
    const std::string small = data + "/small";
    WriteData(large, LargeSize, 1);
    fs::create_directories(small);
    for (int i = 0; i < SmallCount; ++i)
        WriteData(small + "/file" + std::to_string(i), SmallSize, 100 + i);
    std::vector<std::string> smallFiles;
    for (const fs::directory_entry& entry : fs::directory_iterator(small))
        smallFiles.push_back(entry.path().string());
    // smbclient reads the account from a file, not from its command line.
    const std::string account = data + "/account";
    std::ofstream(account) << "username = Atrld\npassword = xgvf\ndomain = BELVAN\n";
    const std::string bench = share + "/bench";
    fs::remove_all(bench);
    fs::create_directories(bench);

    // The share stays mounted for the whole run, as after the first copy of an installation: each copy then
    // finds the mount and leaves it.
    NadrixDescription unit("Nadrix One", "127.0.0.1", 1);
    unit.version = "1.7";
    DiskSharing mount(nullptr);
    mount.MountWithoutOpening(unit);
    wxString mountPoint;
    if (mount.FindMountPoint(mountPoint) != 0)
    {
        std::fprintf(stderr, "the share could not be mounted (is there a session bus with GVfs?)\n");
        return 1;
    }
    int messages = 0;
    NiceCopy::messageBox = [&](const wxString& text, const wxString&, long)
    {
        std::fprintf(stderr, "copier message: %s\n", static_cast<const char*>(text.utf8_str()));
        ++messages;
        return wxOK;
    };
    const std::string copyOnce = ProgramBesideThis("bench_copy_once");
    auto copierProcess = [&](const std::string& from, const std::string& to, int inFlight) {
        return Run({copyOnce, std::to_string(inFlight), from, to}, true);
    };
    auto niceCopy = [](const std::string& from, const std::string& to, int inFlight)
    {
        NiceCopy::copiesInFlight = inFlight;
        wxString source = wxString::FromUTF8(from);
        NiceCopy copier(nullptr);
        return copier.Copy(NadrixDescription("Nadrix One", "127.0.0.1", 1), source, wxString::FromUTF8(to),
                           false, false, false) == 0;
    };
    auto smbclient = [&](const std::string& commands) {
        return Run({"smbclient", "//127.0.0.1/Hard Drive", "-A", account, "-c", commands});
    };

    std::vector<Case> largeCases = {
        {"NiceCopy::Copy, own process", [&] { return copierProcess(large, "/bench/nice", 1); },
         bench + "/nice"},
        {"NiceCopy::Copy, this process", [&] { return niceCopy(large, "/bench/inside", 1); },
         bench + "/inside"},
        {"gio copy",
         [&] {
             return Run({"gio", "copy", large, std::string(ShareLocation) + "/bench/gio.bin"});
         },
         bench + "/gio.bin"},
        {"smbclient put", [&] { return smbclient("put " + large + " bench/smb.bin"); }, bench + "/smb.bin"},
        {"cp (share's folder)",
         [&] {
             return Run({"cp", large, bench + "/cp.bin"});
         },
         bench + "/cp.bin"},
    };
    std::vector<Case> smallCases = {
        {"NiceCopy::Copy, 1 in flight", [&] { return copierProcess(small, "/bench/nice1", 1); },
         bench + "/nice1"},
        {"NiceCopy::Copy, 4 in flight", [&] { return copierProcess(small, "/bench/nice4", 4); },
         bench + "/nice4"},
        {"NiceCopy::Copy, 8 in flight", [&] { return copierProcess(small, "/bench/nice8", 8); },
         bench + "/nice8"},
        {"gio copy",
         [&]
         {
             std::vector<std::string> argv = {"gio", "copy"};
             argv.insert(argv.end(), smallFiles.begin(), smallFiles.end());
             argv.push_back(std::string(ShareLocation) + "/bench/gio/");
             return Run({"gio", "mkdir", std::string(ShareLocation) + "/bench/gio"}) && Run(argv);
         },
         bench + "/gio"},
        {"smbclient mput (recursive)",
         [&] {
             return smbclient("mkdir bench/smb; cd bench/smb; lcd " + small +
                              "; prompt off; recurse on; mput *");
         },
         bench + "/smb"},
        {"cp -r (share's folder)",
         [&] {
             return Run({"cp", "-r", small, bench + "/cp"});
         },
         bench + "/cp"},
    };

    // The same folder again over its earlier copy: every name exists, so no file may run ahead.
    std::vector<Case> againCases = {
        {"NiceCopy::Copy, 4 in flight", [&] { return copierProcess(small, "/bench/again-nice", 4); },
         bench + "/again-nice", bench + "/again-nice/small"},
        {"gio copy",
         [&]
         {
             std::vector<std::string> argv = {"gio", "copy"};
             argv.insert(argv.end(), smallFiles.begin(), smallFiles.end());
             argv.push_back(std::string(ShareLocation) + "/bench/again-gio/");
             return Run(argv);
         },
         bench + "/again-gio", bench + "/again-gio"},
    };

    const char* titles[] = {
        "one file of 200 MB:", "a folder of 2,000 files of 4 KiB:", "the same folder over its earlier copy:"};
    std::vector<Case>* groups[] = {&largeCases, &smallCases, &againCases};
    std::vector<int> chosen;
    for (int i = 0; i < 3; ++i)
        if (only.empty() || only == (i == 0 ? "file" : "folder"))
            chosen.push_back(i);

    bool ok = true;
    for (int run = 0; run < runs && ok; ++run)
    {
        for (int group : chosen)
        {
            std::vector<Case>* cases = groups[group];
            // Each round in another order, so that no copy always runs first or follows the same one.
            for (int index : RoundOrder(run, static_cast<int>(cases->size())))
            {
                Case* c = &(*cases)[static_cast<size_t>(index)];
                fs::remove_all(c->result);
                if (!c->earlier.empty())
                {
                    fs::create_directories(c->earlier);
                    fs::copy(small, c->earlier, fs::copy_options::recursive);
                }
                const auto start = std::chrono::steady_clock::now();
                const bool copied = c->copy();
                c->seconds.push_back(
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                const auto found = Contents(c->result);
                const auto wanted = cases == &largeCases
                                        ? std::make_pair(uintmax_t(LargeSize), 1)
                                        : std::make_pair(uintmax_t(SmallSize) * SmallCount, SmallCount);
                if (!copied || found != wanted || messages)
                {
                    std::fprintf(stderr, "%s: copied %d, found %ju bytes in %d files\n", c->name.c_str(),
                                 copied, found.first, found.second);
                    ok = false;
                }
            }
        }
    }
    fs::remove_all(bench);
    mount.Eject();
    fs::remove_all(data);
    if (!ok)
        return 1;

    std::printf("Copies to \"Hard Drive\" on 127.0.0.1, %d runs, median (lowest-highest); ratios to gio copy "
                "round by round\n",
                runs);
    for (int i : chosen)
    {
        const auto gio = std::find_if(groups[i]->begin(), groups[i]->end(),
                                      [](const Case& c) { return c.name == "gio copy"; });
        std::printf("%s\n", titles[i]);
        for (Case& c : *groups[i])
        {
            std::printf("  %-30s %s s  (x gio copy %s", c.name.c_str(), Text(SpreadOf(c.seconds), 3).c_str(),
                        Text(SpreadOf(RatiosByRound(c.seconds, gio->seconds)), 2).c_str());
            if (groups[i] != &largeCases)
                std::printf(", %.2f ms a file", Median(c.seconds) * 1000 / SmallCount);
            std::printf(")\n");
        }
    }
    return 0;
}

// Measured from the running loop, where the program's copies happen.
class BenchApp : public BenchLoopApp
{
public:
    BenchApp() : BenchLoopApp(5, 1, true) {}

private:
    int RunRounds(int runs) override
    {
        const wxString only = argc > 2 ? argv[2] : wxString();
        if (!only.empty() && only != "file" && only != "folder")
        {
            std::fprintf(stderr, "usage: bench_nice_copy [RUNS [file|folder]]\n");
            return 2;
        }
        return RunBenchmark(runs, only);
    }
};
} // namespace

wxIMPLEMENT_APP(BenchApp);
