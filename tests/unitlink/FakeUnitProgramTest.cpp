// The fake_unit program as other test programs use it: started as a child process, changed through its state
// file while it runs, logging each request, holding viewer connections, and stopping on SIGTERM.
#include "UnitLinkTestSupport.h"

#include "unitlink/NadrixCommands.h"

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// The path comes from the build folder, so the program must have been built before this test runs.
const std::string FakeUnitProgram = NADRIX_BINARY_DIR "/bin/fake_unit";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opens a fresh socket for each ask and closes it at once; true only when something accepts
// connections at that address and port.
bool ConnectsTo(const std::string& address, unsigned short port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return ok;
}

// Removes only the log and state files the tests write, then the folder itself.
class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/nadrix-fakeunit.XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir()
    {
        for (const char* name : {"/log", "/state"})
            unlink((path + name).c_str());
        rmdir(path.c_str());
    }
    std::string path;
};
} // namespace

TEST(FakeUnitProgram, AnswersFromItsOptionsAndItsStateFileAndLogsEachRequest)
{
    // Each test uses a loopback address of its own, so that its unit's ports never collide with
    // another test's.
    const std::string address = "127.0.11.1";
    TempDir dir;
    const std::string log = dir.path + "/log";
    const std::string stateFile = dir.path + "/state";
    // A model name that is not plain ASCII shows that UTF-8 text comes back unchanged.
    const std::string model = "Nadr\xC3\xAFx Studio";
    FakeUnitProcess process;
    std::string error;
    ASSERT_TRUE(process.Start(FakeUnitProgram,
                              {"--address", address, "--version", "1.8.20090101", "--model", model,
                               "--serial", "ABC", "--viewer-ports", "--log", log, "--state", stateFile},
                              &error))
        << error;

    const wxString host = FromUtf8(address);
    NadrixXMLRPC client;
    wxString version;
    wxString info;
    ASSERT_TRUE(Nadrix::GetVersionInfo(client, host, &version, &info)) << Utf8(client.lastError);
    EXPECT_EQ("1.8.20090101", Utf8(version));
    EXPECT_EQ(model, Utf8(info));

    // The temporary stream is closed at the end of this statement, and the program reads its state
    // file again before each request, so the very next call already sees version 1.7.1; "fault."
    // followed by a method name makes that method fail with the given text, and lines starting
    // with "#" are skipped.
    std::ofstream(stateFile)
        << "# changed while running\nversion=1.7.1\nfault.Nadrix::GetSerial=unit offline\n"
           "utility_mode=1\n";
    ASSERT_TRUE(Nadrix::GetVersionInfo(client, host, &version, &info)) << Utf8(client.lastError);
    EXPECT_EQ("1.7.1", Utf8(version));
    wxString serial;
    EXPECT_FALSE(Nadrix::GetSerial(client, host, &serial));
    EXPECT_EQ("unit offline", Utf8(client.lastError));
    bool utility = false;
    ASSERT_TRUE(Nadrix::IsUtilityMode(client, host, &utility));
    EXPECT_TRUE(utility);
    EXPECT_TRUE(Nadrix::RunUtility(client, host, "plantory.sh\tinstall", FromUtf8("Pl\xC3\xA4ntory")));

    // Ports 5900 and 5901 accept connections only because --viewer-ports was given.
    EXPECT_TRUE(ConnectsTo(address, 5900));
    EXPECT_TRUE(ConnectsTo(address, 5901));
    EXPECT_EQ(0, process.Stop()) << "exits cleanly on SIGTERM";
    EXPECT_FALSE(ConnectsTo(address, 52000)) << "nothing listens after the stop";

    // Each request is one line: the method, then its arguments separated by tabs, with a tab
    // inside an argument written as a backslash and "t".
    EXPECT_EQ("Nadrix::GetVersionInfo\n"
              "Nadrix::GetVersionInfo\n"
              "Nadrix::GetSerial\n"
              "Nadrix::IsUtilityMode\n"
              "Nadrix::RunUtility\tplantory.sh\\tinstall\tPl\xC3\xA4ntory\n",
              ReadFile(log));
}

// A unit started inside this test already holds port 52000 on the address, so the child fails and
// says why on its error line; an unknown --set key is refused before it tries to listen.
TEST(FakeUnitProgram, SaysWhyItCannotStart)
{
    const std::string address = "127.0.11.2";
    FakeUnit holder(address);
    ASSERT_TRUE(holder.Start());
    FakeUnitProcess process;
    std::string error;
    EXPECT_FALSE(process.Start(FakeUnitProgram, {"--address", address}, &error));
    EXPECT_NE(std::string::npos, error.find("cannot listen on 127.0.11.2:52000")) << error;
    EXPECT_FALSE(process.Start(FakeUnitProgram, {"--address", address, "--set", "mode=sideways"}, &error));
}
