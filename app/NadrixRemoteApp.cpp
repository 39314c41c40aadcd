// Placeholder application object until the main window lands.
#include <wx/wx.h>

class NadrixRemoteApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Belvan Remote Control");
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP_NO_MAIN(NadrixRemoteApp);
