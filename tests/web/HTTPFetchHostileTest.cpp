// The HTTP fetcher against a hostile web server on a real socket (the test server's misbehaving paths on
// 127.0.5.5:80, a second server on 127.0.5.6): NUL bytes and endless or trickled headers, redirects, chunked
// bodies, stalls, and a fetcher that goes away while it waits. Each must end in a clean failure (or the
// right body), with the GUI loop running meanwhile. The private download folder is attacked here too.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/protocol/protocol.h>
#include <wx/timer.h>

#include "DownloadFolder.h"
#include "support/HttpTestServer.h"
#include "web/HTTPFetch.h"
#include "web/LogCapture.h"
#include "web/TransferProgress.h"
#include "web/WebTestSupport.h"

namespace
{
// The second of the two lines logged for each failed fetch; the first names the URL and the error
// number in hex.
const char* const WebsiteLine =
    "The website could not be contacted.  Please check your network cables and try again.";

using webtest::BodyText;
using webtest::BytePattern;
using webtest::ReadFile;
using webtest::WaitFor;

class HTTPFetchHostileTest : public testing::Test
{
protected:
    // Both servers live for the whole suite. Cross-server redirects go to the second one, so its
    // request log shows what reached it.
    static void SetUpTestSuite()
    {
        server = new HttpTestServer("127.0.5.5");
        other = new HttpTestServer("127.0.5.6");
        ASSERT_TRUE(server->Start()) << "the test HTTP server did not start on 127.0.5.5";
        ASSERT_TRUE(other->Start()) << "the second test HTTP server did not start on 127.0.5.6";
    }

    static void TearDownTestSuite()
    {
        delete server;
        delete other;
        server = other = nullptr;
    }

    // Each test gets its own temporary folder as TMPDIR. downloadDir is the path, named with the
    // effective user id, where the fetcher is expected to make its private download folder.
    void SetUp() override
    {
        char folder[] = "/tmp/nadrix-hostile-test-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        tempDir = folder;
        // The overwrite flag 1 makes this value replace any TMPDIR inherited from the environment.
        setenv("TMPDIR", tempDir.c_str(), 1);
        downloadDir = tempDir + "/nadrixremote-" + std::to_string(geteuid());
        // Every message box is answered with OK at once, so no test waits on a modal dialog.
        HTTPFetch::messageBox = [](const wxString&, const wxString&, long) { return wxOK; };
    }

    void TearDown() override
    {
        // Restores the time-out that some tests shorten, so a short value does not carry over into
        // the next test.
        HTTPFetch::timeout = std::chrono::seconds(45);
        TransferProgress::observer = nullptr;
        webtest::RemoveFolder(tempDir);
    }

    // The server's event line for the request that the test made last (waits a little for it: the server
    // learns that the client went away at its next write).
    static std::string LastEvent(HttpTestServer& on, size_t before)
    {
        // Waits at most 5000 for a new event. If none comes, the placeholder text makes the failed
        // check say so.
        WaitFor([&] { return on.Events().size() > before; }, 5000);
        const auto events = on.Events();
        return events.size() > before ? events.back() : std::string("(no event)");
    }

    static HttpTestServer* server;
    static HttpTestServer* other;
    // downloadDir is only computed here. The fetcher itself creates the folder, or refuses it.
    std::string tempDir, downloadDir;
};

HttpTestServer* HTTPFetchHostileTest::server = nullptr;
HttpTestServer* HTTPFetchHostileTest::other = nullptr;

TEST_F(HTTPFetchHostileTest, RequestIsAPlainGetWithTheContentTypeHeader)
{
    const size_t before = server->Events().size();
    HTTPFetch fetch;
    // Despite the unknown scheme and port 8080 in the URL, the request is expected at the server
    // on port 80, with the fragment dropped from the request line.
    ASSERT_TRUE(fetch.Fetch("zodazev://127.0.5.5:8080/_/headers#part", "", "", false));
    const std::string event = LastEvent(*server, before);
    // rfind with position 0 returning 0 is a starts-with test. The event starts with the handler
    // name and the request line, separated by tabs.
    EXPECT_EQ(event.rfind("headers\tGET /_/headers HTTP/1.1\t", 0), 0u) << event;
    EXPECT_NE(event.find("\tHost: 127.0.5.5\t"), std::string::npos)
        << "port 80 is the standard port: " << event;
    EXPECT_NE(event.find("\tContent-type: text/html; charset=utf-8"), std::string::npos) << event;
    // No Accept-Encoding header is sent, so the body comes uncompressed and is kept as sent.
    EXPECT_EQ(event.find("Accept-Encoding"), std::string::npos) << "the body is taken as sent: " << event;
    EXPECT_EQ(event.find("Authorization"), std::string::npos) << event;
}

TEST_F(HTTPFetchHostileTest, NulByteInTheHeaderFailsAsAProtocolError)
{
    const struct
    {
        const char* pathAndQuery;
        const char* what;
    } cases[] = {
        {"/_/nul?in=type&close=1", "a NUL in Content-Type, then the server closes"},
        {"/_/nul?in=disposition&close=1",
         "a NUL in the Content-Disposition file name, then the server closes"},
        {"/_/nul?in=status&close=1", "a NUL in the status line, then the server closes"},
        {"/_/nul?in=type", "a NUL in Content-Type of a complete response"},
        {"/_/nul?in=disposition", "a NUL in the Content-Disposition file name of a complete response"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        HTTPFetch fetch;
        const wxString url = server->Url(c.pathAndQuery);
        EXPECT_FALSE(fetch.Fetch(url, "", "", true)) << c.what;
        // A NUL in the status line or a header fails as error 0x2, the protocol error, whether or
        // not the server closes afterwards. It logs the download line plus WebsiteLine and leaves
        // an empty body.
        ASSERT_EQ(log.errors.size(), 2u) << c.what;
        EXPECT_EQ(log.errors[0], "Download of '" + url + "' failed (0x2)") << c.what;
        EXPECT_EQ(log.errors[1], WebsiteLine) << c.what;
        EXPECT_TRUE(fetch.GetBody().empty()) << c.what;
    }
}

TEST_F(HTTPFetchHostileTest, EndlessHeaderLineIsCutOffLongBeforeItsEnd)
{
    const size_t before = server->Events().size();
    LogCapture log;
    HTTPFetch fetch;
    // 268435456 bytes is a 256 MiB header line. The server's event reports how much it sent and
    // that the client went away before the end.
    const wxString url = server->Url("/_/bigheader?size=268435456");
    EXPECT_FALSE(fetch.Fetch(url, "", "", false));
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0], "Download of '" + url + "' failed (0x2)");
    const std::string event = LastEvent(*server, before);
    EXPECT_EQ(event.rfind("bigheader\tsent=", 0), 0u) << event;
    EXPECT_NE(event.find("client-gone"), std::string::npos)
        << "the fetcher read the whole 256 MiB header line: " << event;
}

TEST_F(HTTPFetchHostileTest, HeaderOfManyLinesIsBounded)
{
    // 700 lines of 100 bytes (70 000 bytes) are over the bound; 500 lines are not.
    LogCapture log;
    HTTPFetch fetch;
    const wxString tooMany = server->Url("/_/manyheaders?count=700");
    EXPECT_FALSE(fetch.Fetch(tooMany, "", "", false));
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0], "Download of '" + tooMany + "' failed (0x2)");

    // The same fetcher is reused after its failure, and 500 lines stay within the bound.
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/manyheaders?count=500"), "", "", false));
    EXPECT_EQ(BodyText(fetch), "hello");
}

TEST_F(HTTPFetchHostileTest, TrickledHeaderFailsAtTheTimeOutForTheWholeHeader)
{
    // A byte every 300 ms keeps each pause far below the time-out, but the header as a whole takes longer.
    HTTPFetch::timeout = std::chrono::seconds(3);
    const size_t before = server->Events().size();
    LogCapture log;
    HTTPFetch fetch;
    const wxString url = server->Url("/_/trickle?gapms=300");
    // A time-out logs error 0x1, unlike the 0x2 logged for malformed headers.
    EXPECT_FALSE(fetch.Fetch(url, "", "", false));
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0], "Download of '" + url + "' failed (0x1)");
    const std::string event = LastEvent(*server, before);
    EXPECT_NE(event.find("client-gone"), std::string::npos)
        << "the trickled header was read to its end: " << event;
}

TEST_F(HTTPFetchHostileTest, BodyThatStallsFailsAfterOneTimeOutAndKeepsWhatCame)
{
    HTTPFetch::timeout = std::chrono::seconds(2);
    LogCapture log;
    HTTPFetch fetch;
    // The server pauses 60000 ms after the first block, far past the 2 s time-out.
    const wxString url = server->Url("/_/bytes?size=2048&chunkms=60000");
    EXPECT_FALSE(fetch.Fetch(url, "", "", false));
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0], "Download of '" + url + "' failed (0x1)");
    // The failed fetch still holds the 1024 bytes that arrived before the stall.
    EXPECT_EQ(BodyText(fetch), BytePattern(1024)) << "what came before the stall stays in the body";
}

TEST_F(HTTPFetchHostileTest, BodyCutByAResetFailsButOneEndedEarlyByTheServerIsKept)
{
    LogCapture log;
    HTTPFetch fetch;
    // Both requests send 3000 of an announced 10000 bytes. Only the reset makes the fetch fail; a
    // plain close after 3000 bytes is taken as the end of the body.
    const wxString reset = server->Url("/_/bytes?size=3000&announce=10000&reset=1");
    EXPECT_FALSE(fetch.Fetch(reset, "", "", false)) << "a connection reset is no end of the body";
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0], "Download of '" + reset + "' failed (0x1)");

    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=3000&announce=10000"), "", "", false));
    EXPECT_EQ(BodyText(fetch), BytePattern(3000));
}

TEST_F(HTTPFetchHostileTest, SlowBodyWithinTheTimeOutIsFetched)
{
    // Pauses of 300 ms between blocks, for longer in all than the time-out: the body's rule is per pause.
    HTTPFetch::timeout = std::chrono::seconds(1);
    HTTPFetch fetch;
    // 5120 bytes come in blocks with 300 ms pauses, longer in all than the 1 s time-out, yet each
    // pause is shorter.
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=5120&chunkms=300"), "", "", false));
    EXPECT_EQ(BodyText(fetch), BytePattern(5120));
}

TEST_F(HTTPFetchHostileTest, RedirectsAreFollowedAFewTimesAndTheirBodiesAreNeverTheDownload)
{
    // The default member initializer lets most rows omit the error number. Five redirects in a row
    // are followed and a sixth fails, as do a loop, a missing Location and non-HTTP targets.
    const struct
    {
        std::string pathAndQuery;
        bool ok;
        const char* body; // the body on success
        const char* what;
        int error = wxPROTO_NOFILE; // the error number shown on failure
    } cases[] = {
        {"/_/redirect?code=302&to=/_/body%3Ftext%3Darrived", true, "arrived",
         "302 to a path of the same server"},
        {"/_/redirect?code=301&to=http://127.0.5.6/_/body%3Ftext%3Delsewhere", true, "elsewhere",
         "301 to another server"},
        {"/_/redirect?code=303&to=/_/body%3Ftext%3Da", true, "a", "303"},
        {"/_/redirect?code=307&to=/_/body%3Ftext%3Db", true, "b", "307"},
        {"/_/redirect?code=308&to=/_/body%3Ftext%3Dc", true, "c", "308"},
        {"/_/chain?n=5", true, "arrived", "five redirects in a row"},
        {"/_/chain?n=6", false, "", "six redirects in a row"},
        {"/_/loop", false, "", "a redirect to itself"},
        {"/_/redirect?code=302", false, "", "302 without a Location"},
        {"/_/redirect?code=302&body=", false, "", "302 without a Location or a body"},
        {"/_/redirect?code=300", false, "", "300 without a Location"},
        {"/_/redirect?code=302&to=ftp://127.0.5.6/x", false, "", "302 to an FTP URL"},
        {"/_/redirect?code=302&to=file:///etc/passwd", false, "", "302 to a local file"},
        // Followed: nothing listens for HTTPS on 127.0.5.6, so the connection is refused.
        {"/_/redirect?code=302&to=https://127.0.5.6/x", false, "", "302 to HTTPS", wxPROTO_CONNERR},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        HTTPFetch fetch;
        const wxString url = server->Url(c.pathAndQuery);
        EXPECT_EQ(fetch.Fetch(url, "", "", true), c.ok) << c.what;
        if (c.ok)
        {
            EXPECT_EQ(BodyText(fetch), c.body) << c.what;
            EXPECT_TRUE(log.errors.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(BodyText(fetch), "") << c.what << ": a redirect's body became the download";
        ASSERT_EQ(log.errors.size(), 2u) << c.what;
        // The error number is formatted in hex to match the logged line. For example, the refused
        // HTTPS connection logs wxPROTO_CONNERR instead of the default.
        EXPECT_EQ(log.errors[0], wxString::Format("Download of '%s' failed (0x%x)", url, c.error)) << c.what;
        // SaveToFile returns an empty path here, so a failing redirect leaves no file behind.
        EXPECT_EQ(fetch.SaveToFile("", false), "") << c.what << ": a redirect's body was saved";
    }
}

TEST_F(HTTPFetchHostileTest, CredentialsDoNotFollowARedirectToAnotherServer)
{
    HTTPFetch fetch;
    // The credentials are given for the first server. The request logged by the second one must be
    // exactly the method and path with an empty last field.
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/redirect?code=302&to=http://127.0.5.6/_/body%3Ftext%3Dx"),
                            "alice", "pw", false));
    const auto lines = other->Requests();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "GET\t/_/body?text=x\t") << "credentials given for one server reached another";
}

TEST_F(HTTPFetchHostileTest, ChunkedBodyIsDecoded)
{
    std::vector<wxString> messages;
    // Records the dialog's message each time progress is reported.
    TransferProgress::observer = [&](TransferProgress& progress)
    { messages.push_back(progress.GetDialog()->GetMessage()); };
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=5000&chunked=1&block=777"), "", "", true));
    EXPECT_EQ(BodyText(fetch), BytePattern(5000)) << "the chunk framing must not reach the body";
    ASSERT_FALSE(messages.empty());
    // A chunked body announces no length, so the last message shown is "Filesize unknown".
    EXPECT_EQ(messages.back(), "Filesize unknown");

    // The saved file must hold the decoded body, without the chunk framing.
    const wxString saved = fetch.SaveAs(tempDir, false);
    EXPECT_EQ(ReadFile(saved), BytePattern(5000));
}

TEST_F(HTTPFetchHostileTest, TimersRunWhileTheFetchWaits)
{
    int ticks = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    // A 50 ms timer must tick at least five times during a fetch whose three blocks come 400 ms
    // apart, showing that events are handled while the fetch waits.
    timer.Start(50);
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=3072&chunkms=400"), "", "", false));
    timer.Stop();
    EXPECT_GE(ticks, 5) << "the GUI loop stood still while the fetch waited";
}

TEST_F(HTTPFetchHostileTest, FetcherDeletedWhileItWaitsEndsItsFetch)
{
    auto* fetch = new HTTPFetch;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   // Deletes the fetcher from inside its own Fetch, 300 ms into a body that needs
                   // seconds. Fetch must then return false.
                   delete fetch;
                   fetch = nullptr;
               });
    timer.StartOnce(300);
    // Keeps the pointer for the call, because the timer sets fetch to null.
    HTTPFetch* const fetcher = fetch;
    EXPECT_FALSE(fetcher->Fetch(server->Url("/_/bytes?size=4096&chunkms=1000"), "", "", true));
    EXPECT_EQ(fetch, nullptr) << "the timer did not run during the fetch";
    // Deleting null does nothing, so this frees the fetcher only if the timer never fired.
    delete fetch;
}

TEST_F(HTTPFetchHostileTest, SecondFetchOnTheSameFetcherWhileOneWaitsFailsAtOnce)
{
    HTTPFetch fetch;
    bool innerResult = true;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&)
               { innerResult = fetch.Fetch(server->Url("/_/body?text=inner"), "", "", false); });
    timer.StartOnce(200);
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/bytes?size=3072&chunkms=300"), "", "", false));
    EXPECT_FALSE(innerResult);
    // The outer fetch must finish with its whole body despite the nested call.
    EXPECT_EQ(BodyText(fetch), BytePattern(3072)) << "the inner fetch disturbed the outer one";
}

// The download folder ------------------------------------------------------------------------------------

TEST_F(HTTPFetchHostileTest, DownloadFolderIsMadePrivate)
{
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/body?text=x&disposition=filename=x.txt"), "", "", false));
    // The save path is the disposition's file name inside downloadDir.
    EXPECT_EQ(fetch.SaveToFile("", false), wxString(downloadDir + "/x.txt"));
    struct stat st;
    // lstat does not follow links, so a symbolic link cannot pass as the folder here.
    ASSERT_EQ(lstat(downloadDir.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Only the owner, the effective user, may read, write or enter the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(HTTPFetchHostileTest, PlantedOrForeignDownloadFolderIsRefused)
{
    // Each plant must make both Fetch and GetDownloadFolder fail with the same message, before any
    // request is sent and with nothing written into victim.
    const std::string victim = tempDir + "/victim";
    const struct
    {
        std::function<void()> plant;
        std::string message;
        const char* what;
    } cases[] = {
        {[&] { ::mkdir(victim.c_str(), 0777), symlink(victim.c_str(), downloadDir.c_str()); },
         "Downloads cannot be saved: '" + downloadDir + "' is a symbolic link, not a folder.",
         "a symbolic link planted under the folder's name"},
        {[&] { ::mkdir(downloadDir.c_str(), 0700), (void)chown(downloadDir.c_str(), 12345, 12345); },
         "Downloads cannot be saved: the folder '" + downloadDir + "' belongs to another user.",
         "a folder of another user"},
        {[&] { ::mkdir(downloadDir.c_str(), 0700), chmod(downloadDir.c_str(), 01777); },
         "Downloads cannot be saved: other users may write to the folder '" + downloadDir + "'.",
         "a folder that everyone may write to"},
        {[&] { std::ofstream(downloadDir) << "file"; },
         "Downloads cannot be saved: '" + downloadDir + "' is not a folder.",
         "a file under the folder's name"},
    };
    for (const auto& c : cases)
    {
        // Clears both paths before each plant so that one row's leftovers cannot decide the next.
        webtest::RemoveFolder(downloadDir);
        webtest::RemoveFolder(victim);
        c.plant();

        // Fetching needs the folder for the body; nothing goes on the wire without it.
        LogCapture log;
        HTTPFetch fetch;
        // Counted before the fetch to prove that the folder check comes before any request goes
        // out.
        const size_t requests = server->Requests().size();
        EXPECT_FALSE(fetch.Fetch(server->Url("/_/body?text=x&disposition=filename=x.txt"), "", "", false))
            << c.what;
        ASSERT_EQ(log.errors.size(), 1u) << c.what;
        EXPECT_EQ(log.errors[0], c.message) << c.what;
        EXPECT_EQ(server->Requests().size(), requests) << c.what;

        wxString folder, error;
        // A direct lookup of the folder reports the same message as the failed fetch.
        EXPECT_FALSE(GetDownloadFolder(folder, error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        EXPECT_FALSE(wxFileExists(victim + "/x.txt")) << c.what;
    }
    webtest::RemoveFolder(downloadDir);
    webtest::RemoveFolder(victim);

    // A folder swapped for a link between fetching and saving: the save is refused as well.
    LogCapture log;
    HTTPFetch fetch;
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/body?text=x&disposition=filename=x.txt"), "", "", false));
    // The folder is replaced by a link only after the fetch has succeeded, so only the save can
    // catch it.
    webtest::RemoveFolder(downloadDir);
    ::mkdir(victim.c_str(), 0777);
    ASSERT_EQ(symlink(victim.c_str(), downloadDir.c_str()), 0);
    // The save is refused, logs one error and writes nothing through the link.
    EXPECT_EQ(fetch.SaveToFile("", false), "");
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_EQ(log.errors[0],
              "Downloads cannot be saved: '" + downloadDir + "' is a symbolic link, not a folder.");
    EXPECT_FALSE(wxFileExists(victim + "/x.txt"));
}

TEST_F(HTTPFetchHostileTest, SaveToFileNeverReplacesWhatAnotherProcessPutThere)
{
    HTTPFetch fetch;
    // The body is fetched once and saved again in each row below.
    ASSERT_TRUE(fetch.Fetch(server->Url("/_/body?text=new&disposition=filename=setup.exe"), "", "", false));
    ASSERT_NE(GetDownloadFolder(), "");
    const std::string target = downloadDir + "/setup.exe";
    const std::string victim = tempDir + "/victim.txt";
    const struct
    {
        std::function<void()> plant;
        const char* what;
    } cases[] = {
        {[&] { std::ofstream(target) << "planted"; }, "a file of another process"},
        {[&] { std::ofstream(victim) << "victim", symlink(victim.c_str(), target.c_str()); },
         "a symbolic link to another file"},
        {[&] { std::ofstream(victim) << "victim", link(victim.c_str(), target.c_str()); },
         "a hard link to another file"},
    };
    for (const auto& c : cases)
    {
        unlink(target.c_str());
        unlink(victim.c_str());
        c.plant();
        // The target's content is read before the save attempt, to show afterwards that it was
        // left untouched.
        const std::string before = ReadFile(target);
        LogCapture log;
        EXPECT_EQ(fetch.SaveToFile("", false), "") << c.what;
        ASSERT_EQ(log.errors.size(), 2u) << c.what;
        // Each refusal logs two lines: the failed open of the target and the reason it was left
        // alone.
        EXPECT_EQ(log.errors[0], "Could not open file for writing: '" + target + "'") << c.what;
        EXPECT_EQ(log.errors[1],
                  "'" + target + "' is already there and was not saved by this program; it is left as it is.")
            << c.what;
        EXPECT_EQ(ReadFile(target), before) << c.what;
        // A victim file exists only in the two link rows, and it must keep its content.
        if (wxFileExists(victim))
        {
            EXPECT_EQ(ReadFile(victim), "victim") << c.what;
        }
    }
    // With the planted file gone, the first fetcher's save succeeds and the file counts as saved
    // by this program.
    unlink(target.c_str());

    // What this program saved there is replaced by the next download of that name, by any fetcher ...
    EXPECT_EQ(fetch.SaveToFile("", false), wxString(target));
    HTTPFetch again;
    ASSERT_TRUE(again.Fetch(server->Url("/_/body?text=newer&disposition=filename=setup.exe"), "", "", false));
    // A different fetcher may replace a file that this program saved.
    EXPECT_EQ(again.SaveToFile("", false), wxString(target));
    EXPECT_EQ(ReadFile(target), "newer");

    // ... but not once someone else has changed it.
    std::ofstream(target, std::ios::app) << " and more";
    LogCapture log;
    EXPECT_EQ(fetch.SaveToFile("", false), "");
    EXPECT_EQ(ReadFile(target), "newer and more");
}
} // namespace
