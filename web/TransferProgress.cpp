// The transfer progress dialog: a wxProgressDialog on a 0..100 scale with the transfer's wording.
#include "web/TransferProgress.h"

#include <cstdint>

#include "CopyProgressMessages.h"

std::function<void(TransferProgress&)> TransferProgress::observer;

void TransferProgress::Create(wxWindow* parent, const wxString& title, long style)
{
    this->parent = parent;
    dialog = new wxProgressDialog(title, CopyProgressMsgInitializing, 100, parent,
                                  style | wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_SMOOTH);
    Notify();
}

bool TransferProgress::Update(float fraction, const wxString& message)
{
    if (!dialog)
        return true;
    int value = static_cast<int>(fraction * 100);
    // The dialog asserts on values outside its range.
    if (value < 0)
        value = 0;
    if (value > 100)
        value = 100;
    const bool goOn = dialog->Update(value, message);
    Notify();
    return goOn;
}

bool TransferProgress::UpdateBytes(float fraction, long long done, long long total, const wxString& totalUnit,
                                   const wxString& doneUnit, const wxString& label)
{
    // Each figure is shown as a signed 32-bit number: the low 32 bits of the value.
    const long doneShown = static_cast<int32_t>(static_cast<uint32_t>(done));
    const long totalShown = static_cast<int32_t>(static_cast<uint32_t>(total));
    return Update(fraction,
                  wxString::Format(CopyProgressMsgLine, label, doneShown, doneUnit, totalShown, totalUnit));
}

wxString TransferProgress::SizeUnit(unsigned long count, long& divisor)
{
    const uint32_t value = static_cast<uint32_t>(count);
    if (value > 0xFFFFF)
    {
        divisor = 1048576;
        return " MB";
    }
    if (value > 1023)
    {
        divisor = 1024;
        return " k";
    }
    divisor = 1;
    return " b";
}

void TransferProgress::SetSize(int width, int height)
{
    if (dialog)
        dialog->SetSize(width, height);
}

void TransferProgress::Destroy()
{
    if (!dialog)
        return;
    dialog->Hide();
    delete dialog;
    dialog = nullptr;
}

void TransferProgress::Notify()
{
    if (observer)
        observer(*this);
}
