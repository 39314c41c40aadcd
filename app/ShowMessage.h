// Every message box of the application shell goes through ShowMessage, so that a test can answer it instead
// of a person (a modal box would otherwise block the test's event loop).
#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

// Same arguments and result as wxMessageBox.
int ShowMessage(const wxString& message, const wxString& caption, long style, wxWindow* parent = nullptr);

using MessageHandler = std::function<int(const wxString& message, const wxString& caption, long style)>;

// Replaces the message box by handler (an empty handler brings the real box back).
void SetMessageHandler(MessageHandler handler);
