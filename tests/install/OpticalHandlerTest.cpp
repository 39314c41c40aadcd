// The optical-drive handler on every path it can take, with the drive faked: libudev sees devices that
// umockdev makes up, the mount table is a file, a folder stands for /dev, and stand-ins for fuseiso,
// fusermount and eject record their argument vectors and exit as each test plans (a fuseiso that succeeds
// adds its line to the mount table, fusermount -u removes it). The last test reads a linked disc through the
// real Samba share "vazuzev", as the unit does.
#include "support/UnderUmockdev.h"

#include "FakedOpticalDrive.h"
#include "linux/OpticalHandler.h"
#include "web/LogCapture.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Call = plantorytest::FakedOpticalDrive::Call;

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    plantorytest::FakedOpticalDrive::WriteFile(path, text, mode);
}

void MakeFolder(const std::string& path, mode_t mode = 0755)
{
    plantorytest::FakedOpticalDrive::MakeFolder(path, mode);
}

std::string Text(const wxString& text)
{
    return std::string(text.utf8_str());
}

std::string Logged(const LogCapture& log)
{
    std::string text = "logged:";
    for (const wxString& error : log.errors)
        text += "\n  " + Text(error);
    return text;
}

class OpticalHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { UseMountPointSetting(mountPoint); }

    static void UseMountPointSetting(const std::string& path)
    {
        WriteFile(std::string(getenv("HOME")) + "/.NadrixRemote", "DiscMountPoint=" + path + "\n");
    }

    void AddDrive(const std::string& name, bool dvd)
    {
        ASSERT_TRUE(drive.AddDrive(name, dvd)) << "umockdev could not add " << name;
    }
    void RemoveDrive(const std::string& name) { drive.RemoveDrive(name); }
    void NewTestbed() { drive.NewTestbed(); }
    std::string AddSystemMount(const std::string& device, const std::string& label, const std::string& type)
    {
        return drive.AddSystemMount(device, label, type);
    }
    void Plan(const std::string& program, const std::vector<std::string>& lines)
    {
        drive.Plan(program, lines);
    }
    std::vector<Call> Calls() { return drive.Calls(); }

    std::string LinkTarget(const std::string& path)
    {
        char target[4096];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        return length < 0 ? std::string() : std::string(target, size_t(length));
    }

    bool IsFolder(const std::string& path)
    {
        struct stat status;
        return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    }

    bool Exists(const std::string& path)
    {
        struct stat status;
        return lstat(path.c_str(), &status) == 0;
    }

    // The ISO 9660 side of the device named in the /dev folder, mounted at the mount point through FUSE.
    Call MountCall(const std::string& name)
    {
        return {"fuseiso", "-n", root + "/dev/" + name, mountPoint, "-o", "ro,allow_root"};
    }

    plantorytest::FakedOpticalDrive drive;
    const std::string root = drive.root;
    const std::string mountPoint = drive.mountPoint;
};

// Two drives both hold a mounted disc, the CD on sr0 and the DVD on sr1; the handler must pick the
// DVD even though the CD's drive comes first. The volume path it reports is the label, which is
// the last part of the mount path.
TEST_F(OpticalHandlerTest, ADvdIsUsedBeforeACd)
{
    AddDrive("sr0", false);
    AddDrive("sr1", true);
    AddSystemMount("/dev/sr0", "Audio CD", "iso9660");
    std::string dvd = AddSystemMount("/dev/sr1", "Install DVD", "udf");
    OpticalHandler handler;

    ASSERT_TRUE(handler.MountDisc());
    EXPECT_EQ(dvd, LinkTarget(mountPoint)) << "the mount point should lead to the DVD";
    EXPECT_EQ("Install DVD", Text(handler.GetVolumePath()));
}

TEST_F(OpticalHandlerTest, ADiscTheDesktopMountedIsLinkedAndNeedsNoCommand)
{
    // Both file systems that a desktop mounts for a data disc go through the same steps. Each pass
    // rebuilds the testbed at its end, so the second type starts with no drive, no mounts and no
    // link.
    for (const char* type : {"iso9660", "udf"})
    {
        SCOPED_TRACE(type);
        AddDrive("sr0", true);
        std::string disc = AddSystemMount("/dev/sr0", "Install Disc", type);
        OpticalHandler handler;
        LogCapture log;

        // The disc is already mounted by the system, so the handler only has to make its link at
        // the mount point. Reading SETUP.EXE through that link proves that the link leads into the
        // disc's own folder.
        ASSERT_TRUE(handler.MountDisc());
        EXPECT_EQ(disc, LinkTarget(mountPoint));
        EXPECT_EQ("Install Disc", Text(handler.GetVolumePath()));
        EXPECT_EQ("installer on Install Disc", ReadFile(mountPoint + "/SETUP.EXE"));
        EXPECT_TRUE(handler.IsDiscMounted());
        EXPECT_TRUE(handler.MountDisc()) << "a second call finds the disc in place";
        EXPECT_EQ(disc, LinkTarget(mountPoint));

        EXPECT_TRUE(handler.Unmount());
        EXPECT_FALSE(Exists(mountPoint)) << "Unmount removes the link";
        EXPECT_EQ("installer on Install Disc", ReadFile(disc + "/SETUP.EXE")) << "and nothing it led to";
        EXPECT_EQ("", Text(handler.GetVolumePath()));
        EXPECT_TRUE(Calls().empty()) << "no mount, unmount or eject is needed";
        // gtest evaluates the streamed message only when the expectation fails, so front() is
        // reached only when the error list is non-empty.
        EXPECT_TRUE(log.errors.empty()) << Text(log.errors.front());

        // NewTestbed alone does not empty the mount table, so the table is rewritten empty here;
        // otherwise the next pass would see this pass's line for /dev/sr0.
        NewTestbed();
        WriteFile(root + "/mounts", "");
    }
}

TEST_F(OpticalHandlerTest, ALinkFromAnotherUserOrToAnotherVolumeIsReplacedByTheHandlersOwn)
{
    AddDrive("sr0", true);
    std::string disc = AddSystemMount("/dev/sr0", "Disc", "udf");
    // The folder's path is the disc's path with one more character, so a plain prefix test would
    // take it for the disc.
    std::string other = root + "/media/me/Disc2";
    MakeFolder(other);
    WriteFile(other + "/keep.txt", "keep");

    // A link to a folder whose name merely begins with the disc's path is not the disc.
    ASSERT_EQ(0, symlink(other.c_str(), mountPoint.c_str()));
    OpticalHandler handler;
    ASSERT_TRUE(handler.MountDisc());
    EXPECT_EQ(disc, LinkTarget(mountPoint));
    EXPECT_EQ("keep", ReadFile(other + "/keep.txt"));

    // A link to the disc itself, planted by another user: not trusted, replaced.
    ASSERT_EQ(0, unlink(mountPoint.c_str()));
    ASSERT_EQ(0, symlink(disc.c_str(), mountPoint.c_str()));
    // The link is handed to a user id other than geteuid(). Only its ownership changes, because
    // lchown does not follow the link.
    ASSERT_EQ(0, lchown(mountPoint.c_str(), 65534, 65534));
    ASSERT_TRUE(handler.MountDisc());
    struct stat link;
    // lstat, not stat, so the owner checked is the link's own rather than the disc folder's.
    ASSERT_EQ(0, lstat(mountPoint.c_str(), &link));
    EXPECT_EQ(geteuid(), link.st_uid) << "the link at the mount point should be the handler's own";
    EXPECT_EQ(disc, LinkTarget(mountPoint));
}

TEST_F(OpticalHandlerTest, ALeftoverFolderIsReportedWhenReadAsALinkThenReplaced)
{
    AddDrive("sr0", true);
    std::string disc = AddSystemMount("/dev/sr0", "Disc", "udf");
    // An empty real folder sits where the link should go.
    MakeFolder(mountPoint);
    OpticalHandler handler;
    LogCapture log;

    ASSERT_TRUE(handler.MountDisc());
    EXPECT_EQ(disc, LinkTarget(mountPoint));
    ASSERT_EQ(1u, log.errors.size());
    // readlink on a directory fails with EINVAL, and the handler logs that before putting its link
    // in place of the empty folder.
    EXPECT_EQ("Failed to read mount point (code:22 'Invalid argument')", Text(log.errors[0]));
}

TEST_F(OpticalHandlerTest, APlantedLinkOrAFolderWithFilesIsNeverFollowedOrEmptied)
{
    AddDrive("sr0", true);
    std::string disc = AddSystemMount("/dev/sr0", "Disc", "iso9660");
    std::string outside = root + "/precious";
    MakeFolder(outside);
    WriteFile(outside + "/data.txt", "precious");

    // A link out of the mount point: the link goes, what it led to stays.
    ASSERT_EQ(0, symlink(outside.c_str(), mountPoint.c_str()));
    {
        OpticalHandler handler;
        ASSERT_TRUE(handler.MountDisc());
        EXPECT_EQ(disc, LinkTarget(mountPoint));
        EXPECT_EQ("precious", ReadFile(outside + "/data.txt"));
        ASSERT_TRUE(handler.Unmount());
    }

    // A real folder holding files: left alone, and the failures say why.
    MakeFolder(mountPoint);
    WriteFile(mountPoint + "/mine.txt", "mine");
    // The folder now holds a file, so it is neither the handler's link nor an empty folder;
    // MountDisc must fail and leave it as it is.
    OpticalHandler handler;
    LogCapture log;
    EXPECT_FALSE(handler.MountDisc());
    // Unmount reports success here even though it logs that the folder could not be removed.
    EXPECT_TRUE(handler.Unmount()) << "nothing of the handler's own was mounted";
    EXPECT_EQ("mine", ReadFile(mountPoint + "/mine.txt"));
    // The whole list is compared, so both the order of the two messages and their number are
    // checked.
    EXPECT_EQ((std::vector<std::string>{"Unable to mount disc (code: 17 'File exists')",
                                        "Mount point removal failed (code: 39 'Directory not empty')"}),
              [&]
              {
                  std::vector<std::string> texts;
                  for (const wxString& error : log.errors)
                      texts.push_back(Text(error));
                  return texts;
              }());
    // Both the udf and the iso9660 cases link a system mount, so no command is run at all.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(OpticalHandlerTest, TheMountPointIsMadeOnlyBelowFoldersNoOtherUserCanChange)
{
    AddDrive("sr0", true);
    AddSystemMount("/dev/sr0", "Disc", "udf");
    // Each case sets the mode and owner of the folder above the mount point. An empty error means
    // MountDisc must succeed and leave a mount point behind.
    struct Case
    {
        const char* what;
        mode_t mode;
        uid_t owner;
        std::string error;
    };
    std::string shared = root + "/shared";
    for (const Case& c : std::vector<Case>{
             {"others may write, no sticky bit", 0777, geteuid(),
              "Unable to mount disc (code: 1 'others may change " + shared + "')"},
             {"another user's folder", 0755, 65534,
              "Unable to mount disc (code: 1 '" + shared + " belongs to another user')"},
             {"a sticky folder for everyone, as /var/tmp", 01777, geteuid(), ""},
         })
    {
        SCOPED_TRACE(c.what);
        // The shared folder comes from the faked drive's testbed. The chmod result is not checked;
        // the chown below is asserted, so a testbed that cannot change owners stops the test
        // there.
        chmod(shared.c_str(), c.mode);
        ASSERT_EQ(0, chown(shared.c_str(), c.owner, c.owner));
        OpticalHandler handler;
        LogCapture log;
        // The same flag serves as the expected result of MountDisc and of the mount point's
        // existence. A case with an error must leave no link behind.
        EXPECT_EQ(c.error.empty(), handler.MountDisc());
        std::string logged = log.errors.empty() ? std::string() : Text(log.errors[0]);
        EXPECT_EQ(c.error, logged);
        EXPECT_EQ(c.error.empty(), Exists(mountPoint));
        // This clears the link before the next case changes the folder, so that each case starts
        // with no mount point.
        handler.Unmount();
    }

    // Missing folders above the mount point are made.
    chmod(shared.c_str(), 0755);
    // Neither a nor b exists yet, so MountDisc has to make both before it can place the link.
    std::string deeper = root + "/shared/a/b/.Nadrix";
    UseMountPointSetting(deeper);
    OpticalHandler handler;
    ASSERT_TRUE(handler.MountDisc());
    EXPECT_FALSE(LinkTarget(deeper).empty());
}

// A folder above the mount point may be a symbolic link only when no other user can change where it leads:
// another user's link in a sticky folder passes every check on the folder it leads to, and its owner can
// point it elsewhere once the checks are done (then the share, and what the unit installs, is theirs).
TEST_F(OpticalHandlerTest, AnotherUsersLinkAboveTheMountPointIsNotFollowed)
{
    AddDrive("sr0", true);
    const std::string disc = AddSystemMount("/dev/sr0", "Disc", "udf");
    const std::string shared = root + "/shared";
    const std::string target = root + "/target";
    // This makes the shared folder sticky and writable by all, so the folder check alone would let
    // a link placed in it pass.
    chmod(shared.c_str(), 01777); // as /tmp and /var/tmp
    MakeFolder(target);
    const std::string link = shared + "/cd";
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    // The mount point lies below the link, so every path the handler makes goes through it.
    UseMountPointSetting(link + "/.Nadrix");

    struct Case
    {
        const char* what;
        uid_t owner;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {"another user's link", 65534,
              "Unable to mount disc (code: 1 '" + link + " belongs to another user')"},
             {"this user's own link", geteuid(), ""},
         })
    {
        SCOPED_TRACE(c.what);
        // Only the link's owner changes; its target and the target's owner stay the same in both
        // cases.
        ASSERT_EQ(0, lchown(link.c_str(), c.owner, c.owner));
        OpticalHandler handler;
        LogCapture log;
        EXPECT_EQ(c.error.empty(), handler.MountDisc());
        EXPECT_EQ(c.error, log.errors.empty() ? std::string() : Text(log.errors[0]));
        // The result is read through the target's real path. An empty target means that nothing
        // was placed where the link leads.
        EXPECT_EQ(c.error.empty() ? disc : std::string(), LinkTarget(target + "/.Nadrix"))
            << "the mount point should be made only through a link no other user can change";
        handler.Unmount();
    }
}

// Nor is anything removed or unmounted through such a link: it leads wherever its owner wants.
TEST_F(OpticalHandlerTest, NothingIsRemovedOrUnmountedThroughAnotherUsersLinkAboveTheMountPoint)
{
    AddDrive("sr0", false);
    // hfsplus needs a fuseiso mount of the ISO side, unlike the linked iso9660 and udf cases, so
    // the refusal comes from the command path.
    AddSystemMount("/dev/sr0", "Mac Side", "hfsplus");
    const std::string shared = root + "/shared";
    const std::string target = root + "/target";
    chmod(shared.c_str(), 01777);
    MakeFolder(target);
    // The handler would normally remove an empty folder of its own at the mount point. This one
    // must survive, because it is reached only through the other user's link.
    MakeFolder(target + "/.Nadrix"); // an empty folder of this user's, elsewhere
    const std::string link = shared + "/cd";
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    // The link is handed to a user id other than this one, after the sticky folder was made
    // writable by all.
    ASSERT_EQ(0, lchown(link.c_str(), 65534, 65534));
    UseMountPointSetting(link + "/.Nadrix");
    OpticalHandler handler;
    LogCapture log;

    EXPECT_FALSE(handler.MountDisc());
    EXPECT_TRUE(IsFolder(target + "/.Nadrix")) << "MountDisc removed a folder through another user's link";
    // Unmount fails as well, with its own message, because the same ownership check stops it
    // before any removal or fusermount.
    EXPECT_FALSE(handler.Unmount()) << "nothing could be unmounted";
    EXPECT_TRUE(IsFolder(target + "/.Nadrix")) << "Unmount removed a folder through another user's link";
    EXPECT_TRUE(Calls().empty()) << "no command may act on a path through another user's link";
    EXPECT_EQ((std::vector<std::string>{
                  "Unable to mount Windows disc (code: 1/0 '" + link + " belongs to another user')",
                  "Mount point removal failed (code: 1 '" + link + " belongs to another user')"}),
              [&]
              {
                  std::vector<std::string> texts;
                  for (const wxString& error : log.errors)
                      texts.push_back(Text(error));
                  return texts;
              }());
}

TEST_F(OpticalHandlerTest, AHybridDiscHasItsIsoSideMountedFromTheDiskOrEachPartitionInTurn)
{
    // hfsplus and hfs both mean a hybrid disc whose ISO side has to be mounted through fuseiso.
    for (const char* type : {"hfsplus", "hfs"})
    {
        SCOPED_TRACE(type);
        AddDrive("sr0", false);
        AddSystemMount("/dev/sr0", "Mac Side", type);
        // sr0p1 and sr0p2 are partitions of sr0. The other names begin the same or are unrelated,
        // and they must never be tried (compare the device-name test below).
        for (const char* other : {"sr0p1", "sr0p2", "sr1", "sr10", "sda", "cdrom"})
            WriteFile(root + "/dev/" + other, "");
        // The expected order is read from readdir rather than sorted, since the handler is checked
        // to try candidates in the folder's own order.
        std::vector<std::string> expected; // the disc and its partitions, in the folder's own order
        DIR* folder = opendir((root + "/dev").c_str());
        while (dirent* entry = readdir(folder))
        {
            std::string name = entry->d_name;
            if (name == "sr0" || name == "sr0p1" || name == "sr0p2")
                expected.push_back(name);
        }
        closedir(folder);
        // This guards against the listing missing any of the three names, which would make the
        // per-attempt checks meaningless.
        ASSERT_EQ(3u, expected.size());
        const std::string notIso = "5 init: wrong standard identifier in volume descriptor 0, skipping..";
        Plan("fuseiso", {notIso, notIso});
        OpticalHandler handler;
        LogCapture log;

        ASSERT_TRUE(handler.MountDisc()) << Logged(log);
        std::vector<Call> calls = Calls();
        ASSERT_EQ(3u, calls.size());
        // Three calls means that each failure led on to the next candidate, and that the handler
        // stopped at the one that mounted.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(MountCall(expected[i]), calls[i]) << "attempt " << i;
        EXPECT_TRUE(IsFolder(mountPoint));
        struct stat status;
        ASSERT_EQ(0, stat(mountPoint.c_str(), &status));
        // The folder the handler makes for a FUSE mount has mode 0755.
        EXPECT_EQ(0755u, status.st_mode & 07777);
        // A FUSE mount has no system mount path to name, so the volume path stays empty.
        EXPECT_EQ("", Text(handler.GetVolumePath()));

        EXPECT_TRUE(handler.MountDisc()) << "the disc is in place";
        EXPECT_EQ(3u, Calls().size()) << "so it is not mounted again";

        EXPECT_TRUE(handler.Unmount());
        calls = Calls();
        ASSERT_EQ(4u, calls.size());
        // The fourth recorded call is the unmount. The folder is removed only after it, as the
        // next check shows.
        EXPECT_EQ((Call{"fusermount", "-u", mountPoint}), calls[3]);
        EXPECT_FALSE(Exists(mountPoint)) << "the folder goes after the unmount";
        EXPECT_TRUE(log.errors.empty());

        // The testbed, the mount table and the commands file are all reset, so the next file
        // system starts with no recorded calls.
        NewTestbed();
        WriteFile(root + "/mounts", "");
        WriteFile(root + "/commands", "");
    }
}

// Any user may mount FUSE on a folder of their own: only this user's fuseiso mount at the mount point is the
// disc in place.
TEST_F(OpticalHandlerTest, OnlyThisUsersFuseMountAtTheMountPointCountsAsTheDiscInPlace)
{
    // owner is the user_id written into the mount table line, and mountedAgain says whether
    // MountDisc must run fuseiso anyway.
    for (const auto& [owner, mountedAgain] : std::vector<std::pair<std::string, bool>>{
             {std::to_string(getuid()), false},
             {"65534", true},
         })
    {
        SCOPED_TRACE("user_id=" + owner);
        AddDrive("sr0", false);
        AddSystemMount("/dev/sr0", "Mac Side", "hfsplus");
        MakeFolder(mountPoint);
        // A fuseiso line for the mount point is appended to the faked mount table, as if a FUSE
        // mount were already there, owned by the given user id.
        std::ofstream(root + "/mounts", std::ios::app)
            << "fuseiso " << mountPoint << " fuse.fuseiso ro,nosuid,nodev,user_id=" << owner
            << ",group_id=" << owner << " 0 0\n";
        OpticalHandler handler;

        ASSERT_TRUE(handler.MountDisc());
        // When the existing mount is this user's, no call is made. When it is another user's, the
        // handler mounts over the same point with the usual arguments.
        EXPECT_EQ(mountedAgain ? std::vector<Call>{MountCall("sr0")} : std::vector<Call>{}, Calls());

        NewTestbed();
        WriteFile(root + "/mounts", "");
        WriteFile(root + "/commands", "");
        // This removes the folder made at the top of the pass, which Unmount did not remove
        // because no unmount was called.
        rmdir(mountPoint.c_str());
    }
}

TEST_F(OpticalHandlerTest, AHybridDiscThatCannotBeMountedLogsBothTexts)
{
    AddDrive("sr0", false);
    AddSystemMount("/dev/sr0", "Mac Side", "hfsplus");
    WriteFile(root + "/dev/sr0p1", "");
    // Both fuseiso runs, for sr0 and sr0p1, fail with status 1 and this text.
    const std::string refused =
        "1 fusermount: option allow_other only allowed if 'user_allow_other' is set in /etc/fuse.conf";
    Plan("fuseiso", {refused, refused});
    // fusermount is planned to fail too, so the Unmount below returns false.
    Plan("fusermount", {"1 fusermount: entry for " + mountPoint + " not found in /etc/mtab"});
    OpticalHandler handler;
    LogCapture log;

    EXPECT_FALSE(handler.MountDisc());
    // Two calls means one fuseiso per candidate and no more.
    EXPECT_EQ(2u, Calls().size());
    ASSERT_EQ(2u, log.errors.size());
    EXPECT_EQ("Windows disc mounting failed", Text(log.errors[0]));
    EXPECT_EQ("Unable to mount Windows disc (code: 1/1 'fusermount: option allow_other only allowed if "
              "'user_allow_other' is set in /etc/fuse.conf')",
              Text(log.errors[1]));

    // The handler still counts the mount as its own: Unmount tries fusermount -u, fails, and removes the
    // folder.
    EXPECT_FALSE(handler.Unmount());
    // The unmount was still attempted, as the last recorded call.
    EXPECT_EQ((Call{"fusermount", "-u", mountPoint}), Calls().back());
    EXPECT_FALSE(Exists(mountPoint));
}

TEST_F(OpticalHandlerTest, AMountThatCannotStartOrDoesNotEndIsReported)
{
    AddDrive("sr0", false);
    AddSystemMount("/dev/sr0", "Mac Side", "hfs");
    // This changes the static settings shared by every handler, so the second case below also runs
    // with a one-second bound.
    OpticalHandler::system.mountSeconds = 1;
    Plan("fuseiso", {"sleep"});
    {
        OpticalHandler handler;
        LogCapture log;
        EXPECT_FALSE(handler.MountDisc());
        ASSERT_EQ(2u, log.errors.size());
        EXPECT_EQ("Unable to mount Windows disc (code: 124/1 'fuseiso did not finish within 1 seconds')",
                  Text(log.errors[1]));
        // This clears the first handler's mount point before the second case, which makes its own.
        handler.Unmount();
    }
    // A program path that does not exist, so the start itself fails and no process runs.
    OpticalHandler::system.mountProgram = root + "/bin/no-such-fuseiso";
    OpticalHandler handler;
    LogCapture log;
    EXPECT_FALSE(handler.MountDisc());
    ASSERT_EQ(2u, log.errors.size());
    EXPECT_EQ(
        "Unable to mount Windows disc (code: 127/1 'no-such-fuseiso could not be started: No such file or "
        "directory')",
        Text(log.errors[1]));
}

// The mount's bound is one for the whole search: a disc with many partitions whose mounts hang does not hold
// the program for the bound once per partition.
TEST_F(OpticalHandlerTest, TheMountBoundHoldsForAllPartitionsTogether)
{
    AddDrive("sr0", false);
    AddSystemMount("/dev/sr0", "Mac Side", "hfsplus");
    // With the disc itself there are four candidates, one for each planned hang.
    for (const char* partition : {"sr0p1", "sr0p2", "sr0p3"})
        WriteFile(root + "/dev/" + partition, "");
    OpticalHandler::system.mountSeconds = 1;
    Plan("fuseiso", {"sleep", "sleep", "sleep", "sleep"});
    OpticalHandler handler;
    LogCapture log;

    EXPECT_FALSE(handler.MountDisc());
    // The first hang uses up the whole one-second bound, so no later partition is tried.
    EXPECT_EQ(1u, Calls().size()) << "no mount should start once the bound is spent";
    ASSERT_EQ(2u, log.errors.size()) << Logged(log);
    EXPECT_EQ("Unable to mount Windows disc (code: 124/1 'fuseiso did not finish within 1 seconds')",
              Text(log.errors[1]));
    handler.Unmount();
}

TEST_F(OpticalHandlerTest, NoMediumNoVolumeOrAnotherFileSystemGivesFalseSilently)
{
    // No drive has been added yet, so there is no medium to find.
    OpticalHandler handler;
    LogCapture log;
    EXPECT_FALSE(handler.MountDisc()) << "no medium";

    AddDrive("sr0", true);
    EXPECT_FALSE(handler.MountDisc()) << "a medium the system has not mounted";
    EXPECT_FALSE(handler.IsDiscMounted());

    // vfat is neither a linkable disc type nor a hybrid side that needs fuseiso, so nothing is
    // done and nothing is logged.
    AddSystemMount("/dev/sr0", "Odd", "vfat");
    EXPECT_FALSE(handler.MountDisc()) << "a file system no disc side is read from";
    EXPECT_TRUE(log.errors.empty());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(OpticalHandlerTest, IsDiscMountedLooksOnlyAtTheDeviceLastFound)
{
    AddDrive("sr1", true);
    // The mount line names sr10 while the only drive is sr1, so a prefix match would wrongly take
    // it for sr1's disc.
    AddSystemMount("/dev/sr10", "Other Drive", "udf");
    OpticalHandler handler;
    EXPECT_FALSE(handler.IsDiscMounted()) << "no device has been looked for yet";
    EXPECT_FALSE(handler.MountDisc()) << "/dev/sr10 is another drive than /dev/sr1";
    EXPECT_FALSE(handler.IsDiscMounted());

    AddSystemMount("/dev/sr1", "Disc", "udf");
    EXPECT_TRUE(handler.MountDisc());
    EXPECT_TRUE(handler.IsDiscMounted());

    // The disc leaves the drive but its line is still in the table: a search that finds no medium forgets
    // the device.
    RemoveDrive("sr1");
    EXPECT_FALSE(handler.MountDisc());
    EXPECT_FALSE(handler.IsDiscMounted());
}

TEST_F(OpticalHandlerTest, UnmountWithNothingSetUpRemovesNothing)
{
    OpticalHandler handler;
    LogCapture log;
    // With no link, folder or mount, Unmount succeeds without logging anything.
    EXPECT_TRUE(handler.Unmount());
    EXPECT_FALSE(Exists(mountPoint));
    EXPECT_TRUE(log.errors.empty());
    EXPECT_TRUE(Calls().empty());

    // A regular file at the mount point is neither a link nor an empty folder.
    WriteFile(mountPoint, "a file");
    EXPECT_TRUE(handler.Unmount());
    EXPECT_EQ("a file", ReadFile(mountPoint)) << "only a link or an empty folder is ever removed";
    ASSERT_EQ(1u, log.errors.size());
    // Unmount still returns true, and the refusal is logged with EEXIST.
    EXPECT_EQ("Mount point removal failed (code: 17 'File exists')", Text(log.errors[0]));
}

TEST_F(OpticalHandlerTest, EjectShowsItsWindowWhileTheCommandRunsAndReportsFailure)
{
    AddDrive("sr0", true);
    // This creates the testbed's capture-windows file; the windows visible during the eject are
    // read back from windows.txt below.
    WriteFile(root + "/capture-windows", "");
    // A timer already due must not fire during the eject: the window is drawn without running the loop.
    bool fired = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { fired = true; });
    // The one-millisecond timer is already due after the 20 ms sleep, so any event-loop run during
    // Eject would fire it.
    timer.StartOnce(1);
    usleep(20000);
    OpticalHandler handler;
    LogCapture log;

    EXPECT_TRUE(handler.Eject());
    EXPECT_FALSE(fired) << "a timer fired while the eject was running";
    EXPECT_EQ((std::vector<Call>{{"eject", "/dev/sr0"}}), Calls());
    // Each visible window of this program while eject ran: its size and the mean brightness of its pixels
    // (an undrawn window is black, the drawn one mostly the light background).
    std::istringstream windows(ReadFile(root + "/windows.txt"));
    std::string size;
    double brightness = 0;
    // Each record is a size followed by a mean brightness. The first must exist and belong to the
    // wait window.
    ASSERT_TRUE(windows >> size >> brightness) << "no window of this program was visible during the eject";
    EXPECT_EQ("200x100", size);
    EXPECT_GT(brightness, 0.5) << "the wait window should be drawn while the eject runs";
    EXPECT_FALSE(windows >> size) << "only the wait window should be visible";
    EXPECT_TRUE(log.errors.empty());
    // Stopping the timer keeps it from firing later in the test.
    timer.Stop();

    Plan("eject", {"1 eject: unable to eject"});
    EXPECT_FALSE(handler.Eject());
    ASSERT_EQ(1u, log.errors.size());
    EXPECT_EQ("Failed to eject disc (code: 0x1)", Text(log.errors[0]));

    // Like mountSeconds, this changes the static settings for the handler already built.
    OpticalHandler::system.ejectSeconds = 1;
    Plan("eject", {"sleep"});
    EXPECT_FALSE(handler.Eject()) << "an eject that hangs is stopped at its bound";
    ASSERT_EQ(2u, log.errors.size());
    EXPECT_EQ("Failed to eject disc (code: 0x7c)", Text(log.errors[1]));

    // With the device node gone, Eject fails before running any command, so only the three earlier
    // ejects are recorded.
    unlink((root + "/dev/sr0").c_str());
    EXPECT_FALSE(handler.Eject());
    ASSERT_EQ(3u, log.errors.size());
    EXPECT_EQ("Failed to eject disc (code: 0xffffffd7)", Text(log.errors[2]));
    EXPECT_EQ(3u, Calls().size()) << "no eject is run for a device that is not there";
}

TEST_F(OpticalHandlerTest, EjectWithoutAMediumDoesNothing)
{
    OpticalHandler handler;
    LogCapture log;
    // No drive has been added, so Eject returns false without showing the wait window or running
    // eject.
    EXPECT_FALSE(handler.Eject());
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(log.errors.empty());
    for (wxWindow* window : wxTopLevelWindows)
        EXPECT_FALSE(window->IsShown()) << "no wait window is shown";
}

TEST_F(OpticalHandlerTest, ADeviceNameWithBlanksAndQuotesStaysOneArgument)
{
    // A blank and both kinds of quote; any splitting or shell quoting would turn this into a
    // different argument list.
    const std::string name = "sr 0'\"x";
    AddDrive(name, true);
    AddSystemMount("/dev/" + name, "Mac Side", "hfsplus");
    OpticalHandler handler;

    ASSERT_TRUE(handler.MountDisc());
    ASSERT_TRUE(handler.Eject());
    std::vector<Call> calls = Calls();
    ASSERT_EQ(2u, calls.size());
    // Whole argument vectors are compared, so the name must arrive as one unchanged element in
    // both commands.
    EXPECT_EQ(MountCall(name), calls[0]);
    EXPECT_EQ((Call{"eject", "/dev/" + name}), calls[1]);
    handler.Unmount();
}

TEST_F(OpticalHandlerTest, SharePathsAreGivenOnlyWhileEnabledAndBelowTheMountPoint)
{
    OpticalHandler handler;
    struct Case
    {
        bool enable;
        std::string localPath;
        bool result;
        std::string shareRoot;
        std::string remainder;
    };
    // This shadows the fixture's root. Here it is the share root expected back for the host passed
    // to GetSharePath.
    const std::string root = "\\\\192.168.1.20\\vazuzev";
    // The fourth and fifth cases show that a path outside the mount point still gets the share
    // root written while its remainder is left alone. The disabled case writes neither.
    for (const Case& c : std::vector<Case>{
             {false, mountPoint + "/Setup/setup.exe", false, "untouched", "untouched"},
             {true, mountPoint + "/Setup/setup.exe", true, root, "/Setup/setup.exe"},
             {true, mountPoint, true, root, ""},
             {true, "/home/me/Setup.exe", false, root, "untouched"},
             {true, mountPoint.substr(0, mountPoint.size() - 1) + "X/setup.exe", false, root, "untouched"},
         })
    {
        SCOPED_TRACE(c.localPath + (c.enable ? " enabled" : " disabled"));
        c.enable ? handler.Enable() : handler.Disable();
        EXPECT_EQ(c.enable, handler.IsEnabled());
        // Both outputs are preset, so the test can tell which ones GetSharePath wrote.
        wxString shareRoot = "untouched", remainder = "untouched";
        EXPECT_EQ(c.result, handler.GetSharePath(shareRoot, remainder, wxString::FromUTF8(c.localPath),
                                                 "192.168.1.20"));
        EXPECT_EQ(c.shareRoot, Text(shareRoot));
        EXPECT_EQ(c.remainder, Text(remainder));
    }
}

TEST_F(OpticalHandlerTest, TheMountPointComesFromTheSettingAndIsMatchedCaseSensitively)
{
    OpticalHandler handler;
    // The slash-ended form is what GetMountPointWithSlash returns, built from the setting written
    // in SetUp.
    EXPECT_EQ(mountPoint + "/", Text(handler.GetMountPointWithSlash()));
    // A match needs the exact path or a path below it, compared case by case. A parent folder and
    // the empty string never match.
    for (const auto& [path, expected] : std::vector<std::pair<std::string, bool>>{
             {mountPoint, true},
             {mountPoint + "/", true},
             {mountPoint + "/Setup/setup.exe", true},
             {root + "/shared/.nadrix/setup.exe", false},
             {root + "/SHARED/.Nadrix", false},
             {root + "/shared", false},
             {"", false},
         })
        EXPECT_EQ(expected, handler.IsMountPoint(wxString::FromUTF8(path))) << path;

    // A trailing slash is dropped and blanks are kept. A relative path, ., .., a double slash, /
    // alone or an empty setting all fall back to /var/tmp/.Nadrix.
    for (const auto& [setting, expected] : std::vector<std::pair<std::string, std::string>>{
             {"/srv/disc/", "/srv/disc"},
             {"/srv/my disc", "/srv/my disc"},
             {"relative/disc", "/var/tmp/.Nadrix"},
             {"/srv/../etc", "/var/tmp/.Nadrix"},
             {"/srv/./disc", "/var/tmp/.Nadrix"},
             {"/srv//disc", "/var/tmp/.Nadrix"},
             {"/", "/var/tmp/.Nadrix"},
             {"", "/var/tmp/.Nadrix"},
         })
        EXPECT_EQ(expected, Text(OpticalHandler::MountPointFromSetting(wxString::FromUTF8(setting))))
            << setting;
}

TEST(OpticalDeviceNames, ADeviceOwnsItsPartitionsButNotOtherDevicesThatBeginTheSame)
{
    // A device ending in a digit owns only a "p" followed by more characters (sr0p1, but not sr0p
    // or sr10). One ending in a letter owns a name that adds digits (sda1, but not sdaa). An empty
    // device owns nothing.
    for (const auto& [device, from, expected] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"/dev/sr0", "/dev/sr0", true},
             {"/dev/sr0", "/dev/sr0p1", true},
             {"/dev/sr1", "/dev/sr10", false},
             {"/dev/sr0", "/dev/sr0p", false},
             {"/dev/sda", "/dev/sda1", true},
             {"/dev/sda", "/dev/sdaa", false},
             {"/dev/sr0", "/dev/sr", false},
             {"", "/dev/sr0", false},
         })
        EXPECT_EQ(expected, OpticalHandler::IsDeviceOrPartition(device, from)) << device << " / " << from;
}

TEST(OpticalVolumeNames, TheVolumeNameIsTheLastPartOfTheMountPath)
{
    EXPECT_EQ("Install Disc", Text(OpticalHandler::VolumeNameOf("/media/me/Install Disc")));
    EXPECT_EQ("LABEL", Text(OpticalHandler::VolumeNameOf("/run/media/me/LABEL")));
    EXPECT_EQ("Disc", Text(OpticalHandler::VolumeNameOf("/Volumes/Disc")));
    // The root path has no last part, so the name is empty.
    EXPECT_EQ("", Text(OpticalHandler::VolumeNameOf("/")));
}

// The unit reads the disc through this computer's Samba share "vazuzev", whose folder is the mount point.
TEST_F(OpticalHandlerTest, TheLinkedDiscIsReadableThroughTheVazuzevShare)
{
    const char* state = getenv("NADRIX_STATE");
    // NADRIX_STATE, when set, says where the test services keep their state; otherwise
    // /tmp/nadrix-services is used.
    const std::string shareFolder = std::string(state ? state : "/tmp/nadrix-services") + "/vazuzev";
    ASSERT_TRUE(IsFolder(shareFolder)) << "the test services should share " << shareFolder;
    // However the test ends, the share's folder is left as the test services made it.
    struct RestoreShareFolder
    {
        std::string path;
        // The destructor also runs when an ASSERT below returns early. It removes the handler's
        // link and makes the folder again with mode 0777.
        ~RestoreShareFolder()
        {
            struct stat status;
            if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
                unlink(path.c_str());
            MakeFolder(path, 0777);
        }
    } restore{shareFolder};
    // The share's folder becomes the mount point, so MountDisc puts its link where the empty
    // folder was.
    UseMountPointSetting(shareFolder);
    AddDrive("sr0", true);
    AddSystemMount("/dev/sr0", "Install Disc", "udf");
    OpticalHandler handler;

    ASSERT_TRUE(handler.MountDisc());
    std::string copy = root + "/copied.exe";
    // smbclient fetches SETUP.EXE from the share anonymously (-N) into a copy in the testbed.
    std::vector<std::string> argv = {"smbclient", "//127.0.0.1/vazuzev", "-N", "-c", "get SETUP.EXE " + copy};
    // The run is bounded by 60, so a share that hangs cannot stall the test.
    CommandOutcome outcome = RunBoundedCommand(argv, 60);
    EXPECT_EQ(0, outcome.code) << outcome.reason;
    EXPECT_EQ("installer on Install Disc", ReadFile(copy));

    // Unmount removes the link; the destructor then restores the folder that the share expects.
    EXPECT_TRUE(handler.Unmount());
}
} // namespace
