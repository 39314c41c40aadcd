// Building blocks of the hostile XML documents that the tests of every network XML reader send: repeated
// pieces, deep nesting, masses of attributes and the same text in UTF-16 or UTF-32.
#pragma once

#include <string>

namespace hostilexml
{
inline std::string Repeat(const std::string& piece, size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// `depth` elements, each inside the one before, around `inner`.
inline std::string Nested(size_t depth, const std::string& inner = "")
{
    return Repeat("<e>", depth) + inner + Repeat("</e>", depth);
}

// `count` attributes with distinct names of four letters (" abcd=''", 8 bytes each), for a start tag.
inline std::string Attributes(size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
    {
        std::string name(4, 'a');
        for (size_t n = i, k = 0; k < 4; ++k, n /= 26)
            name[k] = static_cast<char>('a' + n % 26);
        out += " " + name + "=''";
    }
    return out;
}

// `ascii` in UTF-16 (width 2) or UTF-32 (width 4) after a byte-order mark.
inline std::string Wide(const std::string& ascii, int width, bool bigEndian)
{
    std::string out;
    for (size_t i = 0; i <= ascii.size(); ++i)
    {
        const unsigned code = i == 0 ? 0xFEFF : static_cast<unsigned char>(ascii[i - 1]);
        for (int b = 0; b < width; ++b)
            out += static_cast<char>((code >> (bigEndian ? 8 * (width - 1 - b) : 8 * b)) & 0xFF);
    }
    return out;
}
} // namespace hostilexml
