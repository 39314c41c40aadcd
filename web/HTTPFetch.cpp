// The HTTP fetcher: a plain GET to port 80 of the link's server, the body held in memory, then written to a
// file named by the response's Content-Disposition, the URL, or a unique temporary name.
#include "web/HTTPFetch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include "InstallMessages.h"
#include "web/TransferProgress.h"

namespace
{
const wxString DownloadingTitle = _("Downloading...");
const wxString ReplaceQuestion = _("The file %s already exists.  Do you want to replace it?");
const wxString ChooseSaveLocation = _("Choose Save Location");
const wxString FilesizeUnknown = _("Filesize unknown");

const int ReadBlockSize = 1024;
const size_t ChunkSize = 64 * 1024;
const int TimeoutSeconds = 45;

// A file name that came from the network may name no other folder: keep its last component only, and refuse
// the names that stand for a folder.
wxString SafeFileName(const wxString& name)
{
    const size_t slash = name.find_last_of("/\\");
    const wxString last = slash == wxString::npos ? name : name.Mid(slash + 1);
    if (last == "." || last == "..")
        return "";
    return last;
}

// The same for a file that is handed on as a file URL: "%", "#" and "?" are written as "_", since the URL's
// reader would take them for an escape, a fragment or a query, and so for another file.
wxString SafeFileNameForURL(const wxString& name)
{
    wxString safe = SafeFileName(name);
    for (const char* special : {"%", "#", "?"})
        safe.Replace(special, "_");
    return safe;
}

// "Content-Length" as "%d" would read it: optional blanks and sign, then digits; kept within int.
bool ParseContentLength(const wxString& header, int& length)
{
    const wxScopedCharBuffer text = header.utf8_str();
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.data(), &end, 10);
    if (end == text.data())
        return false;
    if (value > INT_MAX || errno == ERANGE)
        length = value < 0 ? INT_MIN : INT_MAX;
    else if (value < INT_MIN)
        length = INT_MIN;
    else
        length = static_cast<int>(value);
    return true;
}

// Closes the file and reports whether everything written reached it.
bool WriteAndClose(FILE* file, const char* data, size_t size)
{
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
} // namespace

size_t HTTPFetch::maxBodySize = 512u * 1024 * 1024;

std::function<int(const wxString&, const wxString&, long)> HTTPFetch::messageBox =
    [](const wxString& message, const wxString& caption, long style)
{ return wxMessageBox(message, caption, style); };

std::function<wxString(const wxString&, const wxString&, const wxString&, const wxString&, const wxString&,
                       int)>
    HTTPFetch::fileSelector = [](const wxString& title, const wxString& defaultDir,
                                 const wxString& defaultName, const wxString& defaultExtension,
                                 const wxString& wildcard, int flags)
{ return wxFileSelector(title, defaultDir, defaultName, defaultExtension, wildcard, flags); };

HTTPFetch::HTTPFetch()
{
    parsedUrl = wxString();
}

HTTPFetch::~HTTPFetch() = default;

bool HTTPFetch::Fetch(const wxString& url, const wxString& user, const wxString& password, bool showProgress)
{
    body.clear();
    parsedUrl = url;

    http.SetNotify(wxSOCKET_CONNECTION_FLAG);
    http.Notify(true);
    http.SetHeader("Content-type", "text/html; charset=utf-8");
    http.SetTimeout(TimeoutSeconds);

    // Credentials kept from an earlier fetch go only to the server they were given for, never to another one
    // over plain HTTP.
    if (parsedUrl.GetServer() != credentialsServer)
    {
        http.SetUser("");
        http.SetPassword("");
    }
    if (parsedUrl.HasUserInfo())
    {
        http.SetUser(wxURI::Unescape(parsedUrl.GetUser()));
        http.SetPassword(wxURI::Unescape(parsedUrl.GetPassword()));
        credentialsServer = parsedUrl.GetServer();
    }
    else if (!user.empty())
    {
        http.SetUser(user);
        http.SetPassword(password);
        credentialsServer = parsedUrl.GetServer();
    }

    // Port 0 is the standard HTTP port: the URL's own port and scheme play no part.
    http.Connect(parsedUrl.GetServer(), 0);

    wxString path = parsedUrl.GetPath();
    if (path.empty())
        path = "/";
    if (parsedUrl.HasQuery())
        path += "?" + parsedUrl.GetQuery();

    std::unique_ptr<wxInputStream> stream;
    {
        // wx reads the status line and headers in a loop that never ends when the server closes the
        // connection first, if its waits run the GUI's event loop. With no loop active it waits by select,
        // with the time-out, and sees the closed connection; the fetch blocks the GUI either way.
        wxEventLoopActivator noEventLoop(nullptr);
        stream.reset(http.GetInputStream(path));
    }
    bool ok = false;
    std::unique_ptr<TransferProgress> progress;
    const wxString shownUrl = LoggableUrl(url);

    if (http.GetError() != wxPROTO_NOERR || !stream)
    {
        LogFailure(wxString::Format(_("Download of '%s' failed (0x%x)"), shownUrl,
                                    static_cast<int>(http.GetError())));
    }
    else
    {
        // Without a Content-Length the body runs to the end of the connection.
        const wxString lengthHeader = http.GetHeader("Content-Length");
        contentLength = 0;
        const bool lengthKnown = ParseContentLength(lengthHeader, contentLength);
        if (lengthKnown && contentLength < 1)
        {
            LogFailure(wxString::Format(_("Download of '%s' failed - empty file"), shownUrl));
        }
        else if (lengthKnown && static_cast<size_t>(contentLength) > maxBodySize)
        {
            wxLogError("%s", wxString::Format(_("Download of '%s' failed - file too large"), shownUrl));
        }
        else
        {
            if (lengthKnown)
                body.reserve(contentLength);
            if (showProgress)
            {
                progress.reset(new TransferProgress);
                progress->Create(nullptr, DownloadingTitle, wxPD_AUTO_HIDE);
            }

            // The body is taken in blocks of 1 KiB. Underneath, each socket read takes whatever has arrived
            // (up to 64 KiB): one wait for the network per arrival rather than per block, and a stall costs
            // exactly one time-out. The socket is read directly, as the response stream would read it, with
            // the stream's rule for the end: the announced length, or the server closing the connection.
            http.SetFlags(wxSOCKET_NONE);
            std::vector<char> pending(ChunkSize);
            size_t filled = 0;
            size_t taken = 0; // bytes read from the socket so far
            int received = 0;
            bool more = true;
            while (more)
            {
                size_t want = pending.size() - filled;
                if (lengthKnown)
                    want = std::min(want, static_cast<size_t>(contentLength) - taken);
                size_t got = 0;
                if (want > 0)
                {
                    http.Read(pending.data() + filled, want);
                    got = http.LastCount();
                }
                taken += got;
                filled += got;
                // A read may bring bytes that were already buffered and still end in the time-out.
                const bool stalled = want > 0 && http.LastError() == wxSOCKET_TIMEDOUT;
                const bool ended =
                    got == 0 || stalled || (lengthKnown && taken >= static_cast<size_t>(contentLength));

                // Whole blocks now; the last, shorter block once the body has ended.
                size_t offset = 0;
                while (more && (filled - offset >= ReadBlockSize || (ended && filled > offset)))
                {
                    const size_t count = std::min<size_t>(ReadBlockSize, filled - offset);
                    if (body.size() + count > maxBodySize)
                    {
                        wxLogError("%s",
                                   wxString::Format(_("Download of '%s' failed - file too large"), shownUrl));
                        more = false;
                        break;
                    }
                    received += static_cast<int>(count);
                    if (progress)
                    {
                        bool goOn;
                        if (lengthKnown)
                        {
                            long divisor = 1;
                            const wxString unit = TransferProgress::SizeUnit(received, divisor);
                            goOn = progress->UpdateBytes(1.0f, received / divisor, contentLength / divisor,
                                                         unit, unit, "Downloaded");
                        }
                        else
                        {
                            goOn = progress->Update(1.0f, FilesizeUnknown);
                        }
                        // A cancel drops the block just read.
                        if (!goOn)
                        {
                            more = false;
                            break;
                        }
                    }
                    body.insert(body.end(), pending.data() + offset, pending.data() + offset + count);
                    offset += count;
                }
                std::memmove(pending.data(), pending.data() + offset, filled - offset);
                filled -= offset;

                if (more && ended)
                {
                    more = false;
                    if (stalled)
                        LogFailure(wxString::Format(_("Download of '%s' failed (0x%x)"), shownUrl,
                                                    static_cast<int>(wxPROTO_NETERR)));
                    else
                        ok = true;
                }
            }
        }
    }

    if (progress)
        progress->Destroy();
    stream.reset();
    http.Close();
    return ok;
}

wxString HTTPFetch::GetContentType()
{
    return http.GetHeader("Content-Type");
}

wxString HTTPFetch::SaveToFile(const wxString& extension, bool text)
{
    if (body.empty())
    {
        messageBox(InstallMsgNoData, InstallMsgCaption, wxOK | wxICON_ERROR);
        return "";
    }

    const wxString tempDir = wxStandardPaths::Get().GetTempDir();
    const wxString disposition = http.GetHeader("Content-Disposition");
    const int at = disposition.Find("filename=");
    // The name keeps its quotes and any later parameters, as the server sent it.
    const wxString name = at == wxNOT_FOUND ? wxString() : SafeFileNameForURL(disposition.Mid(at + 9));

    wxString path;
    if (!name.empty())
    {
        path = tempDir + "/" + name;
    }
    else
    {
        // Reserves the unique name by creating the file empty; with an extension the data goes beside it.
        path = wxFileName::CreateTempFileName(tempDir + "/voze");
        if (path.empty())
        {
            wxLogError("%s", wxString::Format(InstallMsgCannotOpenForWriting, tempDir + "/voze"));
            return "";
        }
        if (!extension.empty())
        {
            if (path.Right(4).Lower() == ".tmp")
                path.RemoveLast(4);
            path += "." + extension;
        }
    }

    FILE* file = wxFopen(path, "wb");
    if (!file)
    {
        wxLogError("%s", wxString::Format(InstallMsgCannotOpenForWriting, path));
        return "";
    }

    bool written;
    if (text)
    {
        const auto end = std::find(body.begin(), body.end(), '\0');
        std::vector<char> lines;
        lines.reserve(end - body.begin());
        for (auto it = body.begin(); it != end; ++it)
        {
            if (*it != '\r')
                lines.push_back(*it);
        }
        written = WriteAndClose(file, lines.data(), lines.size());
    }
    else
    {
        written = WriteAndClose(file, body.data(), body.size());
    }
    if (!written)
    {
        wxLogError("%s", wxString::Format(InstallMsgErrorWritingFile, path));
        return "";
    }
    return path;
}

wxString HTTPFetch::SaveAs(const wxString& directory, bool askBeforeReplacing)
{
    wxString name;
    const wxString disposition = http.GetHeader("Content-Disposition");
    const int at = disposition.Find("filename=");
    if (at != wxNOT_FOUND)
    {
        name = disposition.Mid(at + 9);
        if (name.StartsWith("\""))
            name.Remove(0, 1);
        if (name.EndsWith("\""))
            name.RemoveLast();
        name = SafeFileName(name);
    }
    if (name.empty())
    {
        // Escapes in the query or path stay as they are in the name.
        const wxString query = parsedUrl.GetQuery();
        if (!query.empty())
        {
            const int equals = query.Find('=', true);
            name = equals == wxNOT_FOUND ? query : query.Mid(equals + 1);
        }
        else
        {
            name = wxFileName(parsedUrl.GetPath()).GetFullName();
        }
        name = SafeFileName(name);
    }

    wxString target = wxFileName(directory, name).GetFullPath();

    if (askBeforeReplacing && wxFileExists(target))
    {
        const int answer =
            messageBox(wxString::Format(ReplaceQuestion, target), InstallMsgCaption, wxYES_NO | wxICON_NONE);
        if (answer != wxYES)
        {
            const wxFileName chosen(target);
            target = fileSelector(ChooseSaveLocation, directory, chosen.GetFullName(), chosen.GetExt(),
                                  chosen.GetExt(), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        }
    }

    if (target.empty())
        return "";

    FILE* file = wxFopen(target, "wb");
    if (!file)
    {
        const wxString reason = wxString::FromUTF8(std::strerror(errno));
        wxLogError("%s", wxString::Format(_("Could not write to file '%s' (error: %s)"), target, reason));
        return "";
    }
    if (!WriteAndClose(file, body.data(), body.size()))
    {
        wxLogError("%s", wxString::Format(InstallMsgErrorWritingFile, target));
        return "";
    }
    return target;
}

// The URL as the log may show it: without the user name and password of its authority.
wxString HTTPFetch::LoggableUrl(const wxString& url) const
{
    size_t start = url.find("://");
    if (start == wxString::npos)
        return url;
    start += 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == wxString::npos)
        end = url.length();
    if (end == start)
        return url;
    const size_t at = url.rfind('@', end - 1);
    if (at == wxString::npos || at < start)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

void HTTPFetch::LogFailure(const wxString& line) const
{
    wxLogError("%s", line);
    wxLogError("%s", InstallMsgWebsiteUnreachable);
}
