// Opening the settings file with environment-variable expansion off (wx expands "$NAME" and "${NAME}" in
// every value it reads unless told not to), writing it through a symbolic link, judging its lines as
// wxFileConfig's parser reads them, and setting a file with unreadable lines aside.
#include "Settings.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stream.h>

#include <glib.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* const configName = "NadrixRemote";
// Names tried for the file set aside before giving up (FILE.bad, FILE.bad.2, ...).
const int maxSetAsideNames = 100;
// Symbolic links followed from the settings file before it counts as a loop, as the kernel counts them.
const int maxLinks = 40;

// The store the program uses. Its own saving on destruction runs with the toolkit's log silenced; a store
// made from the readable lines of a file that still holds unreadable ones has no file and writes nothing,
// and a store for a file that may not be replaced (see SettingsFileTarget) fails to save.
class SettingsStore : public wxFileConfig
{
public:
    using wxFileConfig::wxFileConfig;
    ~SettingsStore() override
    {
        wxLogNull quiet;
        Flush();
        DisableAutoSave();
    }
    bool Flush(bool currentOnly = false) override { return writable && wxFileConfig::Flush(currentOnly); }
    void NeverWrite() { writable = false; }

private:
    bool writable = true;
};

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that the settings are written to. The toolkit saves by renaming a new file over the old one, which
// would replace a symbolic link with a file of its own and leave the link's target with the old settings; so
// the links are followed to their end (a link to a link leads on; a relative link is read from its own
// folder), and that file is replaced in its own folder. A target that is missing is made there. False when
// the links loop, or lead to something other than a plain file: nothing is written then.
bool SettingsFileTarget(std::string* target)
{
    std::string path(SettingsFilePath().fn_str());
    for (int links = 0;; ++links)
    {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
            break;
        if (!S_ISLNK(info.st_mode))
        {
            if (!S_ISREG(info.st_mode))
                return false;
            break;
        }
        char next[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), next, sizeof next);
        if (length <= 0 || size_t(length) == sizeof next || links == maxLinks)
            return false;
        const std::string leadsTo(next, size_t(length));
        path = leadsTo[0] == '/' ? leadsTo : FolderOf(path) + "/" + leadsTo;
    }
    // The toolkit tidies ".." in a path by its text; the folder's real path keeps that from going astray
    // through a linked folder.
    const size_t slash = path.rfind('/');
    std::unique_ptr<char, decltype(&std::free)> folder(realpath(FolderOf(path).c_str(), nullptr), &std::free);
    *target = folder && slash != std::string::npos ? std::string(folder.get()) + path.substr(slash) : path;
    return true;
}

struct Line
{
    std::string text;    // without its end
    std::string withEnd; // as it stands in the file
};

std::vector<Line> SplitLines(const std::string& content)
{
    std::vector<Line> lines;
    size_t start = 0;
    // A UTF-8 byte order mark begins the text, not its first line.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    while (start < content.size())
    {
        size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos)
        {
            lines.push_back({content.substr(start), content.substr(start)});
            break;
        }
        size_t next = end + 1;
        if (content[end] == '\r' && next < content.size() && content[next] == '\n')
            ++next;
        lines.push_back({content.substr(start, end - start), content.substr(start, next - start)});
        start = next;
    }
    return lines;
}

// UTF-8 text without control characters other than the tab.
bool IsPlainText(const std::string& text)
{
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
        return false;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p))
    {
        const gunichar c = g_utf8_get_char(p);
        if ((c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F))
            return false;
    }
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A value as wxFileConfig unquotes it without a complaint: no lone backslash at its end and, in a value
// that begins with a double quote, no unescaped double quote before its last character.
bool IsReadableValue(const std::string& value)
{
    const bool quoted = !value.empty() && value[0] == '"';
    for (size_t i = quoted ? 1 : 0; i < value.size(); ++i)
    {
        if (value[i] == '\\')
        {
            if (++i == value.size())
                return false;
        }
        else if (quoted && value[i] == '"' && i != value.size() - 1)
            return false;
    }
    return true;
}

// One line, as wxFileConfig::Parse reads it: blank, a comment, "[GROUP]" (then only blanks or a comment),
// or "KEY=VALUE" with a key that is not empty. Backslashes escape the next character in names.
bool IsReadableLine(const std::string& line)
{
    if (!IsPlainText(line))
        return false;
    size_t pos = 0;
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos == line.size() || line[pos] == ';' || line[pos] == '#')
        return true;

    if (line[pos] == '[')
    {
        size_t end = pos + 1;
        for (; end < line.size() && line[end] != ']'; ++end)
            if (line[end] == '\\' && ++end == line.size())
                return false;
        if (end >= line.size())
            return false;
        // A group that leads out of the root is no group of this program's.
        const std::string group = line.substr(pos + 1, end - pos - 1);
        if (group.find("..") != std::string::npos)
            return false;
        for (++end; end < line.size(); ++end)
        {
            if (line[end] == '#' || line[end] == ';')
                return true;
            if (!IsBlank(line[end]))
                return false;
        }
        return true;
    }

    size_t end = pos;
    for (; end < line.size() && line[end] != '='; ++end)
        if (line[end] == '\\' && ++end == line.size())
            return false;
    size_t keyEnd = end;
    while (keyEnd > pos && IsBlank(line[keyEnd - 1]))
        --keyEnd;
    if (keyEnd == pos || end >= line.size())
        return false;
    size_t valueStart = end + 1;
    while (valueStart < line.size() && IsBlank(line[valueStart]))
        ++valueStart;
    return IsReadableValue(line.substr(valueStart));
}

// False unless path is a plain file: a folder cannot be read (the stream library throws), and a pipe would
// wait for a writer.
bool ReadWholeFile(const wxString& path, std::string* content)
{
    const int fd = open(path.fn_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    content->clear();
    char buffer[8192];
    while (read)
    {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            read = got == 0;
            break;
        }
        content->append(buffer, size_t(got));
    }
    close(fd);
    return read;
}

std::string ReadableContent(const std::string& content)
{
    std::string kept;
    for (const Line& line : SplitLines(content))
        if (IsReadableLine(line.text))
            kept += line.withEnd;
    return kept;
}

// The file's content when it holds unreadable lines; false when it is absent, cannot be read or is fine.
bool HasUnreadableLines(std::string* content)
{
    return ReadWholeFile(SettingsFilePath(), content) && !UnreadableSettingsLines(*content).empty();
}

wxString SystemError(int error)
{
    return wxString::FromUTF8(std::strerror(error));
}

// Writes content into a new file beside path with the given permissions and puts it in path's place.
bool ReplaceFile(const std::string& path, const std::string& content, mode_t mode, wxString* why)
{
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0)
    {
        *why = SystemError(errno);
        return false;
    }
    bool written = fchmod(fd, mode & 07777) == 0;
    for (size_t done = 0; written && done < content.size();)
    {
        ssize_t count = write(fd, content.data() + done, content.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        written = count > 0;
        if (written)
            done += size_t(count);
    }
    written = written && fsync(fd) == 0;
    const int writeError = errno;
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0)
    {
        *why = SystemError(written ? errno : writeError);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
} // namespace

wxString SettingsFilePath()
{
    return wxFileConfig::GetLocalFileName(configName);
}

std::vector<size_t> UnreadableSettingsLines(const std::string& content)
{
    std::vector<size_t> numbers;
    const std::vector<Line> lines = SplitLines(content);
    for (size_t i = 0; i < lines.size(); ++i)
        if (!IsReadableLine(lines[i].text))
            numbers.push_back(i + 1);
    return numbers;
}

bool SettingsHoldExactly(const wxString& key, const wxString& value)
{
    wxLogNull quiet;
    wxMemoryInputStream nothing("", 0);
    wxFileConfig probe(nothing, wxConvUTF8);
    probe.Write(key, value);
    wxMemoryOutputStream written;
    if (!probe.Save(written, wxConvUTF8))
        return false;
    const wxStreamBuffer* buffer = written.GetOutputStreamBuffer();
    const std::string line(static_cast<const char*>(buffer->GetBufferStart()), written.GetSize());
    if (!UnreadableSettingsLines(line).empty())
        return false;
    wxMemoryInputStream again(line.data(), line.size());
    wxFileConfig reread(again, wxConvUTF8);
    reread.SetExpandEnvVars(false);
    wxString readBack;
    return reread.Read(key, &readBack) && readBack == value;
}

std::unique_ptr<wxFileConfig> OpenSettings()
{
    wxLogNull quiet;
    std::unique_ptr<wxFileConfig> config;
    std::string content;
    if (HasUnreadableLines(&content))
    {
        const std::string readable = ReadableContent(content);
        wxMemoryInputStream stream(readable.data(), readable.size());
        config = std::make_unique<SettingsStore>(stream, wxConvUTF8);
    }
    else
    {
        std::string target;
        if (SettingsFileTarget(&target))
            config = std::make_unique<SettingsStore>(configName, "", wxString(target.c_str(), wxConvFile), "",
                                                     wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
        else
        {
            // Nor is such a file read: what those links lead to (a folder, a device, a pipe that waits for a
            // writer) holds no settings, and reading some of it would never end.
            auto store = std::make_unique<SettingsStore>(configName, "", "", "", wxCONFIG_USE_GLOBAL_FILE);
            store->NeverWrite();
            config = std::move(store);
        }
    }
    config->SetExpandEnvVars(false);
    return config;
}

bool SaveSettings(wxFileConfig& config)
{
    wxLogNull quiet;
    return config.Flush();
}

wxString SetAsideUnreadableSettings()
{
    const wxString path = SettingsFilePath();
    std::string content;
    if (!HasUnreadableLines(&content))
        return wxString();
    const wxString told =
        wxString::Format(_("Some lines of the settings file %s cannot be read. The program uses its default "
                           "settings in their place."),
                         path);

    const std::string file(path.fn_str());
    struct stat info;
    wxString why;
    if (lstat(file.c_str(), &info) != 0)
        why = SystemError(errno);
    else if (!S_ISREG(info.st_mode))
        why = _("it is not a plain file");
    else
    {
        std::string setAside;
        for (int n = 1; n <= maxSetAsideNames && setAside.empty(); ++n)
        {
            std::string candidate = file + ".bad" + (n == 1 ? std::string() : "." + std::to_string(n));
            // A hard link keeps every byte of the file under the new name and never replaces another file.
            if (link(file.c_str(), candidate.c_str()) == 0)
                setAside = candidate;
            else if (errno != EEXIST)
            {
                why = SystemError(errno);
                break;
            }
        }
        if (setAside.empty() && why.empty())
            why = _("too many files of that name have been set aside already");
        if (!setAside.empty())
        {
            if (ReplaceFile(file, ReadableContent(content), info.st_mode, &why))
                return told + "\n\n" +
                       wxString::Format(
                           _("Nothing is lost: the file as it was is kept as %s, and the settings "
                             "that could be read stay in %s."),
                           wxString(setAside.c_str(), wxConvFile), path);
            unlink(setAside.c_str());
        }
    }
    return told + "\n\n" +
           wxString::Format(
               _("The file could not be set aside (%s), so it stays as it is and the settings of "
                 "this run are not saved."),
               why);
}
