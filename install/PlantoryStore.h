// The store controller of the Plantory window: the local start page, the checks that decide whether the
// on-line store can be shown (the unit answers and is not installing, this computer's SMB server answers),
// the store's URL built from the unit's version and serial and the program's version and build date, and
// what happens to each link of the store: new windows go to the default browser, files the web view took
// over go to the window for installation, and package, ".exe" and ".zip" links are downloaded to the desktop
// folder and shown in the file manager.
#pragma once

#include <wx/string.h>

class InstallPlugins;
class ZentaroNavigateEvent;
class ZentaroWindowInterface;

class PlantoryStore
{
public:
    PlantoryStore();
    ~PlantoryStore();

    void ShowStartPage(InstallPlugins* dialog, const wxString& host, ZentaroWindowInterface* webView);
    // result: what PlantoryInstaller::CheckBeforeInstall found (0 no unit host, 1 the unit does not answer,
    // 3 ready; 2, utility mode, never comes here).
    void CheckAccess(int result);
    void LoadStore();
    void OnNavigate(ZentaroNavigateEvent& event);
    bool CanQuit();

    // The store's base URL: the "StoreURL" setting (read, never written), else "http://store.belvan.example".
    static wxString StoreBaseURL();
    // The host of the store's base URL, as the installation's status line names it.
    static wxString StoreHost();
    // base + "?" + the program's Base64 of "version=V&serial=S&rt=R&ison=1", values inserted as they are.
    static wxString StoreURL(const wxString& base, const wxString& version, const wxString& serial,
                             const wxString& rt);

private:
    InstallPlugins* dialog;
    wxString host;
    ZentaroWindowInterface* webView;
};
