// Starting a program with posix_spawn and watching its end through a GLib child watch on the default main
// context, which wxGTK runs.
#include "linux/WatchedChild.h"

#include "linux/SpawnInOwnGroup.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Only the end of a long output is read back; a message needs its last lines.
constexpr size_t kTailBytes = 4096;
// PrintableTail keeps only this many of the last non-blank lines; for example, of 20 lines the
// first 8 are dropped.
constexpr size_t kTailLines = 12;
// A longer line is cut to this many characters, with an ellipsis added.
constexpr size_t kLineCharacters = 200;

// A file in the temporary folder that no other program can open: it has no name from the start (O_TMPFILE)
// or loses it at once.
int OpenNamelessFile()
{
    const char* folder = g_get_tmp_dir();
    // O_TMPFILE makes an unnamed file in the folder. O_APPEND makes the child's standard output
    // and error, both duplicated from this descriptor, add at the end rather than write over each
    // other.
    int fd = open(folder, O_TMPFILE | O_RDWR | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string pattern = std::string(folder) + "/nadrixremote-output-XXXXXX";
    // This is the fallback when O_TMPFILE fails. The file is named only until unlink, and its data
    // lives on while any descriptor stays open.
    fd = mkostemp(&pattern[0], O_APPEND | O_CLOEXEC);
    if (fd >= 0)
        unlink(pattern.c_str());
    return fd;
}

std::string ReadTail(int fd, bool* wasCut)
{
    *wasCut = false;
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size <= 0)
        return std::string();
    const off_t size = info.st_size;
    // For a 10000-byte output, start is 5904, so only the last 4096 bytes are read, and wasCut
    // tells PrintableTail to drop the partial first line.
    const off_t start = size > off_t(kTailBytes) ? size - off_t(kTailBytes) : 0;
    *wasCut = start > 0;
    std::string bytes(size_t(size - start), '\0');
    size_t got = 0;
    while (got < bytes.size())
    {
        // pread reads at an explicit offset and leaves the file position alone. A read error or
        // end of file stops the loop, and the bytes read so far are kept.
        ssize_t count = pread(fd, &bytes[got], bytes.size() - got, start + off_t(got));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        got += size_t(count);
    }
    bytes.resize(got);
    return bytes;
}

// Holds the state of one started child. The GLib child watch holds it, and FreeWatch deletes it
// when the watch source goes.
struct Watch
{
    int outputFd = -1;
    WatchedChild::EndedFunction ended;
};

void ChildEnded(GPid pid, gint waitStatus, gpointer data)
{
    auto* watch = static_cast<Watch*>(data);
    wxString printed;
    if (watch->outputFd >= 0)
    {
        bool wasCut = false;
        const std::string tail = ReadTail(watch->outputFd, &wasCut);
        printed = WatchedChild::PrintableTail(tail, wasCut);
        // Reset so that FreeWatch, which runs when the source is removed, does not close the
        // descriptor a second time.
        close(watch->outputFd);
        watch->outputFd = -1;
    }
    g_spawn_close_pid(pid);
    if (watch->ended)
        watch->ended(waitStatus, printed);
}

void FreeWatch(gpointer data)
{
    auto* watch = static_cast<Watch*>(data);
    // Reached when the watch is removed without ChildEnded having closed the file.
    if (watch->outputFd >= 0)
        close(watch->outputFd);
    delete watch;
}
} // namespace

long WatchedChild::Start(const std::vector<std::string>& argv, bool keepOutput, EndedFunction ended,
                         wxString* error)
{
    // With no program name there is nothing to start; 0 reports the failure.
    if (argv.empty())
    {
        *error = std::strerror(EINVAL);
        return 0;
    }
    int outputFd = -1;
    if (keepOutput)
    {
        outputFd = OpenNamelessFile();
        if (outputFd < 0)
        {
            *error = std::strerror(errno);
            return 0;
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFd >= 0)
    {
        posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
        posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    }
    else
    {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // A process group of its own, so that the whole group can be stopped.
    pid_t pid = -1;
    const int spawnError = SpawnInOwnGroup(argv, &actions, &pid);
    posix_spawn_file_actions_destroy(&actions);
    if (spawnError != 0)
    {
        // No Watch owns the file yet, so it is closed here.
        if (outputFd >= 0)
            close(outputFd);
        *error = std::strerror(spawnError);
        return 0;
    }

    auto* watch = new Watch;
    watch->outputFd = outputFd;
    watch->ended = std::move(ended);
    // The watch runs on the default main context, reaps the child, and owns watch from here on.
    g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, ChildEnded, watch, FreeWatch);
    return long(pid);
}

wxString WatchedChild::StatusText(int waitStatus)
{
    if (WIFSIGNALED(waitStatus))
        return wxString::Format("signal %d", WTERMSIG(waitStatus));
    // A status that is neither an exit nor a signal shows as "exit status -1".
    return wxString::Format("exit status %d", WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1);
}

bool WatchedChild::Succeeded(int waitStatus)
{
    return WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 0;
}

wxString WatchedChild::PrintableTail(const std::string& bytes, bool wasCut)
{
    // Replaces invalid bytes, such as a character split by the 4096-byte cut.
    gchar* valid = g_utf8_make_valid(bytes.data(), gssize(bytes.size()));
    wxString text = wxString::FromUTF8(valid);
    g_free(valid);
    if (wasCut)
        text = text.AfterFirst('\n');
    text.Replace("\r\n", "\n");

    std::vector<wxString> lines;
    wxString line;
    auto endLine = [&]
    {
        line.Trim(true).Trim(false);
        if (line.length() > kLineCharacters)
            line = line.Left(kLineCharacters) + wxString::FromUTF8("\xE2\x80\xA6");
        if (!line.empty())
            lines.push_back(line);
        line.clear();
    };
    for (wxUniChar c : text)
    {
        if (c == '\n')
            endLine();
        else if (c == '\r')
            line.clear(); // a line drawn over itself shows its last state
        else if (c == '\t')
            line += ' ';
        else if (c >= 0x20 && c != 0x7f && !(c >= 0x80 && c < 0xa0))
            line += c;
    }
    endLine();
    // Keeps the last kTailLines lines.
    if (lines.size() > kTailLines)
        lines.erase(lines.begin(), lines.end() - kTailLines);
    wxString result;
    for (const wxString& kept : lines)
        result += (result.empty() ? "" : "\n") + kept;
    return result;
}
