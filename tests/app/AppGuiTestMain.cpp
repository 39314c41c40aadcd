// main() of the application-shell tests: the tests run inside a real wx GUI application, from its main loop,
// so timers, child-process notices, modal dialogs and window destruction behave as in the program.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/log.h>

namespace
{
class AppTestApp : public wxApp
{
public:
    bool OnInit() override
    {
        // Test windows come and go; the last one closing must not end the run.
        SetExitOnFrameDelete(false);
        // Errors go to standard error (and to the tests that collect them), never into a box that would wait
        // for a person.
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
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests (at build time, without a display) needs no application.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    wxApp::SetInstance(new AppTestApp());
    return wxEntry(argc, argv);
}
