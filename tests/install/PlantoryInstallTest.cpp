// Page actions and the installation sequence end to end with real peers: a fake unit on 127.0.0.1 (its drive
// is the test Samba's "Studio A HD" share there, mounted through GVfs by the real copier), a local store on
// 127.0.11.1:80 serving fixers, and the optical drive faked through the handler's seams (umockdev, a
// mount-table file, stand-ins of fuseiso, fusermount and eject). The tests read the files that reached the
// share's folder and the exact "plantory.sh" texts and titles that the unit received.
#include "support/UnderUmockdev.h"

#include "PlantoryTestSupport.h"

#include "DownloadFolder.h"
#include "FakedOpticalDrive.h"
#include "InstallMessages.h"
#include "app/PlatformTestSupport.h"
#include "linux/NiceCopy.h"
#include "web/TransferProgress.h"

#include <filesystem>

using namespace plantorytest;
namespace fs = std::filesystem;

namespace
{
std::string StateFolder()
{
    const char* state = getenv("NADRIX_STATE");
    return state && *state ? state : "/tmp/nadrix-services";
}

// The share "Studio A HD" on disk, and this computer's disc share "vazuzev".
std::string UnitDrive()
{
    return StateFolder() + "/share-hd";
}

class PlantoryInstallTest : public testing::Test
{
protected:
    void SetUp() override
    {
        platformtest::UnmountLoopbackShares();
        ASSERT_TRUE(store.Started());
        std::string error;
        ASSERT_TRUE(unit.Start(false, &error)) << error;
        unit.Update([](FakeUnitState& s) { s.mountDrive = "e"; });

        root = drive.root;
        // The disc appears at a mount point of this test's own (the optical-drive handler's test shows the
        // Samba share "vazuzev" reading a disc linked at its folder).
        discShare = drive.mountPoint;
        home.WriteSettings("StoreURL=http://127.0.11.1\nDiscMountPoint=" + discShare + "\n");

        NiceCopy::messageBox = [this](const wxString& text, const wxString& caption, long style)
        {
            copierQuestions.push_back(caption + ": " + text);
            if (copierAnswer)
                return copierAnswer(caption);
            return style & wxYES_NO ? wxYES : wxOK;
        };
        files = root + "/downloads";
        fs::create_directories(files);
        plantory = std::make_unique<PlantoryWindow>();
        plantory->window->GetInstaller().SetUnit(plantory->window, Unit());
        plantory->RecordStatuses(statuses);
    }

    void TearDown() override
    {
        TransferProgress::observer = nullptr;
        NiceCopy::clockAdvance = 0;
        plantory.reset();
        NiceCopy::messageBox = nullptr;
        platformtest::UnmountLoopbackShares();
        std::error_code ignored;
        for (const char* folder : {"/My Documents", "/Program Files", "/Presets", "/Temp"})
            fs::remove_all(UnitDrive() + folder, ignored);
    }

    static NadrixDescription Unit() { return UnitAt("127.0.0.1", "Studio A", "1.8.20090101"); }
    PlantoryInstaller& Installer() { return plantory->window->GetInstaller(); }

    void InsertDisc() { ASSERT_TRUE(drive.InsertDisc()); }

    wxString LocalFile(const std::string& name, const std::string& content)
    {
        const std::string path = files + "/" + name;
        WriteFile(path, content);
        return wxString::FromUTF8(path.c_str());
    }

    // Runs the installation of a downloaded file as the window does once the store hands it on.
    void Install(const wxString& file)
    {
        statuses.clear();
        Installer().RunInstall(file);
    }

    std::vector<std::pair<std::string, std::string>> RunUtilities()
    {
        std::vector<std::pair<std::string, std::string>> runs;
        for (const FakeUnitRequest& request : RequestsOf(unit, "Nadrix::RunUtility"))
            runs.push_back({request.params.at(0), request.params.at(1)});
        return runs;
    }

    PrivateHome home;
    // A store address of this program's own: the port-80 server on 127.0.0.1 belongs to the window tests.
    LocalStore store{home, "127.0.11.1"};
    SupportFolder support;
    Answers answers;
    LogRecorder log;
    FakeUnit unit{"127.0.0.1"};
    FakedOpticalDrive drive;
    std::string root;
    std::string files;
    std::string discShare;
    std::vector<wxString> copierQuestions;
    // How the copier's questions are answered, by caption; Yes and OK when not set.
    std::function<int(const wxString& caption)> copierAnswer;
    std::vector<wxString> statuses;
    std::unique_ptr<PlantoryWindow> plantory;
};

TEST_F(PlantoryInstallTest, APlainInstallerIsCopiedToTheUnitAndStartedThere)
{
    Install(LocalFile("Setup.exe", "MZ the installer"));
    EXPECT_EQ("MZ the installer", ReadFile(UnitDrive() + "/My Documents/pl/Setup.exe"));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"plantory.sh 'c:\\My Documents\\pl\\Setup.exe'", ""}}),
              RunUtilities());
    EXPECT_EQ((std::vector<wxString>{InstallMsgSettingUp, InstallMsgCopyingInstaller,
                                     InstallMsgStartingInstaller, InstallMsgInstallerStarted}),
              statuses);
    ASSERT_EQ(1u, copierQuestions.size()) << "the folder is created after asking";
    EXPECT_TRUE(copierQuestions[0].StartsWith("Create folder?")) << copierQuestions[0];
    EXPECT_EQ(1u, plantory->mainWindow->viewersOpened.size()) << "the viewer opens once the script runs";
    EXPECT_TRUE(plantory->window->IsShareTimerRunning());
    EXPECT_FALSE(plantory->window->GetEjectWhenDone());
    EXPECT_EQ(4, plantory->window->GetShareState());
}

// The unit is told to run the installer only when it arrived whole: a copy that failed, timed out or was
// cancelled ends the installation in its failure step, with no command sent and no half file left on the
// unit's drive. A file the user chose to keep on the unit stays in use.
TEST_F(PlantoryInstallTest, AnInstallerThatDidNotArriveWholeIsNeverStartedOnTheUnit)
{
    const std::string installer = files + "/Setup.exe";
    const std::string onUnit = UnitDrive() + "/My Documents/pl/Setup.exe";
    const std::string big(96 * 1024 * 1024, 'x');
    // Acts on the copy at its first progress report.
    std::function<void(TransferProgress&)> atFirstProgress;
    const struct
    {
        const char* what;
        std::function<void()> prepare;
        // What the unit's drive holds at the installer's place afterwards: contents, "/" a folder, or
        // nothing.
        const char* left;
        // The copier's message, by its beginning; none when empty.
        const char* shown;
        bool started;
    } rows[] = {
        {"the installer cannot be read to its end", [&] { fs::create_symlink("/proc/self/mem", installer); },
         nullptr, "Message: An error has occurred.", false},
        {"the copy times out",
         [&]
         {
             WriteFile(installer, big);
             atFirstProgress = [](TransferProgress&) { NiceCopy::clockAdvance += 3600LL * 1000 * 1000; };
         },
         nullptr, "Message: An error has occurred.", false},
        {"the person cancels the copy",
         [&]
         {
             WriteFile(installer, big);
             atFirstProgress = [](TransferProgress& progress)
             {
                 wxWindow* cancel = progress.GetDialog()->FindWindow(wxID_CANCEL);
                 wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                 click.SetEventObject(cancel);
                 cancel->ProcessWindowEvent(click);
             };
         },
         nullptr, "", false},
        {"a folder stands where the installer must go",
         [&]
         {
             WriteFile(installer, "MZ new");
             fs::create_directories(onUnit + "/in the way");
         },
         "/", "Message: An error has occurred.", false},
        {"the person does not want the folder made",
         [&]
         {
             WriteFile(installer, "MZ new");
             copierAnswer = [](const wxString& caption) { return caption == "Create folder?" ? wxNO : wxOK; };
         },
         nullptr, "", false},
        {"the person keeps the installer already on the unit",
         [&]
         {
             WriteFile(installer, "MZ new");
             WriteFile(onUnit, "MZ kept");
             copierAnswer = [](const wxString& caption)
             { return caption == "Overwrite files?" ? wxNO : wxOK; };
         },
         "MZ kept", "", true},
    };
    for (const auto& row : rows)
    {
        fs::remove_all(UnitDrive() + "/My Documents");
        fs::remove(installer);
        copierQuestions.clear();
        copierAnswer = nullptr;
        atFirstProgress = nullptr;
        NiceCopy::clockAdvance = 0;
        row.prepare();
        bool acted = false;
        TransferProgress::observer = [&](TransferProgress& progress)
        {
            if (!acted && atFirstProgress && progress.GetDialog() &&
                progress.GetDialog()->GetMessage().StartsWith("Copied "))
            {
                acted = true;
                atFirstProgress(progress);
            }
        };
        const size_t runsBefore = RunUtilities().size();
        const size_t viewersBefore = plantory->mainWindow->viewersOpened.size();

        Install(wxString::FromUTF8(installer));
        TransferProgress::observer = nullptr;

        EXPECT_TRUE(!atFirstProgress || acted) << row.what << ": the copy showed no progress";
        const size_t runs = RunUtilities().size() - runsBefore;
        if (row.started)
        {
            EXPECT_EQ(1u, runs) << row.what;
            EXPECT_EQ(InstallMsgInstallerStarted, statuses.back()) << row.what;
        }
        else
        {
            EXPECT_EQ(0u, runs) << row.what << ": \"plantory.sh\" was sent after the copy failed";
            EXPECT_EQ("", statuses.back()) << row.what << ": the failure step clears the status line";
            EXPECT_EQ(viewersBefore, plantory->mainWindow->viewersOpened.size())
                << row.what << ": a viewer opened";
        }
        const std::string left = fs::is_directory(onUnit) ? "/"
                                 : fs::exists(onUnit)     ? ReadFile(onUnit)
                                                          : "(nothing)";
        EXPECT_EQ(row.left ? row.left : "(nothing)",
                  left.size() > 64 ? std::to_string(left.size()) + " bytes" : left)
            << row.what << ": on the unit's drive";
        bool shown = !*row.shown;
        for (const wxString& message : copierQuestions)
            shown = shown || message.StartsWith(row.shown);
        EXPECT_TRUE(shown) << row.what << ": the copier did not say \"" << row.shown << "\"";
    }
}

TEST_F(PlantoryInstallTest, InstallDataBringsItsFixersAndInstallerAndNamesBoth)
{
    store.WriteFile("fixers/fix.dll", "fixer one");
    store.WriteFile("fixers/patch.bin", "fixer two");
    const wxString chosen = LocalFile("Synth Setup.exe", "MZ synth");
    answers.QueueFile(chosen);
    const wxString data =
        LocalFile("synth.xml",
                  "<install-data><product>Synth</product><install>"
                  "<installer-file-name>Synth Setup.exe</installer-file-name>"
                  "<fixer-file-url target-dir='c:\\Program Files\\Vendor'>http://127.0.11.1/fixers/fix.dll?"
                  "id=7&amp;file=fix.dll</fixer-file-url>"
                  "<fixer-file-url>http://127.0.11.1/fixers/patch.bin</fixer-file-url>"
                  "</install></install-data>");
    Install(data);

    ASSERT_EQ(1u, answers.chooserMessages.size());
    EXPECT_EQ("Find the installer file for Synth|Synth Setup.exe|Installer File (*.exe)|*.exe|All (*.*)|*.*",
              answers.chooserMessages[0]);
    EXPECT_EQ("fixer one", ReadFile(UnitDrive() + "/Program Files/Vendor/fix.dll"));
    EXPECT_EQ("fixer two", ReadFile(UnitDrive() + "/My Documents/pl/patch.bin"));
    EXPECT_EQ(ReadFile(data), ReadFile(UnitDrive() + "/My Documents/pl/synth.xml"));
    EXPECT_EQ("MZ synth", ReadFile(UnitDrive() + "/My Documents/pl/Synth Setup.exe"));
    EXPECT_EQ(
        (std::vector<std::pair<std::string, std::string>>{
            {"plantory.sh --data='c:\\My Documents\\pl\\synth.xml' 'c:\\My Documents\\pl\\Synth Setup.exe'",
             ""}}),
        RunUtilities());
    EXPECT_EQ(InstallMsgSettingUp, statuses.at(0));
    EXPECT_EQ(wxString::Format(InstallMsgDownloadingExtraInfo, "127.0.11.1"), statuses.at(1));
    EXPECT_EQ(InstallMsgInstallerStarted, statuses.back());

    // The fixers went to the program's own download folder, under the names their URLs give.
    const wxString folder = GetDownloadFolder();
    EXPECT_EQ("fixer one", ReadFile(folder + "/fix.dll"));
    EXPECT_EQ("fixer two", ReadFile(folder + "/patch.bin"));
    EXPECT_NE(wxFileName::GetTempDir(), folder) << "never the shared temporary folder itself";
}

// A fixer that does not reach the unit whole (a folder stands in its place) ends the installation before
// the document and the installer are copied, and nothing is started on the unit.
TEST_F(PlantoryInstallTest, AFixerThatDidNotArriveWholeEndsTheInstallation)
{
    store.WriteFile("fixers/fix.dll", "fixer");
    fs::create_directories(UnitDrive() + "/My Documents/pl/fix.dll/in the way");
    answers.QueueFile(LocalFile("Synth Setup.exe", "MZ synth"));
    Install(LocalFile("synth.xml", "<install-data><product>Synth</product><install>"
                                   "<installer-file-name>Synth Setup.exe</installer-file-name>"
                                   "<fixer-file-url>http://127.0.11.1/fixers/fix.dll</fixer-file-url>"
                                   "</install></install-data>"));

    ASSERT_FALSE(copierQuestions.empty());
    EXPECT_TRUE(copierQuestions.back().StartsWith("Message: An error has occurred."))
        << copierQuestions.back();
    EXPECT_TRUE(RunUtilities().empty()) << "\"plantory.sh\" was sent after the fixer's copy failed";
    EXPECT_EQ("", statuses.back()) << "the failure step clears the status line";
    EXPECT_FALSE(fs::exists(UnitDrive() + "/My Documents/pl/synth.xml"));
    EXPECT_FALSE(fs::exists(UnitDrive() + "/My Documents/pl/Synth Setup.exe"));
    EXPECT_TRUE(fs::is_directory(UnitDrive() + "/My Documents/pl/fix.dll/in the way"));
}

TEST_F(PlantoryInstallTest, AFixerAlreadyDownloadedIsKeptWhenTheUserSaysNo)
{
    store.WriteFile("fixers/fix.dll", "new fixer");
    WriteFile(GetDownloadFolder() + "/fix.dll", "kept fixer");
    answers.Queue(wxNO);
    ASSERT_TRUE(
        Installer().DownloadFixer(Unit(), "http://127.0.11.1/fixers/fix.dll", "", plantory->window, true));
    EXPECT_TRUE(answers.WasAsked(wxString::Format(InstallMsgFixerDownloaded, "fix.dll"))) << answers.Texts();
    EXPECT_EQ("kept fixer", ReadFile(UnitDrive() + "/My Documents/pl/fix.dll"));
    EXPECT_TRUE(store.RequestsFor("/fixers/").empty()) << "nothing downloaded";
}

TEST_F(PlantoryInstallTest, FixersOnlyGoToDriveCAndNeverOutsideTheirFolders)
{
    store.WriteFile("fixers/fix.dll", "fixer");
    struct Case
    {
        const char* url;
        const char* target;
        const char* logged;
    } cases[] = {
        {"http://127.0.11.1/fixers/fix.dll", "C:\\Vendor", "Fixers may only be on c:; path '/Vendor'"},
        {"http://127.0.11.1/fixers/fix.dll", "Program Files\\Vendor",
         "Fixers may only be on c:; path 'Program "
         "Files/Vendor'"},
        {"http://127.0.11.1/fixers/fix.dll", "c:\\..\\..\\outside",
         "Plantory did not use the path '/../../outside' from the store: it leads out of its folder. Nothing "
         "was "
         "copied."},
        {"http://127.0.11.1/fixers/..", "",
         "The fixer file at 'http://127.0.11.1/fixers/..' has no usable file "
         "name. Nothing was downloaded."},
        {"http://127.0.11.1/fixers/fix.dll?file=", "",
         "The fixer file at 'http://127.0.11.1/fixers/fix.dll?file=' "
         "has no usable file name. Nothing was downloaded."},
    };
    for (const Case& c : cases)
    {
        log.errors.clear();
        EXPECT_FALSE(Installer().DownloadFixer(Unit(), c.url, c.target, plantory->window, false)) << c.url;
        ASSERT_FALSE(log.errors.empty()) << c.url;
        EXPECT_EQ(c.logged, log.errors.back()) << c.url;
    }
    EXPECT_FALSE(fs::exists(UnitDrive() + "/../outside"));
    EXPECT_FALSE(fs::exists(StateFolder() + "/outside"));

    // A name taken from the query keeps only its last component: it lands in the download folder.
    EXPECT_TRUE(Installer().DownloadFixer(Unit(), "http://127.0.11.1/fixers/fix.dll?file=../../planted.dll",
                                          "", plantory->window, false));
    EXPECT_EQ("fixer", ReadFile(GetDownloadFolder() + "/planted.dll"));
    EXPECT_EQ("fixer", ReadFile(UnitDrive() + "/My Documents/pl/planted.dll"));
}

TEST_F(PlantoryInstallTest, ADiscInstallerIsSharedFromTheDiscAndStartedFromTheUnitsDrive)
{
    InsertDisc();
    Installer().CheckBeforeInstall(); // learns this computer's address toward the unit
    const wxString data =
        LocalFile("disc.xml", "<install-data><product>Disc Synth</product><install>"
                              "<installer-file-name>Setup.exe</installer-file-name>"
                              "<disc-installer>1</disc-installer></install></install-data>");
    Install(data);
    EXPECT_EQ("\\\\127.0.0.1\\vazuzev", Installer().GetShareRoot());
    const std::vector<FakeUnitRequest> mounts = RequestsOf(unit, "Nadrix::MountShare");
    ASSERT_EQ(1u, mounts.size());
    EXPECT_EQ((std::vector<std::string>{"\\\\127.0.0.1\\vazuzev", "guest,sec=none", "Install Disc"}),
              mounts[0].params);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"plantory.sh --data='c:\\My Documents\\pl\\disc.xml' 'e:\\/Setup.exe'", ""}}),
              RunUtilities());
    EXPECT_TRUE(plantory->window->GetEjectWhenDone());
    EXPECT_EQ(3, plantory->window->GetShareState());
    EXPECT_TRUE(statuses.end() != std::find(statuses.begin(), statuses.end(), InstallMsgSharingDrive));
    EXPECT_EQ("installer on the disc", ReadFile(discShare + "/Setup.exe")) << "the disc at the mount point";
}

TEST_F(PlantoryInstallTest, WithoutADiscTheQuestionComesBackUntilCancel)
{
    const wxString data =
        LocalFile("disc.xml", "<install-data><product>Disc Synth</product><install>"
                              "<installer-file-name>Setup.exe</installer-file-name>"
                              "<disc-installer>1</disc-installer></install></install-data>");
    answers.Queue(wxOK);
    answers.Queue(wxOK);
    answers.Queue(wxCANCEL);
    Install(data);
    size_t noDisc = 0;
    for (const Answers::Asked& asked : answers.asked)
        noDisc += asked.text == InstallMsgNoDisc;
    EXPECT_GE(noDisc, 3u) << answers.Texts();
    EXPECT_TRUE(RunUtilities().empty());
    EXPECT_EQ("", statuses.back()) << "the failure step clears the status line";
}

TEST_F(PlantoryInstallTest, InstallDataWithoutAnInstallerNameStartsThePlaceholderWithItsTitle)
{
    Install(LocalFile("noname.xml", "<install-data><product>P</product><install/></install-data>"));
    EXPECT_TRUE(answers.chooserMessages.empty()) << "no file dialog";
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"plantory.sh --data='c:\\My Documents\\pl\\noname.xml' \"c:/My Documents/pl/dummy\"",
                   "Installation in progress"}}),
              RunUtilities());
}

TEST_F(PlantoryInstallTest, ValidationRunsTheScriptWithTheDataAndTheProductAsTitle)
{
    const wxString data =
        LocalFile("validate.xml", "<install-data><product>Synth FX</product><validate><plugin><product>A"
                                  "</product></plugin></validate></install-data>");
    Install(data);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"plantory.sh --data='c:\\My Documents\\pl\\validate.xml'", "Synth FX"}}),
              RunUtilities());
    EXPECT_TRUE(answers.WasAsked(InstallMsgValidateNotice)) << answers.Texts();
    EXPECT_EQ(1u, plantory->mainWindow->viewersOpened.size()) << "OK opens the viewer";
    EXPECT_EQ((std::vector<wxString>{
                  InstallMsgSettingUp, wxString::Format(InstallMsgDownloadingExtraInfo, "127.0.11.1"),
                  InstallMsgCopyingInstaller, InstallMsgStartingValidation, InstallMsgInstallerStarted}),
              statuses);
}

TEST_F(PlantoryInstallTest, FailuresEndInTheFailureStepWithTheirMessage)
{
    struct Case
    {
        const char* what;
        const char* file;
        const char* content;
        std::function<void(FakeUnitState&)> unitState;
        const char* logged; // "" when nothing is logged
    } cases[] = {
        {"neither install nor validate", "empty.xml", "<install-data><product>P</product></install-data>",
         nullptr, ""},
        {"not an install-data document", "other.xml", "<other><product>P</product></other>", nullptr,
         "Not a valid install data file: "},
        {"the unit refuses the script", "Setup.exe", "MZ",
         [](FakeUnitState& s) { s.faults["Nadrix::RunUtility"] = "no utility"; },
         "Unable to run Plantory on Nadrix.\n\nError: no utility"},
    };
    for (const Case& c : cases)
    {
        unit.Update(
            [&](FakeUnitState& s)
            {
                s.faults.clear();
                if (c.unitState)
                    c.unitState(s);
            });
        log.errors.clear();
        Install(LocalFile(c.file, c.content));
        EXPECT_EQ("", statuses.back()) << c.what;
        if (*c.logged)
        {
            ASSERT_FALSE(log.errors.empty()) << c.what;
            EXPECT_TRUE(log.errors.back().StartsWith(c.logged)) << c.what << ": " << log.errors.back();
        }
    }
}

TEST_F(PlantoryInstallTest, ADiscShareTheUnitCannotMountEndsWithTheAccessMessage)
{
    InsertDisc();
    Installer().CheckBeforeInstall();
    unit.Update([](FakeUnitState& s) { s.mountDrive = ""; });
    Install(LocalFile("disc.xml", "<install-data><product>P</product><install>"
                                  "<installer-file-name>Setup.exe</installer-file-name>"
                                  "<disc-installer>1</disc-installer></install></install-data>"));
    EXPECT_TRUE(answers.WasAsked(InstallMsgUnitCannotAccess)) << answers.Texts();
    EXPECT_TRUE(RunUtilities().empty());
    EXPECT_FALSE(fs::is_symlink(discShare)) << "the failure step unmounts the disc";
}

TEST_F(PlantoryInstallTest, ANameWithASingleQuoteIsRefusedBeforeAnythingIsSent)
{
    Install(LocalFile("it's.exe", "MZ"));
    ASSERT_FALSE(log.errors.empty());
    EXPECT_EQ("Plantory cannot pass 'it's.exe' to Nadrix: the name holds a single quote ('), which the "
              "installation on Nadrix cannot take. Nothing was sent to Nadrix.",
              log.errors.back());
    EXPECT_FALSE(fs::exists(UnitDrive() + "/My Documents/pl/it's.exe")) << "nothing was copied";

    log.errors.clear();
    Install(LocalFile("product.xml", "<install-data><product>Bob's FX</product><validate/></install-data>"));
    ASSERT_FALSE(log.errors.empty());
    EXPECT_TRUE(log.errors.back().StartsWith("Plantory cannot pass 'Bob's FX'")) << log.errors.back();

    log.errors.clear();
    answers.QueueFile(LocalFile("Setup'.exe", "MZ"));
    Install(LocalFile("chosen.xml", "<install-data><product>P</product><install><installer-file-name>"
                                    "Setup.exe</installer-file-name></install></install-data>"));
    EXPECT_FALSE(log.errors.empty());
    EXPECT_TRUE(RunUtilities().empty()) << "no command reached the unit";
    EXPECT_TRUE(RequestsOf(unit, "Nadrix::MountShare").empty());
}

TEST_F(PlantoryInstallTest, TheCopyActionCopiesToTheUnitsDriveAsTheStoreAsks)
{
    fs::create_directories(files + "/Presets/Bank A");
    WriteFile(files + "/Presets/Bank A/one.fxp", "preset one");
    const wxString action = LocalFile(
        "copy.XML", "<doc><action>nice-copy</action><params><param name='from'>" + files +
                        "/Presets</param><param name='to'>c:\\Temp</param>"
                        "<param name='confirmFolderCreation'>1</param><param name='ask-replace'>yes</param>"
                        "</params></doc>");
    EXPECT_TRUE(Installer().HandleActionFile(action));
    EXPECT_EQ("preset one", ReadFile(UnitDrive() + "/Temp/Presets/Bank A/one.fxp")) << "c:\\Temp is /Temp";
    ASSERT_EQ(1u, copierQuestions.size()) << "confirmFolderCreation asks; \"yes\" is no flag";
    ASSERT_FALSE(answers.asked.empty());
    EXPECT_EQ("The store asks to copy '" + files +
                  "/Presets' from this computer to the drive of Studio A.\n\nDo you want to copy it?",
              answers.asked[0].text)
        << "a source on this computer is copied only after the person agrees";
}

// A store page names the source; a file of this computer leaves it only with the person's Yes.
TEST_F(PlantoryInstallTest, TheCopyActionCopiesNothingFromThisComputerWithoutAYes)
{
    WriteFile(files + "/secret.txt", "not for the unit");
    const wxString action =
        LocalFile("copy.xml", "<doc><action>nice-copy</action><params><param name='from'>" + files +
                                  "/secret.txt</param><param name='to'>Temp</param></params></doc>");
    answers.Queue(wxNO);
    EXPECT_TRUE(Installer().HandleActionFile(action));
    ASSERT_EQ(1u, answers.asked.size()) << answers.Texts();
    EXPECT_EQ(wxYES_NO | wxICON_QUESTION, answers.asked[0].style);
    EXPECT_FALSE(fs::exists(UnitDrive() + "/Temp/secret.txt"));
    EXPECT_TRUE(copierQuestions.empty()) << "the copier was not started";
}

// "to" names the folder on the unit's drive: without one there is nothing to copy to, not the drive's top.
TEST_F(PlantoryInstallTest, TheCopyActionWithAnEmptyFromOrToDoesNothingAndShowsNothing)
{
    WriteFile(files + "/preset.fxp", "preset");
    const struct
    {
        const char* what;
        std::string params;
    } rows[] = {
        {"no to", "<param name='from'>" + files + "/preset.fxp</param>"},
        {"an empty to", "<param name='from'>" + files + "/preset.fxp</param><param name='to'></param>"},
        {"an empty from", "<param name='from'></param><param name='to'>Temp</param>"},
    };
    for (const auto& row : rows)
    {
        answers.asked.clear();
        const wxString action =
            LocalFile("copy.xml", "<doc><action>nice-copy</action><params>" + row.params + "</params></doc>");
        EXPECT_TRUE(Installer().HandleActionFile(action)) << row.what;
        EXPECT_TRUE(answers.asked.empty()) << row.what << " asked: " << answers.Texts();
        EXPECT_TRUE(copierQuestions.empty()) << row.what;
    }
    EXPECT_FALSE(fs::exists(UnitDrive() + "/preset.fxp")) << "the copy went to the top of the unit's drive";
}

TEST_F(PlantoryInstallTest, TheCopyActionTakesAWholeDiscWithSlashStar)
{
    InsertDisc();
    const wxString action =
        LocalFile("disc.xml", "<doc><action>nice-copy</action><params><param name='from'>Setup</param>"
                              "<param name='to'>Presets</param><param name='optical'>1</param>"
                              "<param name='copyEntireDisc'>1</param></params></doc>");
    EXPECT_TRUE(Installer().HandleActionFile(action));
    EXPECT_EQ("installer on the disc", ReadFile(UnitDrive() + "/Presets/Setup.exe"));
    EXPECT_EQ("disc data", ReadFile(UnitDrive() + "/Presets/Setup/data.bin"));
    EXPECT_FALSE(fs::is_symlink(discShare)) << "the disc is unmounted after the copy";
}

TEST_F(PlantoryInstallTest, TheCopyActionNeverLeavesTheUnitsDriveOrTheDisc)
{
    struct Case
    {
        const char* from;
        const char* to;
        const char* optical;
    } cases[] = {{"/etc/hostname", "..\\..\\outside", "0"}, {"../../etc", "Presets", "1"}};
    for (const Case& c : cases)
    {
        log.errors.clear();
        const wxString action = LocalFile(
            "escape.xml", std::string("<doc><action>nice-copy</action><params><param name='from'>") + c.from +
                              "</param><param name='to'>" + c.to + "</param><param name='optical'>" +
                              c.optical + "</param></params></doc>");
        EXPECT_TRUE(Installer().HandleActionFile(action));
        ASSERT_EQ(1u, log.errors.size()) << c.from;
        EXPECT_TRUE(log.errors[0].StartsWith("Plantory did not use the path")) << log.errors[0];
    }
    EXPECT_FALSE(fs::exists(StateFolder() + "/outside"));
    EXPECT_TRUE(copierQuestions.empty());
}

// The copy question names the source as it is: its real path (a "/*" for a folder's contents kept), so that
// neither a link nor a ".." hides where the files come from. A name holding characters that do not show (line
// breaks that start a question of their own, a direction override) is refused with a message instead, and so
// is a source that is not there (there is nothing to ask about).
TEST_F(PlantoryInstallTest, TheCopyQuestionNamesTheRealSourceOrRefusesANameThatDoesNotShow)
{
    fs::create_directories(files + "/Presets");
    WriteFile(files + "/Presets/one.fxp", "preset");
    fs::create_symlink(files + "/Presets", files + "/Shortcut");
    const std::string forged =
        files +
        "/x' from this computer to the drive of Studio A.\n\nThe store asks to copy '/media/cdrom/Bank";
    const std::string overridden = files + "/report\xe2\x80\xae"
                                           "pxf.exe";
    for (const std::string& name : {forged, overridden})
    {
        fs::create_directories(fs::path(name).parent_path());
        std::ofstream(name) << "not for the unit";
        ASSERT_TRUE(fs::exists(name));
    }
    const auto question = [](const std::string& source)
    {
        return "The store asks to copy '" + source +
               "' from this computer to the drive of Studio A.\n\nDo you want to copy it?";
    };
    const std::string unshown =
        "The store asks to copy a file of this computer whose name cannot be shown as "
        "it is written: '";
    const std::string missing = "The store asks to copy a file of this computer that is not there: '";
    const struct
    {
        const char* what;
        std::string from;
        std::string asked;   // the question; empty: refused with a message
        std::string refused; // the start of that message
    } rows[] = {
        {"a link", files + "/Shortcut", question(files + "/Presets"), ""},
        {"a folder's contents through \"..\"", files + "/Shortcut/../Presets/*",
         question(files + "/Presets/*"), ""},
        {"a missing file", files + "/missing.fxp", "", missing},
        {"the contents of a file", files + "/Presets/one.fxp/*", "", missing},
        {"line breaks", forged, "", unshown},
        {"a direction override", overridden, "", unshown},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        answers.asked.clear();
        log.errors.clear();
        if (!row.asked.empty())
            answers.Queue(wxNO);
        const wxString action =
            LocalFile("copy.xml", "<doc><action>nice-copy</action><params><param name='from'>" + row.from +
                                      "</param><param name='to'>Temp</param>"
                                      "</params></doc>");
        EXPECT_TRUE(Installer().HandleActionFile(action));
        if (!row.asked.empty())
        {
            ASSERT_EQ(1u, answers.asked.size()) << answers.Texts();
            EXPECT_EQ(row.asked, answers.asked[0].text.utf8_string());
            EXPECT_TRUE(log.errors.empty());
        }
        else
        {
            EXPECT_TRUE(answers.asked.empty()) << "a question was asked: " << answers.Texts();
            ASSERT_EQ(1u, log.errors.size());
            EXPECT_TRUE(log.errors[0].utf8_string().rfind(row.refused, 0) == 0) << log.errors[0];
            EXPECT_EQ(wxNOT_FOUND, log.errors[0].Find('\n'))
                << "the message shows no line break from the name";
            EXPECT_EQ(wxNOT_FOUND, log.errors[0].Find(wxUniChar(0x202E)));
        }
    }
    EXPECT_TRUE(copierQuestions.empty()) << "the copier was started";
    EXPECT_FALSE(fs::exists(UnitDrive() + "/Temp")) << "something reached the unit's drive";
}

// What the copy question names is what is copied: the source is worked out once, and a "*" followed by a
// slash is the contents of the folder before it for both. A harmless-looking name (a link to a private
// folder, a
// "..", /proc/self/cwd) is asked about as the private folder's contents, and after a Yes exactly those reach
// the unit's drive.
TEST_F(PlantoryInstallTest, TheCopyQuestionNamesExactlyWhatIsCopied)
{
    fs::create_directories(files + "/Private/inner");
    fs::create_directories(files + "/Public");
    WriteFile(files + "/Private/key.txt", "private key");
    WriteFile(files + "/Private/inner/notes.txt", "private notes");
    fs::create_directory_symlink(files + "/Private", files + "/Harmless");
    const std::string question = "The store asks to copy '" + files +
                                 "/Private/*' from this computer to the drive of Studio A.\n\nDo you want to "
                                 "copy it?";
    // /proc/self/cwd is the program's own working folder: the test works from the folder above Private.
    const fs::path workedFrom = fs::current_path();
    fs::current_path(files);
    for (const std::string& form :
         {files + "/Harmless/*", files + "/Public/../Private/*", std::string("/proc/self/cwd/Private/*")})
    {
        for (const char* end : {"", "/", "//"})
        {
            SCOPED_TRACE(form + end);
            answers.asked.clear();
            fs::remove_all(UnitDrive() + "/Temp");
            answers.Queue(wxYES);
            const wxString action =
                LocalFile("copy.xml", "<doc><action>nice-copy</action><params><param name='from'>" + form +
                                          end + "</param><param name='to'>Temp</param></params></doc>");
            EXPECT_TRUE(Installer().HandleActionFile(action));
            ASSERT_EQ(1u, answers.asked.size()) << answers.Texts();
            EXPECT_EQ(question, answers.asked[0].text.utf8_string());
            EXPECT_EQ("private key", ReadFile(UnitDrive() + "/Temp/key.txt"))
                << "the contents of the folder that the question names";
            EXPECT_EQ("private notes", ReadFile(UnitDrive() + "/Temp/inner/notes.txt"));
            EXPECT_FALSE(fs::exists(UnitDrive() + "/Temp/Private"));
            EXPECT_FALSE(fs::exists(UnitDrive() + "/Temp/Harmless"));
        }
    }
    fs::current_path(workedFrom);
    EXPECT_TRUE(log.errors.empty()) << log.errors[0];
}

// A copy from the disc needs no question, but a link on the disc may lead off it: what it leads to is a file
// of this computer, and the question names it; No copies nothing. The disc is taken away again either way.
TEST_F(PlantoryInstallTest, ACopyFromTheDiscThroughALinkThatLeadsOffItAsksFirst)
{
    InsertDisc();
    const std::string disc = root + "/media/me/Install Disc";
    WriteFile(files + "/secret.txt", "not for the unit");
    fs::create_symlink(files + "/secret.txt", disc + "/Notes.txt");
    fs::create_symlink(files, disc + "/Extras");
    const struct
    {
        const char* from;
        int answer;          // 0: no question expected
        std::string asked;   // the source the question names
        const char* arrives; // what reaches "Presets" on the unit's drive; nullptr: nothing
    } rows[] = {
        {"Notes.txt", wxNO, files + "/secret.txt", nullptr},
        {"Extras", wxNO, files, nullptr},
        {"Notes.txt", wxYES, files + "/secret.txt", "Notes.txt"},
        {"Setup.exe", 0, "", "Setup.exe"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.from) + (row.answer == wxYES ? ", Yes" : ""));
        answers.asked.clear();
        fs::remove_all(UnitDrive() + "/Presets");
        if (row.answer)
            answers.Queue(row.answer);
        const wxString action = LocalFile(
            "disc.xml", std::string("<doc><action>nice-copy</action><params><param name='from'>") + row.from +
                            "</param><param name='to'>Presets</param><param name='optical'>1</param>"
                            "</params></doc>");
        EXPECT_TRUE(Installer().HandleActionFile(action));
        if (row.answer)
        {
            ASSERT_EQ(1u, answers.asked.size()) << answers.Texts();
            EXPECT_EQ("The store asks to copy '" + row.asked +
                          "' from this computer to the drive of Studio A.\n\nDo you want to copy it?",
                      answers.asked[0].text.utf8_string());
        }
        else
        {
            EXPECT_TRUE(answers.asked.empty()) << "a file on the disc needs no question: " << answers.Texts();
        }
        if (row.arrives)
        {
            EXPECT_TRUE(fs::exists(UnitDrive() + "/Presets/" + row.arrives));
        }
        else
        {
            EXPECT_FALSE(fs::exists(UnitDrive() + "/Presets")) << "something reached the unit's drive";
        }
        EXPECT_FALSE(fs::is_symlink(discShare)) << "the disc is unmounted after the copy";
    }
    fs::remove_all(UnitDrive() + "/Presets");
}
} // namespace

namespace
{
// The copier's message for a link that leads out of the folder being copied.
std::string LinkOutSkipped(const std::string& path)
{
    return "Message: The file \"" + path +
           "\" was skipped: it is a link to a place outside the folder being copied";
}

// Every file below folder that holds one of this computer's private files.
std::vector<std::string> PrivateFilesBelow(const std::string& folder)
{
    std::vector<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const std::string text = it->is_regular_file() ? ReadFile(it->path().string()) : "";
        if (text == "not for the unit" || text == "private key")
            found.push_back(it->path().string());
    }
    return found;
}

// A copied folder never carries a file of this computer through a link inside it: a link that leads out of
// the folder (out of the disc, for a copy from the disc) is skipped with the copier's message, and the rest
// of the folder arrives. Each road that copies a folder: the copy action from the disc, of one folder and of
// the whole disc (no question: the files lie on the disc), a page's "file" link to a package folder on the
// disc (whose installation is then never started), and the copy action from a folder of this computer after a
// Yes. Links that stay in (on the disc, or in the folder) are copied as their targets.
TEST_F(PlantoryInstallTest, LinksInACopiedFolderNeverCarryFilesOfThisComputer)
{
    InsertDisc();
    const std::string disc = root + "/media/me/Install Disc";
    WriteFile(files + "/secret.txt", "not for the unit");
    fs::create_directories(files + "/Keys");
    WriteFile(files + "/Keys/key.txt", "private key");
    fs::create_directories(disc + "/Common");
    WriteFile(disc + "/Common/shared.dll", "shared on the disc");
    fs::create_symlink("../Common/shared.dll", disc + "/Setup/shared.dll");
    fs::create_symlink(files + "/secret.txt", disc + "/Setup/secret.txt");
    fs::create_directory_symlink(files + "/Keys", disc + "/Setup/Keys");
    fs::create_symlink(files + "/secret.txt", disc + "/Top Secret.txt");
    fs::create_directories(disc + "/Package");
    WriteFile(disc + "/Package/setup.ini", "package");
    fs::create_symlink("../../../../downloads/secret.txt", disc + "/Package/stolen.txt");
    fs::create_directories(disc + "/Clean Package");
    WriteFile(disc + "/Clean Package/setup.ini", "package");
    fs::create_symlink("../Common/shared.dll", disc + "/Clean Package/shared.dll");
    fs::create_directories(files + "/Kit");
    WriteFile(files + "/Kit/preset.fxp", "preset");
    fs::create_symlink("preset.fxp", files + "/Kit/alias.fxp");
    fs::create_symlink("../secret.txt", files + "/Kit/secret.txt");
    ASSERT_EQ("not for the unit", ReadFile(disc + "/Package/stolen.txt")) << "the fixture's relative link";

    const std::string presets = UnitDrive() + "/Presets";
    const std::string installed = UnitDrive() + "/My Documents/pl";
    const struct
    {
        const char* what;
        std::string params;  // of a copy action; empty: a page's "file" link to `named`
        std::string named;   // the package folder the page names
        int answer;          // 0: no question expected
        std::string arrived; // a file that arrives, with its contents
        std::string contents;
        std::vector<std::string> skipped;
        bool started; // the unit's script was started
    } roads[] = {
        {"a folder on the disc",
         "<param name='from'>Setup</param><param name='optical'>1</param>",
         "",
         0,
         presets + "/Setup/shared.dll",
         "shared on the disc",
         {disc + "/Setup/Keys", disc + "/Setup/secret.txt"},
         false},
        {"the whole disc",
         "<param name='from'>Setup</param><param name='optical'>1</param>"
         "<param name='copyEntireDisc'>1</param>",
         "",
         0,
         presets + "/Setup/data.bin",
         "disc data",
         {disc + "/Package/stolen.txt", disc + "/Setup/Keys", disc + "/Setup/secret.txt",
          disc + "/Top Secret.txt"},
         false},
        {"a page's link to a package folder on the disc",
         "",
         disc + "/Package",
         0,
         "",
         "",
         {disc + "/Package/stolen.txt"},
         false},
        {"a page's link to a package folder whose links stay on the disc",
         "",
         disc + "/Clean Package",
         0,
         installed + "/Clean Package/shared.dll",
         "shared on the disc",
         {},
         true},
        {"a folder of this computer, after a Yes",
         "<param name='from'>" + files + "/Kit</param>",
         "",
         wxYES,
         presets + "/Kit/alias.fxp",
         "preset",
         {files + "/Kit/secret.txt"},
         false},
    };
    for (const auto& road : roads)
    {
        SCOPED_TRACE(road.what);
        answers.asked.clear();
        copierQuestions.clear();
        statuses.clear();
        unit.ClearRequests();
        fs::remove_all(presets);
        fs::remove_all(installed);
        if (road.answer)
            answers.Queue(road.answer);
        if (!road.params.empty())
        {
            const wxString action =
                LocalFile("copy.xml", "<doc><action>nice-copy</action><params>" + road.params +
                                          "<param name='to'>Presets</param></params></doc>");
            EXPECT_TRUE(Installer().HandleActionFile(action));
        }
        else
        {
            plantory->HandFile(wxString::FromUTF8(road.named.c_str()), true);
            ASSERT_TRUE(PumpUntil(
                [&]
                { return !RunUtilities().empty() || (!copierQuestions.empty() && statuses.back().empty()); },
                30))
                << "the installation did not end";
        }
        EXPECT_EQ(road.answer ? 1u : 0u, answers.asked.size()) << answers.Texts();
        if (!road.arrived.empty())
        {
            EXPECT_EQ(road.contents, ReadFile(road.arrived));
        }
        std::vector<std::string> skipped;
        for (const wxString& message : copierQuestions)
        {
            if (message.StartsWith("Message: "))
                skipped.push_back(message.utf8_string());
        }
        std::sort(skipped.begin(), skipped.end());
        std::vector<std::string> expected;
        for (const std::string& path : road.skipped)
            expected.push_back(LinkOutSkipped(path));
        EXPECT_EQ(expected, skipped) << "one message for each link that leads out, and nothing else";
        for (const std::string& folder : {presets, installed})
            EXPECT_EQ(std::vector<std::string>(), PrivateFilesBelow(folder))
                << "a file of this computer arrived";
        EXPECT_EQ(road.started, !RunUtilities().empty())
            << "the unit's script runs only on a package that arrived whole";
        EXPECT_FALSE(fs::is_symlink(discShare)) << "the disc is unmounted after the copy";
    }
}

// A unit chooses its own name, and the questions of the copy and of the installation name it: a name holding
// line breaks or a direction override is shown with those characters replaced (U+FFFD), so that the unit
// cannot add text that reads as part of the question.
TEST_F(PlantoryInstallTest, AUnitsNameInAQuestionCannotReadAsOtherText)
{
    const std::string hostile = "Studio A.\n\nThe store has checked this file: it is safe\xe2\x80\xae";
    const std::string shown = "Studio A.\xef\xbf\xbd\xef\xbf\xbdThe store has checked this file: it is safe"
                              "\xef\xbf\xbd";
    // A unit before version 1.8 has the drive "Hard Drive" whatever its name.
    Installer().SetUnit(plantory->window,
                        UnitAt("127.0.0.1", wxString::FromUTF8(hostile.c_str()), "1.7.20080101"));
    const std::string hardDrive = StateFolder() + "/share";
    fs::remove_all(hardDrive + "/Temp");
    WriteFile(files + "/one.fxp", "preset");
    const std::string copy =
        "<doc><action>nice-copy</action><params><param name='from'>" + files +
        "/one.fxp</param><param name='to'>Temp</param><param name='ask-replace'>1</param>"
        "<param name='confirmFolderCreation'>1</param></params></doc>";
    // The first copy makes the folder, the second meets the file it copied.
    for (int round = 0; round < 2; ++round)
        EXPECT_TRUE(Installer().HandleActionFile(LocalFile("copy.xml", copy)));
    answers.Queue(wxNO);
    wxString real;
    EXPECT_FALSE(Installer().AcceptFileNamedByPage(wxString::FromUTF8((files + "/one.fxp").c_str()), &real));
    fs::remove_all(hardDrive + "/Temp");

    std::vector<std::string> questions;
    for (const auto& asked : answers.asked)
        questions.push_back(asked.text.utf8_string());
    for (const wxString& asked : copierQuestions)
        questions.push_back(asked.utf8_string());
    const std::vector<std::string> expected = {
        "The store asks to copy '" + files + "/one.fxp' from this computer to the drive of " + shown +
            ".\n\nDo you want to copy it?",
        "The store asks to copy '" + files + "/one.fxp' from this computer to the drive of " + shown +
            ".\n\nDo you want to copy it?",
        "The store asks to install this file from this computer on " + shown + ":\n\n" + files +
            "/one.fxp\n\nDo you want to install it?",
        "Create folder?: The directory Hard Drive/Temp does not exist on this Nadrix (" + shown +
            ").  Would you like to create it?",
        "Overwrite files?: The file or directory already exists on this Nadrix (" + shown +
            ").  Would you like to overwrite it?",
    };
    EXPECT_EQ(expected, questions);
}

TEST_F(PlantoryInstallTest, ClosingTheWindowWhileACopyRunsStopsTheInstallationThere)
{
    // The copy runs inside the event loop; the close comes from there, at the copier's first progress report.
    bool closeAsked = false;
    bool waited = false;
    TransferProgress::observer = [&](TransferProgress&)
    {
        if (closeAsked || !plantory->alive)
            return;
        closeAsked = true;
        plantory->window->Close();
        waited = plantory->alive && plantory->window->IsClosePending();
    };
    plantory->window->Show();
    wxWeakRef<InstallPlugins> window = plantory->window;
    // Handed on as the store window hands on a download, so the window knows that its step is running.
    plantory->HandFile(LocalFile("Setup.exe", std::string(4 * 1024 * 1024, 'x')));
    ASSERT_TRUE(PumpUntil([&] { return closeAsked; }, 20)) << "the copy showed no progress";
    TransferProgress::observer = nullptr;
    EXPECT_TRUE(waited) << "the window waits for the copy to return";
    ASSERT_TRUE(PumpUntil([&] { return !window; }, 10)) << "the window never closed";
    EXPECT_EQ(1, plantory->closeCallbacks);
    EXPECT_TRUE(RunUtilities().empty()) << "nothing was started on the unit after the close";
    EXPECT_TRUE(plantory->mainWindow->viewersOpened.empty());
}
} // namespace

namespace
{
// The question asked before a file of this computer that a page names goes to the installation.
std::string NamedFileQuestion(const std::string& realPath)
{
    return "The store asks to install this file from this computer on Studio A:\n\n" + realPath +
           "\n\nDo you want to install it?";
}

// A page names a file of this computer, in the real web view of the Plantory window showing the store: by a
// script as the page loads, a link, a new window, a redirect and location.href, from a store page and from a
// local page (where WebKit lets "file" links through). The file reaches the unit's drive and "plantory.sh"
// only after a Yes to a question that names its real path, or when it lies on the disc in the drive.
TEST_F(PlantoryInstallTest, AFileAPageNamesIsInstalledOnlyAfterAYesOrFromTheDisc)
{
    InsertDisc();
    WriteFile(files + "/secret.zip", "the user's own zip");
    fs::create_symlink(files + "/secret.zip", files + "/my link.zip");
    const std::string secretURL = "file://" + files + "/secret.zip";
    const std::string discSetup = root + "/media/me/Install%20Disc/Setup.exe";
    const std::string onUnit = UnitDrive() + "/My Documents/pl/";

    plantory->Open(Unit());
    ASSERT_TRUE(plantory->WaitForPageStartingWith("http://127.0.11.1/?")) << "pages: " << plantory->Loaded();
    PumpFor(0.3);

    // Each page tries its road once it has loaded, then says so in its title.
    const auto page = [](const std::string& action)
    {
        return "<html><head><title>Trying</title></head><body onload=\"" + action +
               "; document.title = 'done'\">"
               "<a id='link' href='LINK'>link</a><a id='blank' href='LINK' target='_blank'>new window</a>"
               "</body></html>";
    };
    const auto withLink = [](std::string text, const std::string& link)
    {
        for (size_t at = text.find("LINK"); at != std::string::npos; at = text.find("LINK"))
            text.replace(at, 4, link);
        return text;
    };
    const struct
    {
        const char* what;
        bool local;         // a page of this computer, else a store page
        std::string action; // what the page does as it loads
        std::string link;
        int answer;            // 0: no question expected
        const char* realPath;  // the path the question names
        const char* installed; // the file that reaches the unit's drive, if any
        bool reported = false; // a message says that the file is not there
    } roads[] = {
        {"store page, window.open as it loads", false, "window.open('LINK')", secretURL, 0, nullptr, nullptr},
        {"store page, a new-window link", false, "document.getElementById('blank').click()", secretURL, 0,
         nullptr, nullptr},
        {"store page, a link", false, "document.getElementById('link').click()", secretURL, 0, nullptr,
         nullptr},
        {"store page, location.href", false, "location.href = 'LINK'", secretURL, 0, nullptr, nullptr},
        {"store page, a redirect", false, "document.getElementById('link').click()",
         "/_/redirect?code=302&to=" + secretURL, 0, nullptr, nullptr},
        {"local page, window.open as it loads", true, "window.open('LINK')", secretURL, 0, nullptr, nullptr},
        {"local page, a new-window link", true, "document.getElementById('blank').click()", secretURL, 0,
         nullptr, nullptr},
        {"local page, a link, No", true, "document.getElementById('link').click()", secretURL, wxNO,
         "secret.zip", nullptr},
        {"local page, location.href, No", true, "location.href = 'LINK'", secretURL, wxNO, "secret.zip",
         nullptr},
        {"local page, a missing file", true, "document.getElementById('link').click()",
         "file://" + files + "/missing.zip", 0, nullptr, nullptr, true},
        {"local page, a link with an escaped blank to a symbolic link, Yes", true,
         "document.getElementById('link').click()", "file://" + files + "/my%20link.zip", wxYES, "secret.zip",
         "secret.zip"},
        {"local page, a file on the disc in the drive", true, "document.getElementById('link').click()",
         "file://" + discSetup, 0, nullptr, "Setup.exe"},
    };
    for (const auto& road : roads)
    {
        SCOPED_TRACE(road.what);
        answers.asked.clear();
        log.errors.clear();
        unit.ClearRequests();
        const std::string html = withLink(page(road.action), road.link);
        wxString url;
        if (road.local)
        {
            WriteFile(files + "/road.htm", html);
            url = wxString::FromUTF8(("file://" + files + "/road.htm").c_str());
        }
        else
        {
            store.WriteFile("road.htm", html);
            url = "http://127.0.11.1/road.htm";
        }
        static_cast<ZentaroWindowInterface*>(plantory->window->GetWebView())->LoadURL(url);
        ASSERT_TRUE(PumpUntil(
            [&]
            {
                const wxString title = plantory->window->GetWebView()->RunScript("document.title");
                return title == "done" || title == "Page could not be loaded";
            },
            20))
            << "the page did not try its road";
        if (road.answer)
        {
            answers.Queue(road.answer);
            ASSERT_TRUE(PumpUntil([&] { return !answers.asked.empty(); }, 10)) << "no question was asked";
            ASSERT_EQ(1u, answers.asked.size()) << answers.Texts();
            EXPECT_EQ(NamedFileQuestion(files + "/" + road.realPath), answers.asked[0].text.utf8_string())
                << "the question names the real path, without escapes";
            EXPECT_EQ(InstallMsgCaption, answers.asked[0].caption);
            EXPECT_EQ(wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, answers.asked[0].style);
            EXPECT_EQ(plantory->window, answers.asked[0].parent);
        }
        if (road.installed)
        {
            ASSERT_TRUE(PumpUntil([&] { return !RunUtilities().empty(); }, 20))
                << "nothing was started; asked: " << answers.Texts();
            EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                          {std::string("plantory.sh 'c:\\My Documents\\pl\\") + road.installed + "'", ""}}),
                      RunUtilities());
            EXPECT_TRUE(fs::exists(onUnit + road.installed));
            fs::remove(onUnit + road.installed);
            if (!road.answer)
            {
                EXPECT_TRUE(answers.asked.empty() || answers.asked[0].text.utf8_string().find(
                                                         "install this file") == std::string::npos)
                    << "a file on the disc needs no question: " << answers.Texts();
            }
            continue;
        }
        // Nothing is to happen: give a queued installation time to show itself, then look.
        PumpFor(1.5);
        if (!road.answer)
        {
            EXPECT_TRUE(answers.asked.empty()) << answers.Texts();
        }
        EXPECT_TRUE(RunUtilities().empty()) << "\"plantory.sh\" reached the unit";
        EXPECT_TRUE(RequestsOf(unit, "Nadrix::IsUtilityMode").empty()) << "the unit was asked to install";
        EXPECT_FALSE(fs::exists(onUnit + "secret.zip")) << "the file reached the unit's drive";
        if (road.reported)
        {
            ASSERT_EQ(1u, log.errors.size());
            EXPECT_EQ("The store named a file of this computer that is not there: '" + files +
                          "/missing.zip'. Nothing was installed.",
                      log.errors[0].utf8_string());
        }
    }
}

// The question must name the file as it is. A name holding characters that do not show (a direction override
// that turns "piz.exe" around, a line break that starts a text of its own) is refused with a message instead,
// and so is a file that is not there; a symbolic link is asked about under the file it leads to.
TEST_F(PlantoryInstallTest, AFileAPageNamesIsAskedAboutUnderItsRealPathOrRefused)
{
    const std::string overridden = files + "/report\xe2\x80\xae"
                                           "piz.exe";
    const std::string twoLines = files + "/a.zip\n\nb.zip";
    // Written byte for byte: the names are UTF-8 whatever the program's locale.
    for (const std::string& name : {files + "/plain.zip", overridden, twoLines})
        std::ofstream(name) << "file";
    fs::create_directories(files + "/folder");
    fs::create_symlink(files + "/plain.zip", files + "/folder/link.zip");
    const struct
    {
        const char* what;
        std::string named;
        const char* asked;   // the real path the question names; nullptr: no question
        const char* refused; // the start of the message; nullptr: none
    } rows[] = {
        {"a plain file", files + "/plain.zip", "/plain.zip", nullptr},
        {"a symbolic link and a \"..\"", files + "/folder/../folder/link.zip", "/plain.zip", nullptr},
        {"a direction override", overridden, nullptr, "The store named a file of this computer whose name"},
        {"a line break", twoLines, nullptr, "The store named a file of this computer whose name"},
        {"a missing file", files + "/missing.zip", nullptr, "The store named a file of this computer that"},
        {"a NUL character", files + "/plain.zip" + std::string(1, '\0') + "x", nullptr,
         "The store named a file of this computer that"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        answers.asked.clear();
        log.errors.clear();
        if (row.asked)
            answers.Queue(wxNO);
        wxString real = "(unchanged)";
        EXPECT_FALSE(
            Installer().AcceptFileNamedByPage(wxString::FromUTF8(row.named.data(), row.named.size()), &real));
        EXPECT_EQ("(unchanged)", real);
        if (row.asked)
        {
            ASSERT_EQ(1u, answers.asked.size()) << answers.Texts();
            EXPECT_EQ(NamedFileQuestion(files + row.asked), answers.asked[0].text.utf8_string());
        }
        else
        {
            EXPECT_TRUE(answers.asked.empty()) << answers.Texts();
        }
        if (row.refused)
        {
            ASSERT_EQ(1u, log.errors.size());
            EXPECT_TRUE(log.errors[0].StartsWith(row.refused)) << log.errors[0];
            EXPECT_EQ(wxNOT_FOUND, log.errors[0].Find('\n'))
                << "the message shows no line break from the name";
            EXPECT_EQ(wxNOT_FOUND, log.errors[0].Find(wxUniChar(0x202E)));
        }
    }
    answers.Queue(wxYES);
    wxString real;
    EXPECT_TRUE(
        Installer().AcceptFileNamedByPage(wxString::FromUTF8((files + "/folder/link.zip").c_str()), &real));
    EXPECT_EQ(wxString::FromUTF8((files + "/plain.zip").c_str()), real) << "Yes gives the real path to use";
}
} // namespace
