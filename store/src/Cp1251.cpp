#include "store/Cp1251.h"

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstring>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace store {

namespace {

// Both directions are table lookups built once from the system's converter, so no string pays
// for a converter call.
class Cp1251Tables {
public:
    Cp1251Tables() {
        iconv_t cd = iconv_open("UTF-8", "CP1251");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("Windows-1251 text conversion is not available (iconv_open failed)");
        char32_t highest = 0;
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            char* inPtr = &in;
            std::size_t inLeft = 1;
            Utf8& d = decode_[b];
            char* outPtr = d.bytes;
            std::size_t outLeft = sizeof d.bytes;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
                // Unassigned in Windows-1251 (0x98): keep the byte as the C1 control of that value.
                outPtr = d.bytes;
                appendUtf8(outPtr, static_cast<char32_t>(b));
            }
            d.length = static_cast<std::uint8_t>(outPtr - d.bytes);
            if (d.length > 3)  // decode() makes room for three bytes a character
                throw std::runtime_error("Windows-1251 text conversion gave a character beyond the BMP");
            codePoints_[b] = decodeOne(d);
            if (b < 0x80 && codePoints_[b] != static_cast<char32_t>(b))  // the fast paths rely on it
                throw std::runtime_error("Windows-1251 text conversion is not ASCII-compatible");
            if (codePoints_[b] > highest) highest = codePoints_[b];
        }
        iconv_close(cd);

        encode_.assign(highest + 1, kUnmapped);
        for (int b = 255; b >= 0; --b) encode_[codePoints_[b]] = static_cast<std::int16_t>(b);
        for (char32_t cp = 0; cp < short_.size(); ++cp)
            short_[cp] = cp < encode_.size() && encode_[cp] != kUnmapped ? static_cast<char>(encode_[cp]) : '?';
    }

    void decode(std::string_view bytes, std::string& out) const {
        // Written into room for the longest result (three bytes a character), every byte as all
        // four bytes of its entry, of which only its length counts: no branch a byte.
        out.resize(bytes.size() * 3 + sizeof(Utf8::bytes));
        char* o = out.data();
        for (unsigned char b : bytes) {
            const Utf8& d = decode_[b];
            std::memcpy(o, d.bytes, sizeof d.bytes);
            o += d.length;
        }
        out.resize(static_cast<std::size_t>(o - out.data()));
    }

    void encode(std::string_view text, std::string& out) const {
        if (!encodeSimple(text, out)) encodeCarefully(text, out);
    }

    // False when the text is not made of ASCII and two-byte sequences only, or holds a zero byte.
    bool encodeSimple(std::string_view text, std::string& out) const {
        out.resize(text.size());  // one byte a character: never longer than the UTF-8 text
        const std::size_t n = encodeSimple(text, out.data());
        if (n == kNotSimple) return false;
        out.resize(n);
        return true;
    }

    // The same into `o`, which has room for text.size() bytes: the bytes written, or kNotSimple.
    std::size_t encodeSimple(std::string_view text, char* const start) const {
        char* o = start;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        unsigned unusual = 0;
#if defined(__SSE2__)
        // 64 bytes at a time, then 16, while the byte after them lies in the text too: where the
        // characters start is known for the whole block at once, so the characters are taken
        // independently of each other rather than each at the end of the one before.
        bool carry = false;  // the block before ended on the first byte of a pair
        auto blocks = [&](const int chunks) {
            const std::ptrdiff_t size = 16 * chunks;
            while (end - p > size) {
                std::uint64_t cont = 0, lead = 0, bad = 0;
                for (int k = 0; k < chunks; ++k) {
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
                    // As signed bytes: 0x80..0xBF continue a pair, 0xC2..0xDF begin one; zero,
                    // 0xC0, 0xC1 and 0xE0 on are what this way does not take.
                    const __m128i c = _mm_cmplt_epi8(b, _mm_set1_epi8(-64));
                    const __m128i l =
                        _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(-63)), _mm_cmplt_epi8(b, _mm_set1_epi8(-32)));
                    const __m128i high = _mm_andnot_si128(c, _mm_cmplt_epi8(b, _mm_setzero_si128()));
                    const __m128i x = _mm_or_si128(_mm_andnot_si128(l, high), _mm_cmpeq_epi8(b, _mm_setzero_si128()));
                    cont |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(c))) << (16 * k);
                    lead |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(l))) << (16 * k);
                    bad |= std::uint64_t(std::uint16_t(_mm_movemask_epi8(x))) << (16 * k);
                }
                // Every pair's second byte right after its first, and nothing else continuing.
                const std::uint64_t all = chunks == 4 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
                if (bad || cont != (((lead << 1) | std::uint64_t(carry)) & all)) return false;
                for (std::uint64_t starts = ~cont & all; starts; starts &= starts - 1) {
                    const int at = __builtin_ctzll(starts);
                    const unsigned c = p[at], two = unsigned(lead >> at) & 1u;
                    const unsigned pair = (c & 0x1Fu) << 6 | (p[at + 1] & 0x3Fu);
                    *o++ = short_[c ^ ((c ^ pair) & (0u - two))];
                }
                carry = ((lead >> (size - 1)) & 1u) != 0;
                p += size;
            }
            return true;
        };
        if (!blocks(4) || !blocks(1)) return kNotSimple;
        if (carry) {  // that pair's second byte was taken with it
            unusual |= unsigned((*p & 0xC0u) != 0x80u);
            ++p;
        }
#endif
        // Nearly every text is ASCII and two-byte sequences (all of Cyrillic). They are taken on
        // that assumption, each byte from 0x80 on as the start of a two-byte sequence, without a
        // branch between the two kinds (a space between Cyrillic words would mispredict one), and
        // checked on the way: a text that breaks the assumption is done again carefully.
        while (end - p >= 2) {
            const unsigned c = p[0], next = p[1];
            const unsigned two = c >> 7;
            unusual |= two & (unsigned(c - 0xC2u > 0xDFu - 0xC2u) | unsigned((next & 0xC0u) != 0x80u));
            unusual |= unsigned(c == 0);
            const unsigned pair = (c & 0x1Fu) << 6 | (next & 0x3Fu);
            *o++ = short_[c ^ ((c ^ pair) & (0u - two))];  // pair if two, else c, with no branch
            p += 1 + two;
        }
        if (p < end) {
            unusual |= (*p >> 7u) | unsigned(*p == 0);
            *o++ = static_cast<char>(*p);
        }
        if (unusual) return kNotSimple;
        return static_cast<std::size_t>(o - start);
    }

    // Every sequence as it comes, malformed ones and those of three and four bytes included.
    void encodeCarefully(std::string_view text, std::string& out) const {
        out.resize(text.size());  // one byte a character: never longer than the UTF-8 text
        char* o = out.data();
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        while (p < end) {
            if (*p < 0x80) {
                *o++ = static_cast<char>(*p++);
                continue;
            }
            char32_t cp;
            if (isTwoByte(p, end)) {  // all of Cyrillic: the common case, decoded in place
                cp = (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
                p += 2;
                std::int16_t b = cp < encode_.size() ? encode_[cp] : kUnmapped;
                *o++ = b == kUnmapped ? '?' : static_cast<char>(b);
                continue;
            }
            int length = readUtf8(p, end, cp);
            if (length == 0) {  // malformed: one '?' per byte, then try again at the next byte
                *o++ = '?';
                ++p;
                continue;
            }
            p += length;
            std::int16_t b = cp < encode_.size() ? encode_[cp] : kUnmapped;
            *o++ = b == kUnmapped ? '?' : static_cast<char>(b);
        }
        out.resize(static_cast<std::size_t>(o - out.data()));
    }

    bool holds(std::string_view text) const {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        while (p < end) {
            if (*p < 0x80) {
                ++p;
                continue;
            }
            char32_t cp;
            const int length = readUtf8(p, end, cp);
            if (length == 0 || cp >= encode_.size() || encode_[cp] == kUnmapped) return false;
            p += length;
        }
        return true;
    }

private:
    struct Utf8 {
        char bytes[4];
        std::uint8_t length;
    };
    static constexpr std::int16_t kUnmapped = -1;

    static void appendUtf8(char*& out, char32_t cp) {
        if (cp < 0x80) {
            *out++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *out++ = static_cast<char>(0xC0 | (cp >> 6));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *out++ = static_cast<char>(0xE0 | (cp >> 12));
            *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    static char32_t decodeOne(const Utf8& d) {
        const auto* p = reinterpret_cast<const unsigned char*>(d.bytes);
        char32_t cp = 0;
        if (d.length == 0 || readUtf8(p, p + d.length, cp) != d.length)
            throw std::runtime_error("Windows-1251 text conversion gave malformed UTF-8");
        return cp;
    }

    static bool isTwoByte(const unsigned char* p, const unsigned char* end) {
        return p[0] >= 0xC2 && p[0] <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80;
    }

    // Length of the well-formed UTF-8 sequence at p (shortest form, no surrogates), 0 if none.
    static int readUtf8(const unsigned char* p, const unsigned char* end, char32_t& cp) {
        auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
        std::ptrdiff_t left = end - p;
        unsigned char c = p[0];
        if (c < 0x80) {
            cp = c;
            return 1;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            if (left < 2 || !cont(p[1])) return 0;
            cp = (char32_t(c & 0x1F) << 6) | (p[1] & 0x3F);
            return 2;
        }
        if (c >= 0xE0 && c <= 0xEF) {
            if (left < 3 || !cont(p[1]) || !cont(p[2])) return 0;
            cp = (char32_t(c & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
            return 3;
        }
        if (c >= 0xF0 && c <= 0xF4) {
            if (left < 4 || !cont(p[1]) || !cont(p[2]) || !cont(p[3])) return 0;
            cp = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
                 (p[3] & 0x3F);
            if (cp < 0x10000 || cp > 0x10FFFF) return 0;
            return 4;
        }
        return 0;
    }

    std::array<Utf8, 256> decode_{};
    std::array<char32_t, 256> codePoints_{};
    std::vector<std::int16_t> encode_;  // code point -> byte, up to the highest one in the code page
    std::array<char, 0x800> short_{};   // code points of one or two UTF-8 bytes -> byte, '?' for none
};

const Cp1251Tables& tables() {
    static const Cp1251Tables t;
    return t;
}

}  // namespace

void cp1251ToUtf8(std::string_view bytes, std::string& out) { tables().decode(bytes, out); }

std::string cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    cp1251ToUtf8(bytes, out);
    out.shrink_to_fit();  // a whole file decoded keeps no room for twice its size
    return out;
}

void utf8ToCp1251(std::string_view text, std::string& out) { tables().encode(text, out); }

bool utf8ToCp1251IfSimple(std::string_view text, std::string& out) { return tables().encodeSimple(text, out); }

std::size_t utf8ToCp1251IfSimple(std::string_view text, char* out) { return tables().encodeSimple(text, out); }

bool cp1251Holds(std::string_view text) { return tables().holds(text); }

std::string heldInCp1251(std::string_view text) {
    if (cp1251Holds(text)) return std::string(text);
    return cp1251ToUtf8(utf8ToCp1251(text));
}

std::string utf8ToCp1251(std::string_view text) {
    std::string out;
    utf8ToCp1251(text, out);
    return out;
}

}  // namespace store
