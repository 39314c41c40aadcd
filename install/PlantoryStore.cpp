// The store controller: start page, access checks, the store's URL and the store's links.
#include "install/PlantoryStore.h"

#include "InstallMessages.h"
#include "ProgramVersion.h"
#include "Settings.h"
#include "SupportFolder.h"
#include "install/InstallDesktop.h"
#include "install/InstallPlugins.h"
#include "linux/DesktopFolder.h"
#include "linux/Gestalt.h"
#include "linux/LocalSmbServer.h"
#include "linux/RunAppleScript.h"
#include "unitlink/Base64.h"
#include "unitlink/BuildDate.h"
#include "unitlink/NadrixCommands.h"
#include "web/HTTPFetch.h"
#include "web/ZentaroWindow.h"

#include <wx/log.h>
#include <wx/uri.h>
#include <wx/weakref.h>

namespace
{
const char* const DefaultStoreURL = "http://store.belvan.example";
const wxString DownloadKindRefused =
    _("The store sent '%s' for the link %s, which is not a .bnpk, .exe or .zip file. Nothing was saved.");
// The first version (10.5) whose network help has its own section.
const int32_t FirstVersionOfFragment3 = 0x1050;

// The kinds of file that a store link brings to the desktop.
bool IsDesktopDownload(const wxString& name)
{
    const wxString lower = name.Lower();
    return lower.EndsWith(".bnpk") || lower.EndsWith(".exe") || lower.EndsWith(".zip");
}
} // namespace

PlantoryStore::PlantoryStore() : dialog(nullptr), webView(nullptr) {}

PlantoryStore::~PlantoryStore() = default;

wxString PlantoryStore::StoreBaseURL()
{
    wxString url;
    if (!OpenSettings()->Read("StoreURL", &url) || url.empty())
        url = DefaultStoreURL;
    return url;
}

wxString PlantoryStore::StoreHost()
{
    const wxString base = StoreBaseURL();
    const wxString server = wxURI(base).GetServer();
    return server.empty() ? base : server;
}

wxString PlantoryStore::StoreURL(const wxString& base, const wxString& version, const wxString& serial,
                                 const wxString& rt)
{
    const wxString query = "version=" + version + "&serial=" + serial + "&rt=" + rt + "&ison=1";
    const wxScopedCharBuffer bytes = query.utf8_str();
    return base + "?" +
           Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.length(), false);
}

void PlantoryStore::ShowStartPage(InstallPlugins* dialog_, const wxString& host_,
                                  ZentaroWindowInterface* webView_)
{
    dialog = dialog_;
    host = host_;
    webView = webView_;
    webView->LoadURL(LocalPageURL("HTML/index.htm"));
    dialog->SetStatusText(host.empty() ? InstallMsgLoadingPlantory : InstallMsgCheckingNadrix);
}

void PlantoryStore::CheckAccess(int result)
{
    if (result == 1)
    {
        webView->LoadURL(LocalPageURL("HTML/error_nadrix_connection_failed.htm"));
        return;
    }
    if (result != 0 && result != 3)
        return;
    if (LocalSmbServerAnswers())
    {
        LoadStore();
        return;
    }
    int32_t version = 0;
    if (Gestalt(gestaltSystemVersion, &version) != 0)
        return;
    webView->LoadURL(LocalPageURL(version < FirstVersionOfFragment3 ? InstallMsgHelpNetworkBefore105
                                                                    : InstallMsgHelpNetwork));
}

void PlantoryStore::LoadStore()
{
    wxString serial;
    wxString version;
    // Each call runs the event loop while it waits, and the window may be closed meanwhile.
    wxWeakRef<InstallPlugins> window(dialog);
    NadrixXMLRPC client;
    Nadrix::GetSerial(client, host, &serial);
    if (!InstallPlugins::StillOpen(window))
        return;
    Nadrix::GetVersionInfo(client, host, &version, nullptr);
    if (!InstallPlugins::StillOpen(window))
        return;
    dialog->SetStatusText(InstallMsgLoadingPlantory);
    webView->LoadURL(StoreURL(StoreBaseURL(), version, serial,
                              wxString(NADRIX_PROGRAM_VERSION) + "." + ProgramBuildDate()));
}

void PlantoryStore::OnNavigate(ZentaroNavigateEvent& event)
{
    const wxString url = event.GetString();
    if (url.empty())
        return;

    // A page can ask for new windows without end and without a click: such a request starts nothing here,
    // neither an installation nor a download, and only a person's click sends a web page to the browser.
    if (event.IsNewWindow())
    {
        event.Veto();
        if (OpensInBrowser(event))
            InstallDesktop::launchBrowser(url);
        return;
    }

    if (event.IsIntercepted())
    {
        event.Veto();
        if (!dialog)
            return;
        // wxURI reads no path from the "file:////" form in which the web view hands on local files, so a
        // file URL goes on as it came.
        const wxURI uri(url);
        wxCommandEvent* install = new wxCommandEvent(wxEVT_INSTALL_FILE, 0);
        install->SetString(uri.GetScheme() == "file" ? url : uri.BuildURI());
        install->SetInt(event.IsNamedByPage() ? InstallFileNamedByPage : InstallFileFromStoreWindow);
        wxQueueEvent(dialog, install);
        return;
    }

    if (!IsDesktopDownload(url))
        return;

    // The download runs the event loop (its progress dialog, the replace question): the window may be closed
    // meanwhile.
    event.Veto();
    const bool inWindow = dialog != nullptr;
    wxWeakRef<InstallPlugins> window(dialog);
    HTTPFetch fetch;
    const bool fetched = fetch.Fetch(url, "", "", true);
    // A window closed meanwhile saves nothing.
    if (!fetched || (inWindow && !InstallPlugins::StillOpen(window)))
        return;
    // The link's ending let the download begin, but the server may name the file otherwise: the file on the
    // desktop must be of the kind that the link promised.
    if (!IsDesktopDownload(fetch.FileName()))
    {
        wxLogError("%s", wxString::Format(DownloadKindRefused, fetch.FileName(), url));
        return;
    }
    const wxString path = fetch.SaveAs(GetDesktopFolder(), true);
    if (path.empty())
    {
        InstallDesktop::messageBox("Unable to write file to disk", "Message", wxOK | wxCENTRE, nullptr);
        return;
    }
    wxString finderPath = path;
    finderPath.Replace("/", ":");
    const wxString script =
        "tell application \"Finder\"\nactivate\nreveal item \"" + finderPath + "\" of startup disk\nend tell";
    RunAppleScript(script.utf8_str());
}

bool PlantoryStore::CanQuit()
{
    return true;
}
