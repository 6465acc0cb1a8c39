// The source reader against a recording stand-in for the modules it routes to: each case
// feeds script text and compares what was routed where, or the error reported.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/script_context.h"
#include "loader/reader.h"
#include "support/recording_targets.h"

// Filled by the test build of error reporting (tests/unit/error_report_capture.cpp).
std::vector<std::wstring>& CapturedErrorReports();

namespace {

// Puts the linefeed between entries and none after the last, so expected texts need no trailing
// line end. An empty list gives an empty string, which is how the tests check that nothing was
// routed or reported.
std::wstring Join(const std::vector<std::wstring>& lines) {
    std::wstring out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += L"\n";
        out += lines[i];
    }
    return out;
}

// Records and Errors each hold the whole list as one text, so a single comparison covers content,
// order and count.
struct Outcome {
    ExecResult Result;
    std::wstring Records;
    std::wstring Errors;
};

// The reader works on process-wide state: the script context, the lexical settings and the list of
// captured reports. The fixture therefore resets it before every test, and clears the pointers and
// settings again afterwards.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Scripts in the tables change these settings themselves, for example with "#CommentFlag
        // //" or "#LTrim"; without the reset the next case would be read under them.
        ResetLexicalSettings(false);
        ScriptContext& script = Script();
        // With the flag open, the first hotkey or hotstring is preceded by an extra "append Return
        // (no label)" record. The tables leave that record out, so tests that want it set the flag
        // after this point.
        script.AutoExecOpen = false;
        script.ReadingLineNumber = 0;
        script.PendingErrorLine = nullptr;
        script.LastLine = nullptr;
        // Load joins whatever the list holds, so a report left by an earlier test would appear in
        // this one's Errors.
        CapturedErrorReports().clear();
    }
    void TearDown() override {
        Script().LastLine = nullptr;  // the tokens die with the targets
        Script().PendingErrorLine = nullptr;
        ResetLexicalSettings(false);
    }

    // For tests that set switches on the targets before loading, or look at single records
    // afterwards. It does not clear the captured reports: a second Load in one test would also
    // return the reports of the first.
    Outcome Load(const std::string& bytes, RecordingTargets& targets) {
        targets.MarkAddedLines = true;  // so that reports show which added line they blame
        // The size is passed along with the bytes, so a NUL inside the script does not shorten
        // what the reader is given.
        ExecResult result =
            ReadScriptText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), targets);
        return {result, Join(targets.Records), Join(CapturedErrorReports())};
    }
    // The targets end with this call; only the joined copies in the Outcome outlive it.
    Outcome Load(const std::string& bytes) {
        RecordingTargets targets;
        return Load(bytes, targets);
    }
};

// ---- routing of well-formed scripts ----

struct RoutingCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* Name;
    // Turned into a std::string up to its first NUL, so scripts containing a NUL need a test of
    // their own.
    const char* Script;
    // One record per line, in the order routed. In the raw strings a real line break separates
    // records, while the two characters \n stand for a linefeed inside one record, which is how
    // the recorder shows it.
    const wchar_t* Expected;
};

// One test body serves all the routing tables below; each table is instantiated under its own
// prefix, and each row runs with a fresh fixture.
class ReaderRouting : public ReaderTest, public ::testing::WithParamInterface<RoutingCase> {};

TEST_P(ReaderRouting, RoutesLinesAsExpected) {
    const RoutingCase& c = GetParam();
    Outcome outcome = Load(c.Script);
    // These checks do not stop at the first failure, so a row that goes wrong shows its error
    // report together with the records routed up to then.
    EXPECT_EQ(outcome.Errors, L"");
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    EXPECT_EQ(outcome.Records, c.Expected);
}

const RoutingCase CommentCases[] = {
    {"same_line_comment_after_blank_is_dropped", "x = 1 ; note", LR"#(line "x = 1")#"},
    {"comment_flag_without_blank_before_is_text", "x = 1;note", LR"#(line "x = 1;note")#"},
    {"escaped_comment_flag_stays_without_its_escape", "x = 1 `; note", LR"#(line "x = 1 ; note")#"},
    {"comment_and_blank_lines_are_skipped", "; c\n\n   ; d\n\t\nx", LR"#(line "x")#"},
    {"comment_flag_directive_applies_to_the_next_line_at_once",
     "#CommentFlag //\nx = 1 // c\ny = 2 ; kept",
     LR"#(directive "#CommentFlag //"
line "x = 1"
line "y = 2 ; kept")#"},
    {"first_line_opening_and_closing_a_block_comment_still_opens_it",
     "/* a */\nx = 1\n*/\ny = 2", LR"#(line "y = 2")#"},
    {"text_after_block_comment_closer_is_a_line",
     "a = 1\n/*\nb = 2\n*/ c = 3\nd = 4",
     LR"#(line "a = 1"
line "c = 3"
line "d = 4")#"},
    {"block_comment_markers_count_only_at_line_start",
     "x = a /* b\n/*\nfoo */\nbar\n*/\nz",
     LR"#(line "x = a /* b"
line "z")#"},
    {"block_comment_never_closed_hides_the_rest", "x = 1\n/*\ny = 2\n", LR"#(line "x = 1")#"},
};
// The lambda names each test after its row. Without it the tests would be numbered, and inserting
// a row would rename those after it.
INSTANTIATE_TEST_SUITE_P(Comments, ReaderRouting, ::testing::ValuesIn(CommentCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A line starting with an operator, a comma or the words and/or is joined to the line before it,
// with one space except before a comma: "MsgBox" and ", hi" give "MsgBox, hi". The other rows are
// lines that start the same way but stand alone: ++ and --, labels, hotkeys, hotstrings and an
// assignment to a variable named "and". A double colon makes a hotkey only outside quotes.
const RoutingCase ContinuationLineCases[] = {
    {"continuation_after_comment_and_blank_lines", "x = 1\n; c\n\n+ 2", LR"#(line "x = 1 + 2")#"},
    {"and_assignment_is_not_a_continuation", "x := a\nand := 5",
     LR"#(line "x := a"
line "and := 5")#"},
    {"and_followed_by_a_name_continues", "x := a\nand b", LR"#(line "x := a and b")#"},
    {"or_continues_any_case", "if (a\nOR b)", LR"#(line "if (a OR b)")#"},
    {"comma_line_joins_without_space", "MsgBox\n, hi", LR"#(line "MsgBox, hi")#"},
    {"increment_and_decrement_lines_stand_alone", "x = 1\n++y\n--z",
     LR"#(line "x = 1"
line "++y"
line "--z")#"},
    {"line_ending_in_colon_is_a_label_not_a_continuation", "x = 1\n.y:",
     LR"#(line "x = 1"
label ".y")#"},
    {"hotstring_line_does_not_continue", "x = 1\n:*:btw::by the way",
     LR"#(line "x = 1"
label ":*:btw" dup-ok
append Return
hotstring opts "*" abbr "btw" text "by the way")#"},
    {"comma_hotkey_does_not_continue", "x = 1\n,::MsgBox",
     LR"#(line "x = 1"
label "," dup-ok
line "MsgBox"
append Return
hotkey ",")#"},
    {"comma_combination_hotkey_does_not_continue", "x = 1\n, & a::MsgBox",
     LR"#(line "x = 1"
label ", & a" dup-ok
line "MsgBox"
append Return
hotkey ", & a")#"},
    {"hotkey_line_starting_with_operator_does_not_continue", "x = 1\n+a::MsgBox",
     LR"#(line "x = 1"
label "+a" dup-ok
line "MsgBox"
append Return
hotkey "+a")#"},
    {"double_colon_inside_quotes_continues", "x := \"a\"\n. \"b::c\"", LR"#(line "x := "a" . "b::c"")#"},
};
INSTANTIATE_TEST_SUITE_P(ContinuationLines, ReaderRouting, ::testing::ValuesIn(ContinuationLineCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The line before a section is trimmed as usual, so "x = " becomes "x =" and the section's text
// follows directly. By default lines are joined by linefeeds, commas are escaped, percent signs
// are left alone, leading blanks are kept and trailing ones removed. Each option changes one of
// these: with "Join||" the lines a and b give "x =a||b". Options given in the section win over the
// #LTrim directive.
const RoutingCase SectionCases[] = {
    {"bare_section_joins_with_linefeeds_escapes_commas_keeps_percent", "x = \n(\na, b\n%c%\n)",
     LR"#(line "x =a`, b\n%c%")#"},
    {"join_with_escaped_s_joins_with_spaces", "x = \n(Join`s\na\nb\n)", LR"#(line "x =a b")#"},
    {"join_alone_joins_with_nothing", "x = \n(Join\na\nb\n)", LR"#(line "x =ab")#"},
    {"join_with_own_text", "x = \n(Join||\na\nb\n)", LR"#(line "x =a||b")#"},
    {"leading_blanks_kept_by_default", "x = \n(\n   a\n\tb\n)", LR"#(line "x =   a\n\tb")#"},
    {"ltrim_removes_leading_blanks", "x = \n(LTrim\n   a\n\tb\n)", LR"#(line "x =a\nb")#"},
    {"ltrim0_overrides_the_directive_default", "#LTrim\nx = \n(LTrim0\n  a\n)",
     LR"#(directive "#LTrim"
line "x =  a")#"},
    {"ltrim_directive_sets_the_default", "#LTrim\nx = \n(\n  a\n)",
     LR"#(directive "#LTrim"
line "x =a")#"},
    {"trailing_blanks_removed_unless_rtrim0", "x = \n(\na  \n)\ny = \n(RTrim0\nb  \n)",
     LR"#(line "x =a"
line "y =b  ")#"},
    {"percent_option_escapes_percent_signs", "x = \n(%\n%a%\n)", LR"#(line "x =`%a`%")#"},
    {"comma_option_keeps_commas", "x = \n(,\na, b\n)", LR"#(line "x =a, b")#"},
    {"escape_option_doubles_escape_characters", "x = \n(`\na`nb\n)", LR"#(line "x =a``nb")#"},
    {"options_share_one_word", "x = \n(%,\n%a%, b\n)", LR"#(line "x =`%a`%, b")#"},
    {"comments_option_strips_comments", "x = \n(C\na ; c\n; whole line\nb\n)", LR"#(line "x =a\nb")#"},
    {"without_comments_option_comments_are_text", "x = \n(\na ; c\n; whole\n)",
     LR"#(line "x =a ; c\n; whole")#"},
    {"text_after_closing_parenthesis_follows_directly", "x := \"\n(\nabc\n)\"", LR"#(line "x := "abc"")#"},
    {"empty_section_line_is_kept", "x = \n(\na\n\nb\n)", LR"#(line "x =a\n\nb")#"},
    {"block_comments_and_continuation_rules_do_not_apply_inside",
     "x = \n(\n/* not\n+ y\n)\nz = 1",
     LR"#(line "x =/* not\n+ y"
line "z = 1")#"},
    {"parenthesis_line_ending_in_colon_is_no_section", "x = 1\n(a):",
     LR"#(line "x = 1"
label "(a)")#"},
    {"continuation_line_may_follow_a_section", "x = \n(\na\n)\n. b", LR"#(line "x =a . b")#"},
    {"hotstring_replacement_from_a_section_is_raw", ":*:sig::\n(\nBest,\nMe\n)",
     LR"#(label ":*:sig" dup-ok
append Return
hotstring opts "*" abbr "sig" text "Best,\nMe" raw)#"},
};
INSTANTIATE_TEST_SUITE_P(Sections, ReaderRouting, ::testing::ValuesIn(SectionCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A line such as "Foo(1)" may be a call or the start of a definition, so it is held until the next
// line that counts. A brace there makes it a function, while anything else, another header or the
// end of the text makes it a call. In "Foo()", "Bar()", "{" the reader routes Foo as a call when
// it meets Bar, and Bar as a function when it meets the brace. A brace ending the header's own
// line settles it at once.
const RoutingCase FunctionHeaderCases[] = {
    {"header_followed_by_brace_line_defines_a_function", "Add(a, b)\n{\nreturn a + b\n}",
     LR"#(func "Add(a, b)"
append {
line "return a + b"
append })#"},
    {"header_ending_in_brace_defines_a_function", "Add(a) {\nreturn a\n}",
     LR"#(func "Add(a)"
append {
line "return a"
append })#"},
    {"header_followed_by_other_line_is_a_call", "Foo(1)\nMsgBox",
     LR"#(expr-line "Foo(1)"
line "MsgBox")#"},
    {"header_at_end_of_text_is_a_call", "MsgBox\nFoo(1)",
     LR"#(line "MsgBox"
expr-line "Foo(1)")#"},
    {"header_with_same_line_comment_is_a_header", "Foo(x) ; c\n{\n}",
     LR"#(func "Foo(x)"
append {
append })#"},
    {"if_and_while_are_not_headers", "if(x)\nwhile(y)",
     LR"#(line "if(x)"
line "while(y)")#"},
    {"pending_call_resolved_before_next_header", "Foo()\nBar()\n{\n}",
     LR"#(expr-line "Foo()"
func "Bar()"
append {
append })#"},
    {"header_like_hotkey_with_colon_after_parenthesis_is_not_a_header", "a(::MsgBox",
     LR"#(line "a(::MsgBox")#"},
};
INSTANTIATE_TEST_SUITE_P(FunctionHeaders, ReaderRouting, ::testing::ValuesIn(FunctionHeaderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Braces and else are split off into records of their own, and what follows them on the line is
// routed separately. The remainder after else goes to line construction as it stands, so "} else
// {" ends in a line record "{", while a brace on its own line gives "append {". A # word that the
// directive handler does not take is treated as an ordinary line.
const RoutingCase BlockAndLabelCases[] = {
    {"label_line", "Foo:\nMsgBox",
     LR"#(label "Foo"
line "MsgBox")#"},
    {"colon_line_with_space_is_no_label", "x y:", LR"#(line "x y:")#"},
    {"directive_is_offered_and_unknown_hash_word_falls_through", "#NoEnv\n#x = 1",
     LR"#(directive "#NoEnv"
line "#x = 1")#"},
    {"braces_and_else_become_their_own_lines", "if x\n{\nMsgBox\n}\nelse\n{\n}",
     LR"#(line "if x"
append {
line "MsgBox"
append }
append Else
append {
append })#"},
    {"close_brace_else_open_brace_on_one_line", "} else {",
     LR"#(append }
append Else
line "{")#"},
    {"else_skips_one_delimiter", "else, MsgBox, x",
     LR"#(append Else
line "MsgBox, x")#"},
    {"else_with_call_is_an_expression_line", "else Foo()",
     LR"#(append Else
expr-line "Foo()")#"},
    {"word_starting_with_else_is_not_else", "Elsewhere := 1", LR"#(line "Elsewhere := 1")#"},
    {"open_brace_with_command_after_it", "{ MsgBox",
     LR"#(append {
line "MsgBox")#"},
    {"close_brace_with_command_after_it", "} MsgBox",
     LR"#(append }
line "MsgBox")#"},
};
INSTANTIATE_TEST_SUITE_P(BlocksAndLabels, ReaderRouting, ::testing::ValuesIn(BlockAndLabelCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The split is at the last double colon that is not escaped: ":*:a::b::c" gives the abbreviation
// "a::b" and the text "c". Escapes are translated in both parts, except that `s yields a plain s.
// A replacement text brings its own Return; without one no Return is added, so the lines that
// follow become the hotstring's body.
const RoutingCase HotstringCases[] = {
    {"hotstring_with_replacement", ":*:btw::by the way",
     LR"#(label ":*:btw" dup-ok
append Return
hotstring opts "*" abbr "btw" text "by the way")#"},
    {"hotstring_without_options", "::btw::by the way",
     LR"#(label "::btw" dup-ok
append Return
hotstring opts "" abbr "btw" text "by the way")#"},
    {"hotstring_splits_at_the_last_double_colon", ":*:a::b::c",
     LR"#(label ":*:a::b" dup-ok
append Return
hotstring opts "*" abbr "a::b" text "c")#"},
    {"hotstring_escapes_are_translated_but_not_s", ":*:x`t::a`sb`n",
     LR"#(label ":*:x\t" dup-ok
append Return
hotstring opts "*" abbr "x\t" text "asb\n")#"},
    {"escaped_double_colon_in_abbreviation", ":?:a`::b::c",
     LR"#(label ":?:a::b" dup-ok
append Return
hotstring opts "?" abbr "a::b" text "c")#"},
    {"only_escaped_double_colon_is_no_hotstring", ":*:a`::b", LR"#(line ":*:a`::b")#"},
    {"hotstring_without_replacement_runs_following_lines", ":*:btw::\nMsgBox",
     LR"#(label ":*:btw" dup-ok
hotstring opts "*" abbr "btw" text ""
line "MsgBox")#"},
    {"colon_line_without_second_colon_is_a_line", ":abc", LR"#(line ":abc")#"},
};
INSTANTIATE_TEST_SUITE_P(Hotstrings, ReaderRouting, ::testing::ValuesIn(HotstringCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The label comes first, then the same-line action and its Return, and the hotkey is registered
// last. With nothing after the double colon no Return is added and the following lines are the
// body. A second "^a" is accepted only under other criteria, where it becomes a variant; the ~
// before it does not make it a different hotkey but marks the variant pass-through.
const RoutingCase HotkeyCases[] = {
    {"hotkey_with_same_line_action", "^a::Send x",
     LR"#(label "^a" dup-ok
line "Send x"
append Return
hotkey "^a")#"},
    {"hotkey_label_followed_by_lines", "^a::\nSend x\nreturn",
     LR"#(label "^a" dup-ok
hotkey "^a"
line "Send x"
line "return")#"},
    {"hotkey_action_call_is_an_expression_line", "^a::Foo()",
     LR"#(label "^a" dup-ok
expr-line "Foo()"
append Return
hotkey "^a")#"},
    {"blanks_around_double_colon_are_trimmed", "^a  ::   Send x",
     LR"#(label "^a" dup-ok
line "Send x"
append Return
hotkey "^a")#"},
    {"alttab_word_becomes_the_action", "LAlt & Tab::AltTab",
     LR"#(label "LAlt & Tab" dup-ok
append Return
hotkey "LAlt & Tab" alttab 16382)#"},
    {"alttab_word_on_existing_hotkey_replaces_its_action", "LAlt & Tab::\nreturn\nLAlt & Tab::ShiftAltTab",
     LR"#(label "LAlt & Tab" dup-ok
hotkey "LAlt & Tab"
line "return"
label "LAlt & Tab" dup-ok
append Return
hotkey-alttab "LAlt & Tab" 16381)#"},
    {"same_hotkey_under_other_criteria_adds_a_variant", "^a::x1\n#IfWinActive Foo\n~^a::x2",
     LR"#(label "^a" dup-ok
line "x1"
append Return
hotkey "^a"
directive "#IfWinActive Foo"
label "~^a" dup-ok
line "x2"
append Return
variant "^a" pass-through)#"},
    {"colon_key_after_modifiers", "^:::MsgBox",
     LR"#(label "^:" dup-ok
line "MsgBox"
append Return
hotkey "^:")#"},
    {"three_colons_name_the_colon_key", ":::MsgBox",
     LR"#(label ":" dup-ok
line "MsgBox"
append Return
hotkey ":")#"},
    {"double_colon_line_that_is_no_hotkey_goes_to_line_construction", "MsgBox, a::b",
     LR"#(line "MsgBox, a::b")#"},
};
INSTANTIATE_TEST_SUITE_P(Hotkeys, ReaderRouting, ::testing::ValuesIn(HotkeyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// "a::b" becomes two hotkeys, "*a" and "*a up", each with a label, a delay setting, a Send and a
// Return: eight lines. A mouse button as target uses the mouse delay instead, and if the source is
// a key the press is sent only while the button is not yet down, since a held key repeats. Target
// modifiers and the release of Control go into the key-down Send only. Words that are also
// commands, such as Return and Pause, stay commands, and so does a key name followed by a
// parameter.
const RoutingCase RemapCases[] = {
    {"plain_key_remap_makes_the_eight_lines", "a::b",
     LR"#(label "*a" dup-ok
hotkey "*a"
append SetKeyDelay "-1"
append Send "{Blind}{b DownTemp}"
append Return
label "*a up" dup-ok
hotkey "*a up"
append SetKeyDelay "-1"
append Send "{Blind}{b Up}"
append Return)#"},
    {"remap_onto_mouse_button_checks_the_button_first", "a::LButton",
     LR"#(label "*a" dup-ok
hotkey "*a"
append SetMouseDelay "-1"
append if "not GetKeyState("LButton")"
append Send "{Blind}{LButton DownTemp}"
append Return
label "*a up" dup-ok
hotkey "*a up"
append SetMouseDelay "-1"
append Send "{Blind}{LButton Up}"
append Return)#"},
    {"mouse_to_mouse_remap_has_no_check", "LButton::RButton",
     LR"#(label "*LButton" dup-ok
hotkey "*LButton"
append SetMouseDelay "-1"
append Send "{Blind}{RButton DownTemp}"
append Return
label "*LButton up" dup-ok
hotkey "*LButton up"
append SetMouseDelay "-1"
append Send "{Blind}{RButton Up}"
append Return)#"},
    {"left_control_to_alt_releases_control", "LControl::LAlt",
     LR"#(label "*LControl" dup-ok
hotkey "*LControl"
append SetKeyDelay "-1"
append Send "{Blind}{LCtrl up}{LAlt DownTemp}"
append Return
label "*LControl up" dup-ok
hotkey "*LControl up"
append SetKeyDelay "-1"
append Send "{Blind}{LAlt Up}"
append Return)#"},
    {"right_control_to_alt_releases_right_control", "RControl::Alt",
     LR"#(label "*RControl" dup-ok
hotkey "*RControl"
append SetKeyDelay "-1"
append Send "{Blind}{RCtrl up}{Alt DownTemp}"
append Return
label "*RControl up" dup-ok
hotkey "*RControl up"
append SetKeyDelay "-1"
append Send "{Blind}{Alt Up}"
append Return)#"},
    {"upper_case_source_gets_shift", "A::b",
     LR"#(label "*+A" dup-ok
hotkey "*+A"
append SetKeyDelay "-1"
append Send "{Blind}{b DownTemp}"
append Return
label "*+A up" dup-ok
hotkey "*+A up"
append SetKeyDelay "-1"
append Send "{Blind}{b Up}"
append Return)#"},
    {"target_modifiers_go_before_the_key_down", "^a::+b",
     LR"#(label "*^a" dup-ok
hotkey "*^a"
append SetKeyDelay "-1"
append Send "{Blind}+{b DownTemp}"
append Return
label "*^a up" dup-ok
hotkey "*^a up"
append SetKeyDelay "-1"
append Send "{Blind}{b Up}"
append Return)#"},
    {"enter_is_remapped_though_return_is_not", "a::Enter",
     LR"#(label "*a" dup-ok
hotkey "*a"
append SetKeyDelay "-1"
append Send "{Blind}{Enter DownTemp}"
append Return
label "*a up" dup-ok
hotkey "*a up"
append SetKeyDelay "-1"
append Send "{Blind}{Enter Up}"
append Return)#"},
    {"return_word_is_the_return_command", "a::Return",
     LR"#(label "a" dup-ok
line "Return"
append Return
hotkey "a")#"},
    {"pause_is_the_pause_command", "a::Pause",
     LR"#(label "a" dup-ok
line "Pause"
append Return
hotkey "a")#"},
    {"sleep_with_a_number_is_the_sleep_command", "a::Sleep 100",
     LR"#(label "a" dup-ok
line "Sleep 100"
append Return
hotkey "a")#"},
    {"sleep_key_code_with_parameter_is_no_remap", "a::vk5F 100",
     LR"#(label "a" dup-ok
line "vk5F 100"
append Return
hotkey "a")#"},
    {"colon_key_remap_keeps_the_colon_in_the_name", ":::b",
     LR"#(label "*:" dup-ok
hotkey "*:"
append SetKeyDelay "-1"
append Send "{Blind}{b DownTemp}"
append Return
label "*: up" dup-ok
hotkey "*: up"
append SetKeyDelay "-1"
append Send "{Blind}{b Up}"
append Return)#"},
    {"action_that_is_no_key_is_no_remap", "a::MsgBox",
     LR"#(label "a" dup-ok
line "MsgBox"
append Return
hotkey "a")#"},
};
INSTANTIATE_TEST_SUITE_P(KeyRemapping, ReaderRouting, ::testing::ValuesIn(RemapCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- failures: the exact message, the line it is attributed to, and no further routing ----

struct FailureCase {
    const char* Name;
    const char* Script;
    // The complete text of all reports, so a second report would fail the comparison. Each gives
    // its kind, the line number counted from zero, the message and, for most, the offending text
    // in brackets.
    const wchar_t* ExpectedErrors;
};

// Kept apart from ReaderRouting because here the load must fail and the report is what gets
// compared.
class ReaderFailure : public ReaderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReaderFailure, ReportsOnceAndFails) {
    const FailureCase& c = GetParam();
    Outcome outcome = Load(c.Script);
    EXPECT_EQ(outcome.Result, ExecResult::Fail);
    EXPECT_EQ(outcome.Errors, c.ExpectedErrors);
}

const FailureCase FailureCases[] = {
    {"duplicate_label_counts_lines_from_zero", "Foo:\nx = 1\n\n; c\nfoo:",
     LR"#(load-error line 4: Duplicate label. [foo])#"},
    {"lone_colon", "x = 1\n:", LR"#(load-error line 1: This line does not contain a recognized action. [:])#"},
    {"missing_close_parenthesis_at_end_of_text", "x = \n(\nabc", LR"#(load-error line 0: Missing ")" [x =abc])#"},
    {"function_inside_function", "Foo()\n{\nBar()\n{\n}\n}",
     LR"#(load-error line 2: Functions cannot contain functions. [Bar()])#"},
    {"hotkey_inside_function", "Foo()\n{\n^a::x1\n}",
     LR"#(load-error line 2: Hotkeys/hotstrings are not allowed inside functions. [^a::x1])#"},
    {"hotstring_inside_function", "Foo() {\n::btw::x\n}",
     LR"#(load-error line 1: Hotkeys/hotstrings are not allowed inside functions. [::btw::x])#"},
    {"ifwinactive_above_hotkey_is_blamed_on_that_line", "IfWinActive, Foo\n^a::x1",
     LR"#(line-error line 0: IfWin should be #IfWin.)#"},
    {"hotstring_missing_abbreviation", ":*:::x", LR"#(load-error line 0: This hotstring is missing its abbreviation. [:*:::x])#"},
    {"duplicate_hotkey_is_not_attributed_to_a_line", "^a::x1\n$^a::x2",
     LR"#(load-error line 1: Duplicate hotkey. [$^a])#"},
    {"duplicate_remapped_hotkey", "a::b\n*a::x1", LR"#(load-error line 1: Duplicate hotkey. [*a])#"},
};
INSTANTIATE_TEST_SUITE_P(Failures, ReaderFailure, ::testing::ValuesIn(FailureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- behaviour that needs its own set-up ----

TEST_F(ReaderTest, AutoExecSectionEndsOnceBeforeFirstHotkeyOrHotstring) {
    // Has to come after SetUp, which closes the flag, and before the load that is to close it
    // again.
    Script().AutoExecOpen = true;
    Outcome outcome = Load("MsgBox\n^a::x1\n:*:b::c");
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    EXPECT_FALSE(Script().AutoExecOpen);
    // The Return without a label stands before the first hotkey's label, so the opening lines end
    // there. The hotstring further down gets no second one, because the first hotkey has already
    // closed the section.
    EXPECT_EQ(outcome.Records, LR"#(line "MsgBox"
append Return (no label)
label "^a" dup-ok
line "x1"
append Return
hotkey "^a"
label ":*:b" dup-ok
append Return
hotstring opts "*" abbr "b" text "c")#");
}

TEST_F(ReaderTest, AutoExecReturnPrecedesTheRemappedHotkeys) {
    Script().AutoExecOpen = true;
    Outcome outcome = Load("a::b");
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    // Takes the text up to the first linefeed, that is the first record alone; the remap's own
    // records are covered by the table above.
    EXPECT_EQ(outcome.Records.substr(0, outcome.Records.find(L'\n')), L"append Return (no label)");
}

TEST_F(ReaderTest, HotkeyOfUnknownKeyIsNotedAndBecomesALabelWithOneColon) {
    Script().AutoExecOpen = true;
    Outcome outcome = Load("Foo::\nMsgBox");
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    // Only the last colon is removed as the label mark, so the name keeps the other one. The label
    // is also recorded without "dup-ok", unlike those of working hotkeys, and the opening section
    // has been ended all the same.
    EXPECT_EQ(outcome.Records, LR"#(append Return (no label)
label "Foo:"
line "MsgBox")#");
    // An unknown key name is only a note: it shows up among the captured reports, yet the load
    // succeeds and goes on to the next line.
    EXPECT_EQ(outcome.Errors,
              L"box: Note: The hotkey Foo:: will not be active because it does not exist in the current "
              L"keyboard layout.");
}

TEST_F(ReaderTest, LineNumbersCountPhysicalLinesFromZero) {
    RecordingTargets targets;
    targets.RecordLineNumbers = true;
    Outcome outcome = Load("a = 1\n\n; c\nb = 2\n+ 3\nFoo()\n\nc = 4\n/*\n*/\nd = 5\n", targets);
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    EXPECT_EQ(outcome.Records, LR"#(0: line "a = 1"
3: line "b = 2 + 3"
5: expr-line "Foo()"
7: line "c = 4"
10: line "d = 5")#");
    EXPECT_EQ(Script().ReadingFileIndex, 0);
}

TEST_F(ReaderTest, RemapLinesCarryTheHotkeyLineNumber) {
    RecordingTargets targets;
    targets.RecordLineNumbers = true;
    Outcome outcome = Load("x = 1\na::b", targets);
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    for (size_t i = 1; i < targets.Records.size(); ++i) EXPECT_EQ(targets.Records[i].substr(0, 3), L"1: ");
}

TEST_F(ReaderTest, DirectiveFailureStopsReading) {
    RecordingTargets targets;
    // Written in lower case and without the parameter; the script's "#Bad 3" still has to match
    // it.
    targets.FailingDirectives.insert(L"#bad");
    Outcome outcome = Load("x = 1\n#Bad 3\ny = 2", targets);
    EXPECT_EQ(outcome.Result, ExecResult::Fail);
    // Neither the failing directive nor "y = 2" after it leaves a record.
    EXPECT_EQ(outcome.Records, LR"#(line "x = 1")#");
    EXPECT_EQ(outcome.Errors, L"load-error line 1: Parameter #1 invalid [#Bad 3]");
}

TEST_F(ReaderTest, VariantThatCannotBeAddedIsOutOfMemory) {
    RecordingTargets targets;
    targets.FailVariantAdd = true;
    // The directive between the two hotkeys matters: under the same criteria the second "^a" would
    // be reported as a duplicate and the variant would never be tried.
    Outcome outcome = Load("^a::x1\n#IfWinActive Foo\n^a::x2", targets);
    EXPECT_EQ(outcome.Result, ExecResult::Fail);
    EXPECT_EQ(outcome.Errors, L"line-error line 2: Out of memory. [^a]");
}

TEST_F(ReaderTest, AncestorDialectHasNoSameLineCommentsAndEscapesWithBackslash) {
    // Replaces the settings made by SetUp, so it must come before the load; TearDown puts the
    // usual ones back.
    ResetLexicalSettings(true);
    // The "`" option word is fixed; what it doubles is the escape character in force.
    Outcome outcome = Load("x = 1 ; kept\n; whole line\nx = \n(`\na\\b\n)");
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    // The semicolon after a blank stays as text, while a whole-line comment is still dropped. In
    // the section "a\b" comes out with its backslash doubled, since that is the escape character
    // here.
    EXPECT_EQ(outcome.Records, LR"#(line "x = 1 ; kept"
line "x =a\\b")#");
}

// ---- length limits ----

TEST_F(ReaderTest, PhysicalLineLongerThanTheLimitIsSplit) {
    RecordingTargets targets;
    // The first line is one character over the limit and is cut into a full piece and a single
    // "a"; the second is exactly at the limit and stays whole, which makes three records.
    Outcome outcome = Load(std::string(MaxLineLength + 1, 'a') + "\n" + std::string(MaxLineLength, 'b'), targets);
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    ASSERT_EQ(targets.Records.size(), 3u);
    // The recorder wraps each line in this text, so its length has to be added to that of the line
    // itself.
    const size_t quoting = std::wcslen(L"line \"\"");
    EXPECT_EQ(targets.Records[0].size(), MaxLineLength + quoting);
    EXPECT_EQ(targets.Records[1], L"line \"a\"");
    EXPECT_EQ(targets.Records[2].size(), MaxLineLength + quoting);
}

// The operator and its blank count towards the length: "+ " and 6,381 letters are the 6,383
// characters added.
TEST_F(ReaderTest, ContinuationLineUpToTheLimitIsJoined) {
    RecordingTargets targets;
    // 10,000 + the joining space + 6,383 = 16,384 characters.
    Outcome outcome = Load(std::string(10000, 'x') + "\n+ " + std::string(6381, 'y'), targets);
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    ASSERT_EQ(targets.Records.size(), 1u);
    EXPECT_EQ(targets.Records[0].size(), MaxLineLength + std::wcslen(L"line \"\""));
}

// One letter more gives 16,385 characters. Unlike an overlong physical line, a joined line is
// refused rather than split, and the report quotes the continuation that did not fit.
TEST_F(ReaderTest, ContinuationLineReachingTheLimitIsTooLong) {
    Outcome outcome = Load(std::string(10000, 'x') + "\n+ " + std::string(6382, 'y'));
    EXPECT_EQ(outcome.Result, ExecResult::Fail);
    EXPECT_EQ(outcome.Errors, L"load-error line 0: Continuation section too long. [+ " + std::wstring(6382, L'y') + L"]");
}

TEST_F(ReaderTest, ContinuationSectionUpToTheLimitIsJoined) {
    RecordingTargets targets;
    // "x =" + 16,000 + linefeed + 380 = 16,384 characters.
    Outcome outcome =
        Load("x = \n(\n" + std::string(16000, 'a') + "\n" + std::string(380, 'b') + "\n)", targets);
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    ASSERT_EQ(targets.Records.size(), 1u);
    EXPECT_EQ(targets.Records[0].size(), MaxLineLength + std::wcslen(L"line \"\"") + 1);  // \n shown as 2
}

TEST_F(ReaderTest, ContinuationSectionBeyondTheLimitIsTooLong) {
    // 3 + 16,000 + 1 + 381 = 16,385, one over the limit. The report quotes the section line that
    // did not fit, not the text gathered before it.
    Outcome outcome = Load("x = \n(\n" + std::string(16000, 'a') + "\n" + std::string(381, 'b') + "\n)");
    EXPECT_EQ(outcome.Result, ExecResult::Fail);
    EXPECT_EQ(outcome.Errors, L"load-error line 0: Continuation section too long. [" + std::wstring(381, L'b') + L"]");
}

TEST_F(ReaderTest, EscapesThatOverflowASectionAreTooLong) {
    // The raw text is well below the limit, but each comma gains an escape character: 9,000 become
    // 18,000. The limit thus applies to the text after escaping.
    Outcome outcome = Load("x = \n(\n" + std::string(9000, ',') + "\n)");
    EXPECT_EQ(outcome.Result, ExecResult::Fail);
    // The fixed part of the message is 50 characters long, including the blank at its end; the
    // quoted text after it is left out of the comparison.
    EXPECT_EQ(outcome.Errors.substr(0, 50), L"load-error line 0: Continuation section too long. ");
}

// ---- text decoding and odd input ----

struct DecodeCase {
    const char* Name;
    // A std::string rather than a pointer, so that the UTF-16 rows can contain NUL bytes; those
    // rows give their length explicitly.
    std::string Bytes;
    std::wstring Text;
};

// Decoding depends only on the bytes passed in, so this suite does without the script state that
// ReaderTest sets up.
class ScriptDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ScriptDecoding, DecodesBytes) {
    const DecodeCase& c = GetParam();
    std::wstring text;
    DecodeScriptBytes(reinterpret_cast<const uint8_t*>(c.Bytes.data()), c.Bytes.size(), text);
    EXPECT_EQ(text, c.Text);
}

// The bytes FF FE at the start select UTF-16 with the low byte first; otherwise the text is read
// as UTF-8, with or without its mark, and no mark reaches the result. Each byte of an invalid
// sequence becomes its own U+FFFD and reading resumes at the next byte: C3 followed by "(" gives
// one U+FFFD and keeps the parenthesis, while the three bytes of an encoded surrogate give three.
// A lone last byte in UTF-16 also becomes U+FFFD.
const DecodeCase DecodeCases[] = {
    {"empty", std::string(), L""},
    {"utf8_bom_only", "\xEF\xBB\xBF", L""},
    {"utf16_bom_only", "\xFF\xFE", L""},
    {"utf8_without_mark", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", L"a\u00E9\u20AC\U0001F600"},
    {"utf8_with_mark", "\xEF\xBB\xBFx", L"x"},
    {"utf16le", std::string("\xFF\xFEx\0\xE9\0=\xD8\0\xDE", 10), L"x\u00E9\U0001F600"},
    {"utf16le_odd_final_byte", std::string("\xFF\xFEx\0y", 5), L"x\uFFFD"},
    {"stray_and_invalid_bytes", "\x80x\xFFy\xC3(", L"\uFFFDx\uFFFDy\uFFFD("},
    {"truncated_sequence_at_end", "x\xE2\x82", L"x\uFFFD\uFFFD"},
    {"overlong_form", "\xC0\x80", L"\uFFFD\uFFFD"},
    {"encoded_surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
    {"above_unicode_range", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
};
INSTANTIATE_TEST_SUITE_P(Decoding, ScriptDecoding, ::testing::ValuesIn(DecodeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReaderTest, EmptyTextAndBomOnlyTextLoadNothing) {
    for (const std::string& bytes : {std::string(), std::string("\xEF\xBB\xBF"), std::string("\xFF\xFE")}) {
        // An arbitrary leftover value, so that the check for 1 below shows the load itself sets
        // the number, even when there is no line to read.
        Script().ReadingLineNumber = 77;
        Outcome outcome = Load(bytes);
        EXPECT_EQ(outcome.Result, ExecResult::Ok);
        EXPECT_EQ(Script().ReadingLineNumber, 1u);
        EXPECT_EQ(outcome.Records, L"");
        EXPECT_EQ(outcome.Errors, L"");
    }
}

TEST_F(ReaderTest, Utf16TextWithCrLfLineEnds) {
    std::wstring source = L"x = 1\r\nMsgBox, \u00FC\U0001F600\r\n";
    std::string bytes = "\xFF\xFE";
    // Writes each UTF-16 unit low byte first, to agree with the mark. The character above U+FFFF
    // is two wchar_t units on Windows and goes through as two such pairs.
    for (wchar_t c : source) {
        bytes += char(c & 0xFF);
        bytes += char((c >> 8) & 0xFF);
    }
    Outcome outcome = Load(bytes);
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    EXPECT_EQ(outcome.Records, L"line \"x = 1\"\nline \"MsgBox, \u00FC\U0001F600\"");
}

TEST_F(ReaderTest, LoneCarriageReturnsEndLines) {
    RecordingTargets targets;
    targets.RecordLineNumbers = true;
    Outcome outcome = Load("a = 1\rb = 2\r\rc = 3\n\rd = 4", targets);
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    EXPECT_EQ(outcome.Records, LR"#(0: line "a = 1"
1: line "b = 2"
3: line "c = 3"
5: line "d = 4")#");
}

TEST_F(ReaderTest, MalformedUtf8IsReadAsReplacementCharacters) {
    // The damaged bytes become U+FFFD within their line; they neither stop the load nor disturb
    // the line after it.
    Outcome outcome = Load("x = \xC3(\xFF\nMsgBox");
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    EXPECT_EQ(outcome.Records, L"line \"x = \uFFFD(\uFFFD\"\nline \"MsgBox\"");
}

TEST_F(ReaderTest, NulCharacterEndsTheLinesText) {
    // The length is given because building the string from the literal alone would stop at the
    // NUL: 5 + 1 + 11 + 1 + 5 = 23 bytes. What follows the NUL is dropped up to the line end, and
    // the next line is read normally.
    Outcome outcome = Load(std::string("x = 1\0junk ; more\ny = 2", 23));
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    EXPECT_EQ(outcome.Records, LR"#(line "x = 1"
line "y = 2")#");
}

TEST_F(ReaderTest, RandomGarbageNeverCrashes) {
    // Bytes drawn from the characters the reader gives meaning to hit many more paths
    // than uniform bytes do; both must end in a plain success or a reported failure.
    const std::string alphabet = ":;`,(){}/*\\\n\r \t#%^+!~$<>&=.-?\"'aAbB01LRJoinCcLTrim\xC3\xA9\xFF";
    // The fixed seed gives the same bytes on every run, so a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 40; ++round) {
        // Sizes grow from 20,000 to 58,883 bytes over the 40 rounds. Every fourth round, beginning
        // with the first, uses uniform bytes, the others the alphabet above.
        std::string bytes(size_t(20000 + round * 997), '\0');
        for (char& b : bytes)
            b = round % 4 == 0 ? char(random() & 0xFF) : alphabet[random() % alphabet.size()];
        // Called by hand because the framework does it only once per test: a directive that
        // happens to appear in one round would otherwise change the settings for the next.
        SetUp();
        RecordingTargets targets;
        targets.MarkAddedLines = true;
        ExecResult result = ReadScriptText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), targets);
        EXPECT_TRUE(result == ExecResult::Ok || result == ExecResult::Fail);
        // A failure without any report would leave the user with no explanation, so at least one
        // is required.
        if (result == ExecResult::Fail) {
            EXPECT_FALSE(CapturedErrorReports().empty());
        }
        // A linefeed takes two characters in a record, so a line at the limit can at worst double
        // in length; the 200 leave room for the recorder's own words.
        for (const std::wstring& record : targets.Records) EXPECT_LE(record.size(), 2 * MaxLineLength + 200);
        // Runs while this round's targets still exist, so the script context does not keep a
        // pointer to a line of theirs.
        TearDown();
    }
}

TEST_F(ReaderTest, LargeScriptIsReadLineByLine) {
    std::string script;
    // Each line carries a comment, so its removal is exercised 30,000 times as well; the final
    // check on the last record shows that it was cut.
    for (int i = 0; i < 30000; ++i) script += "x" + std::to_string(i) + " := " + std::to_string(i) + " ; c\n";
    RecordingTargets targets;
    Outcome outcome = Load(script, targets);
    EXPECT_EQ(outcome.Result, ExecResult::Ok);
    ASSERT_EQ(targets.Records.size(), 30000u);
    EXPECT_EQ(targets.Records[29999], L"line \"x29999 := 29999\"");
    EXPECT_EQ(Script().ReadingLineNumber, 30000u);
}

// ---- ReadScriptLine on its own ----

struct LineCase {
    const char* Name;
    // May hold more than one line; a single call is made, so only the first is compared.
    const wchar_t* Text;
    ReadMode Mode;
    // Usually the number of characters left in the line. It can also be EndOfText or
    // SkippedSectionComment, which lets a caller tell an empty line, with length 0, from the end
    // of the text.
    ptrdiff_t Length;
    const wchar_t* Line;
};

// Built on ReaderTest because reading a line depends on the comment flag and escape character in
// force, which SetUp resets.
class ReadLine : public ReaderTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLine, AppliesTheModesRules) {
    const LineCase& c = GetParam();
    ScriptTextStream stream;
    stream.Text = c.Text;
    stream.Length = std::wcslen(c.Text);
    // One more than the longest line, for the terminating NUL that the string comparison below
    // relies on.
    std::vector<wchar_t> buffer(MaxLineLength + 1);
    EXPECT_EQ(ReadScriptLine(stream, buffer.data(), c.Mode), c.Length);
    EXPECT_STREQ(buffer.data(), c.Line);
}

// Normal mode trims both ends and cuts comments: "  a = 1  ; c" leaves the 5 characters "a = 1".
// Removing an escape shortens the line too, so "a `;b ; c" gives 4. Section mode keeps a line as
// it is, blanks included, unless it starts with the closing parenthesis, which is handled much
// like a normal line. A whole-line comment in a section has its own result, so that it is not
// mistaken for an empty line, which a section keeps.
const LineCase LineCases[] = {
    {"end_of_text", L"", ReadMode::Normal, EndOfText, L""},
    {"normal_trims_and_cuts_comment", L"  a = 1  ; c\nnext", ReadMode::Normal, 5, L"a = 1"},
    {"normal_comment_line_is_empty", L"   ; c", ReadMode::Normal, 0, L""},
    {"normal_escaped_flag", L"a `; b", ReadMode::Normal, 5, L"a ; b"},
    {"normal_escaped_then_real_comment", L"a `;b ; c", ReadMode::Normal, 4, L"a ;b"},
    {"section_line_untouched", L"  keep ; me  \n", ReadMode::Section, 13, L"  keep ; me  "},
    {"section_closing_line_trimmed_and_comment_cut", L"  ) tail ; c", ReadMode::Section, 6, L") tail"},
    {"comment_section_skips_comment_line", L"  ; c", ReadMode::SectionWithComments, SkippedSectionComment, L""},
    {"comment_section_cuts_comment_keeps_blanks", L"  a ; c", ReadMode::SectionWithComments, 3, L"  a"},
    {"comment_section_closing_line_loses_leading_blanks", L"  ) x", ReadMode::SectionWithComments, 3, L") x"},
    {"crlf_is_removed", L"abc\r\n", ReadMode::Normal, 3, L"abc"},
};
INSTANTIATE_TEST_SUITE_P(Modes, ReadLine, ::testing::ValuesIn(LineCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReaderTest, MultiCharacterCommentFlagNeedsABlankBeforeIt) {
    // The rest of the test depends on this flag, hence the assertion; TearDown restores the usual
    // one.
    ASSERT_TRUE(SetCommentFlag(L"//", 2));
    const wchar_t* text = L"a // c\nhttp://x\n// whole";
    ScriptTextStream stream;
    stream.Text = text;
    stream.Length = std::wcslen(text);
    wchar_t buffer[MaxLineLength + 1];
    // The stream remembers its position, so each call returns the next line and the order of the
    // three reads matters.
    EXPECT_EQ(ReadScriptLine(stream, buffer, ReadMode::Normal), 1);
    EXPECT_STREQ(buffer, L"a");
    // The // in the address follows a colon, not a blank, so all 8 characters stay.
    EXPECT_EQ(ReadScriptLine(stream, buffer, ReadMode::Normal), 8);
    EXPECT_STREQ(buffer, L"http://x");
    // A line that is all comment comes back as an empty line of length 0, not as the end of the
    // text.
    EXPECT_EQ(ReadScriptLine(stream, buffer, ReadMode::Normal), 0);
    // A flag of 16 characters is refused, so the caller has to check the result.
    EXPECT_FALSE(SetCommentFlag(L"0123456789abcdef", 16));
}

}  // namespace
