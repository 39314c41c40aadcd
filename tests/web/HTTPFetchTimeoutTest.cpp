// The fetcher against a server that stops answering: the 45-second time-out ends the wait with a failure,
// before the response and in the middle of the body. Apart from the other fetch tests (own address) since
// each case waits the whole time-out.
#include <gtest/gtest.h>

#include "web/HTTPFetch.h"
#include "support/HttpTestServer.h"
#include "web/LogCapture.h"

namespace
{
class HTTPFetchTimeoutTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        server = new HttpTestServer("127.0.5.3");
        ASSERT_TRUE(server->Start()) << "the test HTTP server did not start on 127.0.5.3";
    }

    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    static HttpTestServer* server;
};

HttpTestServer* HTTPFetchTimeoutTest::server = nullptr;

TEST_F(HTTPFetchTimeoutTest, ServerThatNeverAnswersFailsAfterTheTimeout)
{
    LogCapture log;
    HTTPFetch fetch;
    const wxString url = server->Url("/_/hang");
    EXPECT_FALSE(fetch.Fetch(url, "", "", false));
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0], "Download of '" + url + "' failed (0x1)");
    EXPECT_EQ(log.errors[1],
              "The website could not be contacted.  Please check your network cables and try again.");
}

TEST_F(HTTPFetchTimeoutTest, BodyThatStallsFailsAfterTheTimeoutInsteadOfPassingAsComplete)
{
    LogCapture log;
    HTTPFetch fetch;
    // One block, then a pause far longer than the time-out.
    const wxString url = server->Url("/_/bytes?size=2048&chunkms=120000");
    EXPECT_FALSE(fetch.Fetch(url, "", "", false));
    ASSERT_EQ(log.errors.size(), 2u);
    EXPECT_EQ(log.errors[0], "Download of '" + url + "' failed (0x1)");
    EXPECT_EQ(fetch.GetBody().size(), 1024u) << "what came before the stall stays in the body";
}
} // namespace
