// The real message box, or the handler a test put in its place.
#include "app/ShowMessage.h"

#include <wx/msgdlg.h>

namespace
{
MessageHandler& CurrentHandler()
{
    static MessageHandler handler;
    return handler;
}
} // namespace

int ShowMessage(const wxString& message, const wxString& caption, long style, wxWindow* parent)
{
    if (CurrentHandler())
        return CurrentHandler()(message, caption, style);
    return wxMessageBox(message, caption, style, parent);
}

void SetMessageHandler(MessageHandler handler)
{
    CurrentHandler() = std::move(handler);
}
