// How the finder compares texts: the folding of letters as a Russian reader compares them.

#include "find/Find.h"

namespace find {

// Every folding keeps the length (two bytes stay two), so the text is folded in place of a copy.
void foldInto(std::string_view s, std::string& out) {
    out.resize(s.size());
    char* o = out.data();
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            o[i] = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : static_cast<char>(b);
            continue;
        }
        const bool pair = i + 1 < n && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80;
        if (pair && (b == 0xD0 || b == 0xD1 || b == 0xC3)) {
            unsigned cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            if (cp >= 0x410 && cp <= 0x42F) cp += 0x20;                     // А..Я
            else if (cp >= 0x400 && cp <= 0x40F) cp += 0x50;                // Ѐ..Џ, Ё among them
            else if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) cp += 0x20;   // À..Þ
            if (cp == 0x451) cp = 0x435;                                    // ё reads as е
            o[i] = static_cast<char>(0xC0 | (cp >> 6));
            o[i + 1] = static_cast<char>(0x80 | (cp & 0x3F));
            ++i;
            continue;
        }
        o[i] = static_cast<char>(b);
    }
}

std::string fold(std::string_view utf8) {
    std::string out;
    foldInto(utf8, out);
    return out;
}

}  // namespace find
