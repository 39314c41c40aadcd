// The program's command line: one optional parameter names the unit to preselect. The application object's
// own table and handler are run through wx's parser as wxApp::OnInit runs them; the program itself is started
// to see a wrong command line refused.
#include "AppTestSupport.h"

#include "app/NadrixRemoteApp.h"

#include <wx/process.h>

#include <memory>

using namespace apptest;

namespace
{
struct ParseResult
{
    int parseStatus;
    wxString hostToPreselect;
};

// Runs the given arguments through wx's parser with the application's own table, as wxApp::OnInit
// does. OnCmdLineParsed is called only when the parse succeeds. The result carries the parse
// status and whatever hostToPreselect then holds (empty when the parse failed).
ParseResult ParseWithTheApp(const std::vector<std::string>& arguments)
{
    // A second application object makes itself the current one, and forgets the current one when it goes:
    // the test program's stays current throughout.
    struct Restore
    {
        wxAppConsole* running = wxApp::GetInstance();
        ~Restore() { wxApp::SetInstance(running); }
    } restore;
    // Making the object leaves it current. The next line puts the running application back at
    // once. Restore, declared first and so destroyed last, puts it back again after the object's
    // destructor has cleared the current one.
    std::unique_ptr<NadrixRemoteApp> app(new NadrixRemoteApp());
    wxApp::SetInstance(restore.running);

    std::vector<char*> argv;
    std::string program = "nadrixremote";
    argv.push_back(&program[0]);
    // Copies of the arguments supply the writable char pointers that argv needs. They stay alive
    // until the parse ends.
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies)
        argv.push_back(&argument[0]);
    // The null ends argv but is left out of the count. With two parameters argv holds 4 pointers
    // and the count is 3.
    argv.push_back(nullptr);

    wxCmdLineParser parser(int(argv.size() - 1), argv.data());
    app->OnInitCmdLine(parser);
    ParseResult result;
    // Passing false keeps the usage text out of the test's output on a refusal.
    result.parseStatus = parser.Parse(false);
    if (result.parseStatus == 0)
    {
        EXPECT_TRUE(app->OnCmdLineParsed(parser));
    }
    result.hostToPreselect = app->hostToPreselect;
    return result;
}

struct CommandLineRow
{
    const char* what;
    std::vector<std::string> arguments;
    int parseStatus;
    const char* hostToPreselect;
};

TEST(CommandLineTest, OneOptionalParameterIsTheUnitToPreselect)
{
    const CommandLineRow rows[] = {
        {"no parameter", {}, 0, ""},
        {"a unit name", {"Studio A"}, 0, "Studio A"},
        {"an address", {"192.168.1.20"}, 0, "192.168.1.20"},
        {"an empty parameter", {""}, 0, ""},
        {"a name with quotes and a dollar", {"Bob's $HOME; x"}, 0, "Bob's $HOME; x"},
        {"two parameters", {"Studio A", "Studio B"}, -1, ""},
    };
    for (const CommandLineRow& row : rows)
    {
        ParseResult result = ParseWithTheApp(row.arguments);
        // Only success against refusal is compared, so a row's -1 stands for any nonzero status.
        EXPECT_EQ(result.parseStatus != 0, row.parseStatus != 0) << row.what;
        EXPECT_EQ(result.hostToPreselect, row.hostToPreselect) << row.what;
    }
}

TEST(CommandLineTest, TheProgramRefusesTwoParametersWithoutOpeningAWindow)
{
    PrivateHome home;
    wxString program = wxString(NADRIX_BINARY_DIR) + "/bin/nadrixremote";
    const char* argv[] = {nullptr, "Studio A", "Studio B", nullptr};
    std::string path = program.utf8_str().data();
    // argv[0] points into path, which has to outlive the wxExecute call below.
    argv[0] = path.c_str();

    struct Ended : wxProcess
    {
        bool done = false;
        int status = 0;
        void OnTerminate(int, int exitStatus) override
        {
            status = exitStatus;
            done = true;
        }
    } ended;
    ended.Redirect(); // the usage text goes to the pipe, not into the test's output
    long pid = wxExecute(argv, wxEXEC_ASYNC, &ended);
    ASSERT_NE(pid, 0) << "could not start " << path;
    // The bound is 30 seconds. A program that is still running then is killed, so it does not
    // outlive the test.
    bool finished = PumpUntil([&] { return ended.done; }, 30);
    if (!finished)
        wxProcess::Kill(pid, wxSIGKILL);
    ASSERT_TRUE(finished) << "the program kept running with two parameters";
    EXPECT_NE(ended.status, 0) << "a refused command line ends the program with a failure status";
    // PrivateHome points HOME at an empty folder, so any settings file there was written by this
    // run.
    EXPECT_FALSE(wxFileExists(home.SettingsFile())) << "no window was created, so nothing was stored";
}
TEST(CommandLineTest, HelpPrintsTheUsageAndEndsSuccessfullyEvenWithoutADisplay)
{
    wxString program = wxString(NADRIX_BINARY_DIR) + "/bin/nadrixremote";
    for (const char* option : {"--help", "-h"})
    {
        SCOPED_TRACE(option);
        wxArrayString output, errors;
        wxExecuteEnv environment;
        // The run starts from this process's environment without DISPLAY and WAYLAND_DISPLAY, so
        // help must work with no display at all.
        wxGetEnvMap(&environment.env);
        environment.env.erase("DISPLAY");
        environment.env.erase("WAYLAND_DISPLAY");
        const char* argv[] = {nullptr, option, nullptr};
        std::string path = program.utf8_str().data();
        argv[0] = path.c_str();
        // The argv form gives the exit status. The second run, given the command as one string,
        // collects standard output.
        long status = wxExecute(argv, wxEXEC_SYNC, nullptr, &environment);
        EXPECT_EQ(status, 0);
        wxExecute(program + " " + option, output, errors, wxEXEC_SYNC, &environment);
        wxString text = wxJoin(output, '\n');
        EXPECT_NE(text.Find("Usage: nadrixremote"), wxNOT_FOUND) << "standard output: " << text;
        EXPECT_NE(text.Find("HOST to preselect"), wxNOT_FOUND);
    }
}
} // namespace
