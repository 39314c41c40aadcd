// The HTTP fetcher against the test server on 127.0.5.1:80: what goes on the wire, what the log says, and
// where and under which names the saves write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <wx/base64.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/protocol/protocol.h>
#include <wx/regex.h>

#include "web/HTTPFetch.h"
#include "support/HttpTestServer.h"
#include "web/LogCapture.h"
#include "web/TransferProgress.h"
#include "web/WebTestSupport.h"

namespace
{
const char* const ServerAddress = "127.0.5.1";
// Nothing listens here: connections are refused.
const char* const DeadAddress = "127.0.5.2";

using webtest::BodyText;
using webtest::ReadFile;

// Builds the Authorization value the server log should show for a user:password pair. For example,
// "alice:pw" gives "Basic YWxpY2U6cHc=".
std::string Basic(const std::string& credentials)
{
    // utf8_str turns the wxString from wxBase64Encode into bytes, so it can be appended to a
    // std::string.
    return "Basic " + std::string(wxBase64Encode(credentials.data(), credentials.size()).utf8_str());
}

// Joins base and name with '/' and creates that folder with owner-only permissions. It returns the
// joined path for the fixture to keep.
std::string MakeFolder(const std::string& base, const std::string& name)
{
    const std::string path = base + "/" + name;
    ::mkdir(path.c_str(), 0700);
    return path;
}

// The fixture shares one server across the suite and gives each test a fresh scratch tree. It
// swaps HTTPFetch's message-box and file-chooser hooks for recorders, so tests run with no user
// and can check exactly what would have been asked.
class HTTPFetchTest : public testing::Test
{
protected:
    // Runs once before any test in the suite. It seeds the server root with the files that the
    // scheme and save tests fetch.
    static void SetUpTestSuite()
    {
        server = new HttpTestServer(ServerAddress);
        // If the server does not start, the ASSERT returns from this function, so none of the
        // writes below run.
        ASSERT_TRUE(server->Start()) << "the test HTTP server did not start on " << ServerAddress;
        server->WriteFile("a.xml", "<doc>a</doc>");
        ::mkdir((server->Root() + "/files").c_str(), 0700);
        server->WriteFile("files/setup.zip", "PK-zip-bytes");
        // This file backs the "/files/set%20up.zip" case in
        // SaveAsNamesTheFileAfterTheQueryOrThePath.
        server->WriteFile("files/set up.zip", "PK-blank");
    }

    static void TearDownTestSuite()
    {
        // The static pointer is cleared so it does not keep the address of a deleted server.
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        // Each test its own temporary directory (the fetcher's SaveToFile target) and save folder.
        char folder[] = "/tmp/nadrix-fetch-test-XXXXXX";
        // mkdtemp fills in the XXXXXX in place and returns null on failure. A fatal failure in
        // SetUp skips the test body, so no test runs with an empty scratch path.
        ASSERT_NE(mkdtemp(folder), nullptr);
        scratch = folder;
        tempDir = MakeFolder(scratch, "tmp");
        saveDir = MakeFolder(scratch, "save");
        // Overwriting TMPDIR makes the fetcher's temporary directory this test's own tmp folder.
        // The downloadDir computed below then names the private folder inside it, keyed by
        // effective user id: for uid 1000 it ends in "-1000".
        setenv("TMPDIR", tempDir.c_str(), 1);
        // Where the fetcher keeps and saves what it downloads: a private folder inside the temporary one.
        downloadDir = tempDir + "/nadrixremote-" + std::to_string(geteuid());
        // Each question is recorded and answered with `answer`, which defaults to wxYES. This lets
        // SaveAsAsksBeforeReplacing steer the replace prompt either way.
        HTTPFetch::messageBox = [this](const wxString& message, const wxString& caption, long style)
        {
            questions.push_back({message, caption, style});
            return answer;
        };
        // Each call is recorded and answered with selectorAnswer. An empty answer stands for the
        // user cancelling the chooser.
        HTTPFetch::fileSelector = [this](const wxString& title, const wxString& dir, const wxString& name,
                                         const wxString& ext, const wxString& wildcard, int flags)
        {
            selectorCalls.push_back({title, dir, name, ext, wildcard, flags});
            return selectorAnswer;
        };
    }

    void TearDown() override
    {
        // Observers set by tests capture locals by reference, so they must not outlive the test
        // that set them.
        TransferProgress::observer = nullptr;
        // Puts the static timeout back to its 45-second default, in case a test changed it.
        HTTPFetch::timeout = std::chrono::seconds(45);
        webtest::RemoveFolder(scratch);
    }

    // The request log's line for the last request.
    std::string LastRequest() const
    {
        // Each log line holds the method, the path with its query, and the Authorization value,
        // separated by tabs. The last field is empty when no credentials were sent.
        const auto lines = server->Requests();
        // Returns an empty string instead of calling back() on an empty vector, so a missing
        // request fails the comparison.
        return lines.empty() ? std::string() : lines.back();
    }

    // One recorded messageBox call: its text, caption and style flags.
    struct Question
    {
        wxString message, caption;
        long style;
    };
    // One recorded fileSelector call, with all six arguments as passed.
    struct SelectorCall
    {
        wxString title, dir, name, ext, wildcard;
        int flags;
    };

    static HttpTestServer* server;
    std::string scratch, tempDir, downloadDir, saveDir;
    std::vector<Question> questions;
    std::vector<SelectorCall> selectorCalls;
    int answer = wxYES;
    wxString selectorAnswer;
};

HttpTestServer* HTTPFetchTest::server = nullptr;

TEST_F(HTTPFetchTest, RequestsPort80WhateverPortTheUrlNames)
{
    HTTPFetch fetch;
    // The header fixes port 80 for the test server, so success here shows the port in the URL is
    // ignored.
    ASSERT_TRUE(
        fetch.Fetch(wxString::Format("http://%s:8080/_/body?text=hello", ServerAddress), "", "", false))
        << "a URL naming port 8080 must still be fetched from port 80";
    EXPECT_EQ(BodyText(fetch), "hello");
    EXPECT_EQ(LastRequest(), "GET\t/_/body?text=hello\t");
}

TEST_F(HTTPFetchTest, SendsTheUrlsUserInformationEvenWhenOtherCredentialsArePassed)
{
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(wxString::Format("http://bob:s3cret@%s/_/body?text=x", ServerAddress), "alice",
                            "pw", false));
    // The URL's own user information wins over the alice/pw arguments.
    EXPECT_EQ(LastRequest(), "GET\t/_/body?text=x\t" + Basic("bob:s3cret"));
}

TEST_F(HTTPFetchTest, SendsTheCallersCredentialsAndKeepsThemForTheNextFetch)
{
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/body?text=1"), "alice", "pw", false));
    EXPECT_EQ(LastRequest(), "GET\t/_/body?text=1\t" + Basic("alice:pw"));
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/body?text=2"), "", "", false));
    EXPECT_EQ(LastRequest(), "GET\t/_/body?text=2\t" + Basic("alice:pw"))
        << "an empty user name leaves the fetcher's credentials as they were";
}

TEST_F(HTTPFetchTest, KeptCredentialsAreNotSentToAnotherServer)
{
    // A second server at its own address, so its request log holds only requests sent to it.
    HttpTestServer other("127.0.5.4");
    ASSERT_TRUE(other.Start()) << "the second test HTTP server did not start";
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/body?text=1"), "alice", "pw", false));
    ASSERT_TRUE(fetch.Fetch(other.Url("/_/body?text=2"), "", "", false));
    const auto lines = other.Requests();
    ASSERT_FALSE(lines.empty());
    // An empty last field means no Authorization header reached the second server.
    EXPECT_EQ(lines.back(), "GET\t/_/body?text=2\t") << "credentials given for one server reached another";
}

TEST_F(HTTPFetchTest, DoesNotSendTheFragment)
{
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/body?text=x#part-2"), "", "", false));
    // "#part-2" is left out of the request line, while the query stays.
    EXPECT_EQ(LastRequest(), "GET\t/_/body?text=x\t");
}

TEST_F(HTTPFetchTest, FetchesTheStoresOwnSchemesOverHttp)
{
    // Each custom scheme must be fetched as plain http from the same server.
    const char* const schemes[] = {"zodazev", "plantory", "zodazevx"};
    for (const char* scheme : schemes)
    {
        HTTPFetch fetch;
        const wxString url = wxString::Format("%s://%s/a.xml?id=7", scheme, ServerAddress);
        ASSERT_TRUE(fetch.Fetch(url, "", "", false)) << url;
        EXPECT_EQ(BodyText(fetch), "<doc>a</doc>") << url;
        EXPECT_EQ(LastRequest(), "GET\t/a.xml?id=7\t") << url;
        // The content type comes from the server's response for the .xml file.
        EXPECT_EQ(fetch.GetContentType(), "text/xml") << url;
    }
}

TEST_F(HTTPFetchTest, AnnouncedLengthZeroFailsAsEmptyWithoutADialog)
{
    int dialogs = 0;
    // The observer runs for each TransferProgress event, so a count of 0 means no progress display
    // appeared even though the last Fetch argument asks for one.
    TransferProgress::observer = [&](TransferProgress&) { ++dialogs; };
    LogCapture log;
    HTTPFetch fetch;
    const wxString url = server->Url("/_/bytes?size=0");
    // size=0 makes the server announce a length of 0.
    EXPECT_FALSE(fetch.Fetch(url, "", "", true));
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0], "Download of '" + url + "' failed - empty file");
    EXPECT_EQ(log.errors[1],
              "The website could not be contacted.  Please check your network cables and try again.");
    EXPECT_EQ(dialogs, 0) << "no progress dialog for an empty response";
}

TEST_F(HTTPFetchTest, BodyShorterThanAnnouncedSucceedsWithWhatCame)
{
    LogCapture log;
    HTTPFetch fetch;
    // Only 10 of the announced 100 bytes arrive. The fetch still succeeds with those 10 and logs
    // nothing.
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=10&announce=100"), "", "", false));
    EXPECT_EQ(fetch.GetBody().size(), 10u);
    EXPECT_TRUE(log.errors.empty());
}

// A length below 1 fails as an empty file; so does one that is no number, which leaves the length at 0 (and
// which libcurl refuses with the header); text after the digits is ignored, as "%d" ignores it.
TEST_F(HTTPFetchTest, AnnouncedLengthThatIsNegativeOrNoNumberFailsAsEmptyWithoutADialog)
{
    int dialogs = 0;
    TransferProgress::observer = [&](TransferProgress&) { ++dialogs; };
    // "-5" and "-2147483648" are below 1. "abc" has no digits, so the length stays 0. "0x10" reads
    // as 0, because "%d" stops at the 'x'.
    for (const char* announced : {"-5", "-2147483648", "abc", "0x10"})
    {
        LogCapture log;
        HTTPFetch fetch;
        // The body really has 16 bytes, so the failure comes only from the announced length.
        const wxString url = server->Url(std::string("/_/bytes?size=16&announce=") + announced);
        EXPECT_FALSE(fetch.Fetch(url, "", "", true)) << announced;
        ASSERT_EQ(log.errors.size(), 2u) << announced;
        EXPECT_EQ(log.errors[0], "Download of '" + url + "' failed - empty file") << announced;
        EXPECT_EQ(log.errors[1],
                  "The website could not be contacted.  Please check your network cables and try again.");
        EXPECT_EQ(dialogs, 0) << announced << ": no progress dialog for an empty response";
    }
}

// HTTP frames a body by its announced length: what a server sends beyond it is no part of the download.
TEST_F(HTTPFetchTest, BodyLongerThanAnnouncedIsCutToTheAnnouncedLength)
{
    LogCapture log;
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=100&announce=10"), "", "", false));
    const std::vector<char> body = fetch.GetBody();
    // The bytes endpoint sends byte values counting up from 0, so the first ten are 0 to 9.
    EXPECT_EQ(std::vector<char>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), body)
        << "expected the first 10 of the 100 bytes sent, got " << body.size() << " bytes";
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(HTTPFetchTest, ProgressDialogCountsKilobytesAndHidesAfterTheFirstBlock)
{
    // A snapshot of the dialog's text and visibility, taken at each observer call.
    struct Seen
    {
        wxString message;
        bool shown;
    };
    std::vector<Seen> seen;
    TransferProgress::observer = [&](TransferProgress& progress) {
        seen.push_back({progress.GetDialog()->GetMessage(), progress.GetDialog()->IsShown()});
    };
    HTTPFetch fetch;
    // The server sends 1 KiB blocks a few milliseconds apart, as a slow network would.
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=10240&chunkms=5"), "", "", true));
    EXPECT_EQ(fetch.GetBody().size(), 10240u);
    // 10240 bytes is ten 1024-byte blocks, plus one call at creation, giving 11.
    ASSERT_EQ(seen.size(), 11u) << "creation plus one update per 1024-byte block";
    EXPECT_EQ(seen[0].message, "Initializing...");
    EXPECT_TRUE(seen[0].shown);
    EXPECT_EQ(seen[1].message, "Downloaded 1 k of 10 k");
    EXPECT_FALSE(seen[1].shown) << "the full fraction finishes the auto-hiding dialog at the first block";
    // Index 5 follows the fifth block: 5120 bytes, shown as 5 k.
    EXPECT_EQ(seen[5].message, "Downloaded 5 k of 10 k");
    EXPECT_EQ(seen[10].message, "Downloaded 10 k of 10 k");
}

TEST_F(HTTPFetchTest, ProgressUnitFollowsTheBytesReceived)
{
    std::vector<wxString> messages;
    TransferProgress::observer = [&](TransferProgress& progress)
    { messages.push_back(progress.GetDialog()->GetMessage()); };
    HTTPFetch fetch;
    // 2097152 bytes is 2048 KiB, or 2 MiB.
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=2097152"), "", "", true));
    // More than 1024 messages are needed so that index 1024 exists.
    ASSERT_GT(messages.size(), 1024u);
    // Index 0 is creation, so index n follows n KiB received.
    EXPECT_EQ(messages[10], "Downloaded 10 k of 2048 k");
    EXPECT_EQ(messages[1023], "Downloaded 1023 k of 2048 k");
    // Index 1024 follows 1048576 bytes, the first count shown in MB.
    EXPECT_EQ(messages[1024], "Downloaded 1 MB of 2 MB") << "from 1048576 bytes on, both figures in MB";
    EXPECT_EQ(messages.back(), "Downloaded 2 MB of 2 MB");
}

TEST_F(HTTPFetchTest, CancelInTheDialogFailsTheFetchAndDropsTheBlock)
{
    TransferProgress::observer = [&](TransferProgress& progress)
    {
        // Press Cancel on the dialog as soon as it appears.
        auto* cancel = wxDynamicCast(progress.GetDialog()->FindWindow(wxID_CANCEL), wxButton);
        ASSERT_NE(cancel, nullptr);
        // Clicking only on the creation message means Cancel is pressed before any block is
        // stored.
        if (progress.GetDialog()->GetMessage() == "Initializing...")
        {
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            // The click is handed straight to the button, as a user's click would be, without
            // running an event loop.
            cancel->ProcessWindowEvent(click);
        }
    };
    LogCapture log;
    HTTPFetch fetch;
    EXPECT_FALSE(fetch.Fetch(server->Url("/_/bytes?size=4096"), "", "", true));
    EXPECT_TRUE(fetch.GetBody().empty()) << "the block read when Cancel was seen is dropped";
    EXPECT_TRUE(log.errors.empty()) << "a cancel is no error";
}

TEST_F(HTTPFetchTest, ResponseWithoutLengthIsReadToTheEndWithFilesizeUnknown)
{
    std::vector<wxString> messages;
    TransferProgress::observer = [&](TransferProgress& progress)
    { messages.push_back(progress.GetDialog()->GetMessage()); };
    HTTPFetch fetch;
    // nolength=1 makes the server omit the length, so the body is read until the server closes.
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=5000&nolength=1"), "", "", true));
    EXPECT_EQ(fetch.GetBody().size(), 5000u);
    // At least two messages are expected: creation plus at least one update.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.back(), "Filesize unknown");
}

TEST_F(HTTPFetchTest, FailuresLogTheProtocolErrorAndTheWebsiteLine)
{
    // Each case holds a URL, the protocol error code the log should show, and a label for failure
    // messages.
    struct Case
    {
        wxString url;
        int error;
        const char* what;
    } cases[] = {
        {server->Url("/_/status?code=404"), wxPROTO_NOFILE, "a 404 status"},
        {server->Url("/_/status?code=500"), wxPROTO_NOFILE, "a 500 status"},
        {wxString::Format("http://%s/a.xml", DeadAddress), wxPROTO_CONNERR, "a refused connection"},
        {"http://name.invalid/a.xml", wxPROTO_CONNERR, "a server name that does not resolve"},
        // wx's header reader would wait for ever here if its waits ran the GUI's event loop.
        {server->Url("/_/close"), wxPROTO_NETERR, "a server that closes without answering"},
    };
    // A fresh LogCapture and HTTPFetch per case keep the error counts from piling up across cases.
    for (const Case& c : cases)
    {
        LogCapture log;
        HTTPFetch fetch;
        EXPECT_FALSE(fetch.Fetch(c.url, "", "", true)) << c.what;
        ASSERT_EQ(log.errors.size(), 2u) << c.what;
        // The code is printed in hex. The 404 case in the next test shows as "(0x6)".
        EXPECT_EQ(log.errors[0], wxString::Format("Download of '%s' failed (0x%x)", c.url, c.error))
            << c.what;
        EXPECT_EQ(log.errors[1],
                  "The website could not be contacted.  Please check your network cables and try again.");
    }
}

TEST_F(HTTPFetchTest, LogShowsNoCredentialsAndPercentSignsLiterally)
{
    LogCapture log;
    HTTPFetch fetch;
    // In the format string, "%%" gives a literal '%', so the URL's query ends in "%25s%d%n".
    const wxString url =
        wxString::Format("http://bob:s3cret@%s/_/status?code=404&x=%%25s%%d%%n", ServerAddress);
    EXPECT_FALSE(fetch.Fetch(url, "", "", false));
    ASSERT_EQ(log.errors.size(), 2u);
    // The logged URL loses its user information and keeps the percent sequences as written, so the
    // URL is not used as a format string.
    EXPECT_EQ(log.errors[0],
              wxString::Format("Download of 'http://%s/_/status?code=404&x=%%25s%%d%%n' failed (0x6)",
                               ServerAddress));
    // log.all holds every logged line, not only the errors.
    for (const wxString& line : log.all)
        EXPECT_EQ(line.Find("s3cret"), wxNOT_FOUND) << "credentials in the log: " << line;
}

// Saving ---------------------------------------------------------------------------------------------------

TEST_F(HTTPFetchTest, QuotedDispositionNameKeepsItsQuotesInTempAndLosesThemInSaveAs)
{
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(
        server->Url("/_/bytes?size=100&disposition=attachment;%20filename=%22setup.exe%22"), "", "", false));
    // An empty extension with byte mode. The file takes the server's name as it stands, quotes
    // included.
    const wxString temp = fetch.SaveToFile("", false);
    EXPECT_EQ(temp, wxString(downloadDir + "/\"setup.exe\""));
    EXPECT_EQ(ReadFile(temp).size(), 100u);
    const wxString saved = fetch.SaveAs(saveDir, false);
    EXPECT_EQ(saved, wxString(saveDir + "/setup.exe"));
    EXPECT_EQ(ReadFile(saved).size(), 100u);
}

TEST_F(HTTPFetchTest, DispositionKeepsEverythingAfterFilename)
{
    HTTPFetch fetch;
    ASSERT_TRUE(
        fetch.Fetch(server->Url("/_/bytes?size=5&disposition=attachment;%20filename=a%20b.zip;%20size=5"), "",
                    "", false));
    // Everything after "filename=", including "; size=5", becomes the name.
    EXPECT_EQ(fetch.SaveToFile("zip", false), wxString(downloadDir + "/a b.zip; size=5"))
        << "the extension plays no part when the server names the file";
    EXPECT_EQ(fetch.SaveAs(saveDir, false), wxString(saveDir + "/a b.zip; size=5"));
}

TEST_F(HTTPFetchTest, HostileDispositionNamesStayInsideTheFolder)
{
    // For example, "../../etc/x" loses its folders and becomes "x". In the escaped quote case,
    // only the opening quote is dropped with the folder, so the temporary name keeps the closing
    // one, while SaveAs removes both. In the "%252F" case, the server's decoding leaves "%2F": the
    // temporary name turns '%' into '_', and SaveAs keeps it.
    const struct
    {
        const char* disposition; // as sent, already escaped for the query
        const char* tempName;    // expected name in the temporary directory ("" for a unique temp name)
        const char* saveAsName;  // expected name in the save folder ("" for none written)
    } cases[] = {
        {"filename=../../etc/x", "x", "x"},
        {"filename=/etc/passwd", "passwd", "passwd"},
        {"filename=a/b", "b", "b"},
        {"filename=..%5C..%5Cwin.ini", "win.ini", "win.ini"},
        {"filename=%22../x%22", "x\"", "x"},
        {"filename=..", "", ""},
        {"filename=.", "", ""},
        {"filename=", "", ""},
        // Escapes, fragments and queries would name another file once the temporary file is handed on as a
        // file URL; a name saved where the user finds it keeps them.
        {"filename=..%252F..%252Fetc%252Fx.xml", ".._2F.._2Fetc_2Fx.xml", "..%2F..%2Fetc%2Fx.xml"},
        {"filename=a%23b%3Fc", "a_b_c", "a#b?c"},
    };
    for (const auto& c : cases)
    {
        HTTPFetch fetch;
        ASSERT_TRUE(fetch.Fetch(server->Url(std::string("/_/bytes?size=3&disposition=") + c.disposition), "",
                                "", false));
        const wxString temp = fetch.SaveToFile("", false);
        ASSERT_FALSE(temp.empty()) << c.disposition;
        // Whatever the name, the temporary file lands directly in downloadDir.
        EXPECT_EQ(wxFileName(temp).GetPath(), wxString(downloadDir)) << c.disposition << " gave " << temp;
        if (*c.tempName)
        {
            EXPECT_EQ(wxFileName(temp).GetFullName(), wxString(c.tempName)) << c.disposition;
        }
        else
        {
            // Names that leave nothing usable fall back to a unique temporary name starting with
            // "voze".
            EXPECT_TRUE(wxFileName(temp).GetFullName().StartsWith("voze"))
                << c.disposition << " gave " << temp;
        }

        // Collects whatever SaveAs logs. These cases are judged on the returned path alone.
        LogCapture log;
        const wxString saved = fetch.SaveAs(saveDir, false);
        if (*c.saveAsName)
        {
            EXPECT_EQ(saved, wxString(saveDir + "/" + c.saveAsName)) << c.disposition;
        }
        else if (!saved.empty())
        {
            EXPECT_EQ(wxFileName(saved).GetPath(), wxString(saveDir)) << c.disposition << " gave " << saved;
        }
    }
    // Checks that no case wrote outside both folders.
    EXPECT_FALSE(wxFileExists(scratch + "/x")) << "a file was written outside the folders";
    EXPECT_FALSE(wxFileExists(scratch + "/etc/x"));
}

TEST_F(HTTPFetchTest, SaveAsNamesTheFileAfterTheQueryOrThePath)
{
    const struct
    {
        const char* pathAndQuery;
        const char* name;
    } cases[] = {
        {"/files/setup.zip?id=7&file=setup.exe", "setup.exe"},
        {"/files/setup.zip?id=7&v=2", "2"},
        {"/files/setup.zip", "setup.zip"},
        {"/files/setup.zip?installer", "installer"},
        {"/files/set%20up.zip", "set%20up.zip"},
        {"/files/setup.zip?file=my%20setup.exe", "my%20setup.exe"},
        {"/files/setup.zip?file=../../x", "x"},
        {"/files/setup.zip?file=..%2F..%2Fy", "..%2F..%2Fy"},
    };
    for (const auto& c : cases)
    {
        HTTPFetch fetch;
        ASSERT_TRUE(fetch.Fetch(server->Url(c.pathAndQuery), "", "", false)) << c.pathAndQuery;
        EXPECT_EQ(fetch.SaveAs(saveDir, false), wxString(saveDir + "/" + c.name)) << c.pathAndQuery;
        EXPECT_TRUE(wxFileExists(saveDir + "/" + c.name)) << c.pathAndQuery;
    }
    EXPECT_FALSE(wxFileExists(scratch + "/x"));
}

TEST_F(HTTPFetchTest, SaveToFileTextModeWritesVozeNameWithLineFeedsUpToTheFirstZero)
{
    HTTPFetch fetch;
    // The body is "a\r\nb\r\n", then a zero byte, then "tail".
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/body?text=a%0D%0Ab%0D%0A%00tail&type=text/xml"), "", "", false));
    // Text mode turns CRLF into LF and stops at the first zero byte, so "tail" is not written.
    const wxString path = fetch.SaveToFile("xml", true);
    const wxFileName name(path);
    EXPECT_EQ(name.GetPath(), wxString(downloadDir));
    // "voze" plus six letters or digits, then the requested extension.
    EXPECT_TRUE(wxRegEx("^voze[A-Za-z0-9]{6}\\.xml$").Matches(name.GetFullName())) << path;
    EXPECT_EQ(ReadFile(path), "a\nb\n");
    // The reserved file is the same name without ".xml". It stays, and stays empty.
    const wxString reserved = downloadDir + "/" + name.GetName();
    EXPECT_TRUE(wxFileExists(reserved)) << "the reserved temporary file stays";
    EXPECT_EQ(ReadFile(reserved), "") << "the reserved temporary file stays untouched";
}

TEST_F(HTTPFetchTest, SaveToFileWithoutExtensionWritesTheReservedFile)
{
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/body?text=a%0D%0Ab"), "", "", false));
    const wxString path = fetch.SaveToFile("", false);
    EXPECT_TRUE(wxRegEx("^voze[A-Za-z0-9]{6}$").Matches(wxFileName(path).GetFullName())) << path;
    // With no extension, the reserved file itself gets the data.
    EXPECT_EQ(ReadFile(path), "a\r\nb") << "byte mode keeps carriage returns";
}

TEST_F(HTTPFetchTest, SaveToFileWithNoDataShowsTheMessage)
{
    HTTPFetch fetch;
    // The server announces 5 bytes but sends none. As with any short body, Fetch succeeds, here
    // with an empty body.
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=0&announce=5"), "", "", false));
    // An empty body makes SaveToFile show its message through the messageBox hook and return an
    // empty path.
    EXPECT_EQ(fetch.SaveToFile("xml", true), "");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message,
              "No data could be retrieved.  If this problem persists, please contact Belvan Research.");
    EXPECT_EQ(questions[0].caption, "Plantory");
    EXPECT_EQ(questions[0].style, wxOK | wxICON_ERROR);
}

TEST_F(HTTPFetchTest, SaveToFileThatCannotOpenLogsAndReturnsEmpty)
{
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=3&disposition=filename=x.zip"), "", "", false));
    // A folder where the file should go cannot be opened as a file.
    ::mkdir((downloadDir + "/x.zip").c_str(), 0700);
    LogCapture log;
    EXPECT_EQ(fetch.SaveToFile("", false), "");
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0], wxString("Could not open file for writing: '" + downloadDir + "/x.zip'"));
    EXPECT_EQ(log.errors[1],
              wxString("'" + downloadDir +
                       "/x.zip' is already there and was not saved by this program; it is left "
                       "as it is."));
}

TEST_F(HTTPFetchTest, SaveAsThatCannotOpenLogsTheSystemsReason)
{
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/files/setup.zip"), "", "", false));
    // "%s" in the folder name checks that the path is logged literally. The folder does not exist.
    const std::string missing = scratch + "/missing%s";
    LogCapture log;
    EXPECT_EQ(fetch.SaveAs(missing, false), "");
    ASSERT_EQ(log.errors.size(), 1u);
    // The reason is the system's text for a missing folder.
    EXPECT_EQ(log.errors[0], wxString("Could not write to file '" + missing +
                                      "/setup.zip' (error: No such file or directory)"));
}

TEST_F(HTTPFetchTest, SaveAsAsksBeforeReplacing)
{
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/files/setup.zip"), "", "", false));
    const std::string target = saveDir + "/setup.zip";
    // An older file with the target's name already exists.
    std::ofstream(target) << "old";

    answer = wxYES;
    // With a yes answer, SaveAs replaces the file in place and never opens the chooser.
    EXPECT_EQ(fetch.SaveAs(saveDir, true), wxString(target));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message,
              wxString("The file " + target + " already exists.  Do you want to replace it?"));
    EXPECT_EQ(questions[0].caption, "Plantory");
    EXPECT_EQ(questions[0].style, wxYES_NO | wxICON_NONE);
    EXPECT_EQ(ReadFile(target), "PK-zip-bytes");
    EXPECT_TRUE(selectorCalls.empty());

    // A no answer opens the chooser, and an empty selection cancels the save.
    answer = wxNO;
    selectorAnswer = "";
    EXPECT_EQ(fetch.SaveAs(saveDir, true), "") << "cancelling the chooser saves nothing";
    ASSERT_EQ(selectorCalls.size(), 1u);
    EXPECT_EQ(selectorCalls[0].title, "Choose Save Location");
    EXPECT_EQ(selectorCalls[0].dir, wxString(saveDir));
    EXPECT_EQ(selectorCalls[0].name, "setup.zip");
    // Both the extension and the wildcard come from the name's "zip" extension.
    EXPECT_EQ(selectorCalls[0].ext, "zip");
    EXPECT_EQ(selectorCalls[0].wildcard, "zip");
    EXPECT_EQ(selectorCalls[0].flags, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);

    selectorAnswer = saveDir + "/other.zip";
    // A chosen path is written as chosen and returned.
    EXPECT_EQ(fetch.SaveAs(saveDir, true), selectorAnswer);
    EXPECT_EQ(ReadFile(selectorAnswer), "PK-zip-bytes");

    questions.clear();
    // With false, SaveAs replaces the existing file without asking.
    EXPECT_EQ(fetch.SaveAs(saveDir, false), wxString(target));
    EXPECT_TRUE(questions.empty()) << "no question when the caller does not ask for one";
}
} // namespace
