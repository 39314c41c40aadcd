// Fetches one resource over HTTP (optionally with a progress dialog) into a file of the program's own in the
// download folder, and saves it from there to a file in the download folder or in a folder the caller names.
#pragma once

#include <chrono>
#include <functional>
#include <utility>
#include <vector>
#include <wx/event.h>
#include <wx/string.h>
#include <wx/uri.h>

class HTTPFetch : public wxEvtHandler
{
public:
    HTTPFetch();
    ~HTTPFetch() override;
    HTTPFetch(const HTTPFetch&) = delete;
    HTTPFetch& operator=(const HTTPFetch&) = delete;

    bool Fetch(const wxString& url, const wxString& user, const wxString& password, bool showProgress);
    wxString GetContentType();
    wxString SaveToFile(const wxString& extension, bool text);
    wxString SaveAs(const wxString& directory, bool askBeforeReplacing);
    // The name under which SaveAs saves the last fetch: the server's (Content-Disposition), else the URL's.
    wxString FileName();

    // The body of the last fetch, read back from its file (for tests).
    std::vector<char> GetBody() const;

    // The fetch's time limit (45 s), replaceable so that tests need not wait it out: it bounds the whole of
    // connecting and receiving the response's header (redirects included), and then each pause in the body.
    static std::chrono::milliseconds timeout;
    // The most header bytes that one fetch takes (64 KiB, far above what real servers send).
    static const size_t maxHeaderSize = 64 * 1024;
    // The most redirects (3xx with a Location, over HTTP or HTTPS) that one fetch follows.
    static const long maxRedirects = 5;

    // The modal questions, replaceable so that tests can answer them. Defaults: wxMessageBox and
    // wxFileSelector with the same arguments.
    static std::function<int(const wxString& message, const wxString& caption, long style)> messageBox;
    static std::function<wxString(const wxString& title, const wxString& defaultDir,
                                  const wxString& defaultName, const wxString& defaultExtension,
                                  const wxString& wildcard, int flags)>
        fileSelector;

private:
    void DropBody();

    // The body: an unnamed file in the download folder, gone when it is closed.
    int bodyFile = -1;
    long long bodySize = 0;
    // The last response's header lines, as (name, value) in the order received.
    std::vector<std::pair<wxString, wxString>> headers;
    wxURI parsedUrl;
    // Credentials are kept from fetch to fetch, but only for the server they were given for.
    wxString user, password, credentialsServer;
    // Set while a fetch waits (the GUI runs meanwhile): the destructor tells the waiting fetch it is gone.
    bool* destroyed = nullptr;
};
