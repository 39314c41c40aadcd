// The web view tests' helpers.
#include "web/WebTestSupport.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <chrono>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

#include "web/HTTPFetch.h"

// Declared here so posix_spawnp below can hand rm the test's environment, which it uses to find rm
// on PATH.
extern char** environ;

namespace webtest
{
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        // After the deadline one last check is made, so a condition that turned true during the
        // final sleep still counts.
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

void Settle(int ms)
{
    // The condition is never true, so this always runs the GUI loop for the full ms.
    WaitFor([] { return false; }, ms);
}

wxString MakeFolder(const wxString& name)
{
    // Numbers each folder within one run, so repeated names stay apart, e.g. "click-pages-1", then
    // "click-pages-2".
    static int serial = 0;
    wxString path = wxFileName(wxStandardPaths::Get().GetTempDir(), wxString::Format("%s-%d", name, ++serial))
                        .GetFullPath();
    wxFileName::Mkdir(path, 0755, wxPATH_MKDIR_FULL);
    return path;
}

void WriteFile(const wxString& path, const std::string& content)
{
    // Parent folders are made first, so a path into a new subfolder can be written.
    wxFileName::Mkdir(wxFileName(path).GetPath(), 0755, wxPATH_MKDIR_FULL);
    std::ofstream out(path.utf8_string(), std::ios::binary);
    out << content;
}

std::string ReadFile(const wxString& path)
{
    std::ifstream in(path.utf8_string(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string BytePattern(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

std::string BodyText(const HTTPFetch& fetch)
{
    const std::vector<char> body = fetch.GetBody();
    return std::string(body.begin(), body.end());
}

void RemoveFolder(const std::string& path)
{
    const char* argv[] = {"rm", "-rf", path.c_str(), nullptr};
    pid_t rm = 0;
    // Waits for rm to end, so the folder is gone on return; if spawning fails nothing is removed
    // or reported.
    if (posix_spawnp(&rm, "rm", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
        waitpid(rm, nullptr, 0);
}
} // namespace webtest
