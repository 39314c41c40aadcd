// One NiceCopy::Copy as a process of its own, progress dialog shown: the copier as a user would meet it
// beside `gio copy`, process start, the toolkit's start and the mount look-up counted as they are for
// `gio copy`. It copies SOURCE to DESTINATION on "Hard Drive" of the unit at 127.0.0.1 with IN_FLIGHT files
// of a folder on their way at once; the exit status is 0 when the copy succeeded without a message.
//
// usage: bench_copy_once IN_FLIGHT SOURCE DESTINATION   (needs DISPLAY and the session bus where the share
// is mounted; bench_nice_copy runs it)
#include "BenchLoopApp.h"
#include "linux/NiceCopy.h"

#include <cstdio>

namespace
{
class CopyOnceApp : public BenchLoopApp
{
public:
    CopyOnceApp() : BenchLoopApp(1, 1, true) {}

private:
    // The number BenchLoopApp reads from the first argument is here the files in flight.
    int RunRounds(int inFlight) override
    {
        if (argc != 4)
        {
            std::fprintf(stderr, "usage: bench_copy_once IN_FLIGHT SOURCE DESTINATION\n");
            return 2;
        }
        int messages = 0;
        NiceCopy::messageBox = [&](const wxString& text, const wxString&, long)
        {
            std::fprintf(stderr, "copier message: %s\n", static_cast<const char*>(text.utf8_str()));
            ++messages;
            return wxOK;
        };
        NiceCopy::copiesInFlight = inFlight;
        wxString source = argv[2];
        NiceCopy copier(nullptr);
        const int result = copier.Copy(NadrixDescription("Nadrix One", "127.0.0.1", 1), source, argv[3],
                                       false, false, false);
        return result == 0 && messages == 0 ? 0 : 1;
    }
};
} // namespace

wxIMPLEMENT_APP(CopyOnceApp);
