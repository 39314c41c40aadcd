// The shared disc through real file systems and a real Samba. A hybrid ISO 9660 + HFS+ image made by xorriso,
// with files that differ on its two sides, stands for the disc in the drive, whose Mac side the desktop has
// mounted (the mount-table file says so); the optical-drive handler reads its ISO side through the real
// fuseiso at the mount point. The smb.conf lines of the help page "Letting the Nadrix reach this computer"
// then run in a Samba of the test's own, and a guest reads the disc through "vazuzev" as the unit does: as
// root, and as a normal user who has also added the help page's line to /etc/fuse.conf.
#include "support/UnderUmockdev.h"

#include "FakedOpticalDrive.h"
#include "linux/BoundedCommand.h"
#include "linux/MountTable.h"
#include "linux/OpticalHandler.h"
#include "web/LogCapture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using plantorytest::FakedOpticalDrive;

const std::string kSourceDir = NADRIX_SOURCE_DIR;
// What the disc holds: the Windows side only the installer and its data, the Mac side only its package.
const char kWindowsInstaller[] = "installer for Windows";
const char kWindowsData[] = "data for Windows";
const char kMacPackage[] = "package for the Mac";
// The mount point that the help page and the README name, and the login they leave to the reader.
const char kDocumentedMountPoint[] = "/var/tmp/.Nadrix";
const char kDocumentedUser[] = "YOU";

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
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

bool Exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The FUSE mounts of fuseiso at path in this program's mount table.
int FuseIsoMountsAt(const std::string& path)
{
    int count = 0;
    for (const MountEntry& entry : ReadMountTable())
        count += entry.type == "fuse.fuseiso" && entry.mountOn == path;
    return count;
}

// Writes at `image` a hybrid disc: its ISO 9660 side (with Rock Ridge and Joliet names) holds SETUP.EXE and
// SETUP/DATA.BIN, its HFS+ side only Installer.pkg.
CommandOutcome MakeHybridImage(const std::string& image)
{
    const std::string files = image + ".files";
    FakedOpticalDrive::MakeFolder(files);
    FakedOpticalDrive::MakeFolder(files + "/SETUP");
    FakedOpticalDrive::WriteFile(files + "/SETUP.EXE", kWindowsInstaller);
    FakedOpticalDrive::WriteFile(files + "/SETUP/DATA.BIN", kWindowsData);
    FakedOpticalDrive::WriteFile(files + "/Installer.pkg", kMacPackage);
    unlink(image.c_str());
    CommandOutcome made = RunBoundedCommand({"xorriso", "-outdev", image, "-hfsplus", "on", "-map", files,
                                             "/", "-hide", "hfsplus", "/SETUP.EXE", "/SETUP", "--", "-hide",
                                             "iso_rr:joliet", "/Installer.pkg", "--", "-commit"},
                                            120);
    chmod(image.c_str(), 0644);
    return made;
}

// The HFS+ catalogue names its files in UTF-16 (big-endian); no other part of the image does so for a file
// hidden from Joliet.
bool ImageNamesInUtf16(const std::string& image, const std::string& name)
{
    std::string wide;
    for (char c : name)
        wide += std::string(1, '\0') + c;
    return ReadFile(image).find(wide) != std::string::npos;
}

// The text of each <pre> block of an HTML page, with its tags left out and its entities read back.
std::vector<std::string> PreBlocks(const std::string& html)
{
    std::vector<std::string> blocks;
    for (size_t start = html.find("<pre>"); start != std::string::npos; start = html.find("<pre>", start))
    {
        start += 5;
        size_t end = html.find("</pre>", start);
        if (end == std::string::npos)
            break;
        std::string text;
        for (size_t i = start; i < end; ++i)
        {
            if (html[i] == '<')
                i = html.find('>', i);
            else
                text += html[i];
        }
        for (const auto& [entity, character] : std::vector<std::pair<std::string, std::string>>{
                 {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}})
            text = ReplaceAll(text, entity, character);
        blocks.push_back(text);
        start = end;
    }
    return blocks;
}

// The code blocks (between ``` lines) of a Markdown text.
std::vector<std::string> CodeBlocks(const std::string& markdown)
{
    std::vector<std::string> blocks;
    std::istringstream lines(markdown);
    bool inside = false;
    std::string block;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.compare(0, 3, "```") == 0)
        {
            if (inside)
                blocks.push_back(block);
            inside = !inside;
            block.clear();
        }
        else if (inside)
            block += (block.empty() ? "" : "\n") + line;
    }
    return blocks;
}

// The first block that holds `marker`, or nothing.
std::string BlockWith(const std::vector<std::string>& blocks, const std::string& marker)
{
    for (const std::string& block : blocks)
        if (block.find(marker) != std::string::npos)
            return block;
    return std::string();
}

std::string HelpPage()
{
    return ReadFile(kSourceDir + "/HTML/help_network.htm");
}

// A TCP port on 127.0.0.1 that nobody listens on now.
int FreePort()
{
    int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(socketFd);
    return port;
}

// Takes away a FUSE mount that a failed test left behind, so that the drive's folder can go.
struct UnmountLeftovers
{
    std::vector<std::string> paths;
    ~UnmountLeftovers()
    {
        for (const std::string& path : paths)
            while (FuseIsoMountsAt(path) > 0 &&
                   RunBoundedCommand({"fusermount", "-u", "-z", path}, 30).code == 0)
                ;
    }
};

class SharedDiscTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakedOpticalDrive::WriteFile(std::string(getenv("HOME")) + "/.NadrixRemote",
                                     "DiscMountPoint=" + mountPoint + "\n");
        // The real programs, not the drive's stand-ins.
        OpticalHandler::system.mountProgram = OpticalSystem().mountProgram;
        OpticalHandler::system.umountProgram = OpticalSystem().umountProgram;
        leftovers.paths = {mountPoint, userMountPoint};
    }

    // The disc in drive sr0 as the desktop leaves it: a hybrid disc with its Mac side mounted, or a disc
    // whose only side it mounted (then linked from the mount point).
    void InsertHybridDisc()
    {
        ASSERT_TRUE(drive.AddDrive("sr0", false)) << "umockdev could not add sr0";
        drive.AddSystemMount("/dev/sr0", "Mac Side", "hfsplus");
        CommandOutcome made = MakeHybridImage(disc);
        ASSERT_EQ(0, made.code) << "xorriso: " << made.reason;
        ASSERT_TRUE(ImageNamesInUtf16(disc, "Installer.pkg")) << "the image should have an HFS+ side";
    }
    void InsertDiscTheDesktopMounted()
    {
        ASSERT_TRUE(drive.AddDrive("sr0", true)) << "umockdev could not add sr0";
        std::string folder = drive.AddSystemMount("/dev/sr0", "Install Disc", "udf");
        FakedOpticalDrive::WriteFile(folder + "/SETUP.EXE", kWindowsInstaller);
        // The desktop mounts discs in a folder only its user may enter.
        chmod((drive.root + "/media/me").c_str(), 0700);
    }

    // The help page's smb.conf lines for `user`'s disc folder at `folder`, after the lines a Samba of the
    // test's own needs to run beside the test services' one.
    std::string SambaConfig(const std::string& user, const std::string& folder)
    {
        const std::string state = drive.root + "/samba";
        for (const char* part : {"", "/run", "/lock", "/state", "/cache", "/private", "/ncalrpc"})
            FakedOpticalDrive::MakeFolder(state + part);
        std::string lines = BlockWith(PreBlocks(HelpPage()), "[vazuzev]");
        lines = ReplaceAll(ReplaceAll(lines, kDocumentedMountPoint, folder), kDocumentedUser, user);
        return "[global]\n"
               "   interfaces = 127.0.0.1\n"
               "   bind interfaces only = yes\n"
               "   disable netbios = yes\n"
               "   smb ports = " +
               std::to_string(port) + "\n   pid directory = " + state + "/run\n   lock directory = " + state +
               "/lock\n   state directory = " + state + "/state\n   cache directory = " + state +
               "/cache\n   private dir = " + state + "/private\n   ncalrpc dir = " + state +
               "/ncalrpc\n   passdb backend = tdbsam:" + state +
               "/private/passdb.tdb\n   log file = " + state +
               "/log.%m\n   load printers = no\n   printing = bsd\n   printcap name = /dev/null\n"
               "   disable spoolss = yes\n\n" +
               lines + "\n";
    }

    // Reads `file` of the "vazuzev" share as a guest through a Samba with `config`, in a mount namespace of
    // its own whose /etc/fuse.conf holds `fuseConf`; with `asUser`, that command runs first as user `uid`,
    // and fusermount -u for userMountPoint last. The copy is at `copy`.
    CommandOutcome ReadThroughSamba(const std::string& config, const std::string& fuseConf,
                                    const std::string& file, const std::vector<std::string>& asUser = {},
                                    uid_t uid = 0, gid_t gid = 0)
    {
        FakedOpticalDrive::WriteFile(drive.root + "/smb.conf", config);
        FakedOpticalDrive::WriteFile(drive.root + "/fuse.conf", fuseConf);
        unlink(copy.c_str());
        // The drive's library preloaded by umockdev stays with this program.
        std::vector<std::string> argv = {"env",
                                         "-u",
                                         "LD_PRELOAD",
                                         "unshare",
                                         "--mount",
                                         "--propagation",
                                         "private",
                                         "sh",
                                         kSourceDir + "/tests/install/read_disc_through_samba.sh",
                                         drive.root + "/smb.conf",
                                         std::to_string(port),
                                         drive.root + "/fuse.conf",
                                         file,
                                         copy};
        if (!asUser.empty())
        {
            for (const std::string& argument : {std::to_string(uid), std::to_string(gid), userMountPoint})
                argv.push_back(argument);
            argv.insert(argv.end(), asUser.begin(), asUser.end());
        }
        return RunBoundedCommand(argv, 120);
    }

    FakedOpticalDrive drive;
    UnmountLeftovers leftovers;
    const std::string mountPoint = drive.mountPoint;
    const std::string disc = drive.root + "/dev/sr0";
    const std::string copy = drive.root + "/copied";
    const std::string userMountPoint = drive.root + "/desk/.Nadrix";
    const int port = FreePort();
};

TEST_F(SharedDiscTest, TheIsoSideOfAHybridDiscIsMountedThroughFuseAndUnmountedAgain)
{
    InsertHybridDisc();
    OpticalHandler handler;
    LogCapture log;

    ASSERT_TRUE(handler.MountDisc()) << Logged(log);
    EXPECT_EQ(1, FuseIsoMountsAt(mountPoint)) << "fuseiso should serve the mount point";
    EXPECT_EQ(kWindowsInstaller, ReadFile(mountPoint + "/SETUP.EXE"));
    EXPECT_EQ(kWindowsData, ReadFile(mountPoint + "/SETUP/DATA.BIN"));
    EXPECT_FALSE(Exists(mountPoint + "/Installer.pkg")) << "the Mac side's file should not be seen";
    EXPECT_EQ("", Text(handler.GetVolumePath()));
    EXPECT_TRUE(handler.IsDiscMounted());

    // The kernel's own line for the mount, in the table the handler reads: the disc is in place.
    for (const std::string& line :
         []
         {
             std::vector<std::string> lines;
             std::ifstream table("/proc/self/mounts");
             for (std::string line; std::getline(table, line);)
                 lines.push_back(line);
             return lines;
         }())
        if (line.find(" fuse.fuseiso ") != std::string::npos &&
            line.find(" " + mountPoint + " ") != std::string::npos)
            std::ofstream(drive.root + "/mounts", std::ios::app) << line << "\n";
    EXPECT_TRUE(handler.MountDisc());
    EXPECT_EQ(1, FuseIsoMountsAt(mountPoint)) << "a disc in place is not mounted again";

    EXPECT_TRUE(handler.Unmount()) << Logged(log);
    EXPECT_EQ(0, FuseIsoMountsAt(mountPoint)) << "Unmount should take the FUSE mount away";
    EXPECT_FALSE(Exists(mountPoint)) << "and then the folder";
    EXPECT_TRUE(log.errors.empty()) << Logged(log);
}

TEST_F(SharedDiscTest, TheHelpPagesLinesLetAGuestReadTheDiscThroughVazuzev)
{
    struct Case
    {
        const char* disc;
        bool hybrid;
    };
    for (const Case& c :
         {Case{"a disc the desktop mounted, linked", false}, Case{"a hybrid disc's ISO side", true}})
    {
        SCOPED_TRACE(c.disc);
        c.hybrid ? InsertHybridDisc() : InsertDiscTheDesktopMounted();
        OpticalHandler handler;
        LogCapture log;
        ASSERT_TRUE(handler.MountDisc()) << Logged(log);

        const std::string user = getpwuid(getuid())->pw_name;
        CommandOutcome read = ReadThroughSamba(SambaConfig(user, mountPoint), "", "SETUP.EXE");
        EXPECT_EQ(0, read.code) << read.reason << "\nsmbd: " << ReadFile(copy + ".smbd.log");
        EXPECT_EQ(kWindowsInstaller, ReadFile(copy));

        EXPECT_TRUE(handler.Unmount()) << Logged(log);
        EXPECT_EQ(0, FuseIsoMountsAt(mountPoint));
        drive.NewTestbed();
        FakedOpticalDrive::WriteFile(drive.root + "/mounts", "");
    }
}

// A normal user's FUSE mount is closed to Samba unless /etc/fuse.conf lets the program open it to root; the
// help page says to add that line. The user here is "daemon": any user but root and Samba's guest account.
TEST_F(SharedDiscTest, ForANormalUserTheHelpPagesFuseLineLetsSambaReadTheHybridDisc)
{
    InsertHybridDisc();
    const passwd* account = getpwnam("daemon");
    ASSERT_NE(nullptr, account) << "the test needs the system account daemon";
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;
    ASSERT_NE(0u, uid);
    FakedOpticalDrive::MakeFolder(drive.root + "/desk");
    ASSERT_EQ(0, chown((drive.root + "/desk").c_str(), uid, gid));
    FakedOpticalDrive::MakeFolder(userMountPoint);
    ASSERT_EQ(0, chown(userMountPoint.c_str(), uid, gid));
    const std::vector<std::string> mount = OpticalHandler::IsoSideMountCommand(disc, userMountPoint);
    const std::string config = SambaConfig("daemon", userMountPoint);

    // Debian's own /etc/fuse.conf: the line is there, but commented out.
    CommandOutcome refused = ReadThroughSamba(config, "#user_allow_other\n", "SETUP.EXE", mount, uid, gid);
    EXPECT_NE(0, refused.code);
    EXPECT_NE(std::string::npos, refused.reason.find("user_allow_other"))
        << "the mount's refusal should name what is missing, not: " << refused.reason;

    const std::string fuseLine = BlockWith(PreBlocks(HelpPage()), "user_allow_other");
    ASSERT_FALSE(fuseLine.empty()) << "the help page should give the line for /etc/fuse.conf";
    CommandOutcome read = ReadThroughSamba(config, fuseLine + "\n", "SETUP.EXE", mount, uid, gid);
    EXPECT_EQ(0, read.code) << read.reason << "\nsmbd: " << ReadFile(copy + ".smbd.log");
    EXPECT_EQ(kWindowsInstaller, ReadFile(copy));
}

TEST(DiscShareDocuments, TheReadmeAndTheHelpPageGiveTheSameSambaLinesAndMakeNoFolderAtTheMountPoint)
{
    const std::string page = BlockWith(PreBlocks(HelpPage()), "[vazuzev]");
    const std::string readme = BlockWith(CodeBlocks(ReadFile(kSourceDir + "/README.md")), "[vazuzev]");
    ASSERT_FALSE(page.empty()) << "the help page should give the share's lines";
    EXPECT_EQ(page, readme) << "the README's share lines differ from the help page's";
    EXPECT_NE(std::string::npos, page.find("force user = YOU"));
    // The program puts its own link or folder at the mount point; one made by root would stop it.
    for (const std::string& block : PreBlocks(HelpPage()))
        EXPECT_EQ(std::string::npos, block.find("mkdir"))
            << "the help page should not make the folder: " << block;
}
} // namespace
