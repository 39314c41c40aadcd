// The transfer progress dialog: a wxProgressDialog on a 0..100 scale with the transfer's wording.
#include "web/TransferProgress.h"

#include <cstdint>

#include "CopyProgressMessages.h"

std::function<void(TransferProgress&)> TransferProgress::observer;

void TransferProgress::Create(wxWindow* parent, const wxString& title, long style)
{
    this->parent = parent;
    lastValue = -1;
    lastMessage.clear();
    lastBytes.valid = false;
    finished = false;
    dialog = new wxProgressDialog(title, CopyProgressMsgInitializing, 100, parent,
                                  style | wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_SMOOTH);
    Notify();
}

bool TransferProgress::Update(float fraction, const wxString& message)
{
    lastBytes.valid = false;
    return Show(GaugeValue(fraction), message);
}

bool TransferProgress::UpdateBytes(float fraction, long long done, long long total, const wxString& totalUnit,
                                   const wxString& doneUnit, const wxString& label)
{
    // Each figure is shown as a signed 32-bit number: the low 32 bits of the value.
    const long doneShown = static_cast<int32_t>(static_cast<uint32_t>(done));
    const long totalShown = static_cast<int32_t>(static_cast<uint32_t>(total));
    const int value = GaugeValue(fraction);
    // A download updates once per 1 KiB block while its figures change once per unit: spare the formatting
    // when the finished dialog would show the same line again.
    if (finished && lastBytes.valid && value == lastValue && doneShown == lastBytes.done &&
        totalShown == lastBytes.total && doneUnit == lastBytes.doneUnit && totalUnit == lastBytes.totalUnit &&
        label == lastBytes.label)
        return true;
    const bool goOn =
        Show(value, wxString::Format(CopyProgressMsgLine, label, doneShown, doneUnit, totalShown, totalUnit));
    lastBytes = {true, doneShown, totalShown, doneUnit, totalUnit, label};
    return goOn;
}

int TransferProgress::GaugeValue(float fraction)
{
    const int value = static_cast<int>(fraction * 100);
    // The dialog asserts on values outside its range.
    return value < 0 ? 0 : value > 100 ? 100 : value;
}

bool TransferProgress::Show(int value, const wxString& message)
{
    if (!dialog)
        return true;
    // A finished dialog (gauge at the maximum) answers every update with true; one that would change nothing
    // is answered here, which spares a long download's hidden dialog a repaint and event dispatch per block.
    if (finished && value == lastValue && message == lastMessage)
        return true;
    const bool goOn = dialog->Update(value, message);
    lastValue = value;
    lastMessage = message;
    finished = goOn && value == 100;
    Notify();
    return goOn;
}

wxString TransferProgress::SizeUnit(unsigned long count, long& divisor)
{
    // The line's figures are 32-bit: from 4 GiB on a count is shown in gigabytes, so that it still fits.
    if (count > 0xFFFFFFFFul)
    {
        divisor = 1073741824;
        return " GB";
    }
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
    finished = false;
    lastValue = -1;
    lastMessage.clear();
    lastBytes.valid = false;
}

bool TransferProgress::WasCancelled() const
{
    return dialog && dialog->WasCancelled();
}

void TransferProgress::Notify()
{
    if (observer)
        observer(*this);
}
