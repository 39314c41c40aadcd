// Runs the unit link's tests inside wx's console application with an active event loop: the client's socket
// waits run that loop, as they run the GUI loop in the program, so timers fire during a call here too.
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>

namespace
{
void FailOnWxAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                    const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion failed: " << cond.utf8_str().data() << " in " << func.utf8_str().data() << ": "
        << msg.utf8_str().data();
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer wx(argc, argv);
    if (!wx.IsOk())
    {
        fprintf(stderr, "cannot initialise wxWidgets\n");
        return 1;
    }
    wxSetAssertHandler(FailOnWxAssert);
    wxConsoleEventLoop loop;
    wxEventLoopActivator active(&loop);
    return RUN_ALL_TESTS();
}
