// Fetches one resource over plain HTTP into memory (optionally with a progress dialog) and saves it to a file
// in the temporary directory or in a folder the caller names.
#pragma once

#include <functional>
#include <vector>
#include <wx/event.h>
#include <wx/protocol/http.h>
#include <wx/string.h>
#include <wx/url.h>

class HTTPFetch : public wxEvtHandler
{
public:
    HTTPFetch();
    ~HTTPFetch() override;

    bool Fetch(const wxString& url, const wxString& user, const wxString& password, bool showProgress);
    wxString GetContentType();
    wxString SaveToFile(const wxString& extension, bool text);
    wxString SaveAs(const wxString& directory, bool askBeforeReplacing);

    const std::vector<char>& GetBody() const { return body; }

    // A body larger than this (512 MiB) is refused, so a response that never ends cannot exhaust memory.
    static size_t maxBodySize;

    // The modal questions, replaceable so that tests can answer them. Defaults: wxMessageBox and
    // wxFileSelector with the same arguments.
    static std::function<int(const wxString& message, const wxString& caption, long style)> messageBox;
    static std::function<wxString(const wxString& title, const wxString& defaultDir,
                                  const wxString& defaultName, const wxString& defaultExtension,
                                  const wxString& wildcard, int flags)>
        fileSelector;

private:
    wxString LoggableUrl(const wxString& url) const;
    void LogFailure(const wxString& line) const;

    std::vector<char> body;
    wxHTTP http;
    wxURL parsedUrl;
    int contentLength = 0;
    // The server that the credentials held by `http` were given for.
    wxString credentialsServer;
};
