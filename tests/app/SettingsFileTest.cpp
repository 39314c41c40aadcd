// A settings file with lines that cannot be read (random bytes, broken lines): the main window tells the user
// once, naming the file and saying that the defaults are used, the toolkit's own parser errors never reach
// the user, the readable settings still count, and nothing the user wrote is lost (the file as it was is set
// aside, and the junk is never written back).
#include "AppTestSupport.h"
#include "MainFrameTestAccess.h"

#include "Settings.h"

#include <wx/dir.h>
#include <wx/sstream.h>

#include <climits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace apptest;
using Access = MainFrameTestAccess;

namespace
{
std::string ReadFile(const wxString& path)
{
    std::ifstream in(path.utf8_str().data(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const wxString& path, const std::string& content)
{
    std::ofstream out(path.utf8_str().data(), std::ios::binary);
    out << content;
}

// Bytes as a broken disk or a stray copy leaves them: the same every run.
std::string RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
        bytes += char(generator() & 0xff);
    return bytes;
}

// Whether wx's own parser takes one line without a word in its log and without a failed check.
bool ToolkitReadsLineQuietly(const std::string& line)
{
    struct Catcher : wxLog
    {
        bool spoke = false;
        void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override
        {
            if (level <= wxLOG_Warning)
                spoke = true;
        }
    } catcher;
    static bool asserted;
    asserted = false;
    wxAssertHandler_t previousAssert = wxSetAssertHandler(
        [](const wxString&, int, const wxString&, const wxString&, const wxString&) { asserted = true; });
    wxLog* previous = wxLog::SetActiveTarget(&catcher);
    const bool wasEnabled = wxLog::EnableLogging(true);
    {
        wxStringInputStream stream(wxString::FromUTF8(line.data(), line.size()) + "\n");
        wxFileConfig config(stream, wxConvUTF8);
        wxLog::FlushActive();
    }
    wxLog::EnableLogging(wasEnabled);
    wxLog::SetActiveTarget(previous);
    wxSetAssertHandler(previousAssert);
    return !catcher.spoke && !asserted;
}

struct LineRow
{
    const char* what;
    const char* line;
    bool readable;
};

TEST(SettingsLinesTest, LinesAreJudgedAsTheToolkitReadsThem)
{
    const LineRow rows[] = {
        {"a setting", "StayOpen=1", true},
        {"blanks around the sign", "  Nadrix = Studio A  ", true},
        {"an empty value", "Nadrix=", true},
        {"a comment", "# my settings", true},
        {"another comment", "; old unit", true},
        {"a blank line", "   ", true},
        {"a group", "[Recent]", true},
        {"a group and a comment", "[Recent]  # units", true},
        {"a quoted value", "SmbPassword=\"a b\"", true},
        {"escapes in a value", "SmbPassword=se\\ncret\\\\", true},
        {"an escaped sign in a key", "a\\=b=1", true},
        {"non-ASCII text", "Nadrix=Studio \xC3\x84", true},
        {"a slash in a key", "a/b=1", true},
        {"no equals sign", "key without equals", false},
        {"no key", "=novalue", false},
        {"a key of blanks", "   = x", false},
        {"an unclosed group", "[Recent", false},
        {"text after a group", "[Recent] junk", false},
        {"a lone backslash at the end of a value", "SmbPassword=abc\\", false},
        {"a quote inside a quoted value", "SmbPassword=\"a\"b\"", false},
        {"bytes that are no UTF-8", "Nadrix=\xFF\xFE", false},
        {"a control character", "Nadrix=a\x01z", false},
    };
    for (const LineRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        const bool judged = UnreadableSettingsLines(row.line).empty();
        EXPECT_EQ(judged, row.readable) << "\"" << row.line << "\"";
        // Text without control characters can be handed to the toolkit line by line: its own view agrees.
        const std::string text = row.line;
        const bool plain = g_utf8_validate(row.line, -1, nullptr) &&
                           std::none_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 0x20; });
        if (plain)
        {
            EXPECT_EQ(ToolkitReadsLineQuietly(row.line), row.readable)
                << "the toolkit's parser sees \"" << row.line << "\" otherwise";
        }
    }
}

TEST(SettingsLinesTest, NulByteLineIsUnreadable)
{
    EXPECT_EQ(UnreadableSettingsLines(std::string("StayOpen=1\nNadrix=a\0z\n", 22)), std::vector<size_t>{2});
}

TEST(SettingsLinesTest, LinesEndAtNewlineReturnAndBoth)
{
    EXPECT_EQ(UnreadableSettingsLines("a=1\r\nbad\rb=2\njunk"), (std::vector<size_t>{2, 4}));
    EXPECT_TRUE(UnreadableSettingsLines("\xEF\xBB\xBFStayOpen=1\n").empty())
        << "a byte order mark is no junk";
    EXPECT_TRUE(UnreadableSettingsLines("").empty());
}

class SettingsFileTest : public testing::Test
{
protected:
    void Open()
    {
        frame = NewMainFrame();
        window = frame;
    }
    bool Close()
    {
        frame->Close();
        return PumpUntil([this] { return !window; }, 5);
    }
    void TearDown() override
    {
        if (window)
            window->Destroy();
        PumpUntil([this] { return !window; }, 5);
    }
    // The one message the window showed, once it is up.
    const MessageRecorder::Message* TheMessage()
    {
        PumpUntil([this] { return !messages.messages.empty(); }, 3);
        PumpFor(0.3);
        return messages.messages.size() == 1 ? &messages.messages[0] : nullptr;
    }

    // What went to the toolkit's log as errors or warnings, which it would show in a box.
    std::string Spoken() const
    {
        std::string text;
        for (const auto* list : {&log.errors, &log.warnings})
            for (const wxString& line : *list)
                text += std::string(line.utf8_str()) + "\n";
        return text;
    }

    PrivateHome home;
    MessageRecorder messages;
    LogRecorder log;
    MainFrame* frame = nullptr;
    wxWeakRef<wxWindow> window;
};

struct FileRow
{
    const char* what;
    std::string content;
    bool stayOpen;                      // what the window reads
    std::vector<std::string> keptLines; // lines of the file after the close, in order
};

TEST_F(SettingsFileTest, UnreadableLinesAreToldOnceSetAsideAndNeverWrittenBack)
{
    const FileRow rows[] = {
        {"random bytes only",
         RandomBytes(300, 7),
         false,
         {"StayOpen=0", "LastUnitWasBelvanBox=1", "Nadrix="}},
        {"random bytes between the user's settings",
         "StayOpen=1\n" + RandomBytes(120, 11) +
             "\nSmbPassword=se\\$cret\n=novalue\n[Recent\nStoreURL=http://s\n",
         true,
         {"StayOpen=1", "SmbPassword=se\\$cret", "StoreURL=http://s", "LastUnitWasBelvanBox=1", "Nadrix="}},
    };
    for (const FileRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        messages.messages.clear();
        log.errors.clear();
        std::remove((home.SettingsFile() + ".bad").utf8_str());
        WriteFile(home.SettingsFile(), row.content);

        Open();
        const MessageRecorder::Message* message = TheMessage();
        ASSERT_NE(message, nullptr) << "expected one message, got " << messages.messages.size();
        EXPECT_NE(message->text.Find(home.SettingsFile()), wxNOT_FOUND)
            << "names the file: " << message->text;
        EXPECT_NE(message->text.Find("default settings"), wxNOT_FOUND) << message->text;
        EXPECT_NE(message->text.Find(home.SettingsFile() + ".bad"), wxNOT_FOUND)
            << "says where the file as it was is kept: " << message->text;
        EXPECT_EQ(message->caption, "Belvan Remote Control");
        EXPECT_EQ(Access::KeepOpen(frame)->GetValue(), row.stayOpen) << "the readable settings still count";
        EXPECT_EQ(ReadFile(home.SettingsFile() + ".bad"), row.content) << "the file as it was, byte for byte";

        ASSERT_TRUE(Close());
        PumpFor(0.3);
        EXPECT_EQ(messages.messages.size(), 1u) << "nothing more after the window has gone";
        EXPECT_EQ(Spoken(), "") << "the toolkit spoke";
        const std::string after = ReadFile(home.SettingsFile());
        EXPECT_TRUE(UnreadableSettingsLines(after).empty()) << "junk written back:\n" << after;
        // Blank lines among the random bytes are kept as they were; the settings are what counts.
        std::vector<std::string> got;
        for (const wxString& line : wxSplit(wxString::FromUTF8(after), '\n', '\0'))
            if (!wxString(line).Trim().Trim(false).empty())
                got.push_back(std::string(line.utf8_str()));
        EXPECT_EQ(got, row.keptLines);

        // The next start reads the file cleanly and says nothing.
        messages.messages.clear();
        Open();
        PumpFor(0.5);
        EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
        window->Destroy();
        ASSERT_TRUE(PumpUntil([this] { return !window; }, 5));
    }
}

TEST_F(SettingsFileTest, AnEarlierFileSetAsideIsKeptToo)
{
    WriteFile(home.SettingsFile() + ".bad", "an earlier one\n");
    WriteFile(home.SettingsFile(), "StayOpen=1\n\x01\x02\n");
    Open();
    const MessageRecorder::Message* message = TheMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->text.Find(home.SettingsFile() + ".bad.2"), wxNOT_FOUND) << message->text;
    EXPECT_EQ(ReadFile(home.SettingsFile() + ".bad"), "an earlier one\n");
    EXPECT_EQ(ReadFile(home.SettingsFile() + ".bad.2"), "StayOpen=1\n\x01\x02\n");
}

TEST_F(SettingsFileTest, AFileThatCannotBeSetAsideIsReadButNeverWritten)
{
    // The settings file is a link to the user's own file elsewhere: it is not replaced, so the junk stays
    // where it is for this run, and nothing is written over it.
    const wxString real = home.Path() + "/my-settings";
    const std::string content = "StayOpen=1\n" + RandomBytes(64, 3) + "\n";
    WriteFile(real, content);
    ASSERT_EQ(symlink(real.utf8_str().data(), home.SettingsFile().utf8_str().data()), 0);
    Open();
    const MessageRecorder::Message* message = TheMessage();
    ASSERT_NE(message, nullptr);
    EXPECT_NE(message->text.Find(home.SettingsFile()), wxNOT_FOUND) << message->text;
    EXPECT_NE(message->text.Find("could not be set aside"), wxNOT_FOUND) << message->text;
    EXPECT_TRUE(Access::KeepOpen(frame)->GetValue()) << "the readable settings still count";
    Access::KeepOpen(frame)->SetValue(false);
    ASSERT_TRUE(Close());
    PumpFor(0.3);
    EXPECT_EQ(ReadFile(real), content) << "the file was written over";
    char text[PATH_MAX] = {};
    EXPECT_GT(readlink(home.SettingsFile().utf8_str().data(), text, sizeof text - 1), 0)
        << "the link is gone";
    EXPECT_EQ(wxString::FromUTF8(text), real);
    EXPECT_EQ(messages.messages.size(), 1u) << "nothing more after the window has gone";
    EXPECT_EQ(Spoken(), "") << "the toolkit spoke";
}

// Every file, folder and link below root (links not followed), sorted.
std::vector<std::string> Entries(const std::string& root)
{
    wxArrayString found;
    wxDir::GetAllFiles(wxString::FromUTF8(root), &found, wxEmptyString, wxDIR_DEFAULT | wxDIR_NO_FOLLOW);
    std::vector<std::string> entries;
    for (const wxString& entry : found)
        entries.push_back(std::string(entry.utf8_str()));
    std::sort(entries.begin(), entries.end());
    return entries;
}

struct LinkRow
{
    const char* what;
    // Links to make in the home folder, each a path there and the text it holds (made in this order).
    std::vector<std::pair<std::string, std::string>> links;
    const char* target; // the file at the links' end, from the home folder; "" when nothing may be written
    bool targetThere;   // the file is there before the start
};

// The settings file as a symbolic link to the user's own file in a folder of theirs: saving writes that file,
// replacing it in its own folder, and every link stays as it was. As found: saving renamed a new file over
// the link, and the link's target kept the old settings. A link whose target is missing gets that file made;
// links that loop or lead to a folder or a pipe are left alone (the pipe is not read either: that would wait
// for ever), and the user is told that the settings were not saved.
TEST_F(SettingsFileTest, SavingThroughASymbolicLinkWritesItsTargetAndKeepsTheLink)
{
    const std::string mine = "# mine\nStayOpen=1\nSmbUser=me\n";
    const std::string saved = "# mine\nStayOpen=0\nSmbUser=me\nLastUnitWasBelvanBox=1\nNadrix=\n";
    const LinkRow rows[] = {
        {"a relative link", {{".NadrixRemote", "dotfiles/NadrixRemote"}}, "dotfiles/NadrixRemote", true},
        {"an absolute link",
         {{".NadrixRemote", "HOME/dotfiles/NadrixRemote"}},
         "dotfiles/NadrixRemote",
         true},
        {"a link to a link, read from its own folder",
         {{"dotfiles/current", "versions/NadrixRemote"}, {".NadrixRemote", "dotfiles/current"}},
         "dotfiles/versions/NadrixRemote",
         true},
        {"a link through a linked folder and \"..\"",
         {{"shortcut", "dotfiles/deep"}, {".NadrixRemote", "shortcut/../NadrixRemote"}},
         "dotfiles/NadrixRemote",
         true},
        {"a link whose target is missing",
         {{".NadrixRemote", "dotfiles/NadrixRemote"}},
         "dotfiles/NadrixRemote",
         false},
        {"links that loop", {{"loop", ".NadrixRemote"}, {".NadrixRemote", "loop"}}, "", false},
        {"a link to a folder", {{".NadrixRemote", "dotfiles"}}, "", false},
        {"a link to a pipe, which no one writes to", {{".NadrixRemote", "dotfiles/pipe"}}, "", false},
    };
    for (const LinkRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        PrivateHome rowHome;
        const std::string root(rowHome.Path().utf8_str());
        for (const char* folder : {"/dotfiles", "/dotfiles/versions", "/dotfiles/deep"})
            ASSERT_EQ(mkdir((root + folder).c_str(), 0700), 0);
        for (const auto& link : row.links)
        {
            std::string text = link.second;
            if (text.compare(0, 4, "HOME") == 0)
                text = root + text.substr(4);
            ASSERT_EQ(symlink(text.c_str(), (root + "/" + link.first).c_str()), 0) << link.first;
        }
        ASSERT_EQ(mkfifo((root + "/dotfiles/pipe").c_str(), 0600), 0);
        const std::string target = *row.target ? root + "/" + row.target : std::string();
        if (row.targetThere)
            WriteFile(target, mine);
        const auto linksAsMade = [&]
        {
            std::string made;
            for (const auto& link : row.links)
            {
                char text[PATH_MAX] = {};
                made += link.first + " -> " +
                        (readlink((root + "/" + link.first).c_str(), text, sizeof text - 1) > 0 ? text
                                                                                                : "(none)") +
                        "\n";
            }
            return made;
        };
        const std::string before = linksAsMade();
        const std::vector<std::string> entriesBefore = Entries(root);
        messages.messages.clear();

        Open();
        PumpFor(0.3);
        EXPECT_EQ(Access::KeepOpen(frame)->GetValue(), row.targetThere) << "the target is read";
        Access::KeepOpen(frame)->SetValue(false);
        ASSERT_TRUE(Close());
        EXPECT_EQ(linksAsMade(), before) << "a link was replaced";
        EXPECT_EQ(Spoken(), "") << "the toolkit spoke";
        if (*row.target)
        {
            EXPECT_TRUE(messages.messages.empty()) << messages.messages[0].text;
            EXPECT_EQ(ReadFile(target),
                      row.targetThere ? saved : "StayOpen=0\nLastUnitWasBelvanBox=1\nNadrix=\n");
        }
        else
        {
            ASSERT_EQ(messages.messages.size(), 1u);
            EXPECT_NE(messages.messages[0].text.Find("could not be saved"), wxNOT_FOUND)
                << messages.messages[0].text;
        }
        // Nothing else was made: no file of the toolkit's beside the target, nothing in place of a link.
        std::vector<std::string> expected = entriesBefore;
        if (*row.target && !row.targetThere)
            expected.push_back(target);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Entries(root), expected);
    }
}

TEST_F(SettingsFileTest, ACleanFileIsLeftAlone)
{
    WriteFile(home.SettingsFile(), "# mine\nStayOpen=1\nSmbUser=me\n");
    Open();
    PumpFor(0.5);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_FALSE(wxFileExists(home.SettingsFile() + ".bad"));
    ASSERT_TRUE(Close());
    EXPECT_EQ(ReadFile(home.SettingsFile()),
              "# mine\nStayOpen=1\nSmbUser=me\nLastUnitWasBelvanBox=1\nNadrix=\n");
}
} // namespace
