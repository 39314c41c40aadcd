// The yardstick for start-up time: the smallest wx program that shows one empty frame.
#include <wx/wx.h>

class MinimalApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal Frame");
        frame->Show();
        return true;
    }
};

wxIMPLEMENT_APP(MinimalApp);
