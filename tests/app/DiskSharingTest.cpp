// Drive sharing against the real Samba on 127.0.0.1 through GVfs (inside the test run's session bus): the
// unit's share is mounted and shown, an existing mount is shown at once, an unreachable unit and a failed
// mount give their boxes, a mount in flight survives Cancel and cannot reach a destroyed object, and the
// account's password appears in no text; a drive that cannot be shown (no file manager, no xdg-open) is
// reported and ends its operation as a failure, and a mount that ends after its wait was cancelled leaves the
// state alone; the share listing of a unit reached by its address runs beside the window's loop and ends
// when no longer wanted. Stand-ins for xdg-open and ping on PATH record their arguments.
#include "linux/BoundedCommand.h"
#include "linux/DiskSharing.h"
#include "linux/UnitShares.h"
#include "AppMessages.h"
#include "PlatformTestSupport.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <fcntl.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

using platformtest::RunFor;
using platformtest::RunUntil;
using platformtest::TempFolder;
using platformtest::UnmountLoopbackShares;

namespace
{
constexpr double kMountSeconds = 40;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text, bool executable = false)
{
    std::ofstream(path) << text;
    if (executable)
        chmod(path.c_str(), 0755);
}

std::string Text(const wxString& text)
{
    return std::string(text.utf8_str());
}

struct Message
{
    std::string text;
    std::string caption;
    long style;
};

// The private files with a unit's account that a share listing has left in the temporary folder.
int AccountFilesLeft()
{
    int count = 0;
    if (GDir* folder = g_dir_open(g_get_tmp_dir(), 0, nullptr))
    {
        while (const char* name = g_dir_read_name(folder))
            count += g_str_has_prefix(name, "nadrix-smb-") ? 1 : 0;
        g_dir_close(folder);
    }
    return count;
}

// A user of the test services' Samba with a password of the test's, for the object's life. Samba takes the
// name for an existing unprivileged account of this machine (as the services take nobody for Atrld); the
// password lives in the services' own database, and the user leaves it again with the object.
class SambaUser
{
public:
    static constexpr const char* Name = "daemon";
    ~SambaUser()
    {
        if (added)
            Smbpasswd({"-x", Name}, "");
    }
    bool SetPassword(const std::string& password)
    {
        const bool set = Smbpasswd({"-a", "-s", Name}, password + "\n" + password + "\n");
        added = added || set;
        return set;
    }

private:
    static bool Smbpasswd(const std::vector<std::string>& arguments, const std::string& input)
    {
        const char* state = getenv("NADRIX_STATE");
        std::vector<std::string> argv = {
            "smbpasswd", "-c", std::string(state && *state ? state : "/tmp/nadrix-services") + "/smb.conf"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return false;
        const bool written = write(ends[1], input.data(), input.size()) == ssize_t(input.size());
        close(ends[1]);
        CommandInput given;
        given.standardInput = ends[0];
        std::string output;
        const CommandOutcome outcome =
            RunBoundedCommandWithOutput(argv, 30, &output, 1 << 20, nullptr, given);
        close(ends[0]);
        EXPECT_EQ(0, outcome.code) << "smbpasswd: " << outcome.reason << " " << output;
        return written && outcome.code == 0;
    }
    bool added = false;
};

class DiskSharingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedPath = getenv("PATH") ? getenv("PATH") : "";
        savedHome = getenv("HOME") ? getenv("HOME") : "";
        bin = home.Path() + "/bin";
        mkdir(bin.c_str(), 0755);
        openLog = home.Path() + "/xdg-open.log";
        pingLog = home.Path() + "/ping.log";
        WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + openLog + "'\n", true);
        setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
        setenv("HOME", home.Path().c_str(), 1);
        DiskSharing::showMessage = [this](const wxString& text, const wxString& caption, long style)
        {
            messages.push_back({Text(text), Text(caption), style});
            return wxOK;
        };
        owner = new wxFrame(nullptr, wxID_ANY, "drive sharing owner");
        UnmountLoopbackShares();
    }

    void TearDown() override
    {
        UnmountLoopbackShares();
        owner->Destroy();
        setenv("PATH", savedPath.c_str(), 1);
        setenv("HOME", savedHome.c_str(), 1);
    }

    // A ping that never answers and records how it was called (no packet leaves the program).
    void UseSilentPing()
    {
        WriteFile(bin + "/ping", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + pingLog + "'\nexit 1\n", true);
    }

    std::vector<std::string> Opened() const
    {
        std::vector<std::string> lines;
        std::istringstream text(ReadFile(openLog));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    static NadrixDescription Unit(const wxString& name, const wxString& version)
    {
        NadrixDescription unit(name, "127.0.0.1", 1);
        unit.version = version;
        return unit;
    }

    TempFolder home;
    std::string bin, openLog, pingLog, savedPath, savedHome;
    std::vector<Message> messages;
    wxFrame* owner = nullptr;
};

TEST(DiskSharingLocationTest, ShareLocationCarriesBlanksAsPercent20AndRefusesWhatCannotBeALocation)
{
    struct Row
    {
        const char* host;
        const char* share;
        const char* expected;
    } rows[] = {
        {"127.0.0.1", "Hard Drive", "smb://127.0.0.1/Hard%20Drive"},
        {"127.0.0.1", "Studio A HD", "smb://127.0.0.1/Studio%20A%20HD"},
        {"nadrix.local", "Bob's (2) HD", "smb://nadrix.local/Bob's%20(2)%20HD"},
        {"127.0.0.1", "Caf\xC3\xA9 HD", ""},  // not plain ASCII
        {"127.0.0.1", "a/b HD", ""},          // would reach below the share
        {"127.0.0.1", "50% HD", ""},          // an escape of its own
        {"127.0.0.1", "x?y HD", ""},          // a query
        {"127.0.0.1", "x#y HD", ""},          // a fragment
        {"127.0.0.1", "x\"y HD", ""},         // a quote
        {"evil;host", "Hard Drive", ""},      // not a host name
        {"user@127.0.0.1", "Hard Drive", ""}, // would smuggle in an account
        {"", "Hard Drive", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, Text(DiskSharing::ShareLocation(wxString::FromUTF8(row.host),
                                                                wxString::FromUTF8(row.share))))
            << "host '" << row.host << "', share '" << row.share << "'";
}

TEST_F(DiskSharingTest, OpenMountsHardDriveOfAVersion17UnitAndShowsIt)
{
    DiskSharing sharing(owner);
    testing::internal::CaptureStderr();
    int result = sharing.Open(Unit("Nadrix One", "1.7.20081231"));
    EXPECT_EQ(1, result) << "an asynchronous mount is under way";
    EXPECT_EQ(1, sharing.GetState());
    bool shown = RunUntil([&] { return sharing.GetState() == 0 && !Opened().empty(); }, kMountSeconds);
    std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(shown) << "expected the mounted share opened; messages: " << messages.size();
    EXPECT_TRUE(messages.empty()) << "unexpected box: " << messages[0].text;
    ASSERT_EQ(1u, Opened().size());
    std::string shownPath = Opened()[0];
    EXPECT_NE(std::string::npos, shownPath.find("hard")) << "shown: " << shownPath;

    wxString mountPoint;
    ASSERT_EQ(0, sharing.FindMountPoint(mountPoint));
    EXPECT_EQ(shownPath, Text(mountPoint));
    EXPECT_FALSE(sharing.alreadyMounted);
    EXPECT_EQ(std::string::npos, errors.find("xgvf")) << "the password must not appear on standard error";
    EXPECT_EQ(std::string::npos, shownPath.find("xgvf"));

    sharing.Eject();
    EXPECT_EQ(-1, sharing.FindMountPoint(mountPoint)) << "still mounted after Eject at " << Text(mountPoint);
}

TEST_F(DiskSharingTest, SynchronousMountOfStudioAHdOfAVersion18UnitOpensNothing)
{
    DiskSharing copier(nullptr);
    EXPECT_EQ(1, copier.MountWithoutOpening(Unit("Studio A", "1.8")));
    EXPECT_FALSE(copier.alreadyMounted);
    wxString mountPoint;
    ASSERT_EQ(0, copier.FindMountPoint(mountPoint)) << "expected the share mounted when the call returns";
    EXPECT_NE(std::string::npos, Text(mountPoint).find("studio")) << "mount point " << Text(mountPoint);
    RunFor(0.5);
    EXPECT_TRUE(Opened().empty()) << "the copier's mount opens no window";
    EXPECT_TRUE(messages.empty());

    copier.Eject();
    EXPECT_EQ(-1, copier.FindMountPoint(mountPoint)) << "still mounted after Eject at " << Text(mountPoint);
}

TEST_F(DiskSharingTest, AlreadyMountedShareIsShownAtOnceWithoutPingOrMount)
{
    DiskSharing copier(nullptr);
    copier.MountWithoutOpening(Unit("Nadrix One", "1.7"));
    wxString mounted;
    ASSERT_EQ(0, copier.FindMountPoint(mounted));
    UseSilentPing(); // a ping now would fail the open: it must not be asked

    DiskSharing sharing(owner);
    EXPECT_EQ(0, sharing.Open(Unit("Nadrix One", "1.7")));
    EXPECT_TRUE(sharing.alreadyMounted);
    EXPECT_EQ(0, sharing.GetState());
    ASSERT_TRUE(RunUntil([&] { return !Opened().empty(); })) << "expected the mount point opened";
    EXPECT_EQ(Text(mounted), Opened()[0]);
    EXPECT_EQ("", ReadFile(pingLog)) << "no ping for a mounted share";

    DiskSharing secondCopier(nullptr);
    EXPECT_EQ(0, secondCopier.MountWithoutOpening(Unit("Nadrix One", "1.7")));
    EXPECT_TRUE(secondCopier.alreadyMounted);
    RunFor(0.5);
    EXPECT_EQ(1u, Opened().size()) << "MountWithoutOpening opens no window";
    EXPECT_TRUE(messages.empty());
    copier.Eject();
}

TEST_F(DiskSharingTest, UnitThatDoesNotAnswerThePingGetsTheUnreachableBoxAndState2)
{
    UseSilentPing();
    DiskSharing sharing(owner);
    EXPECT_EQ(2, sharing.Open(Unit("Nadrix One", "1.7")));
    EXPECT_EQ(2, sharing.GetState());
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(Text(AppMsgUnitUnreachable), messages[0].text);
    EXPECT_EQ("Belvan Remote Control", messages[0].caption);
    EXPECT_EQ(wxOK, messages[0].style);
    EXPECT_EQ("-q -c 1 -W 2 -- 127.0.0.1\n", ReadFile(pingLog)) << "ping's arguments";
    sharing.Cancel();
    EXPECT_EQ(0, sharing.GetState());
    wxString mountPoint;
    EXPECT_EQ(-1, sharing.FindMountPoint(mountPoint)) << "no mount was attempted";
}

TEST_F(DiskSharingTest, CancelDuringTheMountSetsIdleAtOnceAndTheShareIsStillShown)
{
    DiskSharing sharing(owner);
    ASSERT_EQ(1, sharing.Open(Unit("Nadrix One", "1.7")));
    sharing.Cancel();
    EXPECT_EQ(0, sharing.GetState()) << "Cancel makes the state idle at once";
    EXPECT_TRUE(RunUntil([&] { return !Opened().empty(); }, kMountSeconds))
        << "the mount's completion still shows the share";
    EXPECT_TRUE(messages.empty());
}

TEST_F(DiskSharingTest, DestroyedDuringTheMountItsCompletionReachesNothing)
{
    auto* sharing = new DiskSharing(owner);
    ASSERT_EQ(1, sharing->Open(Unit("Nadrix One", "1.7")));
    delete sharing;
    // Long enough for a loopback mount to finish several times over.
    RunFor(5);
    EXPECT_TRUE(Opened().empty()) << "a destroyed object's mount opened " << Opened()[0];
    EXPECT_TRUE(messages.empty()) << "a destroyed object's mount showed " << messages[0].text;
}

TEST_F(DiskSharingTest, RefusedAccountEndsInTheDriveNotFoundBoxWithoutThePasswordAnywhere)
{
    const std::string secret = "h3-wrong-secret";
    WriteFile(home.Path() + "/.NadrixRemote", "SmbPassword=" + secret + "\n");
    DiskSharing sharing(owner);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, sharing.Open(Unit("Nadrix One", "1.7")));
    bool ended = RunUntil([&] { return !messages.empty(); }, kMountSeconds);
    std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << "a refused account must end the mount (GVfs would ask for ever)";
    EXPECT_EQ(Text(AppMsgDriveNotFound), messages[0].text);
    EXPECT_EQ(2, sharing.GetState()) << "a failed mount must not read as idle (success) to the main window";
    EXPECT_TRUE(Opened().empty());
    EXPECT_EQ(std::string::npos, output.find(secret)) << "the password appeared in the output";
    EXPECT_EQ(std::string::npos, messages[0].text.find(secret));
    EXPECT_EQ("SmbPassword=" + secret + "\n", ReadFile(home.Path() + "/.NadrixRemote"))
        << "the settings are read, never written";
}

TEST_F(DiskSharingTest, ShareNameThatCannotFormALocationIsAFailedMount)
{
    DiskSharing sharing(owner);
    EXPECT_EQ(2, sharing.Open(Unit("a/../b", "1.8")));
    EXPECT_EQ(2, sharing.GetState());
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(Text(AppMsgDriveNotFound), messages[0].text);

    DiskSharing copier(nullptr);
    EXPECT_EQ(1, copier.MountWithoutOpening(Unit("Caf\xC3\xA9", "2.0")));
    wxString mountPoint;
    EXPECT_EQ(-1, copier.FindMountPoint(mountPoint));
    EXPECT_EQ(1u, messages.size()) << "the copier's failure is reported by the copier";
}

// The unit "Nowhere" at version 1.8 has the share "Nowhere HD", which the test Samba does not serve. Its
// mount fails after the wait for it was cancelled: the user still learns of it, but the failure belongs to
// the cancelled operation and leaves the state idle for whatever comes next.
TEST_F(DiskSharingTest, MountThatFailsAfterItsWaitWasCancelledIsToldButLeavesTheStateIdle)
{
    DiskSharing sharing(owner);
    ASSERT_EQ(1, sharing.Open(Unit("Nowhere", "1.8")));
    sharing.Cancel();
    ASSERT_TRUE(RunUntil([&] { return !messages.empty(); }, kMountSeconds))
        << "the failed mount was not told";
    EXPECT_EQ(Text(AppMsgDriveNotFound), messages[0].text);
    EXPECT_EQ(0, sharing.GetState())
        << "a failure that no wait collects must not stay for the next operation";
    EXPECT_TRUE(Opened().empty());
}

struct ShowRow
{
    const char* what;
    // The xdg-open on PATH: "" for the system's own (with no file manager to be had), "none" for none at all,
    // else the stand-in's script after its line that records the call.
    const char* xdgOpen;
    bool shown;
    const char* told; // a part of the message, when the drive cannot be shown
    int runs = 1;     // of the stand-in, when the drive is shown
};

// Showing the mounted drive is judged by how xdg-open ends: the operation succeeds only once the file manager
// has the drive; otherwise the user learns what is missing and where the drive is, and the operation fails.
// A folder that xdg-open finds missing or unreadable is tried again while GVfs may still be bringing it up
// (as found: right after a new mount of a share mounted before, the folder was unreadable, then gone for 0.7
// s).
TEST_F(DiskSharingTest, DriveIsShownOnlyWhenTheFileManagerTakesItElseTheUserLearnsWhy)
{
    const ShowRow rows[] = {
        {"a file manager that opens the folder and ends", "exit 0\n", true, ""},
        {"a file manager that xdg-open runs and waits for", "echo $$ > \"$0.pid\"; exec sleep 30\n", true,
         ""},
        {"a machine without a file manager", "", false, "no file manager is installed"},
        {"no xdg-open at all", "none", false, "xdg-utils"},
        {"xdg-open failing otherwise", "exit 4\n", false, "xdg-open ended with exit status 4"},
        {"a folder missing, then unreadable, then there",
         "n=$(($(cat \"$0.runs\" 2>/dev/null || echo 0) + 1)); echo $n > \"$0.runs\"\n"
         "[ $n -eq 1 ] && exit 2; [ $n -eq 2 ] && exit 5; exit 0\n",
         true, "", 3},
        {"a folder that stays missing", "exit 2\n", false, "xdg-open ended with exit status 2"},
    };
    for (const ShowRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        messages.clear();
        std::remove(openLog.c_str());
        const std::string standIn = bin + "/xdg-open";
        std::remove(standIn.c_str());
        std::remove((standIn + ".runs").c_str());
        if (*row.xdgOpen && std::string(row.xdgOpen) != "none")
            WriteFile(standIn,
                      "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + openLog + "'\n" + std::string(row.xdgOpen),
                      true);
        // The system's xdg-open, or none: PATH holds the real ping (and the shell tools xdg-open needs).
        const std::string noXdgOpen = bin + "/only-ping";
        mkdir(noXdgOpen.c_str(), 0755);
        gchar* ping = g_find_program_in_path("ping");
        ASSERT_NE(nullptr, ping);
        symlink(ping, (noXdgOpen + "/ping").c_str());
        g_free(ping);
        if (std::string(row.xdgOpen) == "none")
            setenv("PATH", noXdgOpen.c_str(), 1);
        platformtest::WithoutAFileManager noFileManager;

        DiskSharing sharing(owner);
        ASSERT_EQ(1, sharing.Open(Unit("Nadrix One", "1.7")));
        ASSERT_TRUE(RunUntil([&] { return sharing.GetState() != 1; }, kMountSeconds))
            << "the operation never ended";
        setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
        wxString mountPoint;
        ASSERT_EQ(0, sharing.FindMountPoint(mountPoint)) << "the drive is mounted in every case";
        if (row.shown)
        {
            EXPECT_EQ(0, sharing.GetState());
            EXPECT_TRUE(messages.empty()) << messages[0].text;
            std::string runs;
            for (int run = 0; run < row.runs; ++run)
                runs += Text(mountPoint) + "\n";
            EXPECT_EQ(runs, ReadFile(openLog));
        }
        else
        {
            EXPECT_EQ(2, sharing.GetState()) << "a drive that was not shown is a failed operation";
            ASSERT_EQ(1u, messages.size());
            EXPECT_NE(std::string::npos, messages[0].text.find(row.told)) << messages[0].text;
            EXPECT_NE(std::string::npos, messages[0].text.find(Text(mountPoint)))
                << "the message says where the drive is: " << messages[0].text;
            EXPECT_EQ("Belvan Remote Control", messages[0].caption);
        }
        // The stand-in file manager still running is stopped here.
        const long fileManager = std::atol(ReadFile(standIn + ".pid").c_str());
        if (fileManager > 0)
            kill(pid_t(fileManager), SIGKILL);
        std::remove((standIn + ".pid").c_str());
        sharing.Eject();
        UnmountLoopbackShares();
    }
}

// The drive was mounted already: nothing is waited for, but a drive that cannot be shown is still told.
TEST_F(DiskSharingTest, AlreadyMountedDriveThatCannotBeShownIsTold)
{
    DiskSharing copier(nullptr);
    copier.MountWithoutOpening(Unit("Nadrix One", "1.7"));
    std::remove((bin + "/xdg-open").c_str());
    platformtest::WithoutAFileManager noFileManager;
    DiskSharing sharing(owner);
    EXPECT_EQ(0, sharing.Open(Unit("Nadrix One", "1.7"))) << "nothing to wait for";
    ASSERT_TRUE(RunUntil([&] { return !messages.empty(); }, 10)) << "the failure was not told";
    EXPECT_NE(std::string::npos, messages[0].text.find("no file manager is installed")) << messages[0].text;
    EXPECT_EQ(0, sharing.GetState()) << "no operation is under way to fail";
    copier.Eject();
}

// A unit reached by its address (its name is not known) from version 1.8 on: its drive is the one share whose
// name ends in " HD"; a unit whose shares cannot be listed, or that shares no such drive or several, is told
// so clearly.
TEST(UnitSharesTest, TheDiskSharesOfSmbclientsListingAreRead)
{
    const std::string listing = "Disk|Hard Drive|\nDisk|Studio A HD|Studio A's drive\nDisk|vazuzev|\n"
                                "IPC|IPC$|IPC Service (Samba 4.17.12-Debian)\n"
                                "SMB1 disabled -- no workgroup available\n";
    EXPECT_EQ(ParseDiskShares(listing), (std::vector<wxString>{"Hard Drive", "Studio A HD", "vazuzev"}));
    EXPECT_TRUE(ParseDiskShares("").empty());
    EXPECT_TRUE(ParseDiskShares("Disk||\nPrinter|Laser HD|\n").empty()) << "only named disk shares";
}

TEST(UnitSharesTest, TheOneShareEndingInHDIsTheUnitsDrive)
{
    struct Row
    {
        const char* what;
        std::vector<wxString> disks;
        const char* drive;   // "" when none can be told
        const char* problem; // a part of the message then
    } rows[] = {
        {"one among others", {"Hard Drive", "Studio A HD", "vazuzev"}, "Studio A HD", ""},
        {"only that one", {"Bob's (2) HD"}, "Bob's (2) HD", ""},
        {"none", {"Hard Drive", "vazuzev"}, "", "shares no drive whose name ends in \" HD\""},
        {"a name that is only the ending", {" HD"}, "", "shares no drive"},
        {"the ending in other letters", {"Studio A hd"}, "", "shares no drive"},
        {"no shares at all", {}, "", "shares no drive"},
        {"two", {"Studio A HD", "Studio B HD"}, "", "more than one drive (\"Studio A HD\", \"Studio B HD\")"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        wxString drive, problem;
        const bool found = PickUnitDrive(row.disks, "10.0.0.7", &drive, &problem);
        EXPECT_EQ(found, *row.drive != '\0');
        EXPECT_EQ(Text(drive), row.drive);
        if (!found)
        {
            EXPECT_NE(problem.Find("10.0.0.7"), wxNOT_FOUND) << "names the unit: " << Text(problem);
            EXPECT_NE(problem.Find(wxString::FromUTF8(row.problem)), wxNOT_FOUND) << Text(problem);
        }
    }
}

TEST_F(DiskSharingTest, UnitByAddressWhoseSharesCannotBeListedIsToldSoAndNothingIsMounted)
{
    // Nothing serves SMB on 127.0.0.2, though it answers a ping.
    NadrixDescription unit("127.0.0.2", "127.0.0.2", 0);
    unit.version = "1.8.20090101";
    DiskSharing sharing(owner);
    EXPECT_EQ(1, sharing.Open(unit)) << "the listing is waited for";
    ASSERT_TRUE(RunUntil([&] { return !messages.empty(); }, 20)) << "the failure was not told";
    EXPECT_EQ(2, sharing.GetState()) << "a failure the user has been told of";
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ(0u, messages[0].text.find("The drive of the unit at 127.0.0.2 could not be found: its shares "
                                        "could not be listed ("))
        << messages[0].text;
    EXPECT_EQ("Belvan Remote Control", messages[0].caption);
    EXPECT_TRUE(Opened().empty());

    DiskSharing copier(nullptr);
    EXPECT_EQ(1, copier.MountWithoutOpening(unit));
    wxString mountPoint;
    EXPECT_EQ(-1, copier.FindMountPoint(mountPoint));
    EXPECT_EQ(1u, messages.size()) << "the copier's failure is reported by the copier";
}

// The shares of a unit reached by its address are listed beside the window's loop, not inside it: Open
// returns while smbclient still asks a server that never answers; Cancel, a newer Mount and the end of the
// object each end the listing at once, without a word and without the account's file; a listing left to its
// bound is told.
TEST_F(DiskSharingTest, ShareListingOfAUnitByAddressRunsBesideTheWindowAndEndsWhenNoLongerWanted)
{
    const char* const address = "127.0.0.93";
    platformtest::SilentSmbServer server(address);
    ASSERT_TRUE(server.Listening()) << "nothing could listen on " << address << ":445";
    NadrixDescription unit(address, address, 0);
    unit.version = "1.8.20090101";
    const auto listing = [&] { return platformtest::ShareListingRuns(address); };

    struct Row
    {
        const char* how;
        std::function<void(std::unique_ptr<DiskSharing>&)> end;
    } rows[] = {
        {"Cancel", [](std::unique_ptr<DiskSharing>& sharing) { sharing->Cancel(); }},
        {"a newer mount",
         [&](std::unique_ptr<DiskSharing>& sharing)
         {
             UseSilentPing();
             EXPECT_EQ(2, sharing->Open(Unit("Nadrix One", "1.7")))
                 << "the newer mount's unit is unreachable";
             messages.clear();
         }},
        {"the object's end", [](std::unique_ptr<DiskSharing>& sharing) { sharing.reset(); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.how);
        unlink((bin + "/ping").c_str());
        auto sharing = std::make_unique<DiskSharing>(owner);
        EXPECT_EQ(1, sharing->Open(unit)) << "the listing is waited for";
        ASSERT_TRUE(RunUntil(listing, 10)) << "no listing ran while the window's loop ran";
        EXPECT_EQ(1, sharing->GetState());
        row.end(sharing);
        EXPECT_FALSE(listing()) << "smbclient still asks the unit";
        EXPECT_EQ(0, AccountFilesLeft()) << "the account's file stayed behind";
        RunFor(0.5);
        EXPECT_TRUE(messages.empty()) << "a listing nobody waits for said: " << messages[0].text;
        if (sharing && std::string(row.how) == "Cancel")
        {
            EXPECT_EQ(0, sharing->GetState());
        }
        messages.clear();
    }

    unlink((bin + "/ping").c_str());
    DiskSharing sharing(owner);
    EXPECT_EQ(1, sharing.Open(unit));
    ASSERT_TRUE(RunUntil([&] { return !messages.empty(); }, 20)) << "the listing's end was not told";
    EXPECT_EQ(2, sharing.GetState());
    EXPECT_NE(std::string::npos,
              messages[0].text.find("could not be listed (smbclient did not finish within"))
        << messages[0].text;
    EXPECT_EQ(0, AccountFilesLeft());
    EXPECT_TRUE(Opened().empty());
}

// The unit's account as the settings file holds it, its password with blanks at its ends written in quotes,
// lists a unit's shares with the test services' Samba, as smbclient -U takes that password. As found: the
// account file handed to smbclient lost the blanks, and the drive of a 1.8 unit typed by its address was not
// found (a logon failure). The password reaches smbclient on no command line, in no file on disk and in no
// environment entry (a stand-in smbclient records what it gets and runs the real one).
TEST_F(DiskSharingTest, UnitsSharesAreListedWithThePasswordAsTheSettingsHoldIt)
{
    gchar* found = g_find_program_in_path("smbclient");
    ASSERT_NE(found, nullptr);
    const std::string smbclient = found;
    g_free(found);
    const std::string argsLog = home.Path() + "/smbclient.args", filesLog = home.Path() + "/smbclient.files",
                      environmentLog = home.Path() + "/smbclient.environment";
    WriteFile(bin + "/smbclient",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + argsLog + "'\nenv >> '" + environmentLog +
                  "'\nfor a in \"$@\"; do case \"$a\" in --authentication-file=/proc/*) ;;\n"
                  "--authentication-file=*) cat \"${a#*=}\" >> '" +
                  filesLog + "' ;; esac; done\nexec '" + smbclient + "' \"$@\"\n",
              true);

    const std::string long128 = " " + std::string(126, 'x') + " ";
    const std::string long200 = std::string(199, 'y') + " ";
    struct Row
    {
        const char* what;
        std::string password; // Samba's
        std::string setting;  // SmbPassword in the settings file
        const char* problem;  // a part of the message, or "" when the drive is found
    } rows[] = {
        {"blanks at both ends, as found", " pa ss ", "\" pa ss \"", ""},
        {"blanks at its start", "  lead", "\"  lead\"", ""},
        {"a blank at its end", "trail ", "\"trail \"", ""},
        {"text outside ASCII and a blank at its end", "p\xC3\xA4 \xC3\x9F ", "\"p\xC3\xA4 \xC3\x9F \"", ""},
        {"128 bytes with blanks at both ends", long128, "\"" + long128 + "\"", ""},
        {"an empty password", "", "\"\"", ""},
        {"over 128 bytes, a blank at its end", long200, "\"" + long200 + "\"", ""},
        {"over 128 bytes and a blank at its start", " " + long200, "\" " + long200 + "\"",
         "begins with a blank and is longer than the 128 bytes"},
        {"the blanks left out of the settings", " pa ss ", "pa ss", "NT_STATUS_LOGON_FAILURE"},
    };
    SambaUser user;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(user.SetPassword(row.password));
        WriteFile(home.Path() + "/.NadrixRemote",
                  std::string("SmbUser=") + SambaUser::Name + "\nSmbPassword=" + row.setting + "\n");
        for (const std::string& log : {argsLog, filesLog, environmentLog})
            std::remove(log.c_str());
        const SmbAccount account = ReadSmbAccount();
        if (*row.problem == '\0')
        {
            EXPECT_EQ(Text(account.password), row.password) << "the settings file holds it otherwise";
        }

        wxString drive, problem;
        const bool listed = FindUnitDrive("127.0.0.1", account, &drive, &problem);
        if (*row.problem == '\0')
        {
            EXPECT_TRUE(listed) << Text(problem);
            EXPECT_EQ(Text(drive), "Studio A HD");
        }
        else
        {
            EXPECT_FALSE(listed);
            EXPECT_NE(Text(problem).find(row.problem), std::string::npos) << Text(problem);
        }
        const std::string password(account.password.utf8_str());
        for (const std::string& log : {argsLog, filesLog, environmentLog})
        {
            if (!password.empty())
            {
                EXPECT_EQ(ReadFile(log).find(password), std::string::npos) << "the password is in " << log;
            }
        }
        if (*row.problem == '\0')
        {
            EXPECT_NE(ReadFile(argsLog), "") << "smbclient did not run";
        }
        EXPECT_EQ(0, AccountFilesLeft()) << "a file with the account stayed behind";
    }
}

TEST(MediaIteratorTest, ExhaustedIteratorGives5AndAnEmptyBuffer)
{
    EjectableMediaIterator media;
    char path[64] = "garbage";
    EXPECT_EQ(5, NextMediaBSDPath(media, path, sizeof path));
    EXPECT_STREQ("", path);

    media.paths = {"/dev/sr0"};
    EXPECT_EQ(0, NextMediaBSDPath(media, path, sizeof path));
    EXPECT_STREQ("/dev/sr0", path);
    EXPECT_EQ(5, NextMediaBSDPath(media, path, sizeof path));
    EXPECT_STREQ("", path);
}

TEST(MediaIteratorTest, PathThatDoesNotFitGives5WithOnlyTheDevicePrefix)
{
    EjectableMediaIterator media;
    media.paths = {"/dev/sr12345"};
    char path[8];
    EXPECT_EQ(5, NextMediaBSDPath(media, path, sizeof path));
    EXPECT_STREQ("/dev/", path);
}

TEST(MediaIteratorTest, UnknownKindIsRefusedWithAnEmptyIterator)
{
    EjectableMediaIterator media;
    media.paths = {"/dev/sr0"};
    EXPECT_EQ(5, FindEjectableMedia(&media, 2));
    char path[64];
    EXPECT_EQ(5, NextMediaBSDPath(media, path, sizeof path)) << "found " << path;
}
} // namespace
