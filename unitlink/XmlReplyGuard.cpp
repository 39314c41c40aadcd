// Nesting and text-cost scan of an XML text, run on unit replies before they are parsed.
#include "unitlink/XmlReplyGuard.h"

namespace
{
bool StartsWithAt(const std::string& text, size_t pos, const char* prefix)
{
    return text.compare(pos, std::char_traits<char>::length(prefix), prefix) == 0;
}

// The text between two element tags, comments, CDATA sections and processing instructions included (the
// reader may join the text on both sides of them into one node).
class TextRun
{
public:
    void Add(const std::string& text, size_t from, size_t to, size_t extraPieces)
    {
        length += to - from;
        pieces += extraPieces;
        for (size_t i = from; i < to; ++i)
        {
            const char c = text[i];
            if (c == '\n' || c == '&')
                ++pieces;
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                blank = false;
        }
    }
    // The cost of this run and every finished one within the budget.
    bool Within(size_t maxCost) const
    {
        if (length == 0 || blank)
            return finishedCost <= maxCost;
        // The parser also hands text over in pieces of its buffer size.
        const size_t allPieces = pieces + length / 1024;
        return allPieces <= maxCost / length && finishedCost <= maxCost - allPieces * length;
    }
    // `counts` is false outside the root element, where the reader keeps no text.
    void Finish(bool counts)
    {
        if (counts && !blank)
            finishedCost += (pieces + length / 1024) * length;
        length = 0;
        pieces = 1;
        blank = true;
    }

private:
    size_t length = 0;
    size_t pieces = 1;
    // The reader drops pieces of white space only while no text has started, so a blank run costs nothing.
    bool blank = true;
    size_t finishedCost = 0;
};
} // namespace

bool XmlReplyWithinLimits(const std::string& text, const XmlReplyLimits& limits)
{
    const size_t n = text.size();
    int depth = 0;
    TextRun run;
    size_t i = 0;
    while (i < n)
    {
        const size_t lt = text.find('<', i);
        run.Add(text, i, lt == std::string::npos ? n : lt, 0);
        if (lt == std::string::npos)
            break;
        i = lt;
        const char* closer = nullptr;
        size_t skip = 0;
        if (StartsWithAt(text, i, "<!--"))
            closer = "-->", skip = 4;
        else if (StartsWithAt(text, i, "<![CDATA["))
            closer = "]]>", skip = 9;
        else if (StartsWithAt(text, i, "<?"))
            closer = "?>", skip = 2;
        if (closer)
        {
            const size_t end = text.find(closer, i + skip);
            if (end == std::string::npos)
                return true;
            const size_t after = end + std::char_traits<char>::length(closer);
            run.Add(text, i, after, 1);
            if (depth > 0 && !run.Within(limits.maxTextCost))
                return false;
            i = after;
            continue;
        }
        if (depth > 0 && !run.Within(limits.maxTextCost))
            return false;
        run.Finish(depth > 0);
        // A document type declaration, or markup the reader refuses anyway.
        if (StartsWithAt(text, i, "<!"))
            return false;
        if (StartsWithAt(text, i, "</"))
        {
            const size_t end = text.find('>', i + 2);
            if (end == std::string::npos)
                return true;
            --depth;
            i = end + 1;
            continue;
        }
        // A start tag: it ends at the first '>' outside a quoted attribute value.
        char quote = 0;
        size_t j = i + 1;
        for (; j < n; ++j)
        {
            const char c = text[j];
            if (quote)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (j >= n)
            return true;
        if (text[j - 1] != '/' && ++depth > limits.maxDepth)
            return false;
        i = j + 1;
    }
    return depth <= 0 || run.Within(limits.maxTextCost);
}
