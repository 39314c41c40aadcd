// The copier against the real Samba on 127.0.0.1 through GVfs (inside the test run's session bus), with the
// real progress dialog under the display: files and folders reach the share's folder on disk byte for byte,
// both questions take Yes and No, "/*" copies a folder's contents, hidden files and links are followed, a
// link back into the tree ends, Cancel is pressed on the dialog itself, and the share is unmounted only when
// the copier mounted it. Faults are real: a file that reads longer than its size says (a link to a kernel
// file), a file that cannot be read to its end (a link to the process's own memory), a folder standing where
// a file must go, a folder that may not be read, devices, pipes and links that lead nowhere, a share
// unmounted under a running copy, and a share that stops answering (reached through a relay that the test
// holds); a time-out is reached by moving the copier's clock on under a running copy.
#include "app/PlatformTestSupport.h"
#include "linux/CopyPlan.h"
#include "linux/DiskSharing.h"
#include "linux/NiceCopy.h"
#include "web/TransferProgress.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using platformtest::TempFolder;
using platformtest::UnmountLoopbackShares;
using platformtest::WithoutReadingEverything;

std::string Text(const wxString& text)
{
    return std::string(text.utf8_str());
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// Where the test services' Samba keeps its shares on disk.
std::string ShareFolder(const std::string& share)
{
    const char* state = getenv("NADRIX_STATE");
    const std::string root = state && *state ? state : "/tmp/nadrix-services";
    return root + (share == "Hard Drive" ? "/share" : "/share-hd");
}

// The entries below a folder in the order the file system lists them, depth first, each folder before its
// contents: the order in which the copier walks a folder.
std::vector<std::string> WalkOrder(const std::string& root, const std::string& prefix = "")
{
    std::vector<std::string> order;
    DIR* dir = opendir((root + "/" + prefix).c_str());
    if (!dir)
        return order;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : names)
    {
        const std::string relative = prefix.empty() ? name : prefix + "/" + name;
        order.push_back(relative);
        struct stat status;
        if (stat((root + "/" + relative).c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        {
            for (const std::string& inner : WalkOrder(root, relative))
                order.push_back(inner);
        }
    }
    return order;
}

// Every file below a folder with its contents, by relative path (links not followed: they must not exist
// on the share).
std::map<std::string, std::string> FilesBelow(const std::string& root)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(root))
        return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_symlink())
            files[relative] = "<link>";
        else if (entry.is_directory())
            files[relative + "/"] = "";
        else
            files[relative] = ReadFile(entry.path().string());
    }
    return files;
}

// The bytes of every regular file below a folder.
long long BytesBelow(const std::string& root)
{
    long long total = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error))
    {
        if (it->is_regular_file(error))
            total += static_cast<long long>(it->file_size(error));
    }
    return total;
}

// The copier's message for an entry that is neither a regular file nor a folder.
std::string SkippedMessage(const std::string& path)
{
    return "The file \"" + path + "\" was skipped: only regular files and folders are copied";
}

// The copier's message for a link that leads out of the folder being copied.
std::string LinkOutMessage(const std::string& path)
{
    return "The file \"" + path + "\" was skipped: it is a link to a place outside the folder being copied";
}

std::string Describe(const std::map<std::string, std::string>& files)
{
    std::string text;
    for (const auto& file : files)
        text += "  " + file.first + " (" + std::to_string(file.second.size()) + " bytes)\n";
    return text.empty() ? "  (nothing)\n" : text;
}

struct Message
{
    std::string text;
    std::string caption;
    long style;
};

NadrixDescription Unit(const wxString& name, const wxString& version, const wxString& address = "127.0.0.1")
{
    NadrixDescription unit(name, address, 1);
    unit.version = version;
    return unit;
}

// A TCP relay from a unit's own address to the test Samba on 127.0.0.1, which the test can hold: while it is
// held nothing passes in either direction and no new connection is served, as when the unit has dropped off
// the network; once released, what waited goes on.
class HeldRelay
{
public:
    HeldRelay(const std::string& address, int port)
    {
        listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        listening = listener >= 0 && pipe2(wake, O_CLOEXEC) == 0 &&
                    bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof(where)) == 0 &&
                    listen(listener, 16) == 0;
        if (listening)
            thread = std::thread([this] { Run(); });
    }
    ~HeldRelay()
    {
        stopping = true;
        Wake();
        if (thread.joinable())
            thread.join();
        for (const auto& pair : pairs)
        {
            close(pair.first);
            close(pair.second);
        }
        for (int fd : {listener, wake[0], wake[1]})
        {
            if (fd >= 0)
                close(fd);
        }
    }
    HeldRelay(const HeldRelay&) = delete;
    HeldRelay& operator=(const HeldRelay&) = delete;

    bool Listening() const { return listening; }
    void Hold()
    {
        held = true;
        Wake();
    }
    void Release()
    {
        held = false;
        Wake();
    }
    // Slows what passes: a pause after each piece of up to 64 KiB (0: none), so that a large copy is still
    // under way a while after it has begun, however fast the machine.
    void Pace(int microsecondsPerPiece) { pause = microsecondsPerPiece; }

private:
    void Wake()
    {
        const char byte = 0;
        if (wake[1] >= 0)
            (void)!write(wake[1], &byte, 1);
    }

    void Run()
    {
        while (!stopping)
        {
            std::vector<pollfd> fds{{wake[0], POLLIN, 0}};
            if (!held)
            {
                fds.push_back({listener, POLLIN, 0});
                for (const auto& pair : pairs)
                {
                    fds.push_back({pair.first, POLLIN, 0});
                    fds.push_back({pair.second, POLLIN, 0});
                }
            }
            if (poll(fds.data(), fds.size(), -1) < 0)
                continue;
            if (fds[0].revents)
            {
                char bytes[64];
                (void)!read(wake[0], bytes, sizeof(bytes));
                continue;
            }
            if (fds[1].revents)
                Accept();
            for (size_t i = 2; i < fds.size(); ++i)
            {
                if (fds[i].revents && !Pass(fds[i].fd))
                    break;
            }
        }
    }

    void Accept()
    {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in samba{};
        samba.sin_family = AF_INET;
        samba.sin_port = htons(445);
        inet_pton(AF_INET, "127.0.0.1", &samba.sin_addr);
        if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&samba), sizeof(samba)) != 0)
        {
            close(client);
            if (server >= 0)
                close(server);
            return;
        }
        pairs.emplace_back(client, server);
    }

    // Passes what came on `from` to its other end; false when the pair has ended (the list has changed).
    bool Pass(int from)
    {
        for (size_t i = 0; i < pairs.size(); ++i)
        {
            if (pairs[i].first != from && pairs[i].second != from)
                continue;
            const int to = pairs[i].first == from ? pairs[i].second : pairs[i].first;
            char buffer[65536];
            const ssize_t n = read(from, buffer, sizeof(buffer));
            bool whole = n > 0;
            for (ssize_t sent = 0; whole && sent < n;)
            {
                const ssize_t written = write(to, buffer + sent, size_t(n - sent));
                whole = written > 0;
                sent += written > 0 ? written : 0;
            }
            if (whole)
            {
                if (const int microseconds = pause)
                    usleep(useconds_t(microseconds));
                return true;
            }
            close(pairs[i].first);
            close(pairs[i].second);
            pairs.erase(pairs.begin() + long(i));
            return false;
        }
        return true;
    }

    int listener = -1;
    int wake[2] = {-1, -1};
    bool listening = false;
    std::atomic<bool> held{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> pause{0};
    std::vector<std::pair<int, int>> pairs;
    std::thread thread;
};

class NiceCopyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        UnmountLoopbackShares();
        savedInFlight = NiceCopy::copiesInFlight;
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        folder = "copier " + std::string(test->name()) + " " + std::to_string(getpid());
        for (char& c : folder)
            c = c == '/' ? '-' : c;
        onShare = ShareFolder("Hard Drive") + "/" + folder;
        fs::remove_all(onShare);
        source = sources.Path();

        NiceCopy::messageBox = [this](const wxString& text, const wxString& caption, long style)
        {
            messages.push_back({Text(text), Text(caption), style});
            if (answer)
                return answer(messages.back());
            return (style & wxYES_NO) ? wxYES : wxOK;
        };
        NiceCopy::dirSelector = [this](const wxString& message, const wxString& start)
        {
            chooserAsked.push_back({Text(message), Text(start)});
            return chooserAnswer;
        };
        DiskSharing::showMessage = [this](const wxString& text, const wxString& caption, long)
        {
            sharingMessages.push_back(Text(caption) + ": " + Text(text));
            return wxOK;
        };
        TransferProgress::observer = [this](TransferProgress& progress)
        {
            wxProgressDialog* dialog = progress.GetDialog();
            if (!dialog)
                return;
            ++dialogUpdates;
            dialogTitle = Text(dialog->GetTitle());
            dialogSize = dialog->GetSize();
            const std::string line = Text(dialog->GetMessage());
            dialogMessage = line;
            if (line.rfind("Copied ", 0) == 0)
            {
                progressLines.push_back(line);
                if (onProgressLine)
                    onProgressLine(progress);
            }
        };
    }

    void TearDown() override
    {
        NiceCopy::messageBox = [](const wxString& text, const wxString& caption, long style)
        { return wxMessageBox(text, caption, style, nullptr); };
        NiceCopy::dirSelector = [](const wxString&, const wxString&) { return wxString(); };
        TransferProgress::observer = nullptr;
        NiceCopy::copiesInFlight = savedInFlight;
        NiceCopy::clockAdvance = 0;
        UnmountLoopbackShares();
        fs::remove_all(onShare);
        EXPECT_TRUE(sharingMessages.empty()) << "drive sharing showed " << sharingMessages[0];
    }

    // The copier, as the installation calls it (parent window none), with `from` updated in place.
    int Copy(wxString& from, const std::string& to, bool askReplace = false, bool overrideTo = false,
             bool confirmFolderCreation = false, const NadrixDescription& unit = Unit("Nadrix One", "1.7"))
    {
        NiceCopy copier(nullptr);
        const int result =
            copier.Copy(unit, from, wxString::FromUTF8(to), askReplace, overrideTo, confirmFolderCreation);
        completed = copier.Completed();
        return result;
    }

    int Copy(const std::string& from, const std::string& to, bool askReplace = false, bool overrideTo = false,
             bool confirmFolderCreation = false, const NadrixDescription& unit = Unit("Nadrix One", "1.7"))
    {
        wxString path = wxString::FromUTF8(from);
        return Copy(path, to, askReplace, overrideTo, confirmFolderCreation, unit);
    }

    // The copier given its source as one value: a folder whose links may lead anywhere in linksStayIn.
    int CopyWithLinksIn(const std::string& from, const std::string& linksStayIn, const std::string& to)
    {
        CopySource given;
        given.path = wxString::FromUTF8(from);
        given.linksStayIn = wxString::FromUTF8(linksStayIn);
        NiceCopy copier(nullptr);
        const int result =
            copier.Copy(Unit("Nadrix One", "1.7"), given, wxString::FromUTF8(to), false, false, false);
        completed = copier.Completed();
        return result;
    }

    // Whether a share of host is mounted now.
    static bool ShareMounted(const std::string& host = "127.0.0.1")
    {
        platformtest::RunFor(0.3);
        GVolumeMonitor* monitor = g_volume_monitor_get();
        GList* mounts = g_volume_monitor_get_mounts(monitor);
        bool found = false;
        for (GList* item = mounts; item; item = item->next)
        {
            GFile* root = g_mount_get_root(G_MOUNT(item->data));
            char* uri = g_file_get_uri(root);
            found = found || g_str_has_prefix(uri, ("smb://" + host + "/").c_str());
            g_free(uri);
            g_object_unref(root);
        }
        g_list_free_full(mounts, g_object_unref);
        g_object_unref(monitor);
        return found;
    }

    // The share's mount point while it is mounted.
    static std::string MountPoint(const NadrixDescription& unit = Unit("Nadrix One", "1.7"))
    {
        DiskSharing probe(nullptr);
        probe.MountWithoutOpening(unit);
        wxString point;
        if (probe.FindMountPoint(point) != 0)
            return "";
        if (!probe.alreadyMounted)
            probe.Eject();
        return Text(point);
    }

    // Should the copier read a device after all (a link to /dev/zero never ends), it may not fill the disk:
    // past 64 MiB on the share its clock runs out, and the copy ends at its bound.
    void StopCopiesThatRunAway()
    {
        onProgressLine = [this](TransferProgress&)
        {
            if (BytesBelow(onShare) > 64 * 1024 * 1024)
                NiceCopy::clockAdvance += 3600LL * 1000 * 1000;
        };
    }

    // A folder "Kit" with a file and a sub-folder holding another, beside whatever a test adds to it.
    std::string MakeKit()
    {
        const std::string tree = source + "/Kit";
        fs::create_directories(tree + "/inner");
        WriteFile(tree + "/first.txt", "first\n");
        WriteFile(tree + "/inner/last.txt", "last\n");
        return tree;
    }

    // Copies the kit one file at a time and four at once: each time the copier shows the expected skip
    // messages (and nothing else) in the walk's order, copies the kit's own files, and the copy is
    // incomplete.
    void ExpectKitCopiedWithEntriesSkipped(const std::string& tree, const std::vector<std::string>& expected)
    {
        for (int inFlight : {1, 4})
        {
            NiceCopy::copiesInFlight = inFlight;
            messages.clear();
            fs::remove_all(onShare);

            EXPECT_EQ(0, Copy(tree, "/" + folder)) << inFlight << " in flight";

            std::vector<std::string> shown;
            for (const Message& message : messages)
                shown.push_back(message.text);
            EXPECT_EQ(expected, shown)
                << inFlight << " in flight: one message for each, in the walk's order, "
                << "and no error or retry";
            const std::map<std::string, std::string> rest = {
                {"first.txt", "first\n"}, {"inner/", ""}, {"inner/last.txt", "last\n"}};
            const auto copied = FilesBelow(onShare + "/Kit");
            EXPECT_TRUE(rest == copied) << inFlight << " in flight; expected:\n"
                                        << Describe(rest) << "on the share:\n"
                                        << Describe(copied);
            EXPECT_FALSE(completed) << inFlight << " in flight";
        }
    }

    void MakeTree(const std::string& root)
    {
        fs::create_directories(root + "/sub/deeper");
        fs::create_directories(root + "/empty");
        fs::create_directories(root + "/.hidden folder");
        WriteFile(root + "/top.bin", RandomBytes(300000, 1));
        WriteFile(root + "/.hidden", "a hidden file\n");
        WriteFile(root + "/.hidden folder/inside", "in a hidden folder\n");
        WriteFile(root + "/sub/M\xC3\xBCller & S\xC3\xB6hne.txt", "non-ASCII name\n");
        WriteFile(root + "/sub/deeper/zero", "");
        WriteFile(root + "/sub/deeper/two MB", RandomBytes(2 * 1024 * 1024, 2));
    }

    std::string folder;
    std::string onShare;
    TempFolder sources;
    std::string source;
    int savedInFlight = 1;
    std::vector<Message> messages;
    std::function<int(const Message&)> answer;
    std::vector<std::pair<std::string, std::string>> chooserAsked;
    wxString chooserAnswer;
    std::vector<std::string> sharingMessages;
    int dialogUpdates = 0;
    std::string dialogTitle;
    // The dialog's size and line at its last update.
    wxSize dialogSize;
    std::string dialogMessage;
    std::vector<std::string> progressLines;
    std::function<void(TransferProgress&)> onProgressLine;
    // What the last copy said of itself: whether it did all it was asked.
    bool completed = false;
};

// The size the toolkit gives a progress dialog made as the copier makes it, showing `message`.
wxSize ToolkitDialogSize(const std::string& title, const std::string& message)
{
    wxProgressDialog dialog(wxString::FromUTF8(title), "Initializing...", 100, nullptr,
                            wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_SMOOTH);
    dialog.Update(0, wxString::FromUTF8(message));
    const wxSize size = dialog.GetSize();
    dialog.Hide();
    return size;
}

void PressCancel(TransferProgress& progress)
{
    wxWindow* cancel = progress.GetDialog()->FindWindow(wxID_CANCEL);
    ASSERT_NE(cancel, nullptr) << "the progress dialog has no Cancel button";
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    click.SetEventObject(cancel);
    cancel->ProcessWindowEvent(click);
}

TEST_F(NiceCopyTest, FileReachesAMissingFolderOnTheShareAndTheShareIsUnmountedAgain)
{
    const std::string bytes = RandomBytes(1500000, 7);
    WriteFile(source + "/Setup 1.exe", bytes);
    ASSERT_FALSE(ShareMounted()) << "the test must begin without a mount";

    EXPECT_EQ(0, Copy(source + "/Setup 1.exe", "/" + folder + "/My Documents/pl"));

    EXPECT_EQ(bytes, ReadFile(onShare + "/My Documents/pl/Setup 1.exe")) << "the copy on the share differs";
    EXPECT_TRUE(messages.empty()) << "unexpected message: " << messages[0].text;
    EXPECT_EQ("Copying...", dialogTitle) << "the progress dialog was not shown";
    ASSERT_FALSE(progressLines.empty()) << "the dialog never showed the copied bytes";
    EXPECT_EQ("Copied 1 MB of 1 MB", progressLines.back());
    // Asked for 240 by 140, GTK would keep what the dialog's contents need all the same.
    const wxSize toolkit = ToolkitDialogSize("Copying...", dialogMessage);
    EXPECT_EQ(toolkit, dialogSize) << "the progress dialog is " << dialogSize.x << "x" << dialogSize.y
                                   << ", the toolkit gives it " << toolkit.x << "x" << toolkit.y;
    EXPECT_TRUE(completed) << "the file arrived whole, but the copier says it did not";
    EXPECT_FALSE(ShareMounted()) << "the copier mounted the share, so it must unmount it";
}

TEST_F(NiceCopyTest, UnitFrom18OnGetsItsOwnShareNamedAfterIt)
{
    WriteFile(source + "/plugin.dat", "for Studio A\n");
    const std::string studioFolder = ShareFolder("Studio A HD") + "/" + folder;
    fs::remove_all(studioFolder);

    EXPECT_EQ(0, Copy(source + "/plugin.dat", "/" + folder, false, false, false, Unit("Studio A", "1.8")));

    EXPECT_EQ("for Studio A\n", ReadFile(studioFolder + "/plugin.dat"));
    EXPECT_FALSE(fs::exists(onShare)) << "the copy went to Hard Drive instead of Studio A HD";
    EXPECT_TRUE(messages.empty());
    fs::remove_all(studioFolder);
}

TEST_F(NiceCopyTest, OverwriteQuestionYesOverwritesNoKeepsAndReturns1AndWithoutAskingOverwritesSilently)
{
    fs::create_directories(onShare);
    const struct
    {
        const char* what;
        bool askReplace;
        int answer;
        int result;
        const char* onShareAfter;
        size_t questions;
    } rows[] = {
        {"Yes", true, wxYES, 0, "new\n", 1},
        {"No", true, wxNO, 1, "old\n", 1},
        {"not asked", false, wxNO, 0, "new\n", 0},
    };
    for (const auto& row : rows)
    {
        messages.clear();
        WriteFile(onShare + "/readme.txt", "old\n");
        WriteFile(source + "/readme.txt", "new\n");
        answer = [&](const Message&) { return row.answer; };

        EXPECT_EQ(row.result, Copy(source + "/readme.txt", "/" + folder, row.askReplace)) << row.what;

        EXPECT_EQ(row.onShareAfter, ReadFile(onShare + "/readme.txt")) << row.what;
        EXPECT_TRUE(completed) << row.what
                               << ": a file copied, or kept at the user's word, is a complete copy";
        ASSERT_EQ(row.questions, messages.size()) << row.what;
        if (row.questions)
        {
            EXPECT_EQ("The file or directory already exists on this Nadrix (Nadrix One).  Would you like to "
                      "overwrite it?",
                      messages[0].text);
            EXPECT_EQ("Overwrite files?", messages[0].caption);
            EXPECT_EQ(wxYES_NO | wxCENTRE, messages[0].style);
        }
        EXPECT_FALSE(ShareMounted()) << row.what << ": the share must be unmounted again";
    }
}

TEST_F(NiceCopyTest, CreateFolderQuestionNamesTheDestinationAndNoLeavesEverythingAsItWas)
{
    WriteFile(source + "/a.txt", "a\n");
    bool mounted = false;
    answer = [&](const Message&)
    {
        mounted = !MountPoint().empty();
        return wxNO;
    };

    EXPECT_EQ(1, Copy(source + "/a.txt", "/" + folder + "/new folder", false, false, true));

    ASSERT_EQ(1u, messages.size());
    EXPECT_TRUE(mounted) << "the share was not mounted while the question was open";
    EXPECT_EQ("The directory Hard Drive/" + folder +
                  "/new folder does not exist on this Nadrix (Nadrix One).  Would you like to create it?",
              messages[0].text);
    EXPECT_EQ("Create folder?", messages[0].caption);
    EXPECT_EQ(wxYES_NO | wxCENTRE, messages[0].style);
    EXPECT_FALSE(fs::exists(onShare)) << "No must create nothing";
    EXPECT_EQ(0, dialogUpdates) << "No must show no progress dialog";
    EXPECT_FALSE(completed) << "nothing was copied at the No";
    EXPECT_FALSE(ShareMounted());

    messages.clear();
    answer = nullptr;
    EXPECT_EQ(0, Copy(source + "/a.txt", "/" + folder + "/new folder", false, false, true));
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Create folder?", messages[0].caption);
    EXPECT_EQ("a\n", ReadFile(onShare + "/new folder/a.txt"));
    EXPECT_TRUE(completed);
}

// The question names the folder as a person knows it: the share's name and the path inside it, never the
// local folder under which GVfs mounts the share; a folder picked outside the share by its own path.
TEST_F(NiceCopyTest, CreateFolderQuestionNamesTheFolderByTheSharesNameOrItsOwnPath)
{
    WriteFile(source + "/a.txt", "a\n");
    TempFolder elsewhere;
    const struct
    {
        const char* what;
        NadrixDescription unit;
        // The folder the chooser gives: below the share's mount point, or a path of its own; none when empty.
        std::string picked;
        bool pickedOnShare;
        std::string named;
    } rows[] = {
        {"a unit before 1.8", Unit("Nadrix One", "1.7"), "", false, "Hard Drive/" + folder + "/new folder"},
        {"a unit from 1.8 on", Unit("Studio A", "1.8.2"), "", false, "Studio A HD/" + folder + "/new folder"},
        {"a folder picked on the share", Unit("Studio A", "1.8.2"), "/" + folder + "/picked/", true,
         "Studio A HD/" + folder + "/picked"},
        {"a folder picked elsewhere", Unit("Studio A", "1.8.2"), elsewhere.Path() + "/picked", false,
         elsewhere.Path() + "/picked"},
    };
    for (const auto& row : rows)
    {
        messages.clear();
        answer = [](const Message&) { return wxNO; };
        NiceCopy::dirSelector = [&](const wxString&, const wxString&)
        { return wxString::FromUTF8((row.pickedOnShare ? MountPoint(row.unit) : "") + row.picked); };

        EXPECT_EQ(1, Copy(source + "/a.txt", "/" + folder + "/new folder", false, !row.picked.empty(), true,
                          row.unit))
            << row.what;

        ASSERT_EQ(1u, messages.size()) << row.what;
        EXPECT_EQ("The directory " + row.named + " does not exist on this Nadrix (" + Text(row.unit.name) +
                      ").  Would you like to create it?",
                  messages[0].text)
            << row.what;
    }
}

// A folder of the copy that cannot be made (a file of that name stands on the share) is named by the share's
// name and its path inside the share.
TEST_F(NiceCopyTest, FolderThatCannotBeMadeIsNamedByTheSharesName)
{
    fs::create_directories(source + "/Tree/sub");
    WriteFile(source + "/Tree/sub/inner.txt", "inner\n");
    fs::create_directories(onShare + "/Tree");
    WriteFile(onShare + "/Tree/sub", "a file in the way\n");

    EXPECT_EQ(0, Copy(source + "/Tree", "/" + folder));

    ASSERT_FALSE(messages.empty());
    EXPECT_EQ("Warning: Unable to create directory Hard Drive/" + folder + "/Tree/sub", messages[0].text);
    EXPECT_EQ("Message", messages[0].caption);
    EXPECT_EQ("a file in the way\n", ReadFile(onShare + "/Tree/sub"))
        << "the file in the way is not the copy's";
    EXPECT_FALSE(completed);
}

TEST_F(NiceCopyTest, ShareMountedBeforeStaysMountedAfterACopyAndAfterANo)
{
    DiskSharing mounted(nullptr);
    mounted.MountWithoutOpening(Unit("Nadrix One", "1.7"));
    ASSERT_TRUE(ShareMounted());
    WriteFile(source + "/b.txt", "b\n");

    EXPECT_EQ(0, Copy(source + "/b.txt", "/" + folder));
    EXPECT_EQ("b\n", ReadFile(onShare + "/b.txt"));
    EXPECT_TRUE(ShareMounted()) << "the copier unmounted a share it had not mounted";

    answer = [](const Message&) { return wxNO; };
    EXPECT_EQ(1, Copy(source + "/b.txt", "/" + folder, true));
    EXPECT_TRUE(ShareMounted()) << "after No the share mounted before must stay mounted";
    mounted.Eject();
}

TEST_F(NiceCopyTest, ShareThatCannotBeMountedGivesMinus1WithoutDialogOrMessage)
{
    WriteFile(source + "/c.txt", "c\n");
    const struct
    {
        const char* what;
        NadrixDescription unit;
    } rows[] = {
        {"no such share on the unit", Unit("Nowhere", "1.8")},
        {"no SMB server at the address", Unit("Nadrix One", "1.7", "127.0.0.2")},
        {"a share name that cannot be a location", Unit("a/b", "2.0")},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(-1, Copy(source + "/c.txt", "/" + folder, true, true, true, row.unit)) << row.what;
        EXPECT_EQ(0, dialogUpdates) << row.what << ": no progress dialog without a share";
        EXPECT_TRUE(messages.empty()) << row.what << ": " << messages[0].text;
        EXPECT_TRUE(chooserAsked.empty()) << row.what;
        EXPECT_FALSE(completed) << row.what;
    }
    EXPECT_FALSE(fs::exists(onShare));
}

TEST_F(NiceCopyTest, FolderArrivesWholeWithHiddenEntriesEmptyFoldersAndNonAsciiNames)
{
    for (int inFlight : {1, 4})
    {
        NiceCopy::copiesInFlight = inFlight;
        fs::remove_all(onShare);
        fs::remove_all(source + "/Plug-in");
        MakeTree(source + "/Plug-in");

        EXPECT_EQ(0, Copy(source + "/Plug-in", "/" + folder)) << inFlight << " in flight";

        const auto expected = FilesBelow(source + "/Plug-in");
        const auto copied = FilesBelow(onShare + "/Plug-in");
        EXPECT_TRUE(expected == copied) << inFlight << " in flight; expected:\n"
                                        << Describe(expected) << "on the share:\n"
                                        << Describe(copied);
        EXPECT_TRUE(messages.empty()) << messages[0].text;
        ASSERT_FALSE(progressLines.empty());
        EXPECT_NE(std::string::npos, progressLines.back().find(" of 2 MB")) << progressLines.back();
    }
}

TEST_F(NiceCopyTest, StarSuffixCopiesTheContentsIntoTheDestinationAndAsksAboutTheDestination)
{
    MakeTree(source + "/Disc");
    fs::create_directories(onShare + "/Install");
    wxString from = wxString::FromUTF8(source + "/Disc/*");

    EXPECT_EQ(0, Copy(from, "/" + folder + "/Install", true));

    EXPECT_EQ(source + "/Disc", Text(from)) << "the \"/*\" is cut off the source";
    ASSERT_EQ(1u, messages.size()) << "the existing destination itself is what the question is about";
    EXPECT_EQ("Overwrite files?", messages[0].caption);
    const auto expected = FilesBelow(source + "/Disc");
    const auto copied = FilesBelow(onShare + "/Install");
    EXPECT_TRUE(expected == copied) << "expected:\n"
                                    << Describe(expected) << "on the share:\n"
                                    << Describe(copied);
    EXPECT_FALSE(fs::exists(onShare + "/Install/Disc")) << "the contents go in, not the folder";
}

TEST_F(NiceCopyTest, StarSuffixIntoAMissingFolderAsksAboutThatFolderItself)
{
    MakeTree(source + "/Disc");
    answer = [](const Message&) { return wxNO; };

    EXPECT_EQ(1, Copy(source + "/Disc/*", "/" + folder + "/Install", false, false, true));

    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Create folder?", messages[0].caption);
    EXPECT_NE(std::string::npos, messages[0].text.find("/" + folder + "/Install does not exist"))
        << messages[0].text;
}

// Links inside the folder being copied are followed (a link to a file comes as its target), a link back into
// the tree is not (the folder comes under its own name), and a link that leads out of the folder, to a file
// or to a folder, by a full or a relative path, is skipped with a message, as a device is: the folder may be
// one that a person agreed to send, and such a link could carry any file of this computer along with it.
// Where the copy lets links lead into a wider folder (the whole disc, for a copy from a disc), links into it
// are followed too.
TEST_F(NiceCopyTest, LinksAreFollowedInsideTheFolderBeingCopiedAndNeverOutOfIt)
{
    const std::string tree = source + "/Linked";
    fs::create_directories(tree + "/a");
    fs::create_directories(source + "/elsewhere");
    WriteFile(tree + "/a/file", "12345");
    WriteFile(source + "/outside.txt", "outside\n");
    WriteFile(source + "/elsewhere/far", "far\n");
    fs::create_directory_symlink("..", tree + "/a/back to top");
    fs::create_directory_symlink(".", tree + "/a/itself");
    fs::create_directory_symlink(tree + "/a", tree + "/second way to a");
    fs::create_symlink("a/file", tree + "/link inside");
    fs::create_symlink(source + "/outside.txt", tree + "/link to a file");
    fs::create_directory_symlink(source + "/elsewhere", tree + "/link to a folder");
    fs::create_symlink("../../outside.txt", tree + "/a/relative way out");
    fs::create_directory_symlink(tree, source + "/elsewhere/back in");
    const std::map<std::string, std::string> inside = {
        {"a/", ""},
        {"a/file", "12345"},
        {"link inside", "12345"},
    };
    std::map<std::string, std::string> wider = inside;
    wider.insert({{"link to a file", "outside\n"},
                  {"link to a folder/", ""},
                  {"link to a folder/far", "far\n"},
                  {"a/relative way out", "outside\n"}});
    const struct
    {
        const char* what;
        std::string linksStayIn;
        long long treeSize;
        std::map<std::string, std::string> copied;
        std::vector<std::string> skipped;
    } rows[] = {
        {"links stay in the folder",
         "",
         10,
         inside,
         {"a/relative way out", "link to a file", "link to a folder"}},
        {"links may lead anywhere in the folder above", source, 5 + 5 + 8 + 4 + 8, wider, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        messages.clear();
        fs::remove_all(onShare);
        EXPECT_EQ(row.treeSize, FolderTreeSize(tree, row.linksStayIn));

        EXPECT_EQ(0, CopyWithLinksIn(tree, row.linksStayIn, "/" + folder));

        const auto copied = FilesBelow(onShare + "/Linked");
        EXPECT_TRUE(row.copied == copied) << "expected:\n"
                                          << Describe(row.copied) << "on the share:\n"
                                          << Describe(copied);
        std::vector<std::string> shown;
        for (const Message& message : messages)
            shown.push_back(message.text);
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> expected;
        for (const std::string& entry : row.skipped)
            expected.push_back(LinkOutMessage(tree + "/" + entry));
        EXPECT_EQ(expected, shown) << "one message for each link that leads out, and nothing else";
        EXPECT_EQ(row.skipped.empty(), completed);
    }
    EXPECT_EQ(10, NiceCopy::TreeSize(wxString::FromUTF8(tree))) << "the folder's own size keeps its links in";
}

// What the walk found can change before the copier reaches it (another disc in the drive): each file is
// looked up again just before its copy starts, and a file that has become a link out of the folder is skipped
// then with the same message, one file at a time and with files running ahead alike.
TEST_F(NiceCopyTest, FileThatBecomesALinkOutOfTheFolderDuringTheCopyIsSkipped)
{
    WriteFile(source + "/secret.txt", "not for the unit");
    for (int inFlight : {1, 4})
    {
        SCOPED_TRACE(std::to_string(inFlight) + " in flight");
        NiceCopy::copiesInFlight = inFlight;
        messages.clear();
        fs::remove_all(onShare);
        const std::string tree = source + "/Changing " + std::to_string(inFlight);
        fs::create_directories(tree);
        // More files than may run ahead of the first: the last one's copy has not started at the first
        // progress.
        for (int n = 1; n <= 20; ++n)
            WriteFile(tree + "/file " + std::to_string(n), RandomBytes(64 * 1024, unsigned(n)));
        const std::vector<std::string> order = WalkOrder(tree);
        const std::string last = tree + "/" + order.back();
        bool swapped = false;
        onProgressLine = [&](TransferProgress&)
        {
            if (swapped)
                return;
            swapped = true;
            fs::remove(last);
            fs::create_symlink(source + "/secret.txt", last);
        };

        EXPECT_EQ(0, Copy(tree, "/" + folder));

        ASSERT_TRUE(swapped) << "the copy showed no progress";
        std::vector<std::string> shown;
        for (const Message& message : messages)
            shown.push_back(message.text);
        EXPECT_EQ(std::vector<std::string>{LinkOutMessage(last)}, shown);
        const auto copied = FilesBelow(onShare + "/Changing " + std::to_string(inFlight));
        EXPECT_EQ(19u, copied.size()) << Describe(copied);
        EXPECT_EQ(0u, copied.count(order.back())) << "the file that became a link arrived";
        EXPECT_FALSE(completed);
    }
    onProgressLine = nullptr;
}

TEST_F(NiceCopyTest, ClosedChooserIsANoAndAChosenFolderReceivesTheCopy)
{
    WriteFile(source + "/d.txt", "d\n");
    EXPECT_EQ(1, Copy(source + "/d.txt", "/" + folder + "/pl", false, true, false));
    ASSERT_EQ(1u, chooserAsked.size());
    EXPECT_EQ("Select destination directory", chooserAsked[0].first);
    const std::string start = chooserAsked[0].second;
    EXPECT_EQ("/" + folder + "/pl", start.substr(start.size() - std::min(start.size(), folder.size() + 4)))
        << "the chooser starts at the computed destination, not " << start;
    EXPECT_FALSE(fs::exists(onShare));
    EXPECT_EQ(0, dialogUpdates);
    EXPECT_FALSE(completed) << "a closed chooser copies nothing";
    EXPECT_FALSE(ShareMounted()) << "after the closed chooser the share must be unmounted";

    TempFolder chosen;
    chooserAnswer = wxString::FromUTF8(chosen.Path());
    EXPECT_EQ(0, Copy(source + "/d.txt", "/" + folder + "/pl", false, true, false));
    EXPECT_EQ("d\n", ReadFile(chosen.Path() + "/d.txt"));
    EXPECT_FALSE(fs::exists(onShare));
}

TEST_F(NiceCopyTest, DestinationThatClimbsOutOfTheShareStaysInsideIt)
{
    WriteFile(source + "/e.txt", "e\n");
    EXPECT_EQ(0, Copy(source + "/e.txt", "/../../../" + folder + "/./x/../in"));
    EXPECT_EQ("e\n", ReadFile(onShare + "/in/e.txt"));
}

// The copy is named after its source: a source ending in "." or ".." names the folder it reaches, never a
// folder above the destination.
TEST_F(NiceCopyTest, SourceEndingInDotOrDotDotLandsInsideTheDestinationUnderItsFoldersName)
{
    fs::create_directories(source + "/kit/inner");
    WriteFile(source + "/kit/one.txt", "one\n");
    const struct
    {
        const char* from;
        const char* to;
    } rows[] = {{"/kit/inner/..", "/in/deeper"}, {"/kit/.", "/dot"}};
    for (const auto& row : rows)
    {
        EXPECT_EQ(0, Copy(source + row.from, "/" + folder + row.to)) << row.from;
        EXPECT_EQ("one\n", ReadFile(onShare + row.to + "/kit/one.txt")) << row.from;
    }
    EXPECT_FALSE(fs::exists(onShare + "/in/one.txt")) << "the copy went above its destination";
    EXPECT_FALSE(fs::exists(onShare + "/dot/one.txt")) << "the copy lost its folder's name";
}

TEST_F(NiceCopyTest, CancelOfASingleFileStopsItAndLeavesNoHalfFile)
{
    WriteFile(source + "/big.bin", RandomBytes(96 * 1024 * 1024, 3));
    bool pressed = false;
    onProgressLine = [&](TransferProgress& progress)
    {
        if (!pressed)
        {
            pressed = true;
            PressCancel(progress);
        }
    };

    EXPECT_EQ(0, Copy(source + "/big.bin", "/" + folder));

    EXPECT_TRUE(pressed);
    EXPECT_TRUE(messages.empty()) << "Cancel shows no message, but came: " << messages[0].text;
    EXPECT_FALSE(fs::exists(onShare + "/big.bin"))
        << "a cancelled copy left " << fs::file_size(onShare + "/big.bin") << " bytes";
    EXPECT_FALSE(completed) << "a cancelled copy is no complete copy";
    EXPECT_FALSE(ShareMounted());
}

TEST_F(NiceCopyTest, CancelDuringAFolderFinishesTheFileUnderWayAndCopiesNothingAfterIt)
{
    for (int inFlight : {1, 4})
    {
        NiceCopy::copiesInFlight = inFlight;
        fs::remove_all(onShare);
        const std::string tree = source + "/Many " + std::to_string(inFlight);
        fs::create_directories(tree);
        for (int i = 0; i < 24; ++i)
            WriteFile(tree + "/part " + std::to_string(i), RandomBytes(1024 * 1024, 10 + i));
        bool pressed = false;
        onProgressLine = [&](TransferProgress& progress)
        {
            if (!pressed)
            {
                pressed = true;
                PressCancel(progress);
            }
        };

        EXPECT_EQ(0, Copy(tree, "/" + folder));

        EXPECT_TRUE(pressed);
        EXPECT_TRUE(messages.empty()) << messages[0].text;
        const std::vector<std::string> order = WalkOrder(tree);
        const auto copied = FilesBelow(onShare + "/Many " + std::to_string(inFlight));
        size_t prefix = 0;
        while (prefix < order.size() && copied.count(order[prefix]))
            ++prefix;
        EXPECT_GE(prefix, 1u) << inFlight << " in flight: the file under way must be finished";
        EXPECT_LT(prefix, order.size()) << inFlight << " in flight: Cancel stopped nothing";
        EXPECT_EQ(prefix, copied.size()) << inFlight << " in flight: files after the stop are on the share:\n"
                                         << Describe(copied);
        EXPECT_FALSE(completed) << inFlight << " in flight";
        for (size_t i = 0; i < prefix; ++i)
            EXPECT_EQ(ReadFile(tree + "/" + order[i]), copied.at(order[i])) << order[i] << " is not whole";
    }
}

// A link to a kernel file: its status says 0 bytes, reading it gives more, so every copy has the wrong size.
// (The copy lets links lead anywhere on this computer, as if the tree lay on a disc holding /proc.)
TEST_F(NiceCopyTest, FileThatKeepsComingOutWrongGetsTwoRetriesAndTheFinalMessageAndTheWalkStopsAtEveryLevel)
{
    for (int inFlight : {1, 4})
    {
        NiceCopy::copiesInFlight = inFlight;
        messages.clear();
        fs::remove_all(onShare);
        const std::string tree = source + "/Disc " + std::to_string(inFlight);
        fs::create_directories(tree + "/outer/inner");
        for (const char* name : {"1.txt", "outer/2.txt", "outer/inner/3.txt", "outer/inner/4.txt",
                                 "outer/5.txt", "6.txt", "outer/inner/7.txt"})
            WriteFile(tree + "/" + name, std::string(name) + "\n");
        fs::create_symlink("/proc/version", tree + "/outer/inner/bad");
        const std::vector<std::string> order = WalkOrder(tree);
        const size_t bad = std::find(order.begin(), order.end(), "outer/inner/bad") - order.begin();

        EXPECT_EQ(0, CopyWithLinksIn(tree, "/", "/" + folder));

        const std::string shown = tree + "/outer/inner/bad";
        ASSERT_EQ(3u, messages.size()) << inFlight << " in flight";
        EXPECT_EQ("The file \"" + shown + "\" was not successfully copied - retrying (attempt #1)",
                  messages[0].text);
        EXPECT_EQ("The file \"" + shown + "\" was not successfully copied - retrying (attempt #2)",
                  messages[1].text);
        EXPECT_EQ("The file \"" + shown + "\" was not copied successfully - please retry this disc",
                  messages[2].text);
        for (const Message& message : messages)
        {
            EXPECT_EQ("Message", message.caption);
            EXPECT_EQ(wxOK | wxCENTRE, message.style);
        }
        const auto copied = FilesBelow(onShare + "/Disc " + std::to_string(inFlight));
        for (size_t i = 0; i < order.size(); ++i)
        {
            const bool onTheShare = copied.count(order[i]) || copied.count(order[i] + "/");
            if (i < bad)
            {
                EXPECT_TRUE(onTheShare)
                    << inFlight << " in flight: " << order[i] << " comes before the bad file and is missing";
            }
            else
            {
                EXPECT_FALSE(onTheShare)
                    << inFlight << " in flight: " << order[i]
                    << (i == bad ? " came out wrong three times and was left on the share"
                                 : " comes after the bad file and was copied");
            }
        }
        EXPECT_FALSE(completed) << inFlight << " in flight";
    }
}

// A folder on the share where a file must go: the copy ends in an error. While the first retry message is
// open, the folder is taken away, so the second attempt succeeds and the walk goes on.
TEST_F(NiceCopyTest, ErrorDuringAFolderCopyIsShownThenTheRetryCopiesTheFileAndTheWalkGoesOn)
{
    const std::string tree = source + "/Set";
    fs::create_directories(tree);
    for (const char* name : {"first", "blocked", "last"})
        WriteFile(tree + "/" + name, std::string(name) + "\n");
    fs::create_directories(onShare + "/Set/blocked/in the way");
    answer = [&](const Message& message)
    {
        if (message.text.find("retrying (attempt #1)") != std::string::npos)
            fs::remove_all(onShare + "/Set/blocked");
        return wxOK;
    };

    EXPECT_EQ(0, Copy(tree, "/" + folder));

    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(0u, messages[0].text.find("An error has occurred.  Please ensure that this account has write "
                                        "permission for the specified Nadrix directory.\n\nError code: "))
        << messages[0].text;
    EXPECT_EQ("Message", messages[0].caption);
    EXPECT_EQ("The file \"" + tree + "/blocked\" was not successfully copied - retrying (attempt #1)",
              messages[1].text);
    const auto copied = FilesBelow(onShare + "/Set");
    EXPECT_EQ("blocked\n", copied.count("blocked") ? copied.at("blocked") : "(missing)");
    EXPECT_EQ("first\n", copied.count("first") ? copied.at("first") : "(missing)");
    EXPECT_EQ("last\n", copied.count("last") ? copied.at("last") : "(missing)") << "the walk must go on";
    EXPECT_TRUE(completed) << "every file arrived whole in the end";
}

// A copy that fails shows the error and takes away what it wrote, which is no whole file; what it never
// wrote (an older file, a folder in the way) stays as it was.
TEST_F(NiceCopyTest, SingleFileThatCannotBeCopiedShowsTheErrorAndLeavesNoHalfFile)
{
    const struct
    {
        const char* what;
        const char* name;
        int code;
        // What the share holds at the target before the copy and after it: a file's contents, "/" for a
        // folder, or nothing.
        const char* before;
        const char* after;
    } rows[] = {
        {"a missing source, an older file on the share", "missing.bin", G_IO_ERROR_NOT_FOUND, "older\n",
         "older\n"},
        {"a folder where the file must go", "in the way", G_IO_ERROR_IS_DIRECTORY, "/", "/"},
        {"a source that fails while it is read", "unreadable.bin", G_IO_ERROR_FAILED, nullptr, nullptr},
        {"the same over an older file", "unreadable over older.bin", G_IO_ERROR_FAILED, "older\n", nullptr},
    };
    fs::create_directories(onShare);
    WriteFile(source + "/in the way", "file\n");
    // Reading the process's own memory from its start fails at once, after the copy has made its target.
    fs::create_symlink("/proc/self/mem", source + "/unreadable.bin");
    fs::create_symlink("/proc/self/mem", source + "/unreadable over older.bin");
    for (const auto& row : rows)
    {
        messages.clear();
        const std::string target = onShare + "/" + row.name;
        fs::remove_all(target);
        if (row.before && std::string(row.before) == "/")
            fs::create_directories(target + "/x");
        else if (row.before)
            WriteFile(target, row.before);

        EXPECT_EQ(0, Copy(source + "/" + row.name, "/" + folder)) << row.what;

        ASSERT_EQ(1u, messages.size()) << row.what;
        EXPECT_EQ(
            "An error has occurred.  Please ensure that this account has write permission for the specified "
            "Nadrix directory.\n\nError code: " +
                std::to_string(row.code),
            messages[0].text)
            << row.what;
        EXPECT_EQ("Message", messages[0].caption);
        EXPECT_EQ(wxOK | wxCENTRE, messages[0].style);
        EXPECT_FALSE(completed) << row.what;
        const std::string after = fs::is_directory(target) ? "/"
                                  : fs::exists(target)     ? ReadFile(target)
                                                           : "(nothing)";
        EXPECT_EQ(row.after ? row.after : "(nothing)", after)
            << row.what << ": the share holds "
            << (fs::is_regular_file(target) ? std::to_string(fs::file_size(target)) + " bytes" : after)
            << " at the target";
        EXPECT_FALSE(ShareMounted()) << row.what;
    }
}

// The wait for a copy ends at its bound: the copy is stopped, the error shown with the time-out's code, and
// the half file that it had written is taken away.
TEST_F(NiceCopyTest, SingleFileThatTimesOutShowsTheErrorAndLeavesNoHalfFile)
{
    WriteFile(source + "/big.bin", RandomBytes(96 * 1024 * 1024, 5));
    bool moved = false;
    onProgressLine = [&](TransferProgress&)
    {
        if (!moved)
        {
            moved = true;
            NiceCopy::clockAdvance += 3600LL * 1000 * 1000;
        }
    };

    EXPECT_EQ(0, Copy(source + "/big.bin", "/" + folder));

    EXPECT_TRUE(moved) << "the copy showed no progress";
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(
        "An error has occurred.  Please ensure that this account has write permission for the specified "
        "Nadrix directory.\n\nError code: " +
            std::to_string(G_IO_ERROR_TIMED_OUT),
        messages[0].text);
    EXPECT_FALSE(fs::exists(onShare + "/big.bin"))
        << "a copy that timed out left " << fs::file_size(onShare + "/big.bin") << " bytes";
    EXPECT_FALSE(completed);
    EXPECT_FALSE(ShareMounted());
}

// In a folder, an entry that is not copied (a link whose target is gone) leaves the older file of that name
// on the share as it was.
TEST_F(NiceCopyTest, FileTheFolderCopyNeverWroteStaysAsItWasAfterTheFinalMessage)
{
    fs::create_directories(source + "/Kit");
    WriteFile(source + "/Kit/first", "first\n");
    fs::create_symlink(source + "/nowhere", source + "/Kit/gone");
    fs::create_directories(onShare + "/Kit");
    WriteFile(onShare + "/Kit/gone", "the unit's own\n");

    EXPECT_EQ(0, Copy(source + "/Kit", "/" + folder));

    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(SkippedMessage(source + "/Kit/gone"), messages.back().text);
    EXPECT_EQ("the unit's own\n", ReadFile(onShare + "/Kit/gone"));
    EXPECT_FALSE(completed);
}

// The share is unmounted under a running copy. The unit's traffic passes a paced relay, so that the copy is
// still under way when the unmount has been done, however fast the machine.
TEST_F(NiceCopyTest, ShareUnmountedUnderARunningCopyEndsTheWaitWithTheErrorMessage)
{
    const std::string address = "127.0.0.22";
    HeldRelay relay(address, 445);
    ASSERT_TRUE(relay.Listening()) << "the relay cannot listen on " << address << ":445";
    const NadrixDescription unit = Unit("Nadrix One", "1.7", address);
    WriteFile(source + "/big.bin", RandomBytes(96 * 1024 * 1024, 4));
    bool pulled = false;
    onProgressLine = [&](TransferProgress&)
    {
        if (!pulled)
        {
            pulled = true;
            // About 16 MB/s from here on: the 96 MiB take seconds, the unmount a fraction of one.
            relay.Pace(4000);
            UnmountLoopbackShares(address);
        }
    };

    EXPECT_EQ(0, Copy(source + "/big.bin", "/" + folder, false, false, false, unit));

    EXPECT_TRUE(pulled);
    ASSERT_EQ(2u, messages.size());
    EXPECT_EQ(0u, messages[0].text.find("An error has occurred.")) << messages[0].text;
    // The share is gone from this computer, so what the copy wrote cannot be taken away: it is named.
    EXPECT_EQ("The unfinished file \"Hard Drive/" + folder +
                  "/big.bin\" could not be removed from this Nadrix - please delete it",
              messages[1].text);
    EXPECT_TRUE(fs::exists(onShare + "/big.bin")) << "the message names a file that is not there";
    EXPECT_FALSE(completed);
    EXPECT_FALSE(ShareMounted(address));
}

// A folder that may not be read (the copy runs without root's power to read everything) is made on the share
// but stays empty: a message names it, the walk goes on past it, and the copy is not complete.
TEST_F(NiceCopyTest, FolderThatMayNotBeReadIsNamedAndLeavesTheCopyIncomplete)
{
    const struct
    {
        const char* what;
        const char* locked;
        std::map<std::string, std::string> onShareAfter;
    } rows[] = {
        {"a folder inside",
         "Kit/locked",
         {{"after.txt", "after\n"}, {"before.txt", "before\n"}, {"locked/", ""}}},
        {"the folder to copy", "Kit", {}},
    };
    for (const auto& row : rows)
    {
        messages.clear();
        fs::remove_all(onShare);
        const std::string tree = source + "/Kit";
        fs::remove_all(tree);
        fs::create_directories(tree + "/locked/deeper");
        WriteFile(tree + "/before.txt", "before\n");
        WriteFile(tree + "/after.txt", "after\n");
        WriteFile(tree + "/locked/inside.txt", "inside\n");
        WriteFile(tree + "/locked/deeper/x", "x\n");
        const std::string locked = source + "/" + row.locked;
        ASSERT_EQ(0, chmod(locked.c_str(), 0)) << row.what;

        int result = -2;
        testing::internal::CaptureStdout();
        {
            WithoutReadingEverything asAnyUser;
            DIR* probe = opendir(locked.c_str());
            EXPECT_EQ(nullptr, probe) << row.what << ": the fixture's folder can be read";
            if (probe)
                closedir(probe);
            result = Copy(tree, "/" + folder);
        }
        const std::string said = testing::internal::GetCapturedStdout();
        chmod(locked.c_str(), 0755);

        EXPECT_EQ(0, result) << row.what;
        ASSERT_EQ(1u, messages.size()) << row.what;
        EXPECT_EQ("The folder \"" + locked + "\" could not be read - nothing in it was copied",
                  messages[0].text);
        EXPECT_EQ("Message", messages[0].caption);
        EXPECT_EQ(wxOK | wxCENTRE, messages[0].style);
        EXPECT_NE(std::string::npos, said.find("Could not open " + locked + "\n")) << said;
        EXPECT_TRUE(fs::is_directory(onShare + "/Kit")) << row.what;
        const auto copied = FilesBelow(onShare + "/Kit");
        EXPECT_TRUE(row.onShareAfter == copied) << row.what << "; expected:\n"
                                                << Describe(row.onShareAfter) << "on the share:\n"
                                                << Describe(copied);
        EXPECT_FALSE(completed) << row.what << ": a folder that could not be read is no complete copy";
    }
}

// A device, a pipe, or a link to one has no end that a copy could wait for (a link to /dev/zero reads for
// ever, a pipe waits for a writer): it is skipped at once with a message, and the copy is not complete.
TEST_F(NiceCopyTest, SourceThatIsNoRegularFileIsSkippedAtOnceWithAMessage)
{
    ASSERT_EQ(0, mkfifo((source + "/pipe").c_str(), 0600));
    fs::create_symlink("/dev/zero", source + "/zero");
    fs::create_symlink("/dev/null", source + "/null");
    fs::create_symlink(source + "/pipe", source + "/link to a pipe");
    StopCopiesThatRunAway();
    for (const char* name : {"zero", "null", "pipe", "link to a pipe"})
    {
        messages.clear();
        EXPECT_EQ(0, Copy(source + "/" + name, "/" + folder)) << name;

        ASSERT_EQ(1u, messages.size()) << name;
        EXPECT_EQ(SkippedMessage(source + "/" + name), messages[0].text);
        EXPECT_EQ("Message", messages[0].caption);
        EXPECT_EQ(wxOK | wxCENTRE, messages[0].style);
        EXPECT_FALSE(fs::exists(onShare + "/" + name)) << name << " must not reach the share";
        EXPECT_FALSE(completed) << name;
        EXPECT_FALSE(ShareMounted()) << name;
    }
}

TEST_F(NiceCopyTest, FolderCopySkipsDevicesAndPipesWithAMessageEachAndCopiesTheRest)
{
    const std::string tree = MakeKit();
    ASSERT_EQ(0, mkfifo((tree + "/pipe").c_str(), 0600));
    ASSERT_EQ(0, mkfifo((source + "/pipe outside").c_str(), 0600));
    fs::create_symlink(source + "/pipe outside", tree + "/inner/link to a pipe outside");
    fs::create_symlink("/dev/zero", tree + "/zero");
    fs::create_symlink("/dev/null", tree + "/inner/null");
    StopCopiesThatRunAway();
    std::vector<std::string> expected;
    for (const std::string& entry : WalkOrder(tree))
    {
        struct stat status;
        if (stat((tree + "/" + entry).c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
            !S_ISDIR(status.st_mode))
            expected.push_back(SkippedMessage(tree + "/" + entry));
    }
    ASSERT_EQ(4u, expected.size());

    ExpectKitCopiedWithEntriesSkipped(tree, expected);
}

// A link whose target is gone, and links that lead round in a loop, hold nothing to copy: each is skipped at
// once with a message, as a device is, and the walk goes on with the rest; a copy of one on its own copies
// nothing. Neither is a complete copy.
TEST_F(NiceCopyTest, LinkThatLeadsNowhereIsSkippedAtOnceAndTheWalkGoesOn)
{
    const std::string tree = MakeKit();
    fs::create_symlink(tree + "/gone", tree + "/inner/to a file that is gone");
    fs::create_symlink(tree + "/first.txt/x", tree + "/through a file");
    fs::create_symlink(tree + "/round 2", tree + "/round 1");
    fs::create_symlink(tree + "/round 1", tree + "/round 2");
    std::vector<std::string> expected;
    for (const std::string& entry : WalkOrder(tree))
    {
        if (fs::is_symlink(tree + "/" + entry))
            expected.push_back(SkippedMessage(tree + "/" + entry));
    }
    ASSERT_EQ(4u, expected.size());

    ExpectKitCopiedWithEntriesSkipped(tree, expected);

    for (const char* name : {"round 1", "through a file"})
    {
        messages.clear();
        EXPECT_EQ(0, Copy(tree + "/" + name, "/" + folder)) << name;
        ASSERT_EQ(1u, messages.size()) << name;
        EXPECT_EQ(SkippedMessage(tree + "/" + name), messages[0].text);
        EXPECT_FALSE(fs::exists(onShare + "/" + name)) << name;
        EXPECT_FALSE(completed) << name;
    }
}

// The share stops answering under a running copy (its relay is held): the copy ends a minute after its last
// byte, however large the file, and the removal of what it wrote fails. The removal is tried again before
// the copy ends: when the share answers by then, no unfinished file is left; when it does not, a message
// names the file that stays.
TEST_F(NiceCopyTest, UnfinishedFileOnAShareThatStoppedAnsweringIsRemovedOnceItAnswersOrNamed)
{
    const std::string address = "127.0.0.21";
    HeldRelay relay(address, 445);
    ASSERT_TRUE(relay.Listening()) << "the relay cannot listen on " << address << ":445";
    const NadrixDescription unit = Unit("Nadrix One", "1.7", address);
    const long long size = 96 * 1024 * 1024;
    WriteFile(source + "/big.bin", RandomBytes(size_t(size), 6));
    // The copier's older bound for this file: a minute and a second for every 64 KiB.
    const long long sizeAllowance = (60 + size / (64 * 1024)) * 1000 * 1000;
    const std::string onShareFile = onShare + "/big.bin";
    const struct
    {
        const char* what;
        bool answersAtTheMessage;
    } rows[] = {
        {"the share answers again while the error is read", true},
        {"the share is still silent when the copy ends", false},
    };
    for (const auto& row : rows)
    {
        messages.clear();
        fs::remove_all(onShare);
        NiceCopy::clockAdvance = 0;
        // Mounted beforehand, so that the copier leaves the mount alone at its end.
        DiskSharing mounted(nullptr);
        mounted.MountWithoutOpening(unit);
        wxString mountPoint;
        ASSERT_EQ(0, mounted.FindMountPoint(mountPoint)) << "the share cannot be mounted through the relay";

        bool held = false;
        guint ticking = 0;
        long long advancedAtTheError = -1;
        const auto release = [&]
        {
            relay.Release();
            if (ticking)
                g_source_remove(ticking);
            ticking = 0;
        };
        onProgressLine = [&](TransferProgress&)
        {
            if (held)
                return;
            held = true;
            relay.Hold();
            // While the share is silent, time goes on for the copier: 20 s of its clock every 50 ms.
            ticking = g_timeout_add(
                50,
                [](gpointer) -> gboolean
                {
                    NiceCopy::clockAdvance += 20LL * 1000 * 1000;
                    return G_SOURCE_CONTINUE;
                },
                nullptr);
        };
        answer = [&](const Message& message)
        {
            if (message.text.rfind("An error has occurred.", 0) == 0)
            {
                advancedAtTheError = NiceCopy::clockAdvance;
                if (row.answersAtTheMessage)
                    release();
            }
            return wxOK;
        };

        EXPECT_EQ(0, Copy(source + "/big.bin", "/" + folder, false, false, false, unit)) << row.what;
        release();

        EXPECT_TRUE(held) << row.what << ": the copy showed no progress";
        ASSERT_GE(messages.size(), 1u) << row.what;
        EXPECT_EQ(
            "An error has occurred.  Please ensure that this account has write permission for the specified "
            "Nadrix directory.\n\nError code: " +
                std::to_string(G_IO_ERROR_TIMED_OUT),
            messages[0].text)
            << row.what;
        EXPECT_LT(advancedAtTheError, sizeAllowance)
            << row.what
            << ": the copy waited out its whole size allowance instead of ending a minute after its "
            << "last byte";
        EXPECT_FALSE(completed) << row.what;
        if (row.answersAtTheMessage)
        {
            EXPECT_EQ(1u, messages.size()) << row.what << ": " << messages.back().text;
            EXPECT_FALSE(fs::exists(onShareFile))
                << row.what << ": the unfinished file was left on the share with "
                << fs::file_size(onShareFile) << " bytes";
        }
        else
        {
            ASSERT_EQ(2u, messages.size()) << row.what;
            EXPECT_EQ("The unfinished file \"Hard Drive/" + folder +
                          "/big.bin\" could not be removed from this Nadrix - please delete it",
                      messages[1].text);
            EXPECT_EQ("Message", messages[1].caption);
            EXPECT_EQ(wxOK | wxCENTRE, messages[1].style);
            EXPECT_TRUE(fs::exists(onShareFile))
                << row.what << ": the message names a file that is not there";
        }
        UnmountLoopbackShares(address);
    }
}
} // namespace
