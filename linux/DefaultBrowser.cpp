// Opens web pages with g_app_info_launch_default_for_uri_async, which looks the browser up and starts it
// without blocking (the synchronous launch waits on GVfs when no browser is registered for the scheme).
#include "linux/DefaultBrowser.h"

#include <gdk/gdk.h>
#include <gio/gio.h>
#include <wx/uri.h>

#include <cstdio>

namespace
{
void OnLaunched(GObject*, GAsyncResult* result, gpointer data)
{
    g_autofree char* url = static_cast<char*>(data);
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error))
        std::fprintf(stderr, "Could not open %s in the web browser: %s\n", url, error->message);
}
} // namespace

bool IsWebURL(const wxString& url)
{
    const wxString scheme = wxURI(url).GetScheme().Lower();
    return scheme == "http" || scheme == "https";
}

bool OpenInDefaultBrowser(const wxString& url)
{
    if (!IsWebURL(url))
        return false;
    // The display's launch context gives the browser the startup notification a desktop expects.
    g_autoptr(GAppLaunchContext) context = nullptr;
    if (GdkDisplay* display = gdk_display_get_default())
        context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
    const wxScopedCharBuffer bytes = url.utf8_str();
    g_app_info_launch_default_for_uri_async(bytes.data(), context, nullptr, OnLaunched,
                                            g_strdup(bytes.data()));
    return true;
}
