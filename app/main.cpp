// The entry point: hands the arguments to wx, which creates the application object.
#include <wx/app.h>

int main(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
