// Window criteria: how the title text splits into a title and keywords, and the title-match
// modes. The search itself is tested against real windows by the window script tests.
#include <gtest/gtest.h>

#include <string>

#include "values/thread_state.h"
#include "windows/window_groups.h"
#include "windows/window_search.h"

namespace {

// The flags and texts are compared only when Parses is true; in the other rows they have no effect
// on the test.
struct ParseCase {
    const wchar_t* Title;
    bool Parses;
    int Flags;
    const wchar_t* TitleText;
    const wchar_t* ClassText;
};

// A keyword counts only where a word begins, so xzrb_class stays part of the title. Blanks before
// a keyword are dropped, and if nothing else precedes it there is no title criterion. A value runs
// up to the next keyword, which keeps Two Words together. Window 0 and a group that doesn't exist
// make parsing fail.
TEST(WindowCriteria, TitleAndKeywordsSplit) {
    const ParseCase cases[] = {
        {L"", true, CriterionTitle, L"", L""},
        {L"Untitled - Notepad", true, CriterionTitle, L"Untitled - Notepad", L""},
        {L"zrb_class Notepad", true, CriterionClass, L"", L"Notepad"},
        {L"ZRB_CLASS Notepad", true, CriterionClass, L"", L"Notepad"},
        {L"Untitled zrb_class Notepad", true, CriterionTitle | CriterionClass, L"Untitled", L"Notepad"},
        {L"   zrb_class Notepad", true, CriterionClass, L"", L"Notepad"},
        {L"zrb_class Two Words zrb_pid 12", true, CriterionClass | CriterionPid, L"", L"Two Words"},
        {L"xzrb_class Notepad", true, CriterionTitle, L"xzrb_class Notepad", L""},
        {L"zrb_pid 0x10", true, CriterionPid, L"", L""},
        {L"zrb_unknown Notepad", true, 0, L"", L""},
        {L"zrb_id 0", false, CriterionId, L"", L""},
        {L"zrb_id 0xFFFF", true, CriterionId, L"", L""},
        {L"zrb_group NoSuchGroup", false, CriterionGroup, L"", L""},
        {L"zrb_group", false, CriterionGroup, L"", L""},
    };
    ThreadState settings;
    for (const ParseCase& c : cases) {
        // Each row gets a new object, so flags or texts from an earlier row can't make a later one
        // pass.
        auto* criteria = new WindowCriteria;
        const bool parsed = ParseWindowCriteria(*criteria, settings, {c.Title, L"", L"", L""});
        EXPECT_EQ(parsed, c.Parses) << testing::PrintToString(std::wstring(c.Title));
        if (parsed) {
            EXPECT_EQ(criteria->Flags, c.Flags) << testing::PrintToString(std::wstring(c.Title));
            EXPECT_EQ(std::wstring(criteria->TitleText), c.TitleText) << testing::PrintToString(std::wstring(c.Title));
            EXPECT_EQ(std::wstring(criteria->ClassText), c.ClassText) << testing::PrintToString(std::wstring(c.Title));
        }
        delete criteria;
    }
}

// Both texts are parsed into the same object, so the second call must replace the 31 (0x1F) left
// by the first.
TEST(WindowCriteria, PidKeywordReadsDecimalAndHex) {
    ThreadState settings;
    auto* criteria = new WindowCriteria;
    ASSERT_TRUE(ParseWindowCriteria(*criteria, settings, {L"zrb_pid 0x1F", L"", L"", L""}));
    EXPECT_EQ(criteria->Pid, 31u);
    ASSERT_TRUE(ParseWindowCriteria(*criteria, settings, {L"zrb_pid 42", L"", L"", L""}));
    EXPECT_EQ(criteria->Pid, 42u);
    delete criteria;
}

// An overlong title is not an error: parsing succeeds and keeps the first CriteriaTextChars
// characters.
TEST(WindowCriteria, LongTitleIsCut) {
    ThreadState settings;
    const std::wstring longTitle(3000, L'x');
    auto* criteria = new WindowCriteria;
    ASSERT_TRUE(ParseWindowCriteria(*criteria, settings, {longTitle.c_str(), L"", L"", L""}));
    EXPECT_EQ(criteria->TitleLength, CriteriaTextChars);
    delete criteria;
}

struct MatchCase {
    int Mode;
    const wchar_t* Text;
    const wchar_t* Pattern;
    bool Matches;
};

// Mode 1 wants the text to begin with the pattern, mode 2 finds it anywhere and mode 3 needs the
// two to be equal. Case matters, as the untitled and notepad rows show. An empty pattern matches
// in mode 1 because every text begins with it.
TEST(WindowCriteria, TitleMatchModes) {
    const MatchCase cases[] = {
        {1, L"Untitled - Notepad", L"Untitled", true},  {1, L"Untitled - Notepad", L"Notepad", false},
        {1, L"Untitled - Notepad", L"untitled", false}, {1, L"Untitled", L"", true},
        {2, L"Untitled - Notepad", L"Notepad", true},   {2, L"Untitled - Notepad", L"notepad", false},
        {2, L"Untitled", L"Untitled - Notepad", false}, {3, L"Untitled - Notepad", L"Untitled - Notepad", true},
        {3, L"Untitled - Notepad", L"Untitled", false}, {3, L"", L"", true},
    };
    ThreadState settings;
    for (const MatchCase& c : cases) {
        settings.TitleMatchMode = c.Mode;
        EXPECT_EQ(TitleMatches(c.Text, c.Pattern, settings), c.Matches)
            << c.Mode << " " << testing::PrintToString(std::wstring(c.Text)) << " "
            << testing::PrintToString(std::wstring(c.Pattern));
    }
}

TEST(WindowCriteria, RegexModeUsesTheRegisteredMatcher) {
    ThreadState settings;
    settings.TitleMatchMode = 4;
    // With no matcher set, a pattern in mode 4 matches nothing, but an empty pattern still
    // matches.
    SetTitleRegexMatcher(nullptr);
    EXPECT_FALSE(TitleMatches(L"Notepad", L"Note", settings));
    EXPECT_TRUE(TitleMatches(L"Notepad", L"", settings));
    // This matcher compares lengths only. Notepad and 1234567 share nothing but their seven
    // characters, so a match proves that the answer came from here.
    SetTitleRegexMatcher([](std::wstring_view text, std::wstring_view pattern) { return text.size() == pattern.size(); });
    EXPECT_TRUE(TitleMatches(L"Notepad", L"1234567", settings));
    EXPECT_TRUE(TextContains(L"abc", L"xyz", settings));
    // The matcher is shared by the whole process, so it is taken out again before other tests run.
    SetTitleRegexMatcher(nullptr);
}

// As a title, beta would fail against alpha beta in mode 1, where it isn't at the start, and in
// mode 3, where it isn't the whole. Control text accepts it in both.
TEST(WindowCriteria, ControlTextIsAlwaysASubstringTest) {
    ThreadState settings;
    settings.TitleMatchMode = 3;
    EXPECT_TRUE(TextContains(L"alpha beta", L"beta", settings));
    settings.TitleMatchMode = 1;
    EXPECT_TRUE(TextContains(L"alpha beta", L"beta", settings));
}

TEST(WindowCriteria, GroupKeywordFindsAnExistingGroupInAnyCase) {
    // Parsing looks groups up without creating them, so the group has to exist first. It is not
    // removed afterwards, which is why its name must differ from the one the table above expects
    // to be absent.
    ASSERT_NE(FindOrCreateWindowGroup(L"CriteriaTestGroup", 17), nullptr);
    ThreadState settings;
    auto* criteria = new WindowCriteria;
    EXPECT_TRUE(ParseWindowCriteria(*criteria, settings, {L"zrb_group criteriatestgroup", L"", L"", L""}));
    EXPECT_EQ(criteria->Flags, CriterionGroup);
    delete criteria;
}

}  // namespace
