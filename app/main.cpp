// The entry point: hands the arguments to wx, which creates the application object through the factory that
// the application macro installs here (kept in this file so the program always links it).
#include "app/NadrixRemoteApp.h"

wxIMPLEMENT_APP_NO_MAIN(NadrixRemoteApp);

int main(int argc, char** argv)
{
    // The usage needs no display: it is printed before the toolkit tries to open one.
    if (NadrixRemoteApp::AsksForUsage(argc, argv))
    {
        NadrixRemoteApp::PrintUsage(argc, argv);
        return 0;
    }
    return wxEntry(argc, argv);
}
