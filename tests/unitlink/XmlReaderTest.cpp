// The reader for XML from the network: the same tree as wxXmlDocument::Load for every document wx reads
// (compared node by node, with the parser handed 1024 bytes at a time as wx does), the same verdict on
// documents that are not well-formed, and each refusal with its bound, from memory and from files.
#include "UnitLinkTestSupport.h"

#include "support/HostileXml.h"
#include "support/XmlTreeDiff.h"
#include "unitlink/XmlReader.h"

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace hostilexml;

// Lets GoogleTest print a status by name in its failure messages.
void PrintTo(XmlReadStatus status, std::ostream* out)
{
    // Indexed by the enum's numeric value, so the names must stay in XmlReadStatus's declaration
    // order; a status added to the enum needs its name here too.
    static const char* const names[] = {"Read",         "CannotRead", "TooLarge",          "NotUtf8",
                                        "DocumentType", "TooDeep",    "TooManyAttributes", "TooManyItems",
                                        "Malformed"};
    *out << names[static_cast<int>(status)];
}

namespace
{
// Only the feed size departs from the defaults, so the other bounds stay as the refusal tests
// expect them.
XmlReaderLimits LikeWx()
{
    XmlReaderLimits limits;
    // Handing the parser 1024 bytes at a time reproduces wx's piece edges, where its white-space
    // rule applies, so trees can match node for node.
    limits.feedBytes = 1024;
    return limits;
}

bool WxLoad(const std::string& text, wxXmlDocument& document)
{
    // Silences the log records wx writes for documents it cannot parse; the not-well-formed cases
    // would otherwise flood the output.
    wxLogNull quiet;
    wxMemoryInputStream in(text.data(), text.size());
    // Naming UTF-8 makes wx decode every case the same way the reader is expected to.
    return document.Load(in, "UTF-8");
}

struct TreeCase
{
    const char* what;
    std::string text;
};

// Documents that wx reads, and some that it does not, covering each rule of wx's tree.
std::vector<TreeCase> TreeCases()
{
    // Each line is 13 bytes, so 200 of them make 2600 bytes, and the document built from two
    // copies spans several 1024-byte pieces.
    const std::string longLines = Repeat("line of text\n", 200);
    // In the exact-size case, "<a>" and "</a>" take 7 bytes, so 1017 'x' make 1024. In the edge
    // case, the 1100 spaces cross the first piece's end. The not-well-formed cases check only that
    // both readers agree on the verdict.
    return {
        {"a unit's reply", FakeUnit::ParamsReply({"1.8.5", "Nadrix Pro"})},
        {"a unit's fault", FakeUnit::FaultReply("No such share")},
        {"an action document", "<?xml version='1.0'?>\n<doc>\n  <action>nice-copy</action>\n  <params>\n"
                               "    <param name=\"source\">a &amp; b.zip</param>\n  </params>\n</doc>\n"},
        {"an install-data document",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<install-data>\n  <product>Reverb</product>\n"
         "  <install>\n    <installer-file-name>setup.exe</installer-file-name>\n"
         "    <fixer-file-url target-dir=\"c:\\x\">http://h/f.dll</fixer-file-url>\n  </install>\n"
         "  <validate><plugin><vst-plugin-info><a k=\"v\">t</a></vst-plugin-info></plugin></validate>\n"
         "</install-data>\n"},
        {"white space before text on the same line is kept, on an earlier line dropped",
         "<a>\n   x  \n  y\n</a>"},
        {"white space only is no text", "<a>  \n\t </a>"},
        {"text joined across lines, entities and character references",
         "<a>one\ntwo &lt;&amp;&gt;&apos;&quot; &#65;&#x42; three</a>"},
        {"a character reference to a carriage return after white space", "<a> &#13;x</a>"},
        {"carriage returns and CR LF become line feeds", "<a>x\r\ny\rz\r\r\r</a>"},
        {"CDATA is its own node; text after it starts a new one", "<a>y<![CDATA[x]]>z<![CDATA[]]>  w</a>"},
        {"CDATA of white space only is kept", "<a><![CDATA[ \n ]]></a>"},
        {"CDATA with brackets", "<a><![CDATA[]]]]]]]]]]]]>]]></a>"},
        {"comments and processing instructions inside and around the root",
         "<?xml version=\"1.0\"?><!--before--><?first data?><a>x<!--c-->y<?pi  more data "
         "?>z</a><!--after--><?"
         "last?>"},
        {"attributes in order, entities resolved, white space normalised",
         "<a z=\"1\" b='2' m=\"x&amp;y&#10;\tz\n w\">t</a>"},
        {"non-ASCII names, attributes and text",
         "<gr\xC3\xBC\xC3\x9F\x65 \xC3\xA9=\"\xE2\x9C\x93\">\xF0\x9F\x8E\xB9 "
         "Gr\xC3\xBC\xC3\x9F\x65</gr\xC3\xBC\xC3\x9F"
         "\x65>"},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF<a>x</a>"},
        {"empty elements and nesting", "<a><b/><c></c><d><e><f/></e></d></a>"},
        {"text between elements", "<a>t1<b>t2</b>t3<c/>  <d/>t4\n</a>"},
        {"many lines across several 1024-byte pieces", "<a>" + longLines + "<b>" + longLines + "</b></a>"},
        {"white space at a 1024-byte piece edge before text",
         "<a>\n" + std::string(1100, ' ') + "x\n" + std::string(2000, ' ') + "<b/>\n</a>"},
        {"a document exactly 1024 bytes long", "<a>" + std::string(1024 - 7, 'x') + "</a>"},
        {"the declaration's version and encoding",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>"},
        {"not well-formed: unclosed element", "<a><b></a>"},
        {"not well-formed: two roots", "<a/><b/>"},
        {"not well-formed: empty", ""},
        {"not well-formed: text only", "plain text"},
        {"not well-formed: undefined entity", "<a>&nbsp;</a>"},
        {"not well-formed: reference to a NUL character", "<a>&#0;</a>"},
        {"not well-formed: reference to a surrogate", "<a>&#xD800;</a>"},
        {"not well-formed: control character", "<a>\x01</a>"},
        {"not well-formed: bytes that are not UTF-8", "<a>bad \xC3\x28 \xFF</a>"},
        {"not well-formed: an overlong encoding of '<'", "<a>\xC0\xBC</a>"},
        {"not well-formed: a UTF-8 encoded surrogate", "<a>\xED\xA0\x80</a>"},
        {"not well-formed: a truncated character at the end", "<a>x</a>\xE2\x9C"},
        {"not well-formed: a duplicate attribute", "<a b='1' b='2'/>"},
        {"not well-formed: '<' in an attribute value", "<a b='<'/>"},
    };
}
} // namespace

// Uses LikeWx so the reader sees the same piece edges as wx, which matters for white space that
// ends a piece.
TEST(XmlReaderTest, BuildsTheTreeThatWxBuildsNodeForNode)
{
    for (const TreeCase& c : TreeCases())
    {
        SCOPED_TRACE(c.what);
        wxXmlDocument wx;
        const bool wxReads = WxLoad(c.text, wx);
        wxXmlDocument ours;
        wxString error;
        const XmlReadStatus status = XmlReader::Read(c.text.data(), c.text.size(), ours, &error, LikeWx());
        // ASSERT stops this case at once, because comparing trees after a disagreement on the
        // verdict would only add noise.
        ASSERT_EQ(wxReads, status == XmlReadStatus::Read) << "reader: " << Utf8(error);
        // A document wx rejects must be Malformed, not a refusal. Its message has the parse-error
        // prefix, and the document is left without a root.
        if (!wxReads)
        {
            EXPECT_EQ(XmlReadStatus::Malformed, status);
            EXPECT_TRUE(Utf8(error).find("XML parsing error: '") == 0) << Utf8(error);
            EXPECT_EQ(nullptr, ours.GetRoot());
            continue;
        }
        // The whole tree from the document node down is compared, so the prolog's comments and
        // processing instructions count too, along with the declaration's version and encoding
        // below.
        EXPECT_EQ("", xmltreediff::Difference(wx.GetDocumentNode(), ours.GetDocumentNode()));
        EXPECT_EQ(Utf8(wx.GetVersion()), Utf8(ours.GetVersion()));
        EXPECT_EQ(Utf8(wx.GetFileEncoding()), Utf8(ours.GetFileEncoding()));
    }
}

TEST(XmlReaderTest, WholeDocumentAtOnceGivesTheSameTreeBelowOnePieceAndTheSameVerdictAlways)
{
    for (const TreeCase& c : TreeCases())
    {
        SCOPED_TRACE(c.what);
        wxXmlDocument wx;
        const bool wxReads = WxLoad(c.text, wx);
        wxXmlDocument ours;
        // Default limits here, so the reader is not bound to wx's 1024-byte feeding.
        const XmlReadStatus status = XmlReader::Read(c.text.data(), c.text.size(), ours);
        ASSERT_EQ(wxReads, status == XmlReadStatus::Read);
        // Trees are compared only for documents shorter than one piece, because wx's white-space
        // dropping at piece edges makes longer trees legitimately differ. The verdict above is
        // checked for all of them.
        if (wxReads && c.text.size() < 1024)
        {
            EXPECT_EQ("", xmltreediff::Difference(wx.GetDocumentNode(), ours.GetDocumentNode()));
        }
    }
}

TEST(XmlReaderTest, WhiteSpaceAtAPieceEdgeIsKeptWhereWxDropsIt)
{
    // wx hands the parser 1024 bytes at a time and drops the white space that ends the first piece, because
    // it starts a text; read whole, the text keeps it.
    const std::string text = "<a>" + std::string(1100, ' ') + "x</a>";
    wxXmlDocument wx;
    ASSERT_TRUE(WxLoad(text, wx));
    wxXmlDocument ours;
    ASSERT_EQ(XmlReadStatus::Read, XmlReader::Read(text.data(), text.size(), ours));
    // wx's first piece is "<a>" plus 1021 spaces, which it drops, so it keeps 1100 - 1021 = 79
    // spaces before "x".
    EXPECT_EQ(std::string(1100 - (1024 - 3), ' ') + "x", Utf8(wx.GetRoot()->GetNodeContent()));
    EXPECT_EQ(std::string(1100, ' ') + "x", Utf8(ours.GetRoot()->GetNodeContent()));
}

namespace
{
// Wraps whatever Attributes produces for the count in an empty element named e, used to probe the
// attribute bound.
std::string Element(size_t attributes)
{
    return "<e" + Attributes(attributes) + "/>";
}

// A document and the status the reader must give for it.
struct RefusalCase
{
    const char* what;
    std::string text;
    XmlReadStatus status;
};
} // namespace

// Every case here must be refused before any tree is handed back.
TEST(XmlReaderTest, RefusesWhatAHostilePeerSends)
{
    // Opening tags only: wx built and freed the tree of an unfinished document too.
    const std::string deep = Repeat("<e>", 300000);
    // Half the depth of the UTF-8 case, because each character takes at least two bytes once
    // widened, and only the encoding check is meant to trigger.
    const std::string wideDeep = Repeat("<e>", 150000);
    // Bounds inferred from these cases and the next test: 256 levels, 256 attributes, 200000
    // elements, 1 MiB. The NUL cases pass an explicit length so the byte survives std::string
    // construction, and substr(2) drops the two-byte mark that the marked cases begin with.
    const std::vector<RefusalCase> cases = {
        {"UTF-16 LE with a byte-order mark, nested deep inside", Wide(wideDeep, 2, false),
         XmlReadStatus::NotUtf8},
        {"UTF-16 BE with a byte-order mark, nested deep inside", Wide(wideDeep, 2, true),
         XmlReadStatus::NotUtf8},
        {"UTF-32 LE with a byte-order mark", Wide("<a>x</a>", 4, false), XmlReadStatus::NotUtf8},
        {"UTF-32 BE with a byte-order mark", Wide("<a>x</a>", 4, true), XmlReadStatus::NotUtf8},
        {"UTF-16 LE without a mark", Wide("<a>x</a>", 2, false).substr(2), XmlReadStatus::NotUtf8},
        {"UTF-16 BE without a mark", Wide("<a>x</a>", 2, true).substr(2), XmlReadStatus::NotUtf8},
        {"declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>",
         XmlReadStatus::NotUtf8},
        {"declared US-ASCII", "<?xml version='1.0' encoding='US-ASCII'?><a>x</a>", XmlReadStatus::NotUtf8},
        {"declared UTF-16 in 8-bit text", "<?xml version='1.0' encoding='UTF-16'?><a>x</a>",
         XmlReadStatus::NotUtf8},
        {"declared windows-1252", "<?xml version='1.0' encoding='windows-1252'?><a>x</a>",
         XmlReadStatus::NotUtf8},
        {"a NUL byte in the text", std::string("<a>x\0y</a>", 10), XmlReadStatus::NotUtf8},
        {"a NUL byte after the root", std::string("<a/>\0", 5), XmlReadStatus::NotUtf8},
        {"a document type with entities that multiply",
         "<!DOCTYPE a [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;&x;&x;\">]><a>&y;</a>",
         XmlReadStatus::DocumentType},
        {"a document type naming an external entity",
         "<!DOCTYPE a [<!ENTITY f SYSTEM \"file:///etc/passwd\">]><a>&f;</a>", XmlReadStatus::DocumentType},
        {"a document type without a subset", "<!DOCTYPE a SYSTEM \"http://127.0.0.1/a.dtd\"><a/>",
         XmlReadStatus::DocumentType},
        {"nesting three hundred thousand levels deep", deep, XmlReadStatus::TooDeep},
        {"one level more than the bound", Nested(257), XmlReadStatus::TooDeep},
        {"one hundred thousand attributes", Element(100000), XmlReadStatus::TooManyAttributes},
        {"one attribute more than the bound", Element(257), XmlReadStatus::TooManyAttributes},
        {"more nodes than the bound", "<a>" + Repeat("<b/>", 200000) + "</a>", XmlReadStatus::TooManyItems},
        {"larger than the bound", "<a>" + std::string(1024 * 1024, 'x') + "</a>", XmlReadStatus::TooLarge},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxXmlDocument document;
        wxString error;
        // Each case must give its own status, which shows which check fired first. For example,
        // the UTF-16 cases nested 150000 deep must be NotUtf8, not TooDeep.
        EXPECT_EQ(c.status, XmlReader::Read(c.text.data(), c.text.size(), document, &error));
        EXPECT_EQ(nullptr, document.GetRoot());
        // Refusals share one prefix, distinct from the "XML parsing error" prefix used for
        // malformed input, so callers can tell the two apart.
        EXPECT_TRUE(Utf8(error).find("XML document refused: ") == 0) << Utf8(error);
    }
}

// Each case sits exactly on a bound that the previous test exceeds by one.
TEST(XmlReaderTest, ReadsRightUpToEachBound)
{
    // "<a>" plus 199999 "<b/>" is 200000 elements; "<a>", 1048569 'x' and "</a>" is exactly
    // 1048576 bytes.
    const std::vector<TreeCase> cases = {
        {"nesting exactly at the bound", Nested(256, "x")},
        {"attributes exactly at the bound", Element(256)},
        {"nodes and attributes up to the bound", "<a>" + Repeat("<b/>", 199999) + "</a>"},
        {"size exactly at the bound", "<a>" + std::string(1024 * 1024 - 7, 'x') + "</a>"},
    };
    for (const TreeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxXmlDocument document;
        wxString error;
        EXPECT_EQ(XmlReadStatus::Read, XmlReader::Read(c.text.data(), c.text.size(), document, &error))
            << Utf8(error);
        EXPECT_NE(nullptr, document.GetRoot());
    }
}

TEST(XmlReaderTest, TextsThatCostWxSecondsAreReadWhole)
{
    // Each input is about 900 KiB, under the 1 MiB bound, so only the reader's handling of long
    // texts is under test.
    const struct
    {
        const char* what;
        std::string inner;
        std::string content;
    } cases[] = {
        {"900 KiB of short lines", Repeat("a\n", 450 * 1024), Repeat("a\n", 450 * 1024)},
        {"900 KiB of carriage returns", "x" + std::string(900 * 1024, '\r'),
         "x" + std::string(900 * 1024, '\n')},
        {"900 KiB of brackets in CDATA", "<![CDATA[" + std::string(900 * 1024, ']') + "]]>",
         std::string(900 * 1024, ']')},
        {"900 KiB of entities", Repeat("&amp;", 180 * 1024), std::string(180 * 1024, '&')},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string text = "<a>" + c.inner + "</a>";
        wxXmlDocument document;
        ASSERT_EQ(XmlReadStatus::Read, XmlReader::Read(text.data(), text.size(), document));
        const wxXmlNode* first = document.GetRoot()->GetChildren();
        ASSERT_NE(nullptr, first);
        // A text split into several nodes would pass a content check on the first node only, so
        // the node's siblings are checked too.
        EXPECT_EQ(nullptr, first->GetNext()) << "one node for the whole text";
        // EXPECT_TRUE on a comparison keeps GoogleTest from printing two 900 KiB strings on
        // failure.
        EXPECT_TRUE(Utf8(first->GetContent()) == c.content) << "the text arrives whole";
    }
}

TEST(XmlReaderTest, SmallerLimitsAreHonoured)
{
    XmlReaderLimits limits;
    limits.maxBytes = 20;
    limits.maxDepth = 2;
    limits.maxAttributesPerElement = 1;
    limits.maxItems = 3;
    // Trace with 20 bytes, depth 2, one attribute and 3 items. "<a>", 14 'x' and "</a>" make 21
    // bytes. "<a><b/>t<c/></a>" has a, b, the text and c, which is 4 items. The next case shows an
    // attribute counts as an item: a, b, c='' and t are 4. The last case has a, b and c='' for
    // exactly 3.
    const std::vector<RefusalCase> cases = {
        {"twenty-one bytes", "<a>" + std::string(14, 'x') + "</a>", XmlReadStatus::TooLarge},
        {"three levels", "<a><b><c/>", XmlReadStatus::TooDeep},
        {"two attributes", "<a b='' c=''/>", XmlReadStatus::TooManyAttributes},
        {"four nodes", "<a><b/>t<c/></a>", XmlReadStatus::TooManyItems},
        {"three nodes and an attribute", "<a><b c=''/>t</a>", XmlReadStatus::TooManyItems},
        {"within every bound", "<a><b c=''/></a>", XmlReadStatus::Read},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        wxXmlDocument document;
        EXPECT_EQ(c.status, XmlReader::Read(c.text.data(), c.text.size(), document, nullptr, limits));
    }
}

TEST(XmlReaderTest, FailedReadEmptiesTheDocumentAndLogsNothing)
{
    // Counts every record that reaches the active log target, so any wx or reader log during
    // failed reads shows up.
    class Capture : public wxLog
    {
    public:
        int records = 0;

    protected:
        void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override { ++records; }
    } capture;
    // The previous target is kept so it can be restored after the count.
    wxLog* previous = wxLog::SetActiveTarget(&capture);
    wxXmlDocument document;
    const std::string good = "<a>x</a>";
    ASSERT_EQ(XmlReadStatus::Read, XmlReader::Read(good.data(), good.size(), document));
    const std::string bad = "<a>x";
    // The same document held a tree from the good read, so this checks that a failure removes an
    // earlier root, not just that it leaves an empty one empty.
    EXPECT_EQ(XmlReadStatus::Malformed, XmlReader::Read(bad.data(), bad.size(), document));
    EXPECT_EQ(nullptr, document.GetRoot());
    const std::string deep = Nested(1000);
    EXPECT_EQ(XmlReadStatus::TooDeep, XmlReader::Read(deep.data(), deep.size(), document));
    EXPECT_EQ(XmlReadStatus::CannotRead, XmlReader::ReadFile("/nonexistent/folder/doc.xml", document));
    // wxLog may buffer records, so flushing first makes sure any pending record reaches the
    // counter before it is read.
    wxLog::FlushActive();
    wxLog::SetActiveTarget(previous);
    EXPECT_EQ(0, capture.records);
}

namespace
{
class XmlReaderFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so name holds the created folder's path afterwards.
        char name[] = "/tmp/nadrix-xmlreader-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        folder = name;
    }
    // rmdir only removes an empty folder, so every file created inside must be listed in files,
    // including the pipe.
    void TearDown() override
    {
        for (const std::string& file : files)
            unlink(file.c_str());
        rmdir(folder.c_str());
    }

    // Writes content to a file in the test's folder and returns its path.
    std::string Write(const std::string& name, const std::string& content)
    {
        const std::string path = folder + "/" + name;
        // Binary mode keeps the bytes unchanged. The temporary stream is destroyed at the end of
        // this statement, so the file is closed and flushed before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        files.push_back(path);
        return path;
    }

    std::string folder;
    std::vector<std::string> files;
};
} // namespace

TEST_F(XmlReaderFileTest, ReadsRegularFilesWithinTheBoundOnly)
{
    wxXmlDocument document;
    wxString error;
    EXPECT_EQ(XmlReadStatus::Read, XmlReader::ReadFile(Write("ok.xml", "<a>x</a>"), document, &error))
        << Utf8(error);
    EXPECT_EQ("x", Utf8(document.GetRoot()->GetNodeContent()));

    // A failed read clears the document that the previous read filled, and the error names the
    // file that could not be read.
    EXPECT_EQ(XmlReadStatus::CannotRead, XmlReader::ReadFile(folder + "/missing.xml", document, &error));
    EXPECT_EQ(nullptr, document.GetRoot());
    EXPECT_NE(std::string::npos, Utf8(error).find("missing.xml")) << Utf8(error);
    EXPECT_EQ(XmlReadStatus::CannotRead, XmlReader::ReadFile(folder, document)) << "a folder";

    // A named pipe nobody writes to: opening it must not wait for a writer.
    const std::string fifo = folder + "/pipe.xml";
    // 0600 is the owner's read and write permission; the pipe is listed so TearDown can remove it
    // before the folder.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    files.push_back(fifo);
    EXPECT_EQ(XmlReadStatus::CannotRead, XmlReader::ReadFile(fifo, document));

    // Seven bytes of tags push the file one MiB plus seven bytes over the bound, so it is refused
    // as TooLarge rather than CannotRead.
    EXPECT_EQ(
        XmlReadStatus::TooLarge,
        XmlReader::ReadFile(Write("big.xml", "<a>" + std::string(1024 * 1024, 'x') + "</a>"), document));
    // /dev/zero is not a regular file and never ends, so it must be refused as CannotRead without
    // being read up to the size bound.
    EXPECT_EQ(XmlReadStatus::CannotRead, XmlReader::ReadFile("/dev/zero", document)) << "an endless device";
    // Encoding is checked for files as for memory: a deeply nested UTF-16 document is refused as
    // NotUtf8.
    EXPECT_EQ(XmlReadStatus::NotUtf8,
              XmlReader::ReadFile(Write("wide.xml", Wide(Nested(50000), 2, false)), document));
}
