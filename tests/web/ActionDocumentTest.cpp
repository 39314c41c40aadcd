// Reading action documents from files: which action and which parameters count, and which files fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "web/ActionDocument.h"
#include "web/LogCapture.h"
#include "support/HostileXml.h"

namespace
{
// Fixture that gives each test its own temporary file, which the Load helper overwrites for every
// document it loads.
class ActionDocumentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkstemp rewrites the six X's in place, so the name must be a writable array ending in
        // them. The descriptor is closed at once because only the name is used.
        char name[] = "/tmp/nadrix-action-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        file = name;
    }

    // Removes the file even when a test stopped early. Loads from other paths, such as /dev/zero,
    // leave nothing here to remove.
    void TearDown() override { unlink(file.c_str()); }

    // Writes `xml` to the test's file and loads it; the reader's messages go to `log` (or nowhere).
    bool Load(ActionDocument& document, const std::string& xml, LogCapture* log = nullptr)
    {
        // The temporary stream is flushed and closed at the end of this statement, before
        // document.Load opens the file. trunc drops any longer content from an earlier document.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << xml;
        // quiet captures the reader's messages for this one call. They are copied into log when a
        // log is given; otherwise they vanish with quiet instead of reaching the test output.
        LogCapture quiet;
        const bool loaded = document.Load(file);
        if (log)
            log->errors = quiet.errors;
        return loaded;
    }

    std::string file;
};

// The name of the root element is not checked. A missing parameter reads as empty text, and so
// does an empty key.
TEST_F(ActionDocumentTest, AnyRootWithAnActionLoadsWithoutParameters)
{
    ActionDocument document;
    ASSERT_TRUE(Load(document, "<whatever><action>nice-copy</action></whatever>"));
    EXPECT_EQ(document.GetAction(), "nice-copy");
    EXPECT_EQ(document.GetParam("source"), "");
    EXPECT_EQ(document.GetParam(""), "");
}

TEST_F(ActionDocumentTest, ParametersAreReadByExactName)
{
    ActionDocument document;
    // The document gathers the cases that the table below checks one by one: a duplicate name, a
    // param without a name, a foreign element, and empty, blank and nested content.
    ASSERT_TRUE(Load(document, "<r>\n  <action>nice-copy</action>\n  <params>\n"
                               "    <param name=\"source\">a &amp; b.zip</param>\n"
                               "    <param name=\"dest\">x</param>\n"
                               "    <param name=\"dest\">second</param>\n"
                               "    <param>no name</param>\n"
                               "    <other name=\"other\">o</other>\n"
                               "    <param name=\"empty\"></param>\n"
                               "    <param name=\"blank\">   </param>\n"
                               "    <param name=\"nested\"><b>bold</b></param>\n"
                               "    <param name=\"u\">Grüße</param>\n"
                               "  </params>\n</r>\n"));
    // Each row pairs a key with its expected text and the reason, which is printed when the check
    // fails.
    const struct
    {
        const char* key;
        const char* value;
        const char* why;
    } cases[] = {
        {"source", "a & b.zip", "entities are resolved"},
        {"dest", "x", "the first of two parameters with one name counts"},
        {"DEST", "", "keys are case-sensitive"},
        {"other", "", "only param elements are parameters"},
        {"empty", "", "an empty param has no text"},
        {"blank", "", "white space alone is no text"},
        {"nested", "", "a first child element means no text"},
        {"missing", "", "an unknown key"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(document.GetParam(c.key), wxString::FromUTF8(c.value)) << c.why;
    // Checked on its own against the UTF-8 decoded literal, so non-ASCII text must come through
    // whole.
    EXPECT_EQ(document.GetParam("u"), wxString::FromUTF8("Grüße"));
}

TEST_F(ActionDocumentTest, ActionTextKeepsItsBlanks)
{
    ActionDocument document;
    // A blank param reads as empty, but a non-blank action keeps its leading and trailing spaces
    // exactly.
    ASSERT_TRUE(Load(document, "<r><action>  nice-copy  </action></r>"));
    EXPECT_EQ(document.GetAction(), "  nice-copy  ");
}

TEST_F(ActionDocumentTest, DocumentsThatAreNoActionDocumentsFail)
{
    // The action must be the first action child of the root, and its first child must be non-blank
    // text. CDATA, a comment or white space alone fail, and so does an empty first action followed
    // by a full one.
    const struct
    {
        const char* xml;
        const char* why;
    } cases[] = {
        {"<r><action></action></r>", "an empty action"},
        {"<r><action/></r>", "an empty action element"},
        {"<r><action>  \n\t </action></r>", "an action of white space only"},
        {"<r><action><![CDATA[nice-copy]]></action></r>", "an action held in a CDATA section"},
        {"<r><action><!-- c -->nice-copy</action></r>", "an action whose first child is a comment"},
        {"<r><params><param name=\"a\">1</param></params></r>", "no action"},
        {"<r><inner><action>nice-copy</action></inner></r>", "an action one level too deep"},
        {"<r><action></action><action>nice-copy</action></r>", "only the first action counts"},
        {"<r><Action>nice-copy</Action></r>", "element names are case-sensitive"},
        {"<r><action>nice-copy</action>", "not well-formed"},
        {"", "an empty file"},
        {"plain text", "not XML at all"},
    };
    for (const auto& c : cases)
    {
        // A fresh document for each row, so no value can carry over from an earlier case.
        ActionDocument document;
        EXPECT_FALSE(Load(document, c.xml)) << c.why;
        EXPECT_EQ(document.GetAction(), "") << c.why;
        EXPECT_EQ(document.GetParam("a"), "") << c.why;
    }
}

// A failed load, whether of a malformed file or of a path that does not exist, clears the action
// and parameters left by the earlier successful load.
TEST_F(ActionDocumentTest, FailedLoadEmptiesWhatWasLoadedBefore)
{
    ActionDocument document;
    ASSERT_TRUE(
        Load(document, "<r><action>open-editor</action><params><param name=\"a\">1</param></params></r>"));
    EXPECT_FALSE(Load(document, "<r><action>"));
    EXPECT_EQ(document.GetAction(), "");
    EXPECT_EQ(document.GetParam("a"), "");
    // Captures the message from the load of the missing file so that it stays out of the test
    // output.
    LogCapture quiet;
    EXPECT_FALSE(document.Load("/nonexistent/folder/action.xml"));
    EXPECT_EQ(document.GetAction(), "");
}

// Only param children of the root's first params element count. A param placed directly under the
// root is ignored even though it comes before the action.
TEST_F(ActionDocumentTest, OnlyParamsOfTheFirstParamsElementCount)
{
    ActionDocument document;
    ASSERT_TRUE(Load(document, "<r><param name=\"outside\">o</param><action>a</action>"
                               "<params><param name=\"first\">1</param></params>"
                               "<params><param name=\"second\">2</param></params></r>"));
    EXPECT_EQ(document.GetParam("first"), "1");
    EXPECT_EQ(document.GetParam("second"), "") << "a param in a second params element";
    EXPECT_EQ(document.GetParam("outside"), "") << "a param outside params";
}

// Copy construction and assignment each give the copy its own document. The copy keeps its values
// through a reload of the original and after the original is destroyed.
TEST_F(ActionDocumentTest, CopiesHoldTheirOwnDocument)
{
    ActionDocument copy;
    {
        ActionDocument original;
        ASSERT_TRUE(
            Load(original, "<r><action>nice-copy</action><params><param name=\"k\">v</param></params></r>"));
        ActionDocument constructed(original);
        EXPECT_EQ(constructed.GetAction(), "nice-copy");
        EXPECT_EQ(constructed.GetParam("k"), "v");
        // Assigned before the original is reloaded, so copy must keep the first document's values.
        copy = original;
        ASSERT_TRUE(Load(original, "<r><action>other</action></r>"));
        EXPECT_EQ(constructed.GetParam("k"), "v") << "the copy does not follow the original's reload";
    }
    // The original is gone: the copy's parameters live in its own document.
    EXPECT_EQ(copy.GetAction(), "nice-copy");
    EXPECT_EQ(copy.GetParam("k"), "v");

    // Self-assignment through a reference must leave the content intact.
    ActionDocument& same = copy;
    copy = same;
    EXPECT_EQ(copy.GetAction(), "nice-copy");
    EXPECT_EQ(copy.GetParam("k"), "v");

    // Assigning a default-constructed document clears everything copy held.
    const ActionDocument empty;
    copy = empty;
    EXPECT_EQ(copy.GetAction(), "");
    EXPECT_EQ(copy.GetParam("k"), "");
}

using namespace hostilexml;

// What a hostile store could send as an action document: each either fails to load, with the reason in the
// error log, or is read as any other document. None may crash or take seconds.
TEST_F(ActionDocumentTest, HostileDocumentsFailOrAreReadWhole)
{
    const std::string action = "<action>nice-copy</action>";
    // 450 Ki copies of "a\n" make 900 KiB, the same size as big. Both sizes must load, unlike the
    // 2 MiB file in FilesThatAreNoDocumentsFail.
    const std::string lines = Repeat("a\n", 450 * 1024);
    const size_t big = 900 * 1024;
    // Each row either loads, and then key must read back as value, or fails, and then reason must
    // begin the single logged error. Carriage returns come back as newlines. A param whose content
    // is a CDATA section reads as empty, just as an action in CDATA fails above.
    const struct
    {
        const char* what;
        std::string xml;
        bool loads;
        const char* key;    // a parameter to read when the document loads
        std::string value;  // its expected text
        const char* reason; // the start of the logged reason when it does not load
    } cases[] = {
        {"UTF-16 LE with a byte-order mark, nested deep inside",
         Wide("<r>" + action + Repeat("<e>", 150000), 2, false), false, "", "",
         "XML document refused: it is not in UTF-8"},
        {"UTF-16 BE with a byte-order mark, a good document inside", Wide("<r>" + action + "</r>", 2, true),
         false, "", "", "XML document refused: it is not in UTF-8"},
        {"UTF-32 LE with a byte-order mark", Wide("<r>" + action + "</r>", 4, false), false, "", "",
         "XML document refused: it is not in UTF-8"},
        {"UTF-32 BE with a byte-order mark", Wide("<r>" + action + "</r>", 4, true), false, "", "",
         "XML document refused: it is not in UTF-8"},
        {"declared ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><r>" + action + "</r>", false, "",
         "", "XML document refused: it declares the encoding 'ISO-8859-1'"},
        {"declared UTF-16", "<?xml version='1.0' encoding='UTF-16'?><r>" + action + "</r>", false, "", "",
         "XML document refused: it declares the encoding 'UTF-16'"},
        {"nesting three hundred thousand levels deep", "<r>" + action + Repeat("<e>", 300000), false, "", "",
         "XML document refused: elements nested deeper than 256 levels"},
        {"one hundred thousand attributes", "<r><action" + Attributes(100000) + ">nice-copy</action></r>",
         false, "", "", "XML document refused: an element with more than 256 attributes"},
        {"a NUL byte", "<r>" + action + std::string(1, '\0') + "</r>", false, "", "",
         "XML document refused: it is not in UTF-8"},
        {"a document type with entities that multiply",
         "<!DOCTYPE r [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;\">]><r>" + action +
             "<params><param name='k'>&y;</param></params></r>",
         false, "", "", "XML document refused: it has a document type declaration"},
        {"an external entity",
         "<!DOCTYPE r [<!ENTITY f SYSTEM \"file:///etc/passwd\">]><r>" + action +
             "<params><param name='k'>&f;</param></params></r>",
         false, "", "", "XML document refused: it has a document type declaration"},
        {"an undefined entity", "<r>" + action + "<params><param name='k'>&nbsp;</param></params></r>", false,
         "", "", "XML parsing error: 'undefined entity'"},
        {"bytes that are not UTF-8", "<r>" + action + "<params><param name='k'>\xC0\xBC</param></params></r>",
         false, "", "", "XML parsing error: 'not well-formed (invalid token)'"},
        {"a UTF-8 encoded surrogate", "<r><action>nice\xED\xA0\x80</action></r>", false, "", "",
         "XML parsing error: 'not well-formed (invalid token)'"},
        {"900 KiB of short lines",
         "<r>" + action + "<params><param name='k'>" + lines + "</param></params></r>", true, "k", lines, ""},
        {"900 KiB of carriage returns",
         "<r>" + action + "<params><param name='k'>x" + std::string(big, '\r') + "</param></params></r>",
         true, "k", "x" + std::string(big, '\n'), ""},
        {"900 KiB of brackets in CDATA",
         "<r>" + action + "<params><param name='k'><![CDATA[" + std::string(big, ']') +
             "]]></param></params></r>",
         true, "k", "", ""},
        {"character references",
         "<r><action>&#x6E;ice-copy</action><params><param name='k'>&#65;</param></params></r>", true, "k",
         "A", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ActionDocument document;
        LogCapture log;
        // ASSERT stops at the first row whose load result differs, because the checks that follow
        // depend on it.
        ASSERT_EQ(c.loads, Load(document, c.xml, &log));
        if (c.loads)
        {
            EXPECT_EQ(document.GetAction(), "nice-copy");
            // Compares the UTF-8 bytes with the expected std::string, so a parameter that is cut
            // short or altered fails.
            EXPECT_TRUE(document.GetParam(c.key).utf8_str().data() == c.value)
                << "the parameter arrives whole";
            EXPECT_TRUE(log.errors.empty());
            continue;
        }
        EXPECT_EQ(document.GetAction(), "");
        // A refused document logs exactly one reason. Only its start is compared.
        ASSERT_EQ(log.errors.size(), 1u) << "one reason in the log";
        EXPECT_TRUE(log.errors[0].StartsWith(c.reason)) << log.errors[0];
    }
}

// /dev/zero never ends, /tmp is a folder, and the third file is padded to over 2 MiB. The three
// failed loads must log three errors in all.
TEST_F(ActionDocumentTest, FilesThatAreNoDocumentsFail)
{
    ActionDocument document;
    LogCapture log;
    EXPECT_FALSE(document.Load("/dev/zero")) << "an endless device";
    EXPECT_FALSE(document.Load("/tmp")) << "a folder";
    // Written directly rather than through the Load helper, whose own LogCapture would keep this
    // message out of log and so out of the count below.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << "<r><action>a</action>" << std::string(2 * 1024 * 1024, ' ') << "</r>";
    EXPECT_FALSE(document.Load(file)) << "larger than any action document";
    EXPECT_EQ(log.errors.size(), 3u);
}
} // namespace
