// The person's default web browser, reached through GIO: the launch runs on while the event loop goes on, so
// a desktop that is slow to find or start the browser never holds up the program's windows.
#pragma once

#include <wx/string.h>

// An "http" or "https" URL: the only kind that is handed to the browser.
bool IsWebURL(const wxString& url);

// Starts opening a web URL in the default browser and returns at once: true when the launch has begun,
// false (nothing started) for any other kind of URL. A launch that fails (no browser registered) is written
// to standard error.
bool OpenInDefaultBrowser(const wxString& url);
