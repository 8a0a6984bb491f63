#include "store/Cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace store {
namespace {

struct TextCase {
    const char* name;
    std::string cp1251;
    std::string utf8;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class Cp1251RoundTrip : public ::testing::TestWithParam<TextCase> {};

TEST_P(Cp1251RoundTrip, DecodesAndEncodesBack) {
    const TextCase& c = GetParam();
    EXPECT_EQ(cp1251ToUtf8(c.cp1251), c.utf8);
    EXPECT_EQ(utf8ToCp1251(c.utf8), c.cp1251);
    EXPECT_TRUE(cp1251Holds(c.utf8));
    EXPECT_EQ(heldInCp1251(c.utf8), c.utf8);
}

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

TEST(Cp1251, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(utf8ToCp1251(cp1251ToUtf8(all)), all);
}

struct UnmappableCase {
    const char* name;
    std::string utf8;
    std::string cp1251;
};

void PrintTo(const UnmappableCase& c, std::ostream* os) { *os << c.name; }

class Cp1251Unmappable : public ::testing::TestWithParam<UnmappableCase> {};

TEST_P(Cp1251Unmappable, BecomesQuestionMark) {
    EXPECT_EQ(utf8ToCp1251(GetParam().utf8), GetParam().cp1251);
    EXPECT_FALSE(cp1251Holds(GetParam().utf8));
    EXPECT_EQ(heldInCp1251(GetParam().utf8), GetParam().cp1251);  // '?' reads the same in both
}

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
