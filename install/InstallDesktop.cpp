// The real message boxes, file chooser and browser.
#include "install/InstallDesktop.h"

#include "linux/DefaultBrowser.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>

// Passes its four arguments straight through, so a caller gets wxMessageBox's answer, such as
// wxYES or wxOK; a test assigns its own callable to answer instead.
std::function<int(const wxString&, const wxString&, long, wxWindow*)> InstallDesktop::messageBox =
    [](const wxString& message, const wxString& caption, long style, wxWindow* parent)
{ return wxMessageBox(message, caption, style, parent); };

// Returns the chosen path, or an empty text when the person cancels the chooser.
std::function<wxString(const wxString&, const wxString&, const wxString&, const wxString&, const wxString&,
                       int, wxWindow*)>
    InstallDesktop::fileSelector = [](const wxString& message, const wxString& defaultDir,
                                      const wxString& defaultName, const wxString& defaultExtension,
                                      const wxString& wildcard, int flags, wxWindow* parent)
{ return wxFileSelector(message, defaultDir, defaultName, defaultExtension, wildcard, flags, parent); };

// The result is OpenInDefaultBrowser's own true or false.
std::function<bool(const wxString&)> InstallDesktop::launchBrowser = [](const wxString& url)
{ return OpenInDefaultBrowser(url); };
