/*
 * Checks the conversion between UTF-8 and Windows-1251 in both directions, along with the test for
 * whether a text fits the code page and the reduction of a text to what fits. Tables of short
 * texts come first, one for texts that survive the round trip and one for those that turn into
 * question marks. Later tests build many damaged, cut and block-straddling inputs and compare the
 * encoder with a slow reference encoder defined here. That reference takes its character table
 * from cp1251ToUtf8, so its verdict means little while the decoding tests fail. The last test
 * holds the simple conversion to the full one's output.
 */
#include "store/Cp1251.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace store {
namespace {

struct TextCase {
    const char* name;
    std::string cp1251;
    std::string utf8;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase; failures then show the case name instead of a dump of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class Cp1251RoundTrip : public ::testing::TestWithParam<TextCase> {};

TEST_P(Cp1251RoundTrip, DecodesAndEncodesBack) {
    const TextCase& c = GetParam();
    EXPECT_EQ(cp1251ToUtf8(c.cp1251), c.utf8);
    EXPECT_EQ(utf8ToCp1251(c.utf8), c.cp1251);
    EXPECT_TRUE(cp1251Holds(c.utf8));
    EXPECT_EQ(heldInCp1251(c.utf8), c.utf8);
}

// Byte 0x98 has no character in Windows-1251, yet it must not get lost: it decodes to U+0098,
// which is C2 98 in UTF-8, and comes back as 0x98.
INSTANTIATE_TEST_SUITE_P(
    Texts, Cp1251RoundTrip,
    ::testing::Values(TextCase{"Empty", "", ""}, TextCase{"Ascii", "Tea 12.5%", "Tea 12.5%"},
                      TextCase{"Cyrillic", "\xD7\xE0\xE9 \xF7\xB8\xF0\xED\xFB\xE9", "Чай чёрный"},
                      TextCase{"CapitalsAndYo", "\xC0\xDF\xA8\xB8", "АЯЁё"},
                      TextCase{"Punctuation", "\x80\x88\x96\x97\xB9\x99\xAB\xBB",
                               "Ђ€–—№™«»"},
                      TextCase{"UkrainianAndBelarusian", "\xAA\xBA\xAF\xBF\xB2\xB3\xA1\xA2", "ЄєЇїІіЎў"},
                      TextCase{"LineBreaks", "a\r\nb\tc", "a\r\nb\tc"},
                      TextCase{"UnassignedByteKept", "x\x98y", "x\xC2\x98y"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// Holds only if no two bytes decode to the same text, since the encoder could give back just one
// of them.
TEST(Cp1251, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(utf8ToCp1251(cp1251ToUtf8(all)), all);
}

struct UnmappableCase {
    const char* name;
    std::string utf8;
    // Must stay pure ASCII, because the test compares it with a UTF-8 result as well as with a
    // Windows-1251 one.
    std::string cp1251;
};

void PrintTo(const UnmappableCase& c, std::ostream* os) { *os << c.name; }

class Cp1251Unmappable : public ::testing::TestWithParam<UnmappableCase> {};

TEST_P(Cp1251Unmappable, BecomesQuestionMark) {
    EXPECT_EQ(utf8ToCp1251(GetParam().utf8), GetParam().cp1251);
    EXPECT_FALSE(cp1251Holds(GetParam().utf8));
    EXPECT_EQ(heldInCp1251(GetParam().utf8), GetParam().cp1251);  // '?' reads the same in both
}

// A well-formed character without a byte gives one '?' however long it is, so the four-byte emoji
// gives one. Malformed input gives one '?' per byte: E2 82 before 'z' gives two, and the 'z'
// survives.
INSTANTIATE_TEST_SUITE_P(
    Texts, Cp1251Unmappable,
    ::testing::Values(UnmappableCase{"Greek", "αβ", "??"}, UnmappableCase{"Chinese", "茶", "?"},
                      UnmappableCase{"Emoji", "a😀b", "a?b"},
                      UnmappableCase{"LatinAccent", "caf\xC3\xA9", "caf?"},
                      UnmappableCase{"StrayContinuation", "a\x80z", "a?z"},
                      UnmappableCase{"TruncatedSequence", "\xD0", "?"},
                      UnmappableCase{"TruncatedBeforeAscii", "\xE2\x82z", "??z"},
                      UnmappableCase{"Overlong", "\xC0\xAF", "??"},
                      UnmappableCase{"Surrogate", "\xED\xA0\x80", "???"},
                      UnmappableCase{"BeyondUnicode", "\xF5\x80\x80\x80", "????"}),
    [](const ::testing::TestParamInfo<UnmappableCase>& info) { return info.param.name; });

TEST(Cp1251, IntoBufferReplacesItsContent) {
    std::string out = "old content";
    utf8ToCp1251("Чай", out);
    EXPECT_EQ(out, "\xD7\xE0\xE9");
    cp1251ToUtf8("\xD7", out);
    EXPECT_EQ(out, "Ч");
}

}  // namespace
}  // namespace store

namespace store {
namespace {

// The encoder as plainly as it can be written: each well-formed sequence (shortest form, no
// surrogates, at most U+10FFFF) becomes its Windows-1251 byte or '?', and each byte that starts no
// well-formed sequence becomes '?'.
std::string plainUtf8ToCp1251(std::string_view text) {
    // Filled on the first call by inverting the decoder; once it holds 256 code points, the size
    // condition skips the loop on later calls.
    static std::map<char32_t, char> bytes;
    for (int b = 0; bytes.size() < 256 && b < 256; ++b) {
        const std::string utf8 = cp1251ToUtf8(std::string(1, static_cast<char>(b)));
        char32_t cp = 0;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const auto u = static_cast<unsigned char>(utf8[i]);
            // The first byte gives its payload bits and each later byte adds six. For the euro
            // sign E2 82 AC, cp goes 0x2, 0x82, 0x20AC. No four-byte form is handled, as
            // Windows-1251 has no characters beyond U+FFFF.
            cp = i == 0 ? (utf8.size() == 1 ? u : utf8.size() == 2 ? u & 0x1F : u & 0x0F) : cp << 6 | (u & 0x3F);
        }
        bytes.emplace(cp, static_cast<char>(b));
    }
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that can't start a sequence. C0 and C1 are among them because they
        // could only begin overlong pairs, which is why two-byte sequences need no range check
        // below.
        const std::size_t length = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                   : c >= 0xF0 && c <= 0xF4                 ? 4
                                                                            : 0;
        // The bounds test has to come before the loop below, which reads text[i + k] only while
        // wellFormed holds.
        bool wellFormed = length > 0 && i + length <= text.size();
        char32_t cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            const auto u = static_cast<unsigned char>(text[i + k]);
            wellFormed = (u & 0xC0) == 0x80;
            cp = cp << 6 | (u & 0x3F);
        }
        // E0 9F BF would give 0x7FF, which fits two bytes, and ED A0 80 gives the surrogate
        // 0xD800; both are refused here although their continuation bytes look right.
        wellFormed = wellFormed && !(length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
                     !(length == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (!wellFormed) {
            out += '?';
            ++i;
            continue;
        }
        const auto it = bytes.find(cp);
        out += it == bytes.end() ? '?' : it->second;
        i += length;
    }
    return out;
}

// Every pair of bytes, and the starts of the longer sequences with their continuations cut short or
// wrong, alone and between other texts, encode as the plain encoder does.
TEST(Cp1251, EncodesEveryTextAsThePlainEncoderDoes) {
    // The last two can join with the text between them: D0 before a text that starts with 90 forms
    // the letter А, and 80 after a cut sequence may complete it.
    const std::string around[] = {"", "a", "Чай ", "\xD0", "\x80"};
    std::vector<std::string> texts = {"Чай чёрный, 100 г — №5 «Ёлка» €1™", "a\r\nб\tв", "\xC2\x98", "😀"};
    for (int first = 0; first < 256; ++first)
        for (int second : {0x00, 0x41, 0x7F, 0x80, 0x90, 0xA0, 0xBF, 0xC0, 0xC2, 0xD0, 0xDF, 0xE0, 0xF0, 0xFF}) {
            // Braces build the string from single characters, so a zero byte is kept as content
            // and doesn't end the text.
            texts.push_back({static_cast<char>(first), static_cast<char>(second)});
            texts.push_back({static_cast<char>(first)});
        }
    // These leads sit at the limits of the valid ranges: after E0 the next byte must be at least
    // A0, after ED at most 9F, and F5 starts nothing.
    for (int lead : {0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5})
        for (int cont : {0x80, 0x82, 0x9F, 0xA0, 0xBF})
            for (const char* tail : {"", "\x80", "\x84", "\x80\x80", "z"})
                texts.push_back(std::string{static_cast<char>(lead), static_cast<char>(cont)} + tail);
    for (const std::string& text : texts)
        for (const std::string& before : around)
            for (const std::string& after : around) {
                const std::string whole = before + text + after;
                EXPECT_EQ(utf8ToCp1251(whole), plainUtf8ToCp1251(whole)) << ::testing::PrintToString(whole);
            }
    // Long texts are taken 64 and 16 bytes at a time: each text also where it straddles such a
    // block's end, a pair's first byte last in one block and its second first in the next among them.
    auto filler = [](std::size_t bytes) { return std::string(bytes % 2, 'a') + [&] {
        std::string s;
        for (std::size_t i = 0; i < bytes / 2; ++i) s += "ж";
        return s;
    }(); };
    // With a lead of 15, a two-byte letter takes bytes 15 and 16 and so crosses the first 16-byte
    // boundary; leads of 63 and 127 do the same at 64 and 128.
    for (const std::string& text : texts)
        for (const auto& [lead, trail] : {std::pair<std::size_t, std::size_t>{14, 20}, {15, 20}, {16, 20}, {17, 20},
                                          {61, 70}, {62, 70}, {63, 70}, {64, 70}, {127, 70}}) {
            const std::string whole = filler(lead) + text + filler(trail);
            EXPECT_EQ(utf8ToCp1251(whole), plainUtf8ToCp1251(whole)) << ::testing::PrintToString(whole);
        }
}

// The simple conversion takes only what it can vouch for as well-formed, and gives what the full one gives.
TEST(Cp1251, SimpleConversionTakesAsciiAndTwoByteTextOnly) {
    struct Case {
        const char* name;
        std::string text;
        bool simple;
    };
    // Simple is about the form of the text and not about whether it fits: the euro sign has a
    // Windows-1251 byte but takes three in UTF-8, so it is refused. Zero bytes need the explicit
    // length, or the literal would end at them.
    const std::vector<Case> cases = {
        {"empty", "", true},
        {"ASCII", "Tea, 100 g", true},
        {"Cyrillic", "Чай зелёный «Лунцзин»", true},
        {"odd length", "Чай!", true},
        {"zero byte", std::string("a\0b", 3), false},
        {"zero byte last", std::string("ab\0", 3), false},
        {"three bytes (euro sign)", "10 \xE2\x82\xAC", false},
        {"four bytes", "\xF0\x9F\x8D\xB5", false},
        {"overlong", "\xC0\xAF", false},
        {"lone continuation", "a\x80", false},
        {"cut sequence", "\xD0", false},
    };
    // The same in long texts, which are taken 64 bytes at a time: anywhere in a block or across two.
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "ж";
    std::vector<Case> all = cases;
    // Puts exactly at bytes before the case without splitting a letter: for 15 that is 'a' and
    // seven two-byte letters. The largest offset takes 64 bytes of longText, which has 80.
    for (const Case& c : cases)
        for (std::size_t at : {0u, 14u, 15u, 16u, 31u, 62u, 63u, 64u, 65u})
            all.push_back({c.name, std::string(at % 2, 'a') + longText.substr(0, at / 2 * 2) + c.text + longText, c.simple});
    for (const Case& c : all) {
        std::string out = "old";
        EXPECT_EQ(utf8ToCp1251IfSimple(c.text, out), c.simple) << c.name;
        // After a refusal the content of out is left unchecked, so callers can't rely on this test
        // for what it holds then.
        if (c.simple) {
            EXPECT_EQ(out, utf8ToCp1251(c.text)) << c.name;
        }
    }
}

}  // namespace
}  // namespace store
