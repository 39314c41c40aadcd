// Reading install-data documents from files: which elements and texts count, which files are no install-data
// documents (each logged once with its path), hostile documents as the store could send them, and the
// plug-in information written back out.
#include "install/InstallData.h"

#include "support/HostileXml.h"
#include "web/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace hostilexml;

namespace
{
// The XML declaration that FullDocument starts with; the saved plug-in information in the last
// test is expected to open with the same text.
const std::string Head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// A document as the store writes it.
const std::string FullDocument = Head + R"(<install-data>
  <product>Belvan Reverb</product>
  <install>
    <wrapper-script>wrap.sh</wrapper-script>
    <installer-file-name>ReverbSetup.exe</installer-file-name>
    <disc-installer>1</disc-installer>
    <fixer-file-url target-dir="c:\windows\system32">http://store.example/fix/a.dll</fixer-file-url>
    <note>between the fixers</note>
    <fixer-file-url>http://store.example/fix/b.reg</fixer-file-url>
  </install>
  <validate>
    <default-install-directory>c:\Program Files\Belvan</default-install-directory>
    <plugin>
      <product>Reverb</product>
      <vst-plugin-info><name>Reverb</name><params count="2"><p id="1">Room</p><p id="2">Decay</p></params></vst-plugin-info>
      <plugin-file-name>Reverb.dll</plugin-file-name>
    </plugin>
    <other/>
    <plugin>
      <product>Reverb Lite</product>
      <vst-plugin-info>lite info</vst-plugin-info>
    </plugin>
    <plugin/>
  </validate>
</install-data>
)";

// Each test gets its own new temporary folder and one file path in it; Load writes a document
// there, loads it and keeps what the load logged.
class InstallDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX of this array in place, so it must be a writable array and
        // not a string literal.
        char name[] = "/tmp/nadrix-installdata-XXXXXX";
        // A fatal failure in SetUp skips the test body, so no test runs without its folder.
        ASSERT_NE(nullptr, mkdtemp(name));
        folder = name;
        file = folder + "/installer_data.xml";
    }

    // Removes only the two files the tests write, then the folder; unlinking a file that was never
    // written just fails, and rmdir leaves a folder that still holds anything else.
    void TearDown() override
    {
        unlink(file.c_str());
        unlink((folder + "/info.xml").c_str());
        rmdir(folder.c_str());
    }

    // Writes `xml` to the test's file and loads it; what the load logs goes to `log`.
    bool Load(InstallData& data, const std::string& xml)
    {
        // trunc makes a shorter document replace the earlier one wholly, and binary passes NUL
        // bytes, carriage returns and wide encodings to the file unchanged; the temporary stream
        // closes at the end of the statement, before data.Load reads the file.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << xml;
        // The capture lives only around data.Load, so log holds exactly this load's errors and
        // each call replaces what the previous one left.
        LogCapture capture;
        const bool loaded = data.Load(file);
        log = capture.errors;
        return loaded;
    }

    // The single message every rejected file must produce, with the path appended exactly as
    // given.
    std::string NotValid() const { return "Not a valid install data file: " + file; }

    std::string folder;
    std::string file;
    std::vector<wxString> log;
};

// Reads the whole file as bytes, so the saved text can be compared character for character, line
// ends included.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST_F(InstallDataTest, ReadsEveryPartOfAFullDocument)
{
    InstallData data;
    ASSERT_TRUE(Load(data, FullDocument));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(data.GetProduct(), "Belvan Reverb");
    EXPECT_TRUE(data.HasInstall());
    EXPECT_TRUE(data.HasValidate());
    EXPECT_EQ(data.GetWrapperScript(), "wrap.sh");
    EXPECT_EQ(data.GetInstallerFileName(), "ReverbSetup.exe");
    EXPECT_TRUE(data.IsDiscInstaller());
    // The note element between the two fixer-file-url elements must neither count as a fixer nor
    // end the list.
    ASSERT_EQ(data.GetFixerCount(), 2) << "two fixers with another element between them";
    // A sentinel value, so the test can tell whether GetFixer wrote the target directory.
    wxString target = "(untouched)";
    EXPECT_EQ(data.GetFixer(0, &target), "http://store.example/fix/a.dll");
    EXPECT_EQ(target, "c:\\windows\\system32");
    EXPECT_EQ(data.GetFixer(1, &target), "http://store.example/fix/b.reg");
    // An index in range with no target-dir attribute sets the target to empty instead of leaving
    // the previous value.
    EXPECT_EQ(target, "") << "no target-dir attribute";
    EXPECT_EQ(data.GetFixer(1, nullptr), "http://store.example/fix/b.reg");
    target = "(untouched)";
    // Index 2 equals the fixer count, the first index out of range at that end.
    EXPECT_EQ(data.GetFixer(2, &target), "");
    EXPECT_EQ(data.GetFixer(-1, &target), "");
    EXPECT_EQ(target, "(untouched)") << "an index out of range leaves the target directory";
    EXPECT_EQ(data.GetDefaultInstallDirectory(), "c:\\Program Files\\Belvan");

    EXPECT_EQ(data.GetPluginProduct(0), "Reverb");
    EXPECT_EQ(data.GetPluginFileName(0), "Reverb.dll");
    // Plug-in 0's vst-plugin-info holds only child elements, so it has no text of its own and
    // HasPluginInfo is false, yet SavePluginInfo later writes those elements out whole.
    EXPECT_EQ(data.GetPluginInfo(0), "") << "information made of elements has no text";
    EXPECT_FALSE(data.HasPluginInfo(0));
    EXPECT_EQ(data.GetPluginProduct(1), "Reverb Lite");
    EXPECT_EQ(data.GetPluginInfo(1), "lite info");
    EXPECT_TRUE(data.HasPluginInfo(1));
    EXPECT_EQ(data.GetPluginFileName(1), "");
    // The third plugin element is an empty one and still takes index 2, while the other element
    // between the plugins takes none.
    EXPECT_EQ(data.GetPluginProduct(2), "") << "an empty plugin element is a plug-in too";
    EXPECT_EQ(data.GetPluginProduct(3), "") << "the index equal to the number of plug-ins";
    EXPECT_EQ(data.GetPluginProduct(-1), "");
    EXPECT_EQ(data.GetPluginInfo(3), "");
    EXPECT_EQ(data.GetPluginFileName(-1), "");
    EXPECT_FALSE(data.HasPluginInfo(3));
    EXPECT_FALSE(data.HasPluginInfo(-1));
}

TEST_F(InstallDataTest, DocumentsFollowTheElementRules)
{
    const struct
    {
        const char* what;
        std::string xml;
        const char* product;
        bool install;
        bool validate;
        bool disc;
        const char* installer;
    } cases[] = {
        {"product and nothing else", "<install-data><product>P</product></install-data>", "P", false, false,
         false, ""},
        {"product only in a CDATA section", "<install-data><product><![CDATA[P]]></product></install-data>",
         "P", false, false, false, ""},
        {"product text after a comment and an element",
         "<install-data><product><!-- c --><b>bold</b>P</product></install-data>", "P", false, false, false,
         ""},
        {"product keeps its blanks", "<install-data><product> P </product></install-data>", " P ", false,
         false, false, ""},
        {"disc installer '1 ' is no disc installer",
         "<install-data><product>P</product><install><disc-installer>1 "
         "</disc-installer></install></install-data>",
         "P", true, false, false, ""},
        {"disc installer 'yes' is no disc installer",
         "<install-data><product>P</product><install><disc-installer>yes</disc-installer></install></"
         "install-data>",
         "P", true, false, false, ""},
        {"disc installer in CDATA",
         "<install-data><product>P</product><install><disc-installer><![CDATA[1]]></disc-installer></install>"
         "</install-data>",
         "P", true, false, true, ""},
        {"the first install counts",
         "<install-data><product>P</product><install/><install><installer-file-name>x</installer-file-name>"
         "</install></install-data>",
         "P", true, false, false, ""},
        {"an install one level too deep is none",
         "<install-data><product>P</product><x><install><installer-file-name>x</installer-file-name></"
         "install></x>"
         "</install-data>",
         "P", false, false, false, ""},
        {"names are case-sensitive", "<install-data><product>P</product><Install/><VALIDATE/></install-data>",
         "P", false, false, false, ""},
        {"an empty validate", "<install-data><product>P</product><validate/></install-data>", "P", false,
         true, false, ""},
        {"installer file name with entities and UTF-8",
         "<install-data><product>P</product><install><installer-file-name>a &amp; b \xC3\xBC.exe"
         "</installer-file-name></install></install-data>",
         "P", true, false, false, "a & b \xC3\xBC.exe"},
    };
    // Only the disc-installer text "1", even inside CDATA, counts; "1 " or "yes" do not, and an
    // install element counts however empty it is.
    for (const auto& c : cases)
    {
        // Names the row in any failure message, since the rows share one set of checks.
        SCOPED_TRACE(c.what);
        InstallData data;
        ASSERT_TRUE(Load(data, c.xml));
        EXPECT_TRUE(log.empty());
        // The expected texts are UTF-8 bytes, so they are converted the same way before comparing
        // with the loaded wxString.
        EXPECT_EQ(data.GetProduct(), wxString::FromUTF8(c.product));
        EXPECT_EQ(data.HasInstall(), c.install);
        EXPECT_EQ(data.HasValidate(), c.validate);
        EXPECT_EQ(data.IsDiscInstaller(), c.disc);
        EXPECT_EQ(data.GetInstallerFileName(), wxString::FromUTF8(c.installer));
        // No row has a fixer, so a fixer count other than zero means stray elements were taken as
        // fixers.
        EXPECT_EQ(data.GetFixerCount(), 0);
    }
}

// Files that are rejected, from empty or badly formed ones to hostile ones that are too deep, too
// large, too wide, or that use entities or encodings other than UTF-8.
TEST_F(InstallDataTest, FilesThatAreNoInstallDataAreLoggedOnceWithTheirPath)
{
    const struct
    {
        const char* what;
        std::string xml;
    } cases[] = {
        {"an empty product", "<install-data><product></product><install/></install-data>"},
        {"a product of white space only", "<install-data><product> \n\t </product><install/></install-data>"},
        {"no product", "<install-data><install/></install-data>"},
        {"the first product is empty", "<install-data><product/><product>P</product></install-data>"},
        {"a product one level too deep", "<install-data><x><product>P</product></x></install-data>"},
        {"a root named differently", "<install-info><product>P</product><install/></install-info>"},
        {"a root differing in case", "<Install-Data><product>P</product></Install-Data>"},
        {"not well-formed", "<install-data><product>P</product><install>"},
        {"an empty file", ""},
        {"not XML at all", "product=P"},
        {"UTF-16 BE with a byte-order mark, nested deep inside",
         Wide("<install-data><product>P</product>" + Repeat("<e>", 150000), 2, true)},
        {"UTF-16 LE with a byte-order mark, a good document inside",
         Wide("<install-data><product>P</product></install-data>", 2, false)},
        {"UTF-32 BE with a byte-order mark",
         Wide("<install-data><product>P</product></install-data>", 4, true)},
        {"UTF-32 LE with a byte-order mark",
         Wide("<install-data><product>P</product></install-data>", 4, false)},
        {"declared ISO-8859-1",
         "<?xml version='1.0' encoding='ISO-8859-1'?><install-data><product>P\xE9</product></install-data>"},
        {"declared Shift_JIS", "<?xml version='1.0' encoding='Shift_JIS'?><install-data><product>P</product>"
                               "</install-data>"},
        {"nesting three hundred thousand levels deep",
         "<install-data><product>P</product>" + Repeat("<e>", 300000)},
        {"one hundred thousand attributes", "<install-data><product>P</product><install><fixer-file-url" +
                                                Attributes(100000) +
                                                ">u</fixer-file-url></install></install-data>"},
        {"a NUL byte", "<install-data><product>P" + std::string(1, '\0') + "</product></install-data>"},
        {"entities that multiply",
         "<!DOCTYPE install-data [<!ENTITY x \"xxxxxxxxxx\"><!ENTITY y \"&x;&x;&x;&x;&x;&x;&x;&x;\">]>"
         "<install-data><product>&y;</product></install-data>"},
        {"an external entity", "<!DOCTYPE install-data [<!ENTITY f SYSTEM "
                               "\"file:///etc/passwd\">]><install-data><product>&f;</product>"
                               "</install-data>"},
        {"an undefined entity", "<install-data><product>&nbsp;</product></install-data>"},
        {"bytes that are not UTF-8", "<install-data><product>P\xC3\x28</product></install-data>"},
        {"an overlong encoding", "<install-data><product>\xC0\xBC</product></install-data>"},
        {"more nodes than any document", "<install-data><product>P</product><install>" +
                                             Repeat("<f/>", 200000) + "</install></install-data>"},
        {"larger than any document",
         "<install-data><product>P</product>" + std::string(2 * 1024 * 1024, ' ') + "</install-data>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InstallData data;
        // A good document is loaded first, so the checks after the failed load show that a failure
        // also clears what was loaded earlier.
        ASSERT_TRUE(Load(data, FullDocument)) << "a document loaded before";
        EXPECT_FALSE(Load(data, c.xml));
        // Exactly one error, however many problems the file has.
        ASSERT_EQ(log.size(), 1u) << "reported once";
        EXPECT_EQ(log[0], NotValid()) << "the text taken literally, with the path";
        // After the failure nothing of FullDocument is left: no sections, no product, no fixers
        // and no plug-ins.
        EXPECT_FALSE(data.HasInstall());
        EXPECT_FALSE(data.HasValidate());
        EXPECT_EQ(data.GetProduct(), "");
        EXPECT_EQ(data.GetFixerCount(), 0);
        EXPECT_EQ(data.GetPluginProduct(0), "");
    }
}

// The file name holds printf-style format characters; the logged message must show them unchanged
// and not as format directives.
TEST_F(InstallDataTest, MissingFileAndPathWithFormatCharactersAreLoggedLiterally)
{
    InstallData data;
    LogCapture capture;
    const wxString path = wxString::FromUTF8(folder + "/100%s %d %% missing.xml");
    EXPECT_FALSE(data.Load(path));
    ASSERT_EQ(capture.errors.size(), 1u);
    EXPECT_EQ(capture.errors[0], "Not a valid install data file: " + path);
    // A folder in place of a file fails too and adds a second error.
    EXPECT_FALSE(data.Load(wxString::FromUTF8(folder)));
    EXPECT_EQ(capture.errors.size(), 2u) << "a folder";
}

TEST_F(InstallDataTest, HostileTextsAreReadWhole)
{
    // 450 × 1024 lines of two bytes each make 900 KiB of text.
    const std::string lines = Repeat("a\n", 450 * 1024);
    // Each carriage return is expected back as a line feed, so 900 × 1024 returns after P become
    // as many line feeds.
    const std::string returns = "P" + std::string(900 * 1024, '\r');
    const std::string brackets(900 * 1024, ']');
    const struct
    {
        const char* what;
        std::string productXml;
        std::string product;
    } cases[] = {
        {"900 KiB of short lines", lines, lines},
        {"900 KiB of carriage returns", returns, "P" + std::string(900 * 1024, '\n')},
        {"900 KiB of brackets in CDATA", "<![CDATA[" + brackets + "]]>", brackets},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        InstallData data;
        ASSERT_TRUE(Load(data, "<install-data><product>" + c.productXml + "</product></install-data>"));
        // EXPECT_TRUE on the comparison rather than EXPECT_EQ keeps a failure from printing both
        // 900 KiB texts.
        EXPECT_TRUE(data.GetProduct().utf8_string() == c.product) << "the product arrives whole";
    }

    // Many fixers: each is found at once, not by a walk from the first.
    std::string fixers;
    // Fixer i carries target directory "d" plus i and address "u" plus i, so any index can be
    // checked against its own values.
    for (int i = 0; i < 15000; ++i)
        fixers += "<fixer-file-url target-dir='d" + std::to_string(i) + "'>u" + std::to_string(i) +
                  "</fixer-file-url>";
    InstallData data;
    ASSERT_TRUE(
        Load(data, "<install-data><product>P</product><install>" + fixers + "</install></install-data>"));
    ASSERT_EQ(data.GetFixerCount(), 15000);
    wxString target;
    // The last fixer, index 14999, shows both its address and its attribute.
    EXPECT_EQ(data.GetFixer(14999, &target), "u14999");
    EXPECT_EQ(target, "d14999");
}

// Only a plug-in's vst-plugin-info element is written, as a document of its own with an XML
// declaration.
TEST_F(InstallDataTest, PluginInformationIsSavedAsADocumentOfItsOwn)
{
    InstallData data;
    ASSERT_TRUE(Load(data, FullDocument));
    const std::string out = folder + "/info.xml";

    // Plug-in 0's elements come out indented by two spaces per level, each on its own line.
    ASSERT_TRUE(data.SavePluginInfo(wxString::FromUTF8(out), 0));
    EXPECT_EQ(Read(out), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                         "<vst-plugin-info>\n"
                         "  <name>Reverb</name>\n"
                         "  <params count=\"2\">\n"
                         "    <p id=\"1\">Room</p>\n"
                         "    <p id=\"2\">Decay</p>\n"
                         "  </params>\n"
                         "</vst-plugin-info>\n");

    // The same path is written again; the second save replaces the first wholly.
    ASSERT_TRUE(data.SavePluginInfo(wxString::FromUTF8(out), 1));
    EXPECT_EQ(Read(out),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<vst-plugin-info>lite info</vst-plugin-info>\n");

    unlink(out.c_str());
    // Plug-in 2 has no information, so the call succeeds but writes no file; the file was removed
    // beforehand so that its absence can be checked.
    EXPECT_TRUE(data.SavePluginInfo(wxString::FromUTF8(out), 2)) << "a plug-in without information";
    EXPECT_NE(0, access(out.c_str(), F_OK)) << "nothing is written for it";
    // Index 3 equals the plug-in count and -1 lies below it; both fail and write nothing.
    EXPECT_FALSE(data.SavePluginInfo(wxString::FromUTF8(out), 3));
    EXPECT_FALSE(data.SavePluginInfo(wxString::FromUTF8(out), -1));
    EXPECT_NE(0, access(out.c_str(), F_OK));

    // Collects the errors of the write that cannot open its folder, so they stay out of the test's
    // output.
    LogCapture quiet;
    EXPECT_FALSE(data.SavePluginInfo(wxString::FromUTF8(folder + "/no/such/folder/info.xml"), 0))
        << "a write that fails";

    // An object that never loaded anything has no plug-in 0 to save.
    InstallData empty;
    EXPECT_FALSE(empty.SavePluginInfo(wxString::FromUTF8(out), 0)) << "nothing loaded";
}
