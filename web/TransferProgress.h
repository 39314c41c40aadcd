// The progress dialog shown while a file is downloaded or copied: fixed scale, first message and style, the
// byte-count line, and the unit in which a byte count is shown.
#pragma once

#include <functional>
#include <wx/progdlg.h>
#include <wx/string.h>
#include <wx/window.h>

class TransferProgress
{
public:
    void Create(wxWindow* parent, const wxString& title, long style);
    bool Update(float fraction, const wxString& message);
    bool UpdateBytes(float fraction, long long done, long long total, const wxString& totalUnit,
                     const wxString& doneUnit, const wxString& label);
    // " b", " k" or " MB" by the count's low 32 bits, and " GB" for counts of 4 GiB and more.
    static wxString SizeUnit(unsigned long count, long& divisor);
    void SetSize(int width, int height);
    void Destroy();
    // Whether the user has pressed Cancel since the last update (which will then answer false): lets a
    // transfer that waits between updates stop at once.
    bool WasCancelled() const;

    wxProgressDialog* GetDialog() const { return dialog; }

    // Called after the dialog is created and after every update that reaches it, with the dialog's state in
    // place, so that tests can watch (or press Cancel on) the real dialog while a transfer drives it.
    static std::function<void(TransferProgress&)> observer;

private:
    static int GaugeValue(float fraction);
    bool Show(int value, const wxString& message);
    void Notify();

    wxProgressDialog* dialog = nullptr;
    wxWindow* parent = nullptr;
    // What the dialog shows, so that an update which changes nothing on a finished dialog can be skipped.
    int lastValue = -1;
    wxString lastMessage;
    bool finished = false;
    struct
    {
        bool valid = false;
        long done = 0, total = 0;
        wxString doneUnit, totalUnit, label;
    } lastBytes;
};
