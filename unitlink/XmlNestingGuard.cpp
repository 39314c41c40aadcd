// Nesting scan of an XML text, run on unit replies before they are parsed.
#include "unitlink/XmlNestingGuard.h"

namespace
{
bool StartsWithAt(const std::string& text, size_t pos, const char* prefix)
{
    return text.compare(pos, std::char_traits<char>::length(prefix), prefix) == 0;
}
} // namespace

// Walks the text once, counting open start tags minus end tags and skipping comments, CDATA
// sections and processing instructions whole. Any construct left unterminated returns true, since
// the reader then rejects the text anyway.
bool XmlNestingWithin(const std::string& text, int maxDepth)
{
    const size_t n = text.size();
    int depth = 0;
    size_t i = 0;
    while (i < n)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }
        size_t end;
        if (StartsWithAt(text, i, "<!--"))
        {
            end = text.find("-->", i + 4);
            if (end == std::string::npos)
                return true;
            i = end + 3;
        }
        else if (StartsWithAt(text, i, "<![CDATA["))
        {
            end = text.find("]]>", i + 9);
            if (end == std::string::npos)
                return true;
            i = end + 3;
        }
        else if (StartsWithAt(text, i, "<?"))
        {
            end = text.find("?>", i + 2);
            if (end == std::string::npos)
                return true;
            i = end + 2;
        }
        else if (StartsWithAt(text, i, "<!"))
        {
            // A document type declaration, or something the reader will refuse anyway.
            return false;
        }
        else if (StartsWithAt(text, i, "</"))
        {
            // An end tag lowers the depth without checking that its name matches the open tag;
            // matching is left to the XML reader.
            end = text.find('>', i + 2);
            if (end == std::string::npos)
                return true;
            --depth;
            i = end + 1;
        }
        else
        {
            // A start tag: its end is the first '>' outside a quoted attribute value.
            char quote = 0;
            // Scans from just past '<', so a '>' inside a quoted attribute value does not end the
            // tag.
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
            // A '/' just before '>' marks an empty element, which adds no level. With maxDepth 2,
            // "<a><b><c/>" passes, while "<a><b><c>" fails at c, where the depth becomes 3.
            if (text[j - 1] != '/' && ++depth > maxDepth)
                return false;
            i = j + 1;
        }
    }
    return true;
}
