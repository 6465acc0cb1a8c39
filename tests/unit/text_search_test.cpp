#include <gtest/gtest.h>

#include <string_view>

#include "base/text_search.h"

namespace {

constexpr size_t None = std::wstring_view::npos;

struct SearchCase {
    const wchar_t* Text;
    const wchar_t* Needle;
    bool Fold;
    size_t From;
    size_t First;  // FindInText
    size_t Last;   // FindLastInText
};

const SearchCase Cases[] = {
    {L"The quick brown fox", L"quick", false, 0, 4, 4},
    {L"The Quick brown fox", L"quick", false, 0, None, None},
    {L"The Quick brown fox", L"quick", true, 0, 4, 4},
    {L"the QUICK brown fox", L"qUiCk", true, 0, 4, 4},
    {L"abcabcabc", L"abc", false, 1, 3, 6},
    {L"abcabcabc", L"ABC", true, 7, None, 6},
    {L"aaab", L"aab", false, 0, 1, 1},              // a candidate that fails, then a match inside it
    {L"xx", L"xxx", false, 0, None, None},          // the needle is longer than the text
    {L"abc", L"", false, 2, 2, 3},                  // an empty needle is found where the search starts
    {L"abc", L"c", false, 3, None, 2},              // nothing after the end
    {L"[a]^_`{", L"^_`", true, 0, 3, 3},            // punctuation between the letters does not fold
    {L"\u00C4rger \u00E4rger", L"\u00E4rger", true, 0, 6, 6},  // only A-Z fold
    {L"one two one", L"one", true, 0, 0, 8},
};

TEST(TextSearch, FindsFirstAndLastOccurrenceByTable) {
    for (const SearchCase& c : Cases) {
        SCOPED_TRACE(::testing::Message() << "text " << std::wstring_view(c.Text).size() << " needle "
                                          << std::wstring_view(c.Needle).size() << " from " << c.From);
        EXPECT_EQ(FindInText(c.Text, c.Needle, c.Fold, c.From), c.First);
        EXPECT_EQ(FindLastInText(c.Text, c.Needle, c.Fold), c.Last);
    }
}

TEST(TextSearch, StartBeyondTheTextFindsNothing) {
    EXPECT_EQ(FindInText(L"abc", L"", false, 4), None);
    EXPECT_EQ(FindInText(L"abc", L"a", true, 9), None);
}

}  // namespace
