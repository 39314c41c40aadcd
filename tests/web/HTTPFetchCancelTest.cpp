// Cancel on the real progress dialog, pressed with a real mouse click (XTest under Xvfb) while the server
// trickles the body a byte at a time (test server on 127.0.5.7:80): the fetch stops at once, long before the
// first 1 KiB block is complete, and fails without a log line.
#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "support/HttpTestServer.h"
#include "web/HTTPFetch.h"
#include "web/LogCapture.h"
#include "web/TransferProgress.h"

namespace
{
class HTTPFetchCancelTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new HttpTestServer("127.0.5.7");
        ASSERT_TRUE(server->Start()) << "the test HTTP server did not start on 127.0.5.7";
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    void TearDown() override { TransferProgress::observer = nullptr; }

    static HttpTestServer* server;
};

HttpTestServer* HTTPFetchCancelTest::server = nullptr;

TEST_F(HTTPFetchCancelTest, CancelClickedOnTheDialogStopsASlowBodyAtOnce)
{
    // The first block would take 1024 × 200 ms: only Cancel can end this fetch in time.
    const wxString url = server->Url("/_/bytes?size=4096&block=1&chunkms=200");
    const size_t eventsBefore = server->Events().size();

    wxProgressDialog* dialog = nullptr;
    TransferProgress::observer = [&](TransferProgress& progress)
    {
        if (!dialog)
            dialog = progress.GetDialog();
    };
    // Clicks Cancel on the dialog, as a person would, once the dialog is on the screen; again if a click is
    // lost (the dialog may not take the pointer at once).
    int clicks = 0;
    wxTimer clicker;
    clicker.Bind(wxEVT_TIMER,
                 [&](wxTimerEvent&)
                 {
                     if (!dialog || !dialog->IsShownOnScreen() || clicks >= 10)
                         return;
                     auto* cancel = wxDynamicCast(dialog->FindWindow(wxID_CANCEL), wxButton);
                     if (!cancel)
                         return;
                     dialog->Raise();
                     const wxRect area = cancel->GetScreenRect();
                     wxUIActionSimulator mouse;
                     mouse.MouseMove(area.GetLeft() + area.GetWidth() / 2,
                                     area.GetTop() + area.GetHeight() / 2);
                     mouse.MouseClick();
                     ++clicks;
                 });
    clicker.Start(500);

    LogCapture log;
    HTTPFetch fetch;
    const auto start = std::chrono::steady_clock::now();
    const bool fetched = fetch.Fetch(url, "", "", true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    clicker.Stop();

    EXPECT_FALSE(fetched) << "the fetch went on after Cancel";
    EXPECT_GE(clicks, 1) << "the dialog never showed its Cancel button";
    EXPECT_TRUE(fetch.GetBody().empty()) << "an unfinished block was kept";
    EXPECT_TRUE(log.errors.empty()) << "a cancel is no error";

    // The server says how far the body had come when the client went away: not to the end of the first block.
    std::vector<std::string> events;
    for (int i = 0; i < 300 && events.size() <= eventsBefore; ++i)
    {
        wxTheApp->Yield(true);
        usleep(10000);
        events = server->Events();
    }
    ASSERT_GT(events.size(), eventsBefore) << "the server did not report the end of the transfer";
    const std::string& event = events.back();
    EXPECT_NE(event.find("client-gone"), std::string::npos) << event;
    const size_t sent = std::stoul(event.substr(event.find("sent=") + 5));
    EXPECT_LT(sent, 1024u) << "Cancel acted only after " << sent << " bytes (" << seconds << " s)";
}
} // namespace
