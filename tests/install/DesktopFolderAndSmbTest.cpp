// Where the store's downloads land (the XDG desktop folder, read from the user's own user-dirs.dirs) and the
// test of this computer's SMB server, run against the test Samba on 127.0.0.1 and against stand-ins of
// smbclient on PATH.
#include "linux/DesktopFolder.h"
#include "linux/LocalSmbServer.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <fstream>
#include <sys/stat.h>

namespace
{
// HOME and XDG_CONFIG_HOME point at a fresh folder for the test's life.
class PrivateHomeFolder
{
public:
    // Makes a unique folder under /tmp and saves the current HOME and XDG_CONFIG_HOME. It then
    // points HOME at the folder and unsets XDG_CONFIG_HOME, so the code looks in HOME/.config.
    PrivateHomeFolder()
    {
        char pattern[] = "/tmp/nadrix-desktop-XXXXXX";
        path = mkdtemp(pattern);
        wxGetEnv("HOME", &oldHome);
        hadConfig = wxGetEnv("XDG_CONFIG_HOME", &oldConfig);
        wxSetEnv("HOME", path);
        wxUnsetEnv("XDG_CONFIG_HOME");
    }
    // XDG_CONFIG_HOME is set back only if it existed before; otherwise it stays unset.
    ~PrivateHomeFolder()
    {
        wxSetEnv("HOME", oldHome);
        if (hadConfig)
            wxSetEnv("XDG_CONFIG_HOME", oldConfig);
        // Removes everything the test wrote below the private home.
        wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
    }
    // Creates the folder with any missing parents and writes the text as its user-dirs.dirs,
    // replacing any earlier file.
    void WriteUserDirs(const std::string& folder, const std::string& text) const
    {
        wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
        std::ofstream(folder + "/user-dirs.dirs") << text;
    }
    std::string Path() const { return path.ToStdString(); }

    wxString path;

private:
    wxString oldHome, oldConfig;
    bool hadConfig = false;
};

struct DesktopCase
{
    const char* what;
    const char* userDirs; // nullptr: no file
    // An empty string means the home folder itself.
    const char* expected; // below the home folder unless it starts with "/"
};

TEST(DesktopFolder, FollowsTheUsersXdgSettingsElseDesktopInHome)
{
    const DesktopCase cases[] = {
        {"no user-dirs.dirs", nullptr, "/Desktop"},
        {"the usual entry", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/Desktop"},
        {"another name",
         "# written by "
         "xdg-user-dirs\nXDG_DOWNLOAD_DIR=\"$HOME/Dl\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         "/Schreibtisch"},
        {"a blank in the name", "XDG_DESKTOP_DIR=\"$HOME/Mein\\ Tisch\"\n", "/Mein Tisch"},
        {"an absolute path", "XDG_DESKTOP_DIR=\"/tmp/nadrix-abs-desktop\"\n", "/tmp/nadrix-abs-desktop"},
        {"a relative path is not taken", "XDG_DESKTOP_DIR=\"Desk\"\n", "/Desktop"},
        {"no quotes is not taken", "XDG_DESKTOP_DIR=$HOME/Elsewhere\n", "/Desktop"},
        {"$HOMEx is not the home folder", "XDG_DESKTOP_DIR=\"$HOMEx/Desk\"\n", "/Desktop"},
        {"the home folder itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", ""},
    };
    // Each case gets a fresh home, so one case's user-dirs.dirs or created folder never reaches
    // the next.
    for (const DesktopCase& c : cases)
    {
        PrivateHomeFolder home;
        if (c.userDirs)
            home.WriteUserDirs(home.Path() + "/.config", c.userDirs);
        // Only a value starting with "/tmp/" is taken as it is. For example, "/Desktop" becomes
        // the home path plus "/Desktop", and "" becomes the home path itself.
        const std::string expected = c.expected[0] == '/' && std::string(c.expected).rfind("/tmp/", 0) == 0
                                         ? std::string(c.expected)
                                         : home.Path() + c.expected;
        const wxString desktop = GetDesktopFolder();
        EXPECT_EQ(expected, desktop.utf8_string()) << c.what;
        EXPECT_TRUE(wxDirExists(desktop)) << c.what << ": the folder is made when it is missing";
    }
    // The absolute-path case made its folder outside the private home, so it is removed here.
    wxFileName::Rmdir("/tmp/nadrix-abs-desktop", wxPATH_RMDIR_RECURSIVE);
}

TEST(DesktopFolder, XdgConfigHomeNamesWhereTheSettingsAre)
{
    PrivateHomeFolder home;
    home.WriteUserDirs(home.Path() + "/.config", "XDG_DESKTOP_DIR=\"$HOME/NotThisOne\"\n");
    // Both files exist, so the test shows that XDG_CONFIG_HOME wins over HOME/.config.
    home.WriteUserDirs(home.Path() + "/cfg", "XDG_DESKTOP_DIR=\"$HOME/ThisOne\"\n");
    wxSetEnv("XDG_CONFIG_HOME", home.path + "/cfg");
    EXPECT_EQ(home.Path() + "/ThisOne", GetDesktopFolder().utf8_string());
    wxUnsetEnv("XDG_CONFIG_HOME");
}

// PATH with a stand-in smbclient that exits with `status`, or with no smbclient at all.
class StandInPath
{
public:
    explicit StandInPath(int status)
    {
        char pattern[] = "/tmp/nadrix-smbclient-XXXXXX";
        folder = mkdtemp(pattern);
        wxGetEnv("PATH", &saved);
        if (status >= 0)
        {
            const std::string script = std::string(folder.utf8_str()) + "/smbclient";
            // echo "$@" writes all the arguments on one line, separated by blanks.
            std::ofstream(script) << "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args\"\nexit " << status
                                  << "\n";
            chmod(script.c_str(), 0755);
        }
        wxSetEnv("PATH", folder + ":/usr/bin:/bin");
    }
    // Restores PATH and removes the folder, together with the script and its args file.
    ~StandInPath()
    {
        wxSetEnv("PATH", saved);
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    wxString folder;

private:
    wxString saved;
};

// Needs a real smbclient and the test Samba listening on 127.0.0.1.
TEST(LocalSmbServer, TheTestSambaOn127001Answers)
{
    EXPECT_TRUE(LocalSmbServerAnswers()) << "smbclient -L 127.0.0.1 -N against the test Samba failed";
}

TEST(LocalSmbServer, JudgedByTheExitStatusAlone)
{
    {
        StandInPath path(0);
        EXPECT_TRUE(LocalSmbServerAnswers());
        std::ifstream args(std::string(path.folder.utf8_str()) + "/args");
        std::string line;
        std::getline(args, line);
        EXPECT_EQ("-L 127.0.0.1 -N", line) << "the arguments smbclient received";
    }
    {
        StandInPath path(1);
        EXPECT_FALSE(LocalSmbServerAnswers()) << "exit status 1 is a server that does not answer";
    }
}

TEST(LocalSmbServer, AMissingSmbclientIsAServerThatDoesNotAnswer)
{
    // /usr/bin and /bin stay on PATH: an installed smbclient would be found there, so the stand-in folder
    // alone makes up PATH here.
    StandInPath path(-1);
    wxSetEnv("PATH", path.folder);
    EXPECT_FALSE(LocalSmbServerAnswers());
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // wx is set up for the whole run, since the tests call wx file and environment functions.
    wxInitializer wx;
    return RUN_ALL_TESTS();
}
