// The copier's rules that need no share: the progress line's figures (also past 4 GiB), the destination kept
// inside the share, how a source text is read, how names compare on the share, and the walk of a local folder
// with its plan and size, what it cannot copy marked (a folder that may not be read, devices and pipes and
// links to them, links that lead out of the folder).
#include "linux/CopyPlan.h"
#include "linux/CopySource.h"
#include "linux/NiceCopy.h"
#include "app/PlatformTestSupport.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace
{
namespace fs = std::filesystem;
using platformtest::TempFolder;
using platformtest::WithoutReadingEverything;

// Converts to UTF-8 bytes, so EXPECT_EQ compares and prints plain strings.
std::string Text(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Writes size bytes of 'x', replacing any file already at path.
void WriteFile(const std::string& path, size_t size)
{
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

TEST(NiceCopyFiguresTest, EachFigureInItsOwnUnitAndTheGaugeShortOfItsEnd)
{
    // Units are powers of 1024: 4 GiB is 4294967296 bytes.
    const long long KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;
    const struct
    {
        const char* what;
        long long done, total;
        bool singleFile;
        const char* line; // "done unit of total unit"
        // The gauge is the fraction truncated to a whole percent; no row expects more than 99.
        int gauge;
    } rows[] = {
        {"the worked example", 524288, 2097152, false, "512 k of 2 MB", 25},
        {"bytes", 100, 1000, true, "100 b of 1000 b", 10},
        {"an empty file", 0, 0, true, "0 b of 0 b", 0},
        {"a folder of empty files", 0, 0, false, "0 b of 0 b", 0},
        {"a single file past its total shows done of done", 3000, 2048, true, "2 k of 2 k", 0},
        {"a folder past its total (a retried file)", 3000, 2048, false, "2 k of 2 k", 99},
        {"finished: the gauge stops at 99", 2097152, 2097152, true, "2 MB of 2 MB", 99},
        {"just under 4 GiB in megabytes, exactly", 4 * GiB - 1, 8 * GiB, false, "4095 MB of 8 GB", 50},
        {"4 GiB and more in gigabytes", 5 * GiB, 6 * GiB, true, "5 GB of 6 GB", 83},
        {"a DVD image", 3 * GiB, 7 * GiB + 512 * MiB, false, "3072 MB of 7 GB", 40},
    };
    // Worked example: 524288 bytes are 512 k and 2097152 are 2 MB, and 524288 / 2097152 gives 25.
    // Below 4 GiB the figure stays in MB, rounded down (4 GiB − 1 shows 4095 MB, 3 GiB shows 3072
    // MB); 7.5 GiB shows 7 GB, and 3 / 7.5 gives the gauge 40.
    for (const auto& row : rows)
    {
        const NiceCopy::ProgressLine line = NiceCopy::Figures(row.done, row.total, row.singleFile);
        EXPECT_EQ(row.line, std::to_string(line.done) + Text(line.doneUnit) + " of " +
                                std::to_string(line.total) + Text(line.totalUnit))
            << row.what;
        // The cast truncates, so a fraction of 0.999 shows 99 and 5/6 shows 83.
        EXPECT_EQ(row.gauge, static_cast<int>(line.fraction * 100)) << row.what;
    }
}

// Every ".." that would climb above the share's root is dropped, so "/../../../etc" becomes "/etc"
// and "/a/b/../../.." becomes empty; a path without a leading slash gets one.
TEST(NiceCopyDestinationTest, DestinationStaysInsideTheShare)
{
    const struct
    {
        const char* to;
        const char* inside;
    } rows[] = {
        {"/My Documents/pl", "/My Documents/pl"}, // as the installation names it, unchanged
        {"//Temp", "//Temp"},                     // c:\Temp, unchanged
        {"/", "/"},
        {"", ""},
        {"/../../../etc", "/etc"},
        {"/a/./b/../c", "/a/c"},
        {"/a/b/../../..", ""},
        {"My Documents", "/My Documents"}, // a sibling of the share's folder otherwise
        {"/a\\..\\..\\b", "/b"},           // the share separates with backslashes too
        {"/x..y/.z", "/x..y/.z"},          // only whole components are special
    };
    // Each row also names the text it sent, since the rows share one check.
    for (const auto& row : rows)
        EXPECT_EQ(row.inside, Text(NiceCopy::PathInsideShare(wxString::FromUTF8(row.to)))) << "to " << row.to;
}

// One reading of a source text serves the question and the copy: slashes at the end never count, so "*"
// followed by a slash is a folder's contents as much as "*" is.
TEST(CopySourceTest, ASourceTextIsReadOneWay)
{
    // Each row gives the text, then the path, whether the folder's contents are meant ("*"), and
    // the name the copy takes.
    const struct
    {
        const char* from;
        const char* path;
        bool contents;
        const char* name;
    } rows[] = {
        {"/a/b", "/a/b", false, "b"},  {"/a/b/", "/a/b", false, "b"},   {"/a/b/*", "/a/b", true, ""},
        {"/a/b/*/", "/a/b", true, ""}, {"/a/b//*//", "/a/b", true, ""}, {"/*", "/", true, ""},
        {"/a/b/..", "/a", false, "a"}, {"/a/./", "/a", false, "a"},     {"/a/*b", "/a/*b", false, "*b"},
    };
    for (const auto& row : rows)
    {
        const CopySource source = ReadCopySource(row.from);
        EXPECT_EQ(row.path, Text(source.path)) << row.from;
        EXPECT_EQ(row.contents, source.contents) << row.from;
        EXPECT_EQ(row.name, Text(source.name)) << row.from;
        // Reading a source, writing it as text and reading that text again must give the same
        // text, so a source can be passed on as a string.
        EXPECT_EQ(Text(source.Text()), Text(ReadCopySource(source.Text()).Text()))
            << row.from << ": the text of a source reads back as the same source";
    }
}

// The real source: links and ".." resolved, "*" kept; a link keeps its own name for the copy. Nothing there
// (or no folder to take the contents of): no source.
TEST(CopySourceTest, TheRealSourceResolvesLinksAndKeepsTheNameAsked)
{
    TempFolder temp;
    const std::string root = temp.Path();
    fs::create_directories(root + "/Private");
    fs::create_directories(root + "/Public");
    // Harmless is a link to Private, so paths through it must resolve to Private.
    fs::create_directory_symlink(root + "/Private", root + "/Harmless");
    const struct
    {
        std::string from;
        std::string text;
        const char* name;
    } rows[] = {
        {root + "/Harmless/*/", root + "/Private/*", ""},
        {root + "/Public/../Private/*", root + "/Private/*", ""},
        {root + "/Harmless", root + "/Private", "Harmless"},
        {root + "/Harmless/", root + "/Private", "Harmless"},
    };
    for (const auto& row : rows)
    {
        CopySource source;
        // The text shows the resolved path, while the name stays "Harmless", the name that was
        // asked for.
        ASSERT_TRUE(RealCopySource(wxString::FromUTF8(row.from.c_str()), &source)) << row.from;
        EXPECT_EQ(row.text, Text(source.Text())) << row.from;
        EXPECT_EQ(row.name, Text(source.name)) << row.from;
    }
    // A failing call must leave the source it was given as it was; the last check shows its path
    // still empty.
    CopySource untouched;
    EXPECT_FALSE(RealCopySource(wxString::FromUTF8((root + "/Missing/*").c_str()), &untouched));
    WriteFile(root + "/Private/key.txt", 3);
    EXPECT_FALSE(RealCopySource(wxString::FromUTF8((root + "/Private/key.txt/*").c_str()), &untouched))
        << "a file has no contents to copy";
    EXPECT_FALSE(RealCopySource("", &untouched));
    EXPECT_TRUE(untouched.path.empty());
}

// A link below the folder may lead anywhere inside the folder its links stay in (the folder itself unless a
// wider one is given), by any road; a link that leads anywhere else is marked and never walked into.
TEST(CopyPlanTest, PlanMarksLinksThatLeadOutOfTheFolderTheyMustStayIn)
{
    TempFolder temp;
    // Setup is the folder walked, Common lies on the disc next to it, and Home lies outside the
    // disc altogether.
    const std::string disc = temp.Path() + "/Disc";
    const std::string root = disc + "/Setup";
    fs::create_directories(root + "/sub");
    fs::create_directories(disc + "/Common");
    fs::create_directories(temp.Path() + "/Home");
    WriteFile(root + "/sub/data", 3);
    WriteFile(disc + "/Common/shared", 4);
    WriteFile(temp.Path() + "/Home/secret", 5);
    fs::create_symlink("sub/data", root + "/inside");
    fs::create_symlink("../Common/shared", root + "/on the disc");
    fs::create_symlink(temp.Path() + "/Home/secret", root + "/absolute");
    // From sub, three ".." steps climb past Setup and Disc, so this relative link reaches Home.
    fs::create_symlink("../../../Home/secret", root + "/sub/relative");
    fs::create_directory_symlink(temp.Path() + "/Home", root + "/a folder");
    // Leads out only through another link, and back and out first enters Setup, then leaves it.
    fs::create_symlink("absolute", root + "/through another link");
    fs::create_symlink("../Setup/../../Home/secret", root + "/back and out");
    const std::vector<std::string> out = {"absolute", "relative", "a folder", "through another link",
                                          "back and out"};
    const struct
    {
        const char* what;
        std::string linksStayIn;
        bool wholeDisc;
        // Size counts data and the inside link to it (3 + 3), and shared (4) only when links may
        // stay anywhere on the disc.
        long long size;
    } rows[] = {
        {"the folder itself", "", false, 3 + 3},
        {"the folder itself, named", root, false, 3 + 3},
        {"the whole disc", disc, true, 3 + 3 + 4},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        std::vector<std::string> leadOut = out;
        // The link to Common stays inside the disc but leaves Setup, so it leads out only when
        // links must stay in Setup.
        if (!row.wholeDisc)
            leadOut.push_back("on the disc");
        std::map<std::string, const CopyStep*> byName;
        // An empty linksStayIn means the walked folder itself, so the first two rows must give the
        // same plan.
        const std::vector<CopyStep> plan = PlanCopy(root, false, row.linksStayIn);
        for (const CopyStep& step : plan)
            byName[step.name] = &step;
        for (const std::string& name : leadOut)
        {
            ASSERT_EQ(1u, byName.count(name)) << name;
            EXPECT_TRUE(byName.at(name)->leadsOut) << name << " leads out";
            EXPECT_FALSE(byName.at(name)->isFolder) << name << " is never walked into";
            EXPECT_FALSE(byName.at(name)->mayRunAhead) << name;
        }
        for (const char* name : {"inside", "data", "sub"})
            EXPECT_FALSE(byName.at(name)->leadsOut) << name;
        EXPECT_EQ(row.wholeDisc, !byName.at("on the disc")->leadsOut);
        // secret would appear only if the walk had entered the "a folder" link to Home.
        EXPECT_EQ(0u, byName.count("secret")) << "the walk went into a folder out of the tree";
        // FolderTreeSize applies the same rule as the plan, so links that lead out add nothing to
        // the size.
        EXPECT_EQ(row.size, FolderTreeSize(root, row.linksStayIn));
    }
}

TEST(CopyPlanTest, NamesFoldAsTheShareComparesThemAndOddNamesAreNotPlain)
{
    EXPECT_EQ(FoldedName("README"), FoldedName("readme"));
    // The folded names must match across case and across composed and decomposed forms.
    EXPECT_EQ(FoldedName("\xC3\x84rger"), FoldedName("A\xCC\x88RGER")) << "composed and decomposed, any case";
    EXPECT_NE(FoldedName("a"), FoldedName("b"));
    // An empty folded name marks a name that is not plain on the share, the empty name included.
    for (const char* odd : {"a:b", "a*", "what?", "x.", "x ", "a\\b", "\xFF\xFE", "tab\there", ""})
        EXPECT_EQ("", FoldedName(odd)) << "'" << odd << "' is not a plain name on the share";
}

TEST(CopyPlanTest, PlanListsEachFolderBeforeItsContentsAndMarksWhatMayRunAhead)
{
    TempFolder temp;
    const std::string root = temp.Path() + "/Disc";
    fs::create_directories(root + "/sub");
    WriteFile(root + "/README", 3);
    WriteFile(root + "/readme", 4);
    WriteFile(root + "/plain.txt", 5);
    WriteFile(root + "/odd:name", 6);
    WriteFile(root + "/sub/.hidden", 7);
    // The link's target is never created, so its status cannot be read.
    fs::create_symlink(root + "/nowhere", root + "/broken link");

    const std::vector<CopyStep> plan = PlanCopy(root, false);
    // Disc, sub, README, readme, plain.txt, odd:name, .hidden and broken link: eight steps.
    ASSERT_EQ(8u, plan.size());
    EXPECT_TRUE(plan[0].isFolder);
    EXPECT_EQ("Disc", plan[0].name);
    EXPECT_EQ(-1, plan[0].parent);
    // In contents mode the top folder's step has an empty name, so what lies in it lands straight
    // in the destination.
    EXPECT_EQ("", PlanCopy(root, true)[0].name) << "in contents mode the top folder has no name of its own";

    std::map<std::string, const CopyStep*> byName;
    for (size_t i = 1; i < plan.size(); ++i)
    {
        byName[plan[i].name] = &plan[i];
        ASSERT_GE(plan[i].parent, 0);
        // Every parent index is smaller than its child's, so a folder's step always comes before
        // its contents.
        ASSERT_LT(plan[i].parent, long(i)) << plan[i].name << " comes before its folder";
        EXPECT_TRUE(plan[plan[i].parent].isFolder);
    }
    // README and readme fold to one name, so neither may run ahead of the other.
    EXPECT_FALSE(byName.at("README")->mayRunAhead) << "README and readme are one file on the share";
    EXPECT_FALSE(byName.at("readme")->mayRunAhead);
    EXPECT_FALSE(byName.at("odd:name")->mayRunAhead);
    EXPECT_TRUE(byName.at("plain.txt")->mayRunAhead);
    EXPECT_EQ(5, byName.at("plain.txt")->size);
    EXPECT_EQ(7, byName.at(".hidden")->size) << "hidden files are copied like the others";
    EXPECT_EQ(root + "/sub/.hidden", byName.at(".hidden")->source);
    EXPECT_FALSE(byName.at("broken link")->isFolder);
    // A size of -1 marks a status that could not be read.
    EXPECT_EQ(-1, byName.at("broken link")->size) << "a status that cannot be read";
}

TEST(CopyPlanTest, TreeSizeCountsEveryFileOnceAndEndsAtLinksBackIntoTheTree)
{
    TempFolder temp;
    const std::string root = temp.Path() + "/Tree";
    fs::create_directories(root + "/a/b");
    // An empty folder counts 0, which is different from the -1 of a path that is no folder.
    EXPECT_EQ(0, NiceCopy::TreeSize(wxString::FromUTF8(root + "/a/b"))) << "an empty folder";
    WriteFile(root + "/one", 1000);
    WriteFile(root + "/a/two", 20);
    WriteFile(root + "/a/b/three", 3);
    // 1000 + 20 + 3 bytes.
    EXPECT_EQ(1023, NiceCopy::TreeSize(wxString::FromUTF8(root)));

    fs::create_directory_symlink(root, root + "/a/b/to the top");
    fs::create_directory_symlink("..", root + "/a/b/up");
    fs::create_symlink(root + "/one", root + "/a/same file again");
    fs::create_symlink(root + "/missing", root + "/a/broken");
    testing::internal::CaptureStdout();
    // 2023 is 1023 plus 1000 for the link to one; the two folder links back into the tree add
    // nothing, and the broken link adds nothing.
    EXPECT_EQ(2023, NiceCopy::TreeSize(wxString::FromUTF8(root)))
        << "a link to a file counts, a loop does not";
    const std::string said = testing::internal::GetCapturedStdout();
    // TreeSize names the looping link on standard output.
    EXPECT_NE(std::string::npos, said.find("to the top")) << said;

    std::vector<CopyStep> plan = PlanCopy(root, false);
    EXPECT_EQ(8u, plan.size())
        << "Tree, one, a, two, b, three, same file again, broken: the loops add nothing";
    for (const CopyStep& step : plan)
        EXPECT_TRUE(step.name != "to the top" && step.name != "up")
            << "a link back into the tree was followed";

    testing::internal::CaptureStdout();
    // A file rather than a folder gives -1, and so does a missing path; each prints the same line.
    EXPECT_EQ(-1, NiceCopy::TreeSize(wxString::FromUTF8(root + "/one")));
    EXPECT_EQ(-1, NiceCopy::TreeSize(wxString::FromUTF8(root + "/nothing here")));
    EXPECT_EQ("Does not exist or is not a directory\nDoes not exist or is not a directory\n",
              testing::internal::GetCapturedStdout());
}
// A folder that may not be read is marked and its contents are missing from the plan; a device, a pipe or a
// link to one is marked as no file to copy; the walk goes on past both.
TEST(CopyPlanTest, PlanMarksAFolderItMayNotReadAndEntriesThatAreNoRegularFiles)
{
    TempFolder temp;
    const std::string root = temp.Path() + "/Disc";
    fs::create_directories(root + "/locked");
    WriteFile(root + "/locked/inside", 5);
    WriteFile(root + "/plain", 3);
    // The pipe outside the folder is what the link to a pipe leads to.
    ASSERT_EQ(0, mkfifo((temp.Path() + "/pipe outside").c_str(), 0600));
    ASSERT_EQ(0, mkfifo((root + "/pipe").c_str(), 0600));
    fs::create_symlink(temp.Path() + "/pipe outside", root + "/link to a pipe");
    fs::create_symlink("/dev/zero", root + "/zero");
    fs::create_symlink("/dev/null", root + "/null");
    // Mode 0 forbids listing the folder for anyone but a user who may read everything.
    ASSERT_EQ(0, chmod((root + "/locked").c_str(), 0));

    std::vector<CopyStep> plan;
    testing::internal::CaptureStdout();
    {
        // Only while asAnyUser lives does the test run without reading everything; the probe
        // proves mode 0 really stops the listing before the plan is made.
        WithoutReadingEverything asAnyUser;
        DIR* probe = opendir((root + "/locked").c_str());
        EXPECT_EQ(nullptr, probe) << "the fixture's folder can be read, so it shows nothing";
        if (probe)
            closedir(probe);
        plan = PlanCopy(root, false);
    }
    const std::string said = testing::internal::GetCapturedStdout();

    std::map<std::string, const CopyStep*> byName;
    for (const CopyStep& step : plan)
        byName[step.name] = &step;
    EXPECT_FALSE(byName.at("Disc")->unreadable);
    EXPECT_TRUE(byName.at("locked")->isFolder);
    EXPECT_TRUE(byName.at("locked")->unreadable) << "a folder that could not be listed must be marked";
    EXPECT_EQ(0u, byName.count("inside")) << "nothing of a folder that may not be read can be in the plan";
    // The walk reports the folder it could not open and goes on past it.
    EXPECT_NE(std::string::npos, said.find("Could not open " + root + "/locked\n")) << said;
    EXPECT_FALSE(byName.at("plain")->special);
    EXPECT_TRUE(byName.at("plain")->mayRunAhead);
    for (const char* name : {"pipe", "link to a pipe", "zero", "null"})
    {
        EXPECT_TRUE(byName.at(name)->special) << name << " is no regular file";
        EXPECT_FALSE(byName.at(name)->isFolder) << name;
        EXPECT_FALSE(byName.at(name)->mayRunAhead) << name << " is never copied, so it never runs ahead";
    }

    // Now the top folder itself may not be read.
    ASSERT_EQ(0, chmod(root.c_str(), 0));
    testing::internal::CaptureStdout();
    {
        WithoutReadingEverything asAnyUser;
        plan = PlanCopy(root, false);
    }
    // Empties the capture; the messages of this walk are not checked.
    testing::internal::GetCapturedStdout();
    // Modes are restored before the assertions, since a failing ASSERT returns at once and would
    // leave both folders at mode 0.
    chmod(root.c_str(), 0755);
    chmod((root + "/locked").c_str(), 0755);
    // Only the top folder's own step is left, with nothing below it.
    ASSERT_EQ(1u, plan.size());
    EXPECT_TRUE(plan[0].unreadable) << "the folder to copy may not be read itself";
}
} // namespace
