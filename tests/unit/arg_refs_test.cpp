// Argument references: the %name% scanner of plain text, the expression scanner (word
// operators, numbers, member access, calls, double references, reclassification) and
// the rule for legal names, with every message they report.
#include "loader/arg_refs.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/script_context.h"
#include "loader/command_table.h"
#include "names/functions.h"
#include "loader/reader.h"
#include "names/scopes.h"
#include "values/script_var.h"

// This list keeps growing across tests. The fixture does not empty it but remembers its size in
// SetUp, and the loops below compare sizes before and after each scan.
std::vector<std::wstring>& CapturedErrorReports();

namespace {

// One argument as line construction hands it over: the permanent text and its marks.
struct TestArg {
    LineArg Arg;
    // One byte per character: a nonzero mark means the character at that index was escaped and
    // counts as literal. The extra last byte covers the terminator and keeps the buffer from being
    // empty.
    std::vector<uint8_t> Marks;

    // Length is narrowed to 16 bits, so test texts must stay below 65536 characters. The text
    // lives in the script arena, not in this object, and the scanner may rewrite it in place.
    explicit TestArg(const std::wstring& text, bool expression = false) {
        Arg.Text = ScriptArena().CopyText(text.c_str(), ptrdiff_t(text.size()));
        Arg.Length = uint16_t(text.size());
        Arg.HoldsExpression = expression ? 1 : 0;
        Marks.assign(text.size() + 1, 0);
    }
    // Reads back through Arg, so it shows the text after a scan has rewritten it.
    std::wstring Text() const { return std::wstring(Arg.Text, Arg.Length); }
};

// A reference written as the text it covers, "()" after a call.
std::vector<std::wstring> RefTexts(const LineArg& arg) {
    std::vector<std::wstring> texts;
    // The list ends at an entry whose Position is null, and an argument without references has no
    // list at all. Both cases end the loop, the second giving an empty result.
    for (const ArgRef* ref = ArgRefs(arg); ref && ref->Position; ++ref)
        texts.push_back(std::wstring(ref->Position, ref->RefLength) + (ref->CallsFunction ? L"()" : L""));
    return texts;
}

// The index is not checked against the list, so callers first compare RefTexts or otherwise know
// how many entries there are. For a function call the result is null.
ScriptVar* TargetOf(const LineArg& arg, int index) {
    return static_cast<ScriptVar*>(ArgRefs(arg)[index].Target);
}

// Gives each test fresh scopes and a known load-time error state. The script state, run flag and
// error sources it changes are process-wide, so SetUp keeps the old values and TearDown puts them
// back.
class ArgRefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScopes();
        // Also brings the dereference character back to the percent sign after the test that
        // changes it, since TearDown does not touch the lexical settings.
        ResetLexicalSettings(false);
        savedPending_ = Script().PendingErrorLine;
        savedLast_ = Script().LastLine;
        savedLineNumber_ = Script().ReadingLineNumber;
        Script().PendingErrorLine = nullptr;
        Script().LastLine = nullptr;
        Script().ReadingLineNumber = 7;
        wasRunning_ = Flags().ScriptIsRunning;
        // With the script not running, errors are reported as "load-error". The last test turns
        // the flag on and gets "line-error" instead.
        Flags().ScriptIsRunning = false;
        // Both setters return the previous source, which TearDown hands back to them.
        savedSource_ = SetRunningFuncSource(nullptr);
        savedErrorLine_ = SetErrorLineSource(nullptr);
        // Reports from here on belong to this test; Reports() starts copying at this index.
        firstReport_ = CapturedErrorReports().size();
    }
    void TearDown() override {
        ResetScopes();
        Flags().ScriptIsRunning = wasRunning_;
        SetRunningFuncSource(savedSource_);
        SetErrorLineSource(savedErrorLine_);
        Script().PendingErrorLine = savedPending_;
        Script().LastLine = savedLast_;
        Script().ReadingLineNumber = savedLineNumber_;
    }

    std::vector<std::wstring> Reports() const {
        const auto& all = CapturedErrorReports();
        // The start index was taken in SetUp, so a test using this fixture must not clear the
        // captured list: the start would then lie beyond the end.
        return std::vector<std::wstring>(all.begin() + ptrdiff_t(firstReport_), all.end());
    }
    std::wstring OnlyReport() const {
        auto reports = Reports();
        // An EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function returning a string. The next line therefore has to cope with an empty list
        // itself.
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? L"" : reports.back();
    }
    static std::wstring LoadError(const std::wstring& message, const std::wstring& detail) {
        // The bracketed detail is left out when empty, as for messages that already quote the
        // offending name.
        return L"load-error line 7: " + message + (detail.empty() ? L"" : L" [" + detail + L"]");
    }

private:
    RunningFuncSource savedSource_ = nullptr;
    ErrorLineSource savedErrorLine_ = nullptr;
    ScriptLine* savedPending_ = nullptr;
    ScriptLine* savedLast_ = nullptr;
    uint32_t savedLineNumber_ = 0;
    bool wasRunning_ = false;
    size_t firstReport_ = 0;
};

// ---- %name% references ----

TEST_F(ArgRefsTest, percent_refs_record_position_length_and_variable) {
    TestArg a(L"Hi %Name%, from %other%.");
    ASSERT_EQ(ScanPercentRefs(a.Arg, a.Marks.data()), ExecResult::Ok);
    EXPECT_EQ(RefTexts(a.Arg), (std::vector<std::wstring>{L"%Name%", L"%other%"}));
    const ArgRef* refs = ArgRefs(a.Arg);
    // Position points at the opening percent sign inside the argument's own text: "Hi " takes
    // indexes 0 to 2, so the first reference starts at 3. The second follows "Hi %Name%, from ",
    // which is 16 characters long.
    EXPECT_EQ(refs[0].Position, a.Arg.Text + 3);
    EXPECT_EQ(refs[1].Position, a.Arg.Text + 16);
    EXPECT_EQ(refs[0].CallsFunction, 0);
    // Lookup ignores case, so "name" finds the variable the scan created, while its Name keeps the
    // spelling of the reference.
    EXPECT_EQ(TargetOf(a.Arg, 0), LookupVariable(L"name", 4, ScopeRequest::GlobalOnly));
    EXPECT_STREQ(TargetOf(a.Arg, 0)->Name, L"Name");
    EXPECT_EQ(TargetOf(a.Arg, 1), LookupVariable(L"OTHER", 5, ScopeRequest::GlobalOnly));
    EXPECT_EQ(refs[2].Position, nullptr);  // the terminating entry
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ArgRefsTest, text_without_percent_signs_keeps_no_list) {
    TestArg a(L"plain text, no refs");
    ASSERT_EQ(ScanPercentRefs(a.Arg, a.Marks.data()), ExecResult::Ok);
    EXPECT_EQ(a.Arg.Refs, nullptr);
}

TEST_F(ArgRefsTest, escaped_opening_percent_is_literal) {
    TestArg a(L"100% sure");
    // Index 3 is the percent sign. Unmarked, it would open a reference that never closes, and the
    // scan would fail like the "one %percent" case below.
    a.Marks[3] = 1;
    ASSERT_EQ(ScanPercentRefs(a.Arg, a.Marks.data()), ExecResult::Ok);
    EXPECT_EQ(a.Arg.Refs, nullptr);
}

TEST_F(ArgRefsTest, percent_ref_failures_report_their_message_with_the_argument) {
    struct Case {
        std::wstring Text;
        int MarkedAt;  // -1: none
        const wchar_t* Message;
    };
    // In "%var%" the mark at index 4 is on the closing sign, which is an error, whereas an escaped
    // opening sign is plain text. The run of 254 letters is one more than the longest accepted
    // name.
    const Case cases[] = {
        {L"one %percent", -1, L"This parameter contains a variable name missing its ending percent sign."},
        {L"x%%y", -1, L"Empty variable reference (%%)."},
        {L"%var%", 4, L"Invalid `%."},
        {L"%" + std::wstring(254, L'n') + L"%", -1, L"Variable name too long."},
        {L"%a-b%", -1, L"The following variable name contains an illegal character:\n\"a-b\""},
    };
    for (const Case& c : cases) {
        const size_t before = CapturedErrorReports().size();
        TestArg a(c.Text);
        if (c.MarkedAt >= 0) a.Marks[size_t(c.MarkedAt)] = 1;
        EXPECT_EQ(ScanPercentRefs(a.Arg, a.Marks.data()), ExecResult::Fail) << c.Text;
        ASSERT_EQ(CapturedErrorReports().size(), before + 1) << c.Text;
        // The illegal-character message quotes the name itself and carries no detail; the other
        // messages show the whole argument text as detail.
        const bool nameMessage = std::wstring(c.Message).find(L"illegal character") != std::wstring::npos;
        EXPECT_EQ(CapturedErrorReports().back(), LoadError(c.Message, nameMessage ? L"" : c.Text)) << c.Text;
    }
}

TEST_F(ArgRefsTest, name_of_253_characters_between_percent_signs_is_accepted) {
    const std::wstring name(253, L'v');
    TestArg a(L"%" + name + L"%");
    // Marks may be null, which means that no character is escaped.
    ASSERT_EQ(ScanPercentRefs(a.Arg, nullptr), ExecResult::Ok);
    ASSERT_EQ(RefTexts(a.Arg).size(), 1u);
    // RefLength counts both percent signs: 253 + 2 = 255.
    EXPECT_EQ(ArgRefs(a.Arg)[0].RefLength, 255);
    EXPECT_EQ(std::wstring(TargetOf(a.Arg, 0)->Name), name);
}

TEST_F(ArgRefsTest, at_most_512_references_per_argument) {
    std::wstring text;
    // The names repeat from v0 to v9, so the 512 references lead to just ten variables. The limit
    // counts references, not distinct names.
    for (int i = 0; i < MaxArgRefs; ++i) text += L"%v" + std::to_wstring(i % 10) + L"%";
    TestArg full(text);
    ASSERT_EQ(ScanPercentRefs(full.Arg, nullptr), ExecResult::Ok);
    EXPECT_EQ(RefTexts(full.Arg).size(), size_t(MaxArgRefs));

    TestArg over(text + L"%x%");
    EXPECT_EQ(ScanPercentRefs(over.Arg, nullptr), ExecResult::Fail);
    EXPECT_EQ(OnlyReport(), LoadError(L"Too many var/func refs.", over.Text()));
}

TEST_F(ArgRefsTest, dereference_character_follows_the_directive) {
    Lexical().DerefChar = L'!';
    // With "!" as the dereference character, the percent sign after 50 is ordinary text and needs
    // no closing partner.
    TestArg a(L"50% of !total!");
    ASSERT_EQ(ScanPercentRefs(a.Arg, nullptr), ExecResult::Ok);
    EXPECT_EQ(RefTexts(a.Arg), (std::vector<std::wstring>{L"!total!"}));
}

// ---- expressions ----

TEST_F(ArgRefsTest, word_operators_and_or_become_symbols_and_android_is_a_variable) {
    TestArg a(L"x AND android Or not y and(z)", true);
    ASSERT_EQ(ScanExpression(a.Arg, a.Marks.data(), CmdIfExpression), ExecResult::Ok);
    // The operators are replaced in place without changing the text length: "AND" becomes "&&"
    // plus a blank, hence two blanks before android, and "Or" becomes "||". Only whole words are
    // replaced, so android stays a variable, while "and" directly before a parenthesis still
    // counts. The word "not" stays as written but yields no reference.
    EXPECT_EQ(a.Text(), L"x &&  android || not y && (z)");
    EXPECT_EQ(RefTexts(a.Arg), (std::vector<std::wstring>{L"x", L"android", L"y", L"z"}));
    EXPECT_EQ(a.Arg.HoldsExpression, 1);
}

TEST_F(ArgRefsTest, numbers_with_exponents_are_one_number_and_member_access_records_the_object) {
    // The signs in "1.5e+3" and "2.0E-7" belong to the numbers, so no part of them is taken for a
    // variable. Of the member chain only obj is recorded; size and x are member names, not
    // variables.
    TestArg a(L"1.5e+3 * obj.size.x + 2.0E-7 - 0x1F", true);
    ASSERT_EQ(ScanExpression(a.Arg, nullptr, CmdAssignExpr), ExecResult::Ok);
    EXPECT_EQ(RefTexts(a.Arg), (std::vector<std::wstring>{L"obj"}));
    EXPECT_EQ(a.Arg.HoldsExpression, 1);
}

TEST_F(ArgRefsTest, calls_are_references_without_target_and_member_calls_are_not_calls) {
    TestArg a(L"Max(a, b.Len()) . f(\"x\")", true);
    ASSERT_EQ(ScanExpression(a.Arg, nullptr, CmdExpressionLine), ExecResult::Ok);
    // References stand in text order, so a call comes before its own arguments. For "b.Len()" the
    // object b is listed but the member call is not.
    EXPECT_EQ(RefTexts(a.Arg), (std::vector<std::wstring>{L"Max()", L"a", L"b", L"f()"}));
    EXPECT_EQ(ArgRefs(a.Arg)[0].Target, nullptr);
    EXPECT_NE(ArgRefs(a.Arg)[1].Target, nullptr);
}

TEST_F(ArgRefsTest, concatenation_points_and_append_assignment_are_operators) {
    // A point with blanks on both sides concatenates, and ".=" is an operator even without blanks,
    // so "t.=c" is not read as access to a member of t.
    TestArg a(L"s .= a . b, t.=c", true);
    ASSERT_EQ(ScanExpression(a.Arg, nullptr, CmdExpressionLine), ExecResult::Ok);
    EXPECT_EQ(RefTexts(a.Arg), (std::vector<std::wstring>{L"s", L"a", L"b", L"t", L"c"}));
}

TEST_F(ArgRefsTest, quoted_strings_are_skipped_with_doubled_quotes_inside) {
    // Unescaped, the text is "say ""%x% and y""" . z with quotes around the string. A doubled
    // quote is a literal one, so the string ends only at the last of the three quotes. Neither the
    // percent signs nor the word "and" inside it are acted on.
    TestArg a(L"\"say \"\"%x% and y\"\"\" . z", true);
    ASSERT_EQ(ScanExpression(a.Arg, nullptr, CmdAssignExpr), ExecResult::Ok);
    EXPECT_EQ(RefTexts(a.Arg), (std::vector<std::wstring>{L"z"}));
    EXPECT_EQ(a.Text(), L"\"say \"\"%x% and y\"\"\" . z");  // nothing rewritten inside the string
}

TEST_F(ArgRefsTest, pure_number_is_not_an_expression) {
    for (const wchar_t* text : {L"-12.5", L"0x1F", L"42", L"1.5e+3"}) {
        TestArg a(text, true);
        ASSERT_EQ(ScanExpression(a.Arg, nullptr, CmdAssignExpr), ExecResult::Ok) << text;
        // The scan clears the flag that was set on entry, leaving the number as plain text. This
        // includes a leading minus, as in "-12.5".
        EXPECT_EQ(a.Arg.HoldsExpression, 0) << text;
        EXPECT_EQ(a.Arg.Refs, nullptr) << text;
    }
}

TEST_F(ArgRefsTest, constant_expression_keeps_no_list) {
    TestArg a(L"(1 + 2) * \"3\"", true);
    ASSERT_EQ(ScanExpression(a.Arg, nullptr, CmdAssignExpr), ExecResult::Ok);
    // Nothing here is a variable, yet it still has to be evaluated, so the flag stays set, unlike
    // for a pure number.
    EXPECT_EQ(a.Arg.HoldsExpression, 1);
    EXPECT_EQ(a.Arg.Refs, nullptr);
}

TEST_F(ArgRefsTest, expression_that_is_just_a_variable_becomes_a_plain_reference_except_for_while) {
    TestArg a(L"Count", true);
    ASSERT_EQ(ScanExpression(a.Arg, nullptr, CmdAssignExpr), ExecResult::Ok);
    // A lone variable needs no evaluation, so the argument is turned into plain text with one
    // reference. The same text scanned for CmdWhile below keeps its expression flag.
    EXPECT_EQ(a.Arg.HoldsExpression, 0);
    EXPECT_EQ(a.Arg.Kind, PlainTextArg);
    EXPECT_EQ(RefTexts(a.Arg), (std::vector<std::wstring>{L"Count"}));

    TestArg loop(L"Count", true);
    ASSERT_EQ(ScanExpression(loop.Arg, nullptr, CmdWhile), ExecResult::Ok);
    EXPECT_EQ(loop.Arg.HoldsExpression, 1);
    EXPECT_EQ(RefTexts(loop.Arg), (std::vector<std::wstring>{L"Count"}));
    EXPECT_EQ(TargetOf(loop.Arg, 0), TargetOf(a.Arg, 0));

    // Parentheses, a member access or a call are enough to keep a single name an expression.
    for (const wchar_t* text : {L"(Count)", L"Count.Item", L"F()"}) {
        TestArg other(text, true);
        ASSERT_EQ(ScanExpression(other.Arg, nullptr, CmdAssignExpr), ExecResult::Ok) << text;
        EXPECT_EQ(other.Arg.HoldsExpression, 1) << text;
    }
}

TEST_F(ArgRefsTest, double_reference_alone_becomes_an_input_variable_named_at_run_time) {
    TestArg a(L"item%n%", true);
    ASSERT_EQ(ScanExpression(a.Arg, nullptr, CmdAssignExpr), ExecResult::Ok);
    EXPECT_EQ(a.Arg.Kind, ReadVarArg);
    EXPECT_EQ(a.Arg.HoldsExpression, 0);
    EXPECT_TRUE(IsDynamicVarArg(a.Arg));
    // Only the part between percent signs is a reference; the literal "item" stays in the text for
    // building the name later. If n holds 3, the variable meant is item3.
    EXPECT_EQ(RefTexts(a.Arg), (std::vector<std::wstring>{L"%n%"}));
    EXPECT_EQ(a.Text(), L"item%n%");
    EXPECT_EQ(LookupVariable(L"item", 4, ScopeRequest::GlobalOnly), nullptr);  // the literal part names nothing

    TestArg first(L"%n%", true);
    ASSERT_EQ(ScanExpression(first.Arg, nullptr, CmdAssignExpr), ExecResult::Ok);
    EXPECT_EQ(first.Arg.Kind, ReadVarArg);

    TestArg loop(L"%n%", true);
    ASSERT_EQ(ScanExpression(loop.Arg, nullptr, CmdWhile), ExecResult::Ok);
    EXPECT_EQ(loop.Arg.Kind, PlainTextArg);
    EXPECT_EQ(loop.Arg.HoldsExpression, 1);

    // A call through a double reference must still be evaluated, so it is not turned into an input
    // variable. Its entry covers "%fn%" and is not flagged as a call, which is why no "()" follows
    // it.
    TestArg call(L"%fn%(x)", true);
    ASSERT_EQ(ScanExpression(call.Arg, nullptr, CmdExpressionLine), ExecResult::Ok);
    EXPECT_EQ(call.Arg.Kind, PlainTextArg);
    EXPECT_EQ(call.Arg.HoldsExpression, 1);
    EXPECT_EQ(RefTexts(call.Arg), (std::vector<std::wstring>{L"%fn%", L"x"}));
}

TEST_F(ArgRefsTest, expression_failures_report_their_message) {
    struct Case {
        const wchar_t* Text;
        const wchar_t* Message;
        std::wstring Detail;  // relative to the text: "" means the whole text
    };
    // For an illegal character the detail starts at the word holding it, not at the character: "a
    // + b'c + d" gives "b'c + d". For a missing close-quote it starts at the opening quote. A
    // quote inside a word, as in y"z", does not start a string but makes the whole word fail the
    // name check.
    const Case cases[] = {
        {L"x . \"abc", L"Missing close-quote", L"\"abc"},
        {L"a + b'c + d", L"The leftmost character above is illegal in an expression.", L"b'c + d"},
        {L"a + b\\c", L"The leftmost character above is illegal in an expression.", L"b\\c"},
        {L"a ;b", L"The leftmost character above is illegal in an expression.", L";b"},
        {L"a `b", L"The leftmost character above is illegal in an expression.", L"`b"},
        {L"{a}", L"The leftmost character above is illegal in an expression.", L"{a}"},
        {L"x.%y%", L"Unsupported use of \".\"", L""},
        {L"x .%y%", L"Unsupported use of \".\"", L""},
        {L"%y", L"This parameter contains a variable name missing its ending percent sign.", L""},
        {L"a-b + c$d", L"", L""},  // legal: "-" is an operator, "$" a name character
        {L"x + y\"z\"", L"The following variable name contains an illegal character:\n\"y\"z\"\"", L"-"},
    };
    for (const Case& c : cases) {
        const size_t before = CapturedErrorReports().size();
        TestArg a(c.Text, true);
        const ExecResult result = ScanExpression(a.Arg, nullptr, CmdAssignExpr);
        // An empty message marks a text that must scan without any report.
        if (!*c.Message) {
            EXPECT_EQ(result, ExecResult::Ok) << c.Text;
            EXPECT_EQ(CapturedErrorReports().size(), before) << c.Text;
            continue;
        }
        EXPECT_EQ(result, ExecResult::Fail) << c.Text;
        ASSERT_EQ(CapturedErrorReports().size(), before + 1) << c.Text;
        // A detail of "-" stands for a message without detail, which the empty string cannot
        // express because it already means the whole text.
        const std::wstring detail = c.Detail == L"-" ? L"" : c.Detail.empty() ? std::wstring(c.Text) : c.Detail;
        EXPECT_EQ(CapturedErrorReports().back(), LoadError(c.Message, detail)) << c.Text;
    }
}

TEST_F(ArgRefsTest, expression_with_more_than_512_references_fails) {
    std::wstring text = L"v0";
    // v0 plus 511 additions makes exactly 512 references, the largest number accepted. The "+w"
    // added further down is the 513th.
    for (int i = 1; i < MaxArgRefs; ++i) text += L"+v" + std::to_wstring(i % 7);
    TestArg full(text, true);
    ASSERT_EQ(ScanExpression(full.Arg, nullptr, CmdAssignExpr), ExecResult::Ok);
    EXPECT_EQ(RefTexts(full.Arg).size(), size_t(MaxArgRefs));
    TestArg over(text + L"+w", true);
    EXPECT_EQ(ScanExpression(over.Arg, nullptr, CmdAssignExpr), ExecResult::Fail);
    EXPECT_EQ(OnlyReport(), LoadError(L"Too many var/func refs.", over.Text()));
}

TEST_F(ArgRefsTest, expression_words_inside_a_function_resolve_to_its_locals) {
    // The definition has to be open before the scan, because names are resolved while scanning.
    // With F open, p finds the parameter and the unknown q becomes a local instead of a global.
    ASSERT_EQ(StartFunctionDefinition(L"F(p)", 4), ExecResult::Ok);
    TestArg a(L"p + q", true);
    ASSERT_EQ(ScanExpression(a.Arg, nullptr, CmdAssignExpr), ExecResult::Ok);
    ASSERT_EQ(RefTexts(a.Arg).size(), 2u);
    EXPECT_EQ(TargetOf(a.Arg, 0), CurrentDefinition().Func->Params[0].Var);
    EXPECT_EQ(TargetOf(a.Arg, 1)->IsLocal, 1);
    EndFunctionDefinition();
}

// ---- names ----

TEST_F(ArgRefsTest, valid_names_are_letters_digits_underscore_dollar_hash_at_and_beyond_ascii) {
    // A leading digit is accepted, as "1st" shows, so this check alone does not tell a name from a
    // number.
    for (const wchar_t* name : {L"abc", L"_$#@", L"A1", L"\u00c4rger", L"\u540d\u524d", L"1st"})
        EXPECT_TRUE(IsValidName(name, std::wcslen(name), false, NameKind::Variable)) << name;
    // The silent kind rejects a name without reporting it, which the empty report list below
    // confirms. An empty name is rejected too.
    for (const wchar_t* name : {L"", L"a b", L"a.b", L"x%"})
        EXPECT_FALSE(IsValidName(name, std::wcslen(name), false, NameKind::Silent)) << name;
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ArgRefsTest, illegal_character_message_names_the_kind_and_at_most_300_characters) {
    EXPECT_FALSE(IsValidName(L"a-b", 3, false, NameKind::Variable));
    EXPECT_FALSE(IsValidName(L"my-func", 7, false, NameKind::Function));
    // The illegal character is the 401st, beyond the 300 characters quoted, so the expected
    // message shows only the leading x's.
    const std::wstring longName = std::wstring(400, L'x') + L"-";
    EXPECT_FALSE(IsValidName(longName.c_str(), longName.size(), false, NameKind::Variable));
    auto reports = Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0], LoadError(L"The following variable name contains an illegal character:\n\"a-b\"", L""));
    EXPECT_EQ(reports[1], LoadError(L"The following function name contains an illegal character:\n\"my-func\"", L""));
    EXPECT_EQ(reports[2], LoadError(L"The following variable name contains an illegal character:\n\"" +
                                        std::wstring(300, L'x') + L"\"",
                                    L""));
}

TEST_F(ArgRefsTest, illegal_character_at_run_time_says_the_thread_exits) {
    // TearDown restores this flag. Together with the true passed as third argument it stands for a
    // check at run time, where the message gains the closing sentence about the thread.
    Flags().ScriptIsRunning = true;
    EXPECT_FALSE(IsValidName(L"a b", 3, true, NameKind::Variable));
    EXPECT_EQ(OnlyReport(),
              L"line-error line 0: The following variable name contains an illegal character:\n\"a b\"\n\n"
              L"The current thread will exit.");
}

}  // namespace
