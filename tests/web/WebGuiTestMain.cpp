// Runs the web view tests inside a real wx GUI application, from its main loop, so that WebKit's signals,
// timers and window destruction behave as in the program. Each test program gets a private home and
// temporary folder: WebKit keeps its caches under the home, and downloads land in the temporary folder.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/log.h>

#include <cstdlib>
#include <string>

namespace
{
class WebGuiTestApp : public wxApp
{
public:
    bool OnInit() override
    {
        SetExitOnFrameDelete(false);
        // Errors go to standard error, never to a box that would wait for a person.
        wxLog::SetActiveTarget(new wxLogStderr());
        CallAfter(
            [this]
            {
                result = RUN_ALL_TESTS();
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
    int result = 1;
};

std::string MakePrivateFolder(const char* name)
{
    std::string pattern = std::string("/tmp/nadrix-webtest-") + name + "-XXXXXX";
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string("/tmp");
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    setenv("HOME", MakePrivateFolder("home").c_str(), 1);
    setenv("TMPDIR", MakePrivateFolder("tmp").c_str(), 1);
    wxApp::SetInstance(new WebGuiTestApp());
    return wxEntry(argc, argv);
}
