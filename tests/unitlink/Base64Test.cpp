// The program's Base64 with "*" and "-" for the 62nd and 63rd characters, and its optional 72-column lines.
#include "unitlink/Base64.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Reinterprets the bytes as unsigned for the encoder and turns its wxString result back into
// UTF-8, so that results can be compared with plain string literals.
std::string Encode(const std::string& bytes, bool wrap)
{
    return std::string(
        Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), wrap).utf8_str());
}

// Standard Base64 with the program's two characters, written independently of the encoder.
std::string Reference(const std::string& bytes)
{
    // Index 62 is '*' and index 63 is '-'; the first 62 characters are those of standard Base64.
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-";
    std::string out;
    // Only the low count bits of bits are still to be written; older bits above them are masked
    // off by the & 63 below, so letting them pile up or shift out does no harm.
    unsigned long bits = 0;
    int count = 0;
    for (unsigned char c : bytes)
    {
        bits = (bits << 8) | c;
        count += 8;
        while (count >= 6)
        {
            count -= 6;
            out += alphabet[(bits >> count) & 63];
        }
    }
    // Leftover bits are padded with zeros to six: for "M" (0x4D) the loop writes 010011 ('T') and
    // keeps 01, which becomes 010000 ('Q'), and the padding below gives "TQ==".
    if (count > 0)
        out += alphabet[(bits << (6 - count)) & 63];
    while (out.size() % 4)
        out += '=';
    return out;
}
} // namespace

TEST(Base64, GroupsAndPads)
{
    // The last four cases reach the program's two characters: 0xFB 0xFF splits into 111110 ('*'),
    // 111111 ('-') and 111100 ('8'), then one '='.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"M", "TQ=="},
        {"Ma", "TWE="},
        {"Man", "TWFu"},
        {"Many", "TWFueQ=="},
        {"version=1.4&serial=ABC", "dmVyc2lvbj0xLjQmc2VyaWFsPUFCQw=="},
        {"\xFB\xFF", "*-8="},
        {"\xFF\xFF\xFF", "----"},
        {"\xF8", "*A=="},
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, Encode(c.first, false)) << "input of " << c.first.size() << " bytes";
}

TEST(Base64, MatchesAnIndependentEncoderOverAllByteValues)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // Steps of 7 (0, 7, ..., 252) meet every remainder modulo 3, so every padding case is
    // compared.
    for (size_t length = 0; length <= all.size(); length += 7)
        EXPECT_EQ(Reference(all.substr(0, length)), Encode(all.substr(0, length), false))
            << length << " bytes";
}

TEST(Base64, UnwrappedOutputIsOneLineOfFourCharactersPerGroup)
{
    for (size_t length : {1u, 2u, 3u, 54u, 55u, 100u, 1000u})
    {
        const std::string out = Encode(std::string(length, 'q'), false);
        // Four characters per started group of three: 55 bytes make 19 groups, so 76 characters.
        EXPECT_EQ(4 * ((length + 2) / 3), out.size()) << length << " bytes";
        EXPECT_EQ(std::string::npos, out.find_first_of("\r\n"));
    }
}

TEST(Base64, WrappedOutputBreaksAfterEvery72Characters)
{
    // 54 bytes fill exactly 72 characters, and a break still follows them; an input under 72
    // characters gets no break at all.
    const std::string in54(54, 'w');
    EXPECT_EQ(Reference(in54) + "\r\n", Encode(in54, true)) << "72 characters, then a line break";
    const std::string in55(55, 'w');
    const std::string ref55 = Reference(in55);
    EXPECT_EQ(ref55.substr(0, 72) + "\r\n" + ref55.substr(72), Encode(in55, true));
    EXPECT_EQ(76u, ref55.size());
    const std::string in108(108, 'w');
    const std::string ref108 = Reference(in108);
    EXPECT_EQ(ref108.substr(0, 72) + "\r\n" + ref108.substr(72) + "\r\n", Encode(in108, true));
    EXPECT_EQ("TQ==", Encode("M", true));
    EXPECT_EQ("", Encode("", true));
}
