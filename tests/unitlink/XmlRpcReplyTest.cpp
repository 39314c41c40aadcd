// How the client reads the unit's replies: the reply readers' paths over real and hostile documents, and the
// framing of the reply stream (split segments, the 1024-byte chunk edge, missing NUL, endless data). Every
// case runs twice: through a call on the GUI thread and through a worker thread's client, which must read
// every reply the same way.
#include "UnitLinkTestSupport.h"

#include "unitlink/NadrixXMLRPC.h"
#include "unitlink/NadrixXMLRPCLimits.h"
#include "support/HostileXml.h"

#include <sys/resource.h>
#include <thread>
#include <wx/log.h>

using namespace hostilexml;

namespace
{
// Expected lastError texts. The tests compare them exactly, so each must match the client's
// message character for character.
const char* const ParseFailure = "NadrixXMLRPC: could not parse response";
const char* const ReadFailure = "NadrixXMLRPC: error reading response";
// Sentinels placed in both result strings before every call. Finding one afterwards shows that the
// client never wrote that result.
const char* const Unchanged1 = "(result 1 untouched)";
const char* const Unchanged2 = "(result 2 untouched)";

// Wraps the inner markup in an XML declaration and a methodResponse root, with a final newline.
// The NUL terminator is not added here; SetReply callers append it.
std::string Response(const std::string& inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<methodResponse>" + inner + "</methodResponse>\n";
}

// Puts all the given value elements inside one param. The two-result cases depend on this, because
// both results come from values of the same param.
std::string Values(const std::string& values)
{
    return Response("<params><param>" + values + "</param></params>");
}

// Builds a fault reply around the given struct body. The members passed in decide whether the
// fault string can be read.
std::string Fault(const std::string& structInner)
{
    return Response("<fault><value><struct>" + structInner + "</struct></value></fault>");
}

// A faultCode member for the fault cases to put in front. The cases expect a faultString to be
// readable only when it follows this member, not when it comes first.
const std::string CodeMember = "<member><name>faultCode</name><value><int>4</int></value></member>";

// One row of the reply table. It holds the reply bytes, whether result pointers are passed, and
// what the call must leave behind: the success flag, the error text and both result strings.
struct ReplyCase
{
    const char* what;
    std::string reply; // without the NUL byte, which the fake unit adds
    bool askResults;   // pass result pointers (else null, as RunUtility does)
    bool ok;
    // Compared only when ok is false. On success the test ignores lastError.
    std::string error; // expected lastError when !ok
    std::string result1;
    std::string result2;
};

// Builds the table again on each call, including the large inputs, so each test gets its own
// copies.
std::vector<ReplyCase> ReplyCases()
{
    // 600,000 spaces. At 1024 bytes per chunk, this white space alone fills about 586 chunks.
    const std::string deep = std::string(200000 * 3, ' ');
    // Two hundred thousand opening tags with no closing tags. The case expects the reader to
    // reject this depth with the parse failure, not to read it.
    std::string nested;
    for (int i = 0; i < 200000; ++i)
        nested += "<a>";
    std::string shortLines;
    // Appends "a\n" until the size reaches 64 KiB. Each step adds two bytes, so the loop stops at
    // exactly 65,536 bytes (32,768 lines).
    while (shortLines.size() < 64 * 1024)
        shortLines += "a\n";
    std::string manyMediumTexts;
    // One hundred values, each holding the first 2048 bytes (1024 short lines). Only the first two
    // values can reach a result, so both results expect that same 2048-byte text.
    for (int i = 0; i < 100; ++i)
        manyMediumTexts += "<value><string>" + shortLines.substr(0, 2048) + "</string></value>";
    // 65,436 bytes with no line break. This is 100 bytes short of 64 KiB, so the wrapped reply
    // stays close to the size of the short-line case.
    const std::string oneLongLine(64 * 1024 - 100, 'L');
    // Some rows expect a partial outcome. For example, a typed value may already have been stored
    // when a later value fails, and the rows where no result is asked succeed even though the same
    // document fails when results are requested.
    return {
        {"two values in one param fill both results",
         Values("<value><string>1.8.5</string></value>"
                "<value><string>Nadrix Pro</string></value>"),
         true, true, "", "1.8.5", "Nadrix Pro"},
        {"one value fills the first result only", Values("<value><string>ABC123</string></value>"), true,
         true, "", "ABC123", Unchanged2},
        {"a second param is ignored",
         Response("<params><param><value><string>first</string></value></param>"
                  "<param><value><string>second</string></value></param></params>"),
         true, true, "", "first", Unchanged2},
        {"int and boolean values are delivered as sent",
         Values("<value><int>0042</int></value><value><boolean>1</boolean></value>"), true, true, "", "0042",
         "1"},
        {"indented reply: white space between elements is no text", FakeUnit::ParamsReply({"a b", "c"}), true,
         true, "", "a b", "c"},
        {"entities and UTF-8 in a value",
         Values("<value><string>a&lt;b &amp; \xC3\xA9\xE2\x9C\x93</string></value>"), true, true, "",
         "a<b & \xC3\xA9\xE2\x9C\x93", Unchanged2},
        {"white space only reads as empty", Values("<value><string>   </string></value>"), true, true, "", "",
         Unchanged2},
        {"CDATA content reads as empty", Values("<value><string><![CDATA[hidden]]></string></value>"), true,
         true, "", "", Unchanged2},
        {"empty string element", Values("<value><string/></value><value><string></string></value>"), true,
         true, "", "", ""},
        {"methodResponse without a child element succeeds untouched", Response(""), true, true, "",
         Unchanged1, Unchanged2},
        {"methodResponse holding only text succeeds untouched", Response("just text"), true, true, "",
         Unchanged1, Unchanged2},
        {"value without a type: result set empty, then parse failure", Values("<value>bare</value>"), true,
         false, ParseFailure, "", Unchanged2},
        {"value without a type succeeds when no result is asked", Values("<value>bare</value>"), false, true,
         "", Unchanged1, Unchanged2},
        {"unknown type in the second value: both stored, then failure",
         Values("<value><string>v</string></value><value><double>1.5</double></value>"), true, false,
         ParseFailure, "v", ""},
        {"walk stops at the first element that is no value",
         Values("<value><string>a</string></value><extra/><value><string>b</string></value>"), true, true, "",
         "a", Unchanged2},
        {"params whose first child is no param",
         Response("<params><value><string>x</string></value></params>"), true, false, ParseFailure,
         Unchanged1, Unchanged2},
        {"param whose first child is no value",
         Response("<params><param><string>x</string></param></params>"), true, false, ParseFailure,
         Unchanged1, Unchanged2},
        {"params that cannot be read succeed when no result is asked",
         Response("<params><param><string>x</string></param></params>"), false, true, "", Unchanged1,
         Unchanged2},
        {"readable fault gives its fault string",
         Fault(CodeMember + "<member><name>faultString</name><value><string>No such share</string></value>"
                            "</member>"),
         true, false, "No such share", Unchanged1, Unchanged2},
        {"fault string as the first member is unreadable",
         Fault("<member><name>faultString</name><value><string>late</string></value></member>" + CodeMember),
         true, false, ParseFailure, Unchanged1, Unchanged2},
        {"fault string not wrapped in string is unreadable",
         Fault(CodeMember + "<member><name>faultString</name><value>bare text</value></member>"), true, false,
         ParseFailure, Unchanged1, Unchanged2},
        {"empty fault string is unreadable",
         Fault(CodeMember + "<member><name>faultString</name><value><string></string></value></member>"),
         true, false, ParseFailure, Unchanged1, Unchanged2},
        {"fault member named otherwise is unreadable",
         Fault(CodeMember + "<member><name>message</name><value><string>x</string></value></member>"), true,
         false, ParseFailure, Unchanged1, Unchanged2},
        {"fault fails even when no result is asked",
         Fault(CodeMember + "<member><name>faultString</name><value><string>busy</string></value></member>"),
         false, false, "busy", Unchanged1, Unchanged2},
        {"first child of another name", Response("<result><string>x</string></result>"), true, false,
         ParseFailure, Unchanged1, Unchanged2},
        {"wrong root element", "<methodCall><params/></methodCall>", true, false, ParseFailure, Unchanged1,
         Unchanged2},
        {"root name differs in case", "<MethodResponse/>", true, false, ParseFailure, Unchanged1, Unchanged2},
        {"empty reply", "", true, false, ParseFailure, Unchanged1, Unchanged2},
        {"not XML at all", "OK 1.8", true, false, ParseFailure, Unchanged1, Unchanged2},
        {"unclosed elements", "<methodResponse><params><param>", true, false, ParseFailure, Unchanged1,
         Unchanged2},
        {"bytes that are not UTF-8", Values("<value><string>bad \xC3\x28 \xFF</string></value>"), true, false,
         ParseFailure, Unchanged1, Unchanged2},
        {"nesting two hundred thousand levels deep", Response(nested), true, false, ParseFailure, Unchanged1,
         Unchanged2},
        {"document type with entities",
         "<!DOCTYPE methodResponse [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
         "<methodResponse><params><param><value><string>&b;</string></value></param></params></"
         "methodResponse>",
         true, false, ParseFailure, Unchanged1, Unchanged2},
        {"control character in the text", Values(std::string("<value><string>a\x01</string></value>")), true,
         false, ParseFailure, Unchanged1, Unchanged2},
        {"text of 64 KiB in short lines is read whole",
         Values("<value><string>" + shortLines + "</string></value>"), true, true, "", shortLines,
         Unchanged2},
        {"many texts of short lines are read", Values(manyMediumTexts), true, true, "",
         shortLines.substr(0, 2048), shortLines.substr(0, 2048)},
        {"text of 64 KiB on one line is read", Values("<value><string>" + oneLongLine + "</string></value>"),
         true, true, "", oneLongLine, Unchanged2},
        {"comments and processing instructions between values",
         Values("<!-- a --><value><string>v</string></value><?pi x?><value><string>w</string></value>"), true,
         true, "", "v", "w"},
        {"attribute values holding markup characters",
         Values("<value kind='a>b' other=\"<\"><string>v</string></value>"), true, false, ParseFailure,
         Unchanged1, Unchanged2},
        {"attribute values with a closing angle bracket",
         Values("<value kind='a>b'><string>v</string></value>"), true, true, "", "v", Unchanged2},
        {"long white space between values is no text",
         Values("<value><string>a</string></value>" + deep + "<value><string>b</string></value>"), true, true,
         "", "a", "b"},
        {"long white space after the root spans many chunks",
         Values("<value><string>ok</string></value>") + deep, true, true, "", "ok", Unchanged2},
    };
}

// What a hostile unit sends: each reply either fails with the parse failure or, where the reader can take it
// in linear time, is read as any other reply.
std::vector<ReplyCase> HostileReplyCases()
{
    // Opening tags only: wx built the tree of an unfinished document too, and freed it recursively.
    const std::string nested = Repeat("<a>", 170000);
    // 921,600 carriage returns. The case that reads them inside a string expects each one to come
    // back as a line feed, so the result is as long as the run plus the leading "x".
    const std::string crRun(900 * 1024, '\r');
    const std::string bracketRun(900 * 1024, ']');
    const std::string lines = Repeat("a\n", 400 * 1024);
    // The substr(39) calls drop the 39-byte declaration that Response writes (38 characters plus
    // the newline). This leaves the replacement declaration or DOCTYPE at the very start of the
    // document.
    return {
        {"UTF-16 BE with a byte-order mark, nested deep inside", Wide(Response(nested), 2, true), true, false,
         ParseFailure, Unchanged1, Unchanged2},
        {"UTF-16 LE with a byte-order mark, nested deep inside", Wide(Response(nested), 2, false), true,
         false, ParseFailure, Unchanged1, Unchanged2},
        {"UTF-16 BE with a byte-order mark, a good reply inside",
         Wide(FakeUnit::ParamsReply({"1.8"}), 2, true), true, false, ParseFailure, Unchanged1, Unchanged2},
        {"UTF-32 BE with a byte-order mark", Wide(FakeUnit::ParamsReply({"1.8"}), 4, true), true, false,
         ParseFailure, Unchanged1, Unchanged2},
        {"UTF-32 LE with a byte-order mark", Wide(FakeUnit::ParamsReply({"1.8"}), 4, false), true, false,
         ParseFailure, Unchanged1, Unchanged2},
        {"declared ISO-8859-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><methodResponse><params><param><value><string>\xE9"
         "</string></value></param></params></methodResponse>",
         true, false, ParseFailure, Unchanged1, Unchanged2},
        {"declared windows-1252 with ASCII only",
         "<?xml version='1.0' encoding='windows-1252'?>" +
             Values("<value><string>x</string></value>").substr(39),
         true, false, ParseFailure, Unchanged1, Unchanged2},
        {"declared UTF-16 in 8-bit text",
         "<?xml version='1.0' encoding='UTF-16'?>" + Values("<value><string>x</string></value>").substr(39),
         true, false, ParseFailure, Unchanged1, Unchanged2},
        {"one hundred thousand attributes",
         Values("<value" + Attributes(100000) + "><string>v</string></value>"), true, false, ParseFailure,
         Unchanged1, Unchanged2},
        {"a NUL byte inside an earlier chunk",
         Values("<value><string>a" + std::string(1, '\0') + "b</string></value>" + std::string(3000, ' ')),
         true, false, ParseFailure, Unchanged1, Unchanged2},
        {"an undefined entity", Values("<value><string>&nbsp;</string></value>"), true, false, ParseFailure,
         Unchanged1, Unchanged2},
        {"a reference to a NUL character", Values("<value><string>&#0;</string></value>"), true, false,
         ParseFailure, Unchanged1, Unchanged2},
        {"an external entity",
         "<!DOCTYPE methodResponse [<!ENTITY f SYSTEM \"file:///etc/passwd\">]>" +
             Values("<value><string>&f;</string></value>").substr(39),
         true, false, ParseFailure, Unchanged1, Unchanged2},
        {"an overlong encoding", Values("<value><string>\xC0\xBC</string></value>"), true, false,
         ParseFailure, Unchanged1, Unchanged2},
        {"an encoded surrogate", Values("<value><string>\xED\xA0\x80</string></value>"), true, false,
         ParseFailure, Unchanged1, Unchanged2},
        {"character references are resolved", Values("<value><string>&#x41;&#66;</string></value>"), true,
         true, "", "AB", Unchanged2},
        {"carriage-return runs are read as line feeds",
         Values("<value><string>x" + crRun + "</string></value>"), true, true, "",
         "x" + std::string(crRun.size(), '\n'), Unchanged2},
        {"carriage-return runs between values", Values("<value><string>v</string></value>" + crRun), true,
         true, "", "v", Unchanged2},
        {"bracket runs in CDATA read as empty",
         Values("<value><string><![CDATA[" + bracketRun + "]]></string></value>"), true, true, "", "",
         Unchanged2},
        {"short lines are read whole", Values("<value><string>" + lines + "</string></value>"), true, true,
         "", lines, Unchanged2},
    };
}

// What one call left behind, converted to UTF-8 so it can be compared with the table's std::string
// fields.
struct CallOutcome
{
    bool ok;
    std::string error;
    std::string result1;
    std::string result2;
};

// Who makes the call: the GUI thread (running the event loop while it waits) or a thread of its own.
enum class Caller
{
    GuiThread,
    WorkerThread,
};

// The GUI-thread client is default-constructed. The worker client is built with the WorkerThread
// tag. Both are returned by value.
NadrixXMLRPC ClientFor(Caller caller)
{
    return caller == Caller::GuiThread ? NadrixXMLRPC() : NadrixXMLRPC(NadrixXMLRPC::WorkerThread{-1});
}

// Runs the call on the current thread or on a new thread. The join happens before the return, so
// outcome is fully written before the caller sees it.
CallOutcome CallWith(const wxString& host, bool askResults, Caller caller)
{
    CallOutcome outcome;
    auto call = [&]
    {
        // The client is created inside the lambda. In the worker case it is therefore built, used
        // and destroyed on the worker thread.
        NadrixXMLRPC client = ClientFor(caller);
        wxString r1 = Unchanged1;
        wxString r2 = Unchanged2;
        outcome.ok = client.Call(host, "Nadrix::GetVersionInfo", {}, askResults ? &r1 : nullptr,
                                 askResults ? &r2 : nullptr);
        // lastError is copied whether or not the call failed.
        // SuccessLeavesTheLastErrorOfAnEarlierFailure relies on reading it after a success.
        outcome.error = Utf8(client.lastError);
        outcome.result1 = Utf8(r1);
        outcome.result2 = Utf8(r2);
    };
    if (caller == Caller::GuiThread)
        call();
    else
        std::thread(call).join();
    return outcome;
}

// Peak resident set size of the whole process, which getrusage reports in KiB here. Because it is
// a high-water mark, a difference between two readings shows only how far a call pushed the peak
// past any earlier peak.
long MaxResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
} // namespace

// The fixture is parameterised by Caller, so every TEST_P below runs once per caller. The unit and
// host members come from FakeUnitTest.
class ReplyTest : public FakeUnitTest, public testing::WithParamInterface<Caller>
{
protected:
    CallOutcome CallWith(const wxString& unitHost, bool askResults)
    {
        return ::CallWith(unitHost, askResults, GetParam());
    }

    // Stores the bytes verbatim under the "*" key of rawReplies. Callers add the NUL themselves,
    // so a case can move it, repeat it or leave it out.
    void SetReply(const std::string& bytes)
    {
        unit.Update([&](FakeUnitState& s) { s.rawReplies["*"] = bytes; });
    }
};

// Runs every row in turn against the same fake unit. SCOPED_TRACE labels any failure with the
// row's text, because the row itself has no test name.
TEST_P(ReplyTest, ReadersFollowTheDocumentShapes)
{
    for (const ReplyCase& c : ReplyCases())
    {
        SCOPED_TRACE(c.what);
        // The NUL byte ends the reply on the stream. Without it, the client would wait for more
        // data rather than parse the document.
        SetReply(c.reply + '\0');
        const CallOutcome outcome = CallWith(host, c.askResults);
        EXPECT_EQ(c.ok, outcome.ok) << "lastError: " << outcome.error;
        if (!c.ok)
        {
            EXPECT_EQ(c.error, outcome.error);
        }
        EXPECT_EQ(c.result1, outcome.result1);
        EXPECT_EQ(c.result2, outcome.result2);
    }
}

// Captures every log record written while the hostile replies are handled, then requires that none
// was written.
TEST_P(ReplyTest, HostileRepliesFailCleanlyAndLogNothing)
{
    // A unit's broken reply must never reach the log, which the program would pop up as a window.
    class Capture : public wxLog
    {
    public:
        std::vector<std::string> records;

    protected:
        void DoLogRecord(wxLogLevel, const wxString& msg, const wxLogRecordInfo&) override
        {
            records.push_back(Utf8(msg));
        }
    } capture;
    // SetActiveTarget returns the target it replaces. The capture object lives on the stack, so
    // that target must be restored before the test ends.
    wxLog* previous = wxLog::SetActiveTarget(&capture);
    for (const ReplyCase& c : HostileReplyCases())
    {
        SCOPED_TRACE(c.what);
        // Each reply must stay under the bound. A reply at or over the bound would end in the read
        // failure and never reach the parser, so a passing case would prove nothing about parsing.
        ASSERT_LT(c.reply.size(), NadrixXMLRPCMaxReplyBytes) << "the reply must reach the parser";
        SetReply(c.reply + '\0');
        const CallOutcome outcome = CallWith(host, c.askResults);
        EXPECT_EQ(c.ok, outcome.ok) << "lastError: " << outcome.error;
        if (!c.ok)
        {
            EXPECT_EQ(c.error, outcome.error);
        }
        // Uses EXPECT_TRUE with == rather than EXPECT_EQ. A mismatch then reports the result's
        // size instead of printing nearly a megabyte of text.
        EXPECT_TRUE(c.result1 == outcome.result1) << "result 1 of " << outcome.result1.size() << " bytes";
        EXPECT_EQ(c.result2, outcome.result2);
    }
    // Flushes buffered records into the capture target before it is detached and checked.
    wxLog::FlushActive();
    wxLog::SetActiveTarget(previous);
    // gtest evaluates the streamed message only when the expectation fails. front() is therefore
    // called only when records is non-empty.
    EXPECT_TRUE(capture.records.empty()) << capture.records.front();
}

// One client makes both calls. The test expects a later success to leave lastError as the earlier
// fault set it.
TEST_P(ReplyTest, SuccessLeavesTheLastErrorOfAnEarlierFailure)
{
    NadrixXMLRPC client = ClientFor(GetParam());
    SetReply(FakeUnit::FaultReply("first failure") + '\0');
    EXPECT_FALSE(client.Call(host, "Nadrix::GetSerial", {}, nullptr, nullptr));
    SetReply(FakeUnit::ParamsReply({"S"}) + '\0');
    wxString serial;
    EXPECT_TRUE(client.Call(host, "Nadrix::GetSerial", {}, &serial, nullptr));
    EXPECT_EQ("first failure", Utf8(client.lastError));
    EXPECT_EQ("S", Utf8(serial));
}

TEST_P(ReplyTest, TextAfterTheNulByteOfTheLastChunkIsDropped)
{
    // The reply carries two NUL bytes. The test expects only the document before the first NUL to
    // be parsed, with the trailing markup dropped rather than causing a parse failure.
    SetReply(FakeUnit::ParamsReply({"kept"}) + '\0' + "<trailing garbage>" + '\0');
    const CallOutcome outcome = CallWith(host, true);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ("kept", outcome.result1);
}

// One stream case. segments is handed to the fake unit as the sizes of successive sends.
// modelLength sets the length of the model string, which makes the reply longer.
struct StreamCase
{
    const char* what;
    std::vector<size_t> segments;
    size_t modelLength; // lengthens the reply
};

TEST_P(ReplyTest, ReplySplitIntoSegmentsIsReassembled)
{
    // Example for the 1024 case: with a 3000-byte model, the reply is longer than the two
    // 1024-byte segments. The last part of it therefore follows them in a further send.
    const std::vector<StreamCase> cases = {
        {"three small segments", {5, 40, 7}, 10},
        {"one byte at a time at the start", {1, 1, 1, 1}, 10},
        {"split exactly at 1024 bytes, then the rest", {1024, 1024}, 3000},
        {"the NUL byte alone in the last segment", {0}, 600},
    };
    for (const StreamCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string model(c.modelLength, 'm');
        std::vector<size_t> segments = c.segments;
        // {0} marks the case whose single segment is the whole document's size. By the case's
        // name, the NUL then arrives alone in a later send.
        if (segments == std::vector<size_t>{0})
            segments = {FakeUnit::ParamsReply({"1.8.1", model}).size()};
        unit.Update(
            [&](FakeUnitState& s)
            {
                s.version = "1.8.1";
                s.model = model;
                s.segments = segments;
            });
        const CallOutcome outcome = CallWith(host, true);
        EXPECT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ("1.8.1", outcome.result1);
        EXPECT_EQ(model, outcome.result2);
    }
}

// Pads the model so the reply document is exactly 1024 bytes. For example, if the reply with an
// empty model measured 300 bytes, the model would be 724 'q's. The assert confirms that the
// padding came out exact.
TEST_P(ReplyTest, ChunkOfExactly1024BytesWithoutNulLeadsToAnotherRead)
{
    // A reply document of exactly 1024 bytes: its last byte is '\n', the NUL arrives in a second segment.
    std::string reply = FakeUnit::ParamsReply({"1.8.1", ""});
    const std::string model(1024 - reply.size(), 'q');
    reply = FakeUnit::ParamsReply({"1.8.1", model});
    ASSERT_EQ(1024u, reply.size());
    unit.Update(
        [&](FakeUnitState& s)
        {
            s.version = "1.8.1";
            s.model = model;
            s.segments = {1024};
        });
    const CallOutcome outcome = CallWith(host, true);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(model, outcome.result2);
}

TEST_P(ReplyTest, StreamClosedBeforeTheNulByteIsAReadErrorEvenWithCompleteXml)
{
    // CloseBeforeNul is expected to give the read failure, not a parse result, even though the
    // document before the close is complete. The NUL is required.
    unit.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::CloseBeforeNul; });
    const CallOutcome outcome = CallWith(host, true);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(ReadFailure, outcome.error);
    EXPECT_EQ(Unchanged1, outcome.result1);
}

TEST_P(ReplyTest, GarbageReplyIsAParseFailure)
{
    // Garbage mode is expected to end in the parse failure, not the read failure.
    unit.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::Garbage; });
    const CallOutcome outcome = CallWith(host, true);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(ParseFailure, outcome.error);
}

// Expects the endless stream to be cut off with the read failure, and checks that the call did not
// raise peak memory by much more than the bound.
TEST_P(ReplyTest, EndlessReplyStopsAtTheBoundWithoutExhaustingMemory)
{
    const long before = MaxResidentKiB();
    unit.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::EndlessData; });
    const CallOutcome outcome = CallWith(host, true);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(ReadFailure, outcome.error);
    const long grownKiB = MaxResidentKiB() - before;
    // The bound divided by 1024 is in KiB, the unit getrusage reports. The factor of three leaves
    // room beyond a single reply buffer.
    EXPECT_LT(grownKiB, 3 * static_cast<long>(NadrixXMLRPCMaxReplyBytes / 1024))
        << "the reply buffer may hold the bound, not the whole stream";
}

TEST_P(ReplyTest, ReplyJustUnderTheBoundIsStillRead)
{
    std::vector<std::string> values = {"1.8.7", "Nadrix"};
    size_t size = FakeUnit::ParamsReply(values).size();
    const std::string filler(40, 'f');
    // Cost in bytes of one more filler value, measured as the size difference between a reply with
    // one filler value and an empty reply.
    const size_t perValue = FakeUnit::ParamsReply({filler}).size() - FakeUnit::ParamsReply({}).size();
    // Adds values while one more still stays below bound minus one. For example, with a bound of
    // 1000, a start of 900 and 60 bytes per value: 960 < 999 adds one, then 1020 fails, so the
    // reply is 960 bytes. The appended NUL keeps it within the bound.
    while (size + perValue < NadrixXMLRPCMaxReplyBytes - 1)
    {
        values.push_back(filler);
        size += perValue;
    }
    SetReply(FakeUnit::ParamsReply(values) + '\0');
    const CallOutcome outcome = CallWith(host, true);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ("1.8.7", outcome.result1);
    EXPECT_EQ("Nadrix", outcome.result2);
}

TEST_P(ReplyTest, ReplyOverTheBoundIsAReadError)
{
    // The string alone is as long as the bound, so the whole reply is certainly over it.
    SetReply(Values("<value><string>" + std::string(NadrixXMLRPCMaxReplyBytes, 'o') + "</string></value>") +
             '\0');
    const CallOutcome outcome = CallWith(host, true);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(ReadFailure, outcome.error);
}

TEST_P(ReplyTest, NoReplyWithinTheReplyWaitIsNoResponse)
{
    LimitsScope restore;
    // A one-second reply wait keeps the NeverAnswer case short. The test expects the text "no
    // response", not the read failure.
    GetNadrixXMLRPCLimits().replyWaitSeconds = 1;
    unit.Update([](FakeUnitState& s) { s.mode = FakeUnitMode::NeverAnswer; });
    const CallOutcome outcome = CallWith(host, true);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ("no response", outcome.error);
}

TEST_P(ReplyTest, StallBetweenChunksIsAReadError)
{
    LimitsScope restore;
    // A 2.5-second pause after a 20-byte segment is more than twice the one-second transfer limit.
    GetNadrixXMLRPCLimits().transferSeconds = 1;
    unit.Update(
        [](FakeUnitState& s)
        {
            s.segments = {20};
            s.segmentPauseMs = 2500;
        });
    const CallOutcome outcome = CallWith(host, true);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(ReadFailure, outcome.error);
}

TEST_P(ReplyTest, ReplyTrickledPastTheReplyWaitIsAReadError)
{
    LimitsScope restore;
    GetNadrixXMLRPCLimits().replyWaitSeconds = 2;
    unit.Update(
        [](FakeUnitState& s)
        {
            // Every pause within the transfer time-out, the whole well beyond the reply wait.
            s.segments = std::vector<size_t>(15, 10);
            s.segmentPauseMs = 300;
        });
    const CallOutcome outcome = CallWith(host, true);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(ReadFailure, outcome.error);
}

TEST_P(ReplyTest, DelayedReplyIsWaitedFor)
{
    // A 1.5-second delay is far inside the default 120-second reply wait. The expected result is
    // the fake unit's default version, since this test sets no version.
    unit.Update([](FakeUnitState& s) { s.delayMs = 1500; });
    const CallOutcome outcome = CallWith(host, true);
    EXPECT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ("1.8.20090101", outcome.result1);
}

// The name generator appends GuiThread or WorkerThread to each test name, so a failure shows which
// caller it came from.
INSTANTIATE_TEST_SUITE_P(BothCallers, ReplyTest, testing::Values(Caller::GuiThread, Caller::WorkerThread),
                         [](const testing::TestParamInfo<Caller>& info)
                         { return info.param == Caller::GuiThread ? "GuiThread" : "WorkerThread"; });

// A plain TEST outside the fixture. It checks the defaults that the time-out tests lower, and
// expects their changes not to outlast those tests.
TEST(ReplyDefaults, TheClientWaitsTwoMinutesForAReplyAndFiveSecondsPerTransfer)
{
    EXPECT_EQ(120, GetNadrixXMLRPCLimits().replyWaitSeconds);
    EXPECT_EQ(5, GetNadrixXMLRPCLimits().transferSeconds);
}
