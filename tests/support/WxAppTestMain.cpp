// main() of the test programs that drive windows or code that runs inside the GUI loop (sockets, dialogs,
// WebKit): the tests run from the running main loop of a real wx application, so timers, child-process
// notices, modal dialogs, WebKit's signals and window destruction behave as in the program.
//
// Each program gets a private home and temporary folder (WebKit keeps its caches under the home, downloads
// land in the temporary folder, the settings file lives in the home), and wx's log goes to standard error, so
// that an error never opens a box that waits for a person.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <dirent.h>
#include <glib.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

#if defined(NADRIX_TEST_WINDOW_MANAGER) || defined(NADRIX_TEST_PRIVATE_DISPLAY)
#include "support/PrivateDisplay.h"
#endif

namespace
{
class TestApp : public wxApp
{
public:
    bool OnInit() override
    {
        // Test windows come and go; the last one closing must not end the run.
        SetExitOnFrameDelete(false);
        delete wxLog::SetActiveTarget(new wxLogStderr());
        CallAfter(
            [this]
            {
                result = RUN_ALL_TESTS();
                ExitMainLoop();
            });
        return true;
    }
    // A failed wx check is a test failure, reported at once instead of in a dialog that waits for a person.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override
    {
        ADD_FAILURE_AT(wxString(file).utf8_str().data(), line)
            << "wx check failed in " << wxString(func) << ": " << wxString(cond) << " " << wxString(msg);
    }
    int OnRun() override
    {
        wxApp::OnRun();
        return result;
    }

private:
    int result = 1;
};

std::string MakePrivateFolder(const char* name)
{
    std::string pattern = std::string("/tmp/nadrix-test-") + name + "-XXXXXX";
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

// The process's state letter from /proc (Z for one that has ended and waits to be collected); 0 when gone.
char ProcessState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(") ") == std::string::npos)
        return 0;
    return line[line.rfind(") ") + 2];
}

// The web engine's processes (its network and web page processes) are this program's children and end only
// after it, writing their data into the private home on their way out. They are ended first, so that nothing
// writes there once the folder has gone.
void EndWebEngineProcesses()
{
    std::vector<pid_t> ended;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr)
    {
        const pid_t pid = pid_t(std::atol(entry->d_name));
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (pid <= 0 || !std::getline(stat, line) || line.find("(WebKit") == std::string::npos)
            continue;
        long parent = 0;
        if (std::sscanf(line.c_str() + line.rfind(") ") + 2, "%*c %ld", &parent) == 1 && parent == getpid() &&
            kill(pid, SIGKILL) == 0)
            ended.push_back(pid);
    }
    if (proc)
        closedir(proc);
    // GLib collects them; here it is enough that they run no more.
    const gint64 bound = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    for (pid_t pid : ended)
    {
        while (ProcessState(pid) != 0 && ProcessState(pid) != 'Z' && g_get_monotonic_time() < bound)
            g_usleep(10000);
    }
}

// A private folder goes with its contents once the program's tests are done, without crossing into a file
// system mounted below it.
void RemovePrivateFolder(const std::string& folder)
{
    if (!folder.empty())
        nftw(folder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (done by ctest, perhaps without a display) needs no application.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
#if defined(NADRIX_TEST_WINDOW_MANAGER) || defined(NADRIX_TEST_PRIVATE_DISPLAY)
    // Tests that need a window manager get a display of their own with one; tests that look at the screen get
    // one without, where no other test's window covers theirs (see PrivateDisplay.h).
    testsupport::PrivateDisplay display;
#ifdef NADRIX_TEST_WINDOW_MANAGER
    if (!display.Start(true))
        return 1;
#else
    if (!display.Start(false))
        return 1;
#endif
#endif
    const std::string home = MakePrivateFolder("home");
    const std::string temporary = MakePrivateFolder("tmp");
    setenv("HOME", home.empty() ? "/tmp" : home.c_str(), 1);
    // Named outright, so that they stay in this private home while a test points HOME at a folder of its own:
    // the web engine's processes write their data there later, also after such a folder has been removed.
    if (!home.empty())
    {
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    }
    // GLib reads the XDG folders once per program, at its first ask: asked now, they lie in this private home
    // also when the first ask comes from a test whose own home is gone by the next test.
    g_get_user_config_dir();
    g_get_user_data_dir();
    g_get_user_cache_dir();
    setenv("TMPDIR", temporary.empty() ? "/tmp" : temporary.c_str(), 1);
    wxApp::SetInstance(new TestApp());
    const int result = wxEntry(argc, argv);
    EndWebEngineProcesses();
    RemovePrivateFolder(home);
    RemovePrivateFolder(temporary);
    return result;
}
