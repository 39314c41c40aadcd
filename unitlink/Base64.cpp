// Base64 with this program's alphabet, as the store URL's query is written.
#include "unitlink/Base64.h"

static const wxString Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-";

wxString Base64Encode(const unsigned char* data, size_t length, bool wrap)
{
    wxString out;
    out.reserve(length * 4 / 3 + length * 2 / 50);
    int lineCount = 0;
    auto emit = [&](wxUniChar c)
    {
        out += c;
        if (wrap && ++lineCount == 72)
        {
            out += "\r\n";
            lineCount = 0;
        }
    };
    for (size_t i = 0; i < length; i += 3)
    {
        const size_t group = length - i < 3 ? length - i : 3;
        const unsigned b0 = data[i];
        const unsigned b1 = group > 1 ? data[i + 1] : 0;
        const unsigned b2 = group > 2 ? data[i + 2] : 0;
        emit(Base64Alphabet[b0 >> 2]);
        emit(Base64Alphabet[((b0 & 3) << 4) | (b1 >> 4)]);
        emit(group > 1 ? Base64Alphabet[((b1 & 15) << 2) | (b2 >> 6)] : wxUniChar('='));
        emit(group > 2 ? Base64Alphabet[b2 & 63] : wxUniChar('='));
    }
    return out;
}
