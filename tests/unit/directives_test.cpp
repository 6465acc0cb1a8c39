/*
 * Feeds single directive lines to ProcessDirective and checks both the result it returns and the
 * global setting the line changed. The settings sit behind shared accessors such as Lexical,
 * HotkeyConfig and Flags, so they outlive a test unless the fixture or the test itself puts them
 * back. Refused lines also leave a text in CapturedErrorReports, which some tests compare word for
 * word. Inside one test the settings carry over from line to line, so the order of the calls is
 * part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script_context.h"
#include "core/thread_limits.h"
#include "hotkeys/hotkey_settings.h"
#include "input/hook_settings.h"
#include "loader/directives.h"
#include "loader/reader.h"
#include "values/value_settings.h"

std::vector<std::wstring>& CapturedErrorReports();

namespace {

// SetUp resets the lexical settings, the report list and the pending line; the other settings are
// put back only in TearDown, after the test that changed them.
class DirectivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLexicalSettings(false);
        CapturedErrorReports().clear();
        Script().PendingErrorLine = nullptr;
    }
    void TearDown() override {
        ResetLexicalSettings(false);
        HotkeyConfig() = HotkeySettings();
        HookConfig() = HookSettings();
        ValueConfig() = ValueSettings();
        // A single number with no settings object to reassign, so it is written back by hand; the
        // clamping table leaves it at 20.
        MaxThreadsSetting() = 10;
        Flags().SingleInstance = SingleInstanceMode::Unset;
    }
    static DirectiveResult Run(const std::wstring& line) { return ProcessDirective(line.c_str(), line.size()); }
};

TEST_F(DirectivesTest, numeric_settings_are_clamped) {
    // The reader is a plain function pointer, which lambdas without captures convert to, so each
    // row can name its own setting and bring it to int.
    struct Case { const wchar_t* line; int (*read)(); int expected; };
    // Rows run in order over the same settings: 300 gives 255 where the row before left 1. MaxMem
    // is read back in whole megabytes, so 0.5 is raised to 1, 5000 is cut to 4095, and 2.9 shows
    // as 2.
    const Case cases[] = {
        {L"#MaxThreads 0", [] { return MaxThreadsSetting(); }, 1},
        {L"#MaxThreads 300", [] { return MaxThreadsSetting(); }, 255},
        {L"#MaxThreads, 20", [] { return MaxThreadsSetting(); }, 20},
        {L"#KeyHistory 1000", [] { return HookConfig().KeyHistorySize; }, 500},
        {L"#KeyHistory -5", [] { return HookConfig().KeyHistorySize; }, 0},
        {L"#MaxMem 0.5", [] { return int(ValueConfig().MaxMemBytes / 1048576); }, 1},
        {L"#MaxMem 5000", [] { return int(ValueConfig().MaxMemBytes / 1048576); }, 4095},
        {L"#MaxMem 2.9", [] { return int(ValueConfig().MaxMemBytes / 1048576); }, 2},
        {L"#HotkeyInterval 3", [] { return int(HotkeyConfig().HotkeyIntervalMs); }, 10},
        {L"#MaxHotkeysPerInterval 0", [] { return int(HotkeyConfig().MaxHotkeysPerInterval); }, 1},
        {L"#MaxThreadsPerHotkey 999", [] { return int(HotkeyConfig().MaxThreadsPerHotkey); }, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line, c.line + wcslen(c.line)));
        EXPECT_EQ(Run(c.line), DirectiveResult::DirectiveHandled);
        EXPECT_EQ(c.read(), c.expected);
    }
}

TEST_F(DirectivesTest, single_instance_words) {
    // "Forced" is no longer form of "force": it gives Prompt, like the bare directive. It follows
    // the Force row, so Prompt there shows the mode was written and not just left over.
    const std::pair<const wchar_t*, SingleInstanceMode> cases[] = {
        {L"#SingleInstance", SingleInstanceMode::Prompt},   {L"#SingleInstance force", SingleInstanceMode::Force},
        {L"#SingleInstance Forced", SingleInstanceMode::Prompt}, {L"#SingleInstance IGNORE", SingleInstanceMode::Ignore},
        {L"#SingleInstance off", SingleInstanceMode::Off},
    };
    for (auto& [line, mode] : cases) {
        EXPECT_EQ(Run(line), DirectiveResult::DirectiveHandled);
        EXPECT_EQ(Flags().SingleInstance, mode);
    }
}

TEST_F(DirectivesTest, on_off_only_off_turns_off) {
    EXPECT_EQ(Run(L"#UseHook"), DirectiveResult::DirectiveHandled);
    EXPECT_TRUE(HotkeyConfig().UseHook);
    // Each line from here on must flip the value the previous one left, so a directive that did
    // nothing would fail the check after it.
    Run(L"#UseHook OFF");
    EXPECT_FALSE(HotkeyConfig().UseHook);
    Run(L"#UseHook whatever");
    EXPECT_TRUE(HotkeyConfig().UseHook);
}

TEST_F(DirectivesTest, comment_flag_rules) {
    EXPECT_EQ(Run(L"#CommentFlag //"), DirectiveResult::DirectiveHandled);
    EXPECT_EQ(std::wstring(Lexical().CommentFlag), L"//");
    // The flag was moved to // first, so the last check can tell keeping the current flag from
    // falling back to the default.
    EXPECT_EQ(Run(L"#CommentFlag !"), DirectiveResult::Fail);
    ASSERT_EQ(CapturedErrorReports().size(), 1u);
    EXPECT_EQ(CapturedErrorReports()[0], L"load-error line 0: Parameter #1 invalid [#CommentFlag !]");
    EXPECT_EQ(std::wstring(Lexical().CommentFlag), L"//");
}

TEST_F(DirectivesTest, character_directives_refuse_clashes) {
    // Several of these characters already have another role after the reset: % marks dereferences
    // and ` is the escape character. The checks after the loop show that a refused line changes
    // nothing.
    const wchar_t* refused[] = {L"#EscapeChar %", L"#EscapeChar .", L"#DerefChar `", L"#DerefChar .",
                                L"#Delimiter #", L"#Delimiter %", L"#Delimiter ;", L"#EscapeChar ;"};
    for (const wchar_t* line : refused) {
        SCOPED_TRACE(std::string(line, line + wcslen(line)));
        EXPECT_EQ(Run(line), DirectiveResult::Fail);
    }
    EXPECT_EQ(Lexical().EscapeChar, L'`');
    EXPECT_EQ(Lexical().DerefChar, L'%');
    EXPECT_EQ(Lexical().Delimiter, L',');
    EXPECT_EQ(Run(L"#EscapeChar \\"), DirectiveResult::DirectiveHandled);
    EXPECT_EQ(Lexical().EscapeChar, L'\\');
    EXPECT_EQ(Run(L"#Delimiter"), DirectiveResult::DirectiveHandled);  // no parameter: no effect
    EXPECT_EQ(Run(L"#DerefChar ,"), DirectiveResult::DirectiveHandled);  // the delimiter after the word is skipped
    EXPECT_EQ(Lexical().DerefChar, L'%');
    EXPECT_EQ(Lexical().Delimiter, L',');
}

TEST_F(DirectivesTest, ifwin_criteria_and_escaping) {
    // The escaped comma stays in the title and the next plain comma splits off the text, without
    // the space after it. IfWinActivated still counts as IfActive, while IfWinMaybe below is no
    // directive.
    EXPECT_EQ(Run(L"#IfWinActivated app`, title, some text"), DirectiveResult::DirectiveHandled);
    const HotkeyCriteria& c = HotkeyConfig().Current;
    EXPECT_EQ(c.Type, CriteriaType::IfActive);
    EXPECT_EQ(std::wstring(c.Title), L"app, title");
    EXPECT_EQ(std::wstring(c.Text), L"some text");
    EXPECT_EQ(c.ExpressionIndex, -1);

    // The pointer is copied out because c refers to Current, which the next directive overwrites.
    const wchar_t* firstTitle = c.Title;
    Run(L"#IfWinNotExist app`, title, some text");
    EXPECT_EQ(HotkeyConfig().Current.Type, CriteriaType::IfNotExist);
    // This compares addresses, not characters.
    EXPECT_EQ(HotkeyConfig().Current.Title, firstTitle);  // one shared copy per distinct pair

    // A second plain comma is refused instead of joining the text, and so is a lone percent sign;
    // each failure adds one report.
    EXPECT_EQ(Run(L"#IfWinExist a, b, c"), DirectiveResult::Fail);
    EXPECT_EQ(Run(L"#IfWinExist 100%"), DirectiveResult::Fail);
    ASSERT_EQ(CapturedErrorReports().size(), 2u);
    EXPECT_EQ(CapturedErrorReports()[0],
              L"load-error line 0: Literal commas and percent signs must be escaped (e.g. `%) [#IfWinExist a, b, c]");
    EXPECT_EQ(Run(L"#IfWinActive"), DirectiveResult::DirectiveHandled);
    EXPECT_EQ(HotkeyConfig().Current.Type, CriteriaType::None);
    EXPECT_EQ(Run(L"#IfWinMaybe x"), DirectiveResult::NotADirective);
}

TEST_F(DirectivesTest, hotstring_end_chars_and_mouse) {
    // The backtick pairs reach the directive as two characters each and must be stored as a real
    // newline and tab.
    EXPECT_EQ(Run(L"#Hotstring EndChars -`n`t"), DirectiveResult::DirectiveHandled);
    EXPECT_EQ(HotkeyConfig().HotstringEndChars, L"-\n\t");
    Run(L"#Hotstring NoMouse");
    EXPECT_FALSE(HotkeyConfig().HotstringMouseReset);
    Run(L"#Hotstring *?");
    EXPECT_EQ(HotkeyConfig().HotstringDefaultOptions, L"*?");
}

TEST_F(DirectivesTest, menu_mask_key_and_unknown_words) {
    EXPECT_EQ(Run(L"#MenuMaskKey"), DirectiveResult::Fail);
    EXPECT_EQ(CapturedErrorReports().back(), L"load-error line 0: Parameter #1 required [#MenuMaskKey]");
    EXPECT_EQ(Run(L"#MenuMaskKey vkE8"), DirectiveResult::DirectiveHandled);
    EXPECT_EQ(HookConfig().MenuMaskKey, 0xE8);
    EXPECT_EQ(Run(L"#MenuMaskKey NoSuchKeyName"), DirectiveResult::Fail);
    EXPECT_EQ(Run(L"#NotADirective x"), DirectiveResult::NotADirective);
    EXPECT_EQ(Run(L"#Include whatever.zrb"), DirectiveResult::DirectiveHandled);
    EXPECT_EQ(Run(L"#ErrorStdOut"), DirectiveResult::DirectiveHandled);
    EXPECT_TRUE(Flags().ErrorStdOut);
    // TearDown does not touch this flag, so the test clears it itself.
    Flags().ErrorStdOut = false;
}

}  // namespace
