// What the Plantory window and its members ask of the person and the desktop: message boxes, the installer
// file chooser and the default browser. Each is replaceable, so that tests answer instead of a person; the
// defaults are wxMessageBox and wxFileSelector with the same arguments, and OpenInDefaultBrowser, which
// does not wait for the browser.
#pragma once

#include <wx/string.h>

#include <functional>

class wxWindow;

struct InstallDesktop
{
    static std::function<int(const wxString& message, const wxString& caption, long style, wxWindow* parent)>
        messageBox;
    static std::function<wxString(const wxString& message, const wxString& defaultDir,
                                  const wxString& defaultName, const wxString& defaultExtension,
                                  const wxString& wildcard, int flags, wxWindow* parent)>
        fileSelector;
    static std::function<bool(const wxString& url)> launchBrowser;
};
