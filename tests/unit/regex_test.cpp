// The compiled-pattern cache (first in, first out over 100 slots), options prefixes, the
// character/byte offset conversions, and the replace-all growth estimate.
#include "objects/regex.h"

#include <gtest/gtest.h>

#include <string>

TEST(RegexCache, RepeatedPatternIsCompiledOnce) {
    ClearRegexCache();
    RegexHandle first = CompileRegex(L"i)abc");
    ASSERT_TRUE(first);
    EXPECT_EQ(CompileRegex(L"i)abc").get(), first.get());
    EXPECT_EQ(RegexCacheFill(), 1u);
}

TEST(RegexCache, OldestEntryIsReplacedWhenFull) {
    ClearRegexCache();
    RegexHandle oldest = CompileRegex(L"p0");
    RegexHandle second = CompileRegex(L"p1");
    for (int i = 2; i < int(RegexCacheSize); ++i) ASSERT_TRUE(CompileRegex(L"p" + std::to_wstring(i)));
    EXPECT_EQ(RegexCacheFill(), RegexCacheSize);
    EXPECT_EQ(CompileRegex(L"p0").get(), oldest.get());  // still cached
    ASSERT_TRUE(CompileRegex(L"p100"));                     // takes slot 0
    EXPECT_NE(CompileRegex(L"p0").get(), oldest.get());  // compiled again, into slot 1
    EXPECT_NE(CompileRegex(L"p1").get(), second.get());
    EXPECT_EQ(RegexCacheFill(), RegexCacheSize);
    // A handle kept by a caller outlives its slot.
    EXPECT_EQ(oldest->Pattern, L"p0");
}

TEST(RegexCompile, OptionsPrefixAndErrors) {
    struct Case {
        const wchar_t* Pattern;
        size_t OptionsLength;
        bool Position;
    };
    const Case cases[] = {
        {L"i)abc", 2, false}, {L"P)abc", 2, true}, {L"im s\t)x", 6, false},
        {L"(i)abc", 0, false}, {L"abc", 0, false}, {L"(?i)ab", 0, false}, {L"\r\n)a", 3, false},
    };
    for (const Case& c : cases) {
        RegexHandle regex = CompileRegex(c.Pattern);
        ASSERT_TRUE(regex) << c.Pattern;
        EXPECT_EQ(regex->OptionsLength, c.OptionsLength) << c.Pattern;
        EXPECT_EQ(regex->PositionMode, c.Position) << c.Pattern;
    }
    std::wstring error;
    EXPECT_FALSE(CompileRegex(L"i)ab(", &error));
    EXPECT_EQ(error, L"Compile error 114 at offset 3: missing closing parenthesis");
}

TEST(RegexFind, PositionsInCharacters) {
    const std::wstring pair = L"\xD83D\xDE00";
    EXPECT_EQ(RegexFindIn(L"b", L"abc"), 1);
    EXPECT_EQ(RegexFindIn(L"x", L"abc"), -1);
    EXPECT_EQ(RegexFindIn(L"(", L"abc"), -1);
    EXPECT_EQ(RegexFindIn(L"c", L"a" + pair + L"\x00E9" L"c"), 4);
}

TEST(Utf8Subject, OffsetsBothWays) {
    Utf8Subject subject;
    const std::wstring text = L"a\x00E9\x20AC\xD83D\xDE00z";  // 1, 2, 3, 4 bytes, then 1
    ASSERT_TRUE(subject.Assign(text.c_str(), text.size()));
    EXPECT_EQ(subject.ByteLength(), 11u);
    const size_t chars[] = {0, 1, 2, 3, 5, 6};
    const size_t bytes[] = {0, 1, 3, 6, 10, 11};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(subject.ByteOffset(chars[i]), bytes[i]) << i;
    for (int i = 5; i >= 0; --i) EXPECT_EQ(subject.CharOffset(bytes[i]), chars[i]) << i;
    EXPECT_EQ(subject.ByteOffset(4), 10u);  // inside the pair: past it
    EXPECT_EQ(subject.Text(3, 10), L"\x20AC\xD83D\xDE00");
}

TEST(ReplaceGrowth, EstimateFollowsTheRateSoFar) {
    // No growth so far: what is needed plus the rest of the text.
    EXPECT_EQ(ReplaceGrowthEstimate(100, 1000, 100, 10, -1, 0), 100u + 900u + 1u);
    // Growth of 5 per replacement, a tenth of the way in after 10 replacements: about 90
    // more replacements expected, plus a fifth of them.
    const size_t estimate = ReplaceGrowthEstimate(150, 1000, 100, 10, -1, 50);
    EXPECT_EQ(estimate, size_t(150 + 900 + (90 + 1 + 19) * 5 + 1));
    // A limit smaller than the expectation caps the growth.
    EXPECT_EQ(ReplaceGrowthEstimate(150, 1000, 100, 10, 4, 50), size_t(150 + 900 + 4 * 5 + 1));
    // Shrinking results never go below what is needed now.
    EXPECT_GE(ReplaceGrowthEstimate(50, 1000, 990, 10, -1, -100), 51u);
}
