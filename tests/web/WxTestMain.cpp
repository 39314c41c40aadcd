// GoogleTest main for tests of windows and of code that runs inside the GUI loop (sockets, dialogs): the
// tests run from the running main loop of a wxApp, as the program's own handlers do. wx's log goes to
// standard error, so that an error never opens a message box that nobody closes.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

namespace
{
class TestApp : public wxApp
{
public:
    bool OnInit() override
    {
        // Deleting the last dialog of a test must not end the loop that runs the tests.
        SetExitOnFrameDelete(false);
        delete wxLog::SetActiveTarget(new wxLogStderr);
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
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (done while building) needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    wxApp::SetInstance(new TestApp);
    return wxEntry(argc, argv);
}
