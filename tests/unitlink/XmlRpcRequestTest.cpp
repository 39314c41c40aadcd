// The request bytes the client writes: the exact methodCall document and its NUL byte, as the unit receives
// them.
#include "UnitLinkTestSupport.h"

#include "unitlink/NadrixXMLRPC.h"

namespace
{
// Every expected document starts with this declaration and the methodCall opening tag; each case
// appends methodName, an optional params block and the closing tag.
const std::string Head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<methodCall>\n";

// Builds one string parameter block with the exact indentation expected on the wire. The argument
// is inserted unchanged, so callers pass text that is already escaped (for example "&amp;" for
// "&").
std::string StringParam(const std::string& escaped)
{
    return "    <param>\n      <value>\n        <string>" + escaped +
           "</string>\n      </value>\n    </param>\n";
}

// Same layout as StringParam but with an int element. The digits are passed as text so that the
// sign and the two extremes are spelled exactly as expected.
std::string IntParam(const std::string& digits)
{
    return "    <param>\n      <value>\n        <int>" + digits + "</int>\n      </value>\n    </param>\n";
}

// One table row: a label for the trace, the method and parameters handed to Call, and the whole
// document expected before the trailing NUL byte.
struct RequestCase
{
    const char* what;
    std::string method;
    std::vector<XmlRpcParam> params;
    std::string expected;
};

std::vector<RequestCase> RequestCases()
{
    // Multi-byte UTF-8 bytes. The same bytes are the input (through FromUtf8) and the expected
    // wire text, so any re-encoding on the way shows up as a mismatch.
    const std::string utf8Text = "Nadr\xC3\xAFx \xE2\x9C\x93 Studio";
    return {
        {"no parameters: methodName only, no params element",
         "Nadrix::GetSerial",
         {},
         Head + "  <methodName>Nadrix::GetSerial</methodName>\n</methodCall>\n"},
        {"string and int parameters in order",
         "Nadrix::RunUtility",
         {XmlRpcParam(wxString("plantory.sh")), XmlRpcParam(-42), XmlRpcParam(wxString("Title"))},
         Head + "  <methodName>Nadrix::RunUtility</methodName>\n  <params>\n" + StringParam("plantory.sh") +
             IntParam("-42") + StringParam("Title") + "  </params>\n</methodCall>\n"},
        {"empty string: opening and closing tag with nothing between",
         "Nadrix::ShareInUse",
         {XmlRpcParam(wxString())},
         Head + "  <methodName>Nadrix::ShareInUse</methodName>\n  <params>\n" + StringParam("") +
             "  </params>\n</methodCall>\n"},
        {"XML-special characters escaped as character data",
         "Nadrix::MountShare",
         {XmlRpcParam(wxString("\\\\127.0.0.1\\vazuzev <a> & \"b\" 'c'"))},
         Head + "  <methodName>Nadrix::MountShare</methodName>\n  <params>\n" +
             StringParam("\\\\127.0.0.1\\vazuzev &lt;a&gt; &amp; \"b\" 'c'") +
             "  </params>\n</methodCall>\n"},
        {"non-ASCII text as its UTF-8 bytes",
         "Nadrix::RunUtility",
         {XmlRpcParam(FromUtf8(utf8Text))},
         Head + "  <methodName>Nadrix::RunUtility</methodName>\n  <params>\n" + StringParam(utf8Text) +
             "  </params>\n</methodCall>\n"},
        {"largest and smallest int",
         "Nadrix::Numbers",
         {XmlRpcParam(2147483647), XmlRpcParam(static_cast<int>(-2147483647 - 1))},
         Head + "  <methodName>Nadrix::Numbers</methodName>\n  <params>\n" + IntParam("2147483647") +
             IntParam("-2147483648") + "  </params>\n</methodCall>\n"},
    };
}
} // namespace

class RequestBytesTest : public FakeUnitTest
{
};

TEST_F(RequestBytesTest, WritesTheMethodCallDocumentFollowedByOneNulByte)
{
    for (const RequestCase& c : RequestCases())
    {
        SCOPED_TRACE(c.what);
        // Drops what earlier loop iterations sent, so that received holds only this call's
        // request.
        unit.ClearRequests();
        NadrixXMLRPC client;
        // Both result handlers are null: only the bytes that reach the fake unit are checked, not
        // any reply.
        client.Call(host, FromUtf8(c.method), c.params, nullptr, nullptr);
        const std::vector<FakeUnitRequest> received = unit.Requests();
        ASSERT_EQ(1u, received.size()) << "one request per call; client error: " << Utf8(client.lastError);
        // The unit must get exactly one NUL byte after the document, so the expected bytes are the
        // document plus '\0'.
        EXPECT_EQ(c.expected + '\0', received[0].raw);
    }
}

TEST_F(RequestBytesTest, TheUnitReadsBackTheSameMethodAndParameterTexts)
{
    const std::string title = "Validate \xC3\xBC & <check>";
    NadrixXMLRPC client;
    ASSERT_TRUE(
        client.Call(host, "Nadrix::RunUtility",
                    {XmlRpcParam(wxString("plantory.sh -v")), XmlRpcParam(FromUtf8(title)), XmlRpcParam(7)},
                    nullptr, nullptr))
        << Utf8(client.lastError);
    const std::vector<FakeUnitRequest> received = unit.Requests();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ("Nadrix::RunUtility", received[0].method);
    // The unit reads every parameter back as text. The int 7 arrives as "7", and the escaped title
    // comes back unescaped, equal to its original bytes.
    EXPECT_EQ((std::vector<std::string>{"plantory.sh -v", title, "7"}), received[0].params);
}
