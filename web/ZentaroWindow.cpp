// The store web view's link rules, load reports and downloads.
#include "web/ZentaroWindow.h"

#include <wx/weakref.h>

#include "SupportFolder.h"
#include "linux/DefaultBrowser.h"
#include "web/DownloadFileType.h"

#include <wx/uri.h>

wxDEFINE_EVENT(wxEVT_ZENTARO_NAVIGATE, ZentaroNavigateEvent);
wxDEFINE_EVENT(wxEVT_ZENTARO_PAGE_LOADED, wxCommandEvent);

namespace
{
// A local file handed to the parent: "file:////" and the absolute path, so five slashes in all.
wxString LocalFileURL(const wxString& path)
{
    return "file:////" + path;
}

// The extension of a URL's path: the part of the file name after its last dot.
wxString PathExtension(const wxString& url)
{
    const wxString name = ZentaroWindow::FileURLPath(url).AfterLast('/');
    return name.Find('.', true) == wxNOT_FOUND ? wxString() : name.AfterLast('.');
}

// A URL without its query and fragment.
wxString WithoutQuery(const wxString& url)
{
    return url.BeforeFirst('#').BeforeFirst('?');
}

// The address without an account ("user:password@") in it: the error page shows the address, and a password
// is never shown.
wxString WithoutUserInfo(const wxString& url)
{
    const size_t scheme = url.find("://");
    if (scheme == wxString::npos)
        return url;
    const size_t start = scheme + 3;
    const size_t end = url.find_first_of("/?#", start);
    const wxString authority = url.substr(start, end == wxString::npos ? wxString::npos : end - start);
    const size_t at = authority.rfind('@');
    if (at == wxString::npos)
        return url;
    return url.Left(start) + url.Mid(start + at + 1);
}

// The same page, however WebKit chose to write its URL, whatever it was told in its query.
bool SamePage(const wxString& a, const wxString& b)
{
    return wxURI(WithoutQuery(a)).BuildUnescapedURI() == wxURI(WithoutQuery(b)).BuildUnescapedURI();
}

// The longest address the error page is told; a longer one is cut and ends in "...".
const size_t MaxShownAddress = 1000;

// Every byte of the text's UTF-8 but the unreserved characters as %XX, for a query value.
wxString QueryValue(const wxString& text)
{
    static const char hex[] = "0123456789ABCDEF";
    wxString encoded;
    const wxScopedCharBuffer bytes = text.utf8_str();
    for (size_t i = 0; i < bytes.length(); ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(bytes.data()[i]);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved)
            encoded += wxUniChar(byte);
        else
        {
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0xf];
        }
    }
    return encoded;
}
} // namespace

bool OpensInBrowser(const ZentaroNavigateEvent& event)
{
    return event.IsNewWindow() && event.IsUserGesture() && IsWebURL(event.GetString());
}

ZentaroWindow::ZentaroWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                             long style)
{
    Create(parent, id, "", pos, size, style, wxDefaultValidator, "webkitctrl");
}

ZentaroWindow::~ZentaroWindow() = default;

void ZentaroWindow::LoadURL(const wxString& url)
{
    wxWebKitCtrl::LoadURL(url);
}

void ZentaroWindow::SetPageSource(const wxString& source)
{
    wxWebKitCtrl::SetPageSource(source, "");
}

wxString ZentaroWindow::ErrorPageURL()
{
    return LocalPageURL("HTML/error_web_connection_failed.htm");
}

wxString ZentaroWindow::ErrorPageURL(const wxString& failedAddress)
{
    // The address the person can check: the query of a store URL is the program's own encoding, no help, and
    // an account in it is not shown.
    wxString address = WithoutUserInfo(WithoutQuery(failedAddress));
    if (address.length() > MaxShownAddress)
        address = address.Left(MaxShownAddress) + "...";
    if (address.empty())
        return ErrorPageURL();
    return ErrorPageURL() + "?address=" + QueryValue(address);
}

wxString ZentaroWindow::FileURLPath(const wxString& url)
{
    const wxURI uri(url);
    if (!uri.GetPath().empty() || !url.StartsWith("file:"))
        return uri.GetPath();
    // wxURI gives no path for more than three slashes: any number of them stands for the root.
    wxString path = url.Mid(5);
    path = path.BeforeFirst('?').BeforeFirst('#');
    const size_t start = path.find_first_not_of('/');
    return start == wxString::npos ? wxString("/") : "/" + path.Mid(start);
}

void ZentaroWindow::SendToParent(wxEvent& event)
{
    if (wxWindow* parent = GetParent())
        parent->GetEventHandler()->ProcessEvent(event);
}

void ZentaroWindow::OnBeforeLoad(wxWebKitBeforeLoadEvent& event)
{
    const wxString url = event.GetURL();
    // Pages made from HTML text pass untouched.
    if (url.StartsWith("applewebdata"))
        return;
    if (url.empty())
        return;

    ZentaroNavigateEvent navigate(wxEVT_ZENTARO_NAVIGATE);
    navigate.SetString(url);

    DownloadFileType types;
    // The scheme words are compared case-sensitively on the first characters only. A new-window request
    // fetches nothing: the parent never loads or installs what one asks for.
    if (!event.IsNewWindow() && (url.StartsWith("zodazev") || url.StartsWith("plantory")))
    {
        navigate.SetIntercepted(true);
        if (fetching)
        {
            event.Cancel();
            return;
        }
        fetching = true;
        // The fetch runs the event loop while it waits, so the window may be closed before it returns.
        wxWeakRef<ZentaroWindow> alive(this);
        const bool fetched = fetcher.Fetch(url, "", "", true);
        if (!alive)
        {
            event.Cancel();
            return;
        }
        fetching = false;
        if (!fetched)
            event.Cancel();
        else
        {
            const wxString extension = types.ExtensionForMimeType(fetcher.GetContentType());
            const wxString path = fetcher.SaveToFile(extension, types.IsTextExtension(extension));
            if (!path.empty())
                navigate.SetString(LocalFileURL(path));
        }
    }
    else if (url.StartsWith("file"))
    {
        if (types.IsInstallerExtension(PathExtension(url)))
        {
            navigate.SetIntercepted(true);
            navigate.SetNamedByPage(true);
        }
    }

    navigate.SetNewWindow(event.IsNewWindow());
    navigate.SetUserGesture(event.IsUserGesture());
    SendToParent(navigate);
    if (navigate.IsVetoed())
        event.Cancel();
}

void ZentaroWindow::OnDownloadStateChanged(wxWebKitDownloadStateChangedEvent&) {}

void ZentaroWindow::OnStateChanged(wxWebKitStateChangedEvent& event)
{
    if (event.GetState() == wxWEBKIT_STATE_STOP)
    {
        wxCommandEvent loaded(wxEVT_ZENTARO_PAGE_LOADED, GetId());
        loaded.SetEventObject(this);
        SendToParent(loaded);
    }
    else if (event.GetState() == wxWEBKIT_STATE_FAILED)
    {
        // When the error page itself cannot be loaded, the failed page stays: loading it again would fail
        // again, for ever.
        if (!SamePage(event.GetURL(), ErrorPageURL()))
            wxWebKitCtrl::LoadURL(ErrorPageURL(event.GetURL()));
    }
}

void ZentaroWindow::OnDownloadStartStop(wxWebKitDownloadStartStopEvent& event)
{
    if (!event.GetPath().empty())
        downloadPath = event.GetPath();
    if (event.IsStop())
    {
        ZentaroNavigateEvent navigate(wxEVT_ZENTARO_NAVIGATE);
        navigate.SetString(LocalFileURL(downloadPath));
        navigate.SetIntercepted(true);
        SendToParent(navigate);
    }
}

// The event table, kept as wx lays it out.
// clang-format off
wxBEGIN_EVENT_TABLE(ZentaroWindow, ZentaroWindowInterface)
    EVT_WEBKIT_BEFORE_LOAD(ZentaroWindow::OnBeforeLoad)
    EVT_WEBKIT_DOWNLOAD_STATE_CHANGED(ZentaroWindow::OnDownloadStateChanged)
    EVT_WEBKIT_STATE_CHANGED(ZentaroWindow::OnStateChanged)
    EVT_WEBKIT_DOWNLOAD_START_STOP(ZentaroWindow::OnDownloadStartStop)
wxEND_EVENT_TABLE()
