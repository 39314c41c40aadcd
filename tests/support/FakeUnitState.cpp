// The fake unit's state set from key=value texts (command line and state file).
#include "support/FakeUnit.h"

#include <cstdlib>
#include <fstream>

namespace
{
// A backslash as the last character is kept as it is. An unknown escape keeps only the character
// after it, so "\\\\" gives one backslash and "\\q" gives "q".
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 == text.size())
        {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c)
        {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'x':
            // Two characters must follow the x. strtol reads at most those two, and both are
            // always skipped, so "\\x0a" gives a newline.
            if (i + 2 < text.size())
            {
                out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            }
            else
                out += 'x';
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Accepts whole decimal numbers from 0 to 3600000, one hour in milliseconds. strtol also takes
// leading spaces and a sign, so " 5" and "+5" pass, while "5ms" fails because parsing must end at
// the terminator.
bool ParseInt(const std::string& text, int* value)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The empty check is needed because strtol on "" returns 0 with `end` at the terminator, which
    // would otherwise pass as 0.
    if (text.empty() || *end != '\0' || v < 0 || v > 3600 * 1000)
        return false;
    *value = static_cast<int>(v);
    return true;
}
} // namespace

bool FakeUnitState::Set(const std::string& key, const std::string& rawValue)
{
    // Escapes are resolved before the key is examined, so mode names, numbers and sizes are
    // unescaped as well.
    const std::string value = Unescape(rawValue);
    if (key == "version")
        version = value;
    else if (key == "model")
        model = value;
    else if (key == "serial")
        serial = value;
    else if (key == "utility_mode")
        utilityMode = value;
    else if (key == "share_in_use")
        shareInUse = value;
    else if (key == "mount_drive")
        mountDrive = value;
    else if (key == "released")
        released = value;
    else if (key == "run_utility")
        runUtility = value;
    else if (key.compare(0, 6, "fault.") == 0)
    {
        // An empty fault value removes the entry, so a later line can cancel an earlier fault. An
        // empty raw reply, by contrast, stays as an empty reply.
        if (value.empty())
            faults.erase(key.substr(6));
        else
            faults[key.substr(6)] = value;
    }
    else if (key.compare(0, 4, "raw.") == 0)
        rawReplies[key.substr(4)] = value;
    else if (key.compare(0, 7, "script.") == 0)
    {
        // operator[] creates the entry, and it is cleared at once, so an empty value leaves the
        // method with no scripted answers.
        std::deque<std::string>& answers = scripted[key.substr(7)];
        answers.clear();
        size_t start = 0;
        // Since `start` may equal the size, a trailing comma adds an empty last answer: "1,1,"
        // gives "1", "1" and "".
        while (!value.empty() && start <= value.size())
        {
            size_t comma = value.find(',', start);
            if (comma == std::string::npos)
                comma = value.size();
            answers.push_back(value.substr(start, comma - start));
            start = comma + 1;
        }
    }
    else if (key == "mode")
    {
        static const std::map<std::string, FakeUnitMode> modes = {
            {"normal", FakeUnitMode::Normal},
            {"close_before_nul", FakeUnitMode::CloseBeforeNul},
            {"never_answer", FakeUnitMode::NeverAnswer},
            {"endless", FakeUnitMode::EndlessData},
            {"garbage", FakeUnitMode::Garbage},
            {"reset", FakeUnitMode::Reset}};
        auto found = modes.find(value);
        // An unknown mode name returns false and leaves the current mode unchanged.
        if (found == modes.end())
            return false;
        mode = found->second;
    }
    else if (key == "misbehave_method")
        misbehaveMethod = value;
    else if (key == "delay_ms")
        return ParseInt(value, &delayMs);
    else if (key == "segment_pause_ms")
        return ParseInt(value, &segmentPauseMs);
    else if (key == "segments")
    {
        // Segments are cleared first and filled as parsing goes. "10,x" therefore leaves {10} and
        // returns false, a trailing comma is ignored ("10,20," gives {10,20}), an empty value
        // clears the list, and a size of 0 is rejected.
        segments.clear();
        size_t start = 0;
        while (start < value.size())
        {
            size_t comma = value.find(',', start);
            if (comma == std::string::npos)
                comma = value.size();
            int size = 0;
            if (!ParseInt(value.substr(start, comma - start), &size) || size == 0)
                return false;
            segments.push_back(static_cast<size_t>(size));
            start = comma + 1;
        }
    }
    else
        return false;
    return true;
}

bool FakeUnitState::ApplyFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    // A bad line does not stop the parse. Later lines still apply, and the result is false if any
    // line lacked '=' or was refused by Set.
    bool allKnown = true;
    std::string line;
    while (std::getline(in, line))
    {
        // Carriage returns are stripped so that files with CRLF line ends give the same keys and
        // values.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // The line is split at the first '=' only, so the value may itself contain '='. The key is
        // not trimmed.
        const size_t eq = line.find('=');
        if (eq == std::string::npos || !Set(line.substr(0, eq), line.substr(eq + 1)))
            allKnown = false;
    }
    return allKnown;
}
