// Reading action documents from files: which action and which parameters count, and which files fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "web/ActionDocument.h"
#include "web/LogCapture.h"

namespace
{
class ActionDocumentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        char name[] = "/tmp/nadrix-action-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        file = name;
    }

    void TearDown() override { unlink(file.c_str()); }

    // Writes `xml` to the test's file and loads it; wx's parse-error messages go to the capture.
    bool Load(ActionDocument& document, const std::string& xml)
    {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << xml;
        LogCapture quiet;
        return document.Load(file);
    }

    std::string file;
};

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
    EXPECT_EQ(document.GetParam("u"), wxString::FromUTF8("Grüße"));
}

TEST_F(ActionDocumentTest, ActionTextKeepsItsBlanks)
{
    ActionDocument document;
    ASSERT_TRUE(Load(document, "<r><action>  nice-copy  </action></r>"));
    EXPECT_EQ(document.GetAction(), "  nice-copy  ");
}

TEST_F(ActionDocumentTest, DocumentsThatAreNoActionDocumentsFail)
{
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
        ActionDocument document;
        EXPECT_FALSE(Load(document, c.xml)) << c.why;
        EXPECT_EQ(document.GetAction(), "") << c.why;
        EXPECT_EQ(document.GetParam("a"), "") << c.why;
    }
}

TEST_F(ActionDocumentTest, FailedLoadEmptiesWhatWasLoadedBefore)
{
    ActionDocument document;
    ASSERT_TRUE(
        Load(document, "<r><action>open-editor</action><params><param name=\"a\">1</param></params></r>"));
    EXPECT_FALSE(Load(document, "<r><action>"));
    EXPECT_EQ(document.GetAction(), "");
    EXPECT_EQ(document.GetParam("a"), "");
    LogCapture quiet;
    EXPECT_FALSE(document.Load("/nonexistent/folder/action.xml"));
    EXPECT_EQ(document.GetAction(), "");
}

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
        copy = original;
        ASSERT_TRUE(Load(original, "<r><action>other</action></r>"));
        EXPECT_EQ(constructed.GetParam("k"), "v") << "the copy does not follow the original's reload";
    }
    // The original is gone: the copy's parameters live in its own document.
    EXPECT_EQ(copy.GetAction(), "nice-copy");
    EXPECT_EQ(copy.GetParam("k"), "v");

    ActionDocument& same = copy;
    copy = same;
    EXPECT_EQ(copy.GetAction(), "nice-copy");
    EXPECT_EQ(copy.GetParam("k"), "v");

    const ActionDocument empty;
    copy = empty;
    EXPECT_EQ(copy.GetAction(), "");
    EXPECT_EQ(copy.GetParam("k"), "");
}
} // namespace
