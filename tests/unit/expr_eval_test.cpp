// The expression evaluator over compiled constant expressions and variables: the value
// rules of every operator, truth, short-circuit side effects, := delivery into the output
// variable, the built-in calling contract (scratch and handed-over heap results, dynamic
// calls) and the run-time failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/script_context.h"
#include "values/thread_state.h"
#include "expr/evaluate.h"
#include "expr/expr_compiler.h"
#include "expr/expr_token.h"
#include "loader/arg_refs.h"
#include "loader/command_table.h"
#include "names/functions.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/script_var.h"
#include "values/value_settings.h"

// Compiles expressions as the loader does, evaluates them and compares the resulting text, the
// variables they changed or the reported failure. Line builds and compiles a script line, Run
// hands it to EvaluateExpression with a buffer and an optional output variable, and Eval,
// Condition, Statement and Assign choose the command that decides what becomes of the value. Three
// small built-ins cover the ways a routine can return text: in the scratch buffer, in a heap block
// it gives away, or by leaving the preset name in place. Settings changed by a test are put back
// in TearDown.
std::vector<std::wstring>& CapturedErrorReports();

namespace {

std::wstring ReportText(const std::wstring& report) {
    // Cuts at the first ": " only, so the message keeps any later one.
    size_t colon = report.find(L": ");
    return colon == std::wstring::npos ? report : report.substr(colon + 2);
}

// Test built-ins. TJoin(a [, b]) joins its texts in the scratch buffer; TBig(n) hands over
// a heap text of n characters; TName() returns the name it was called by.
void JoinRoutine(ExprToken& result, ExprToken* params[], int count) {
    wchar_t* out = result.Scratch;
    size_t used = 0;
    for (int i = 0; i < count; ++i) {
        // Numbers are turned into text in this local array, so the text has to be copied out
        // before the iteration ends.
        wchar_t number[NumberTextChars];
        size_t length = 0;
        const wchar_t* text = TokenText(*params[i], number, &length);
        // Cuts the text so that one place stays free for the terminator. As used never exceeds
        // ScratchBufferChars - 1, the subtraction cannot go below zero.
        if (used + length >= ScratchBufferChars) length = ScratchBufferChars - 1 - used;
        std::wmemcpy(out + used, text, length);
        used += length;
    }
    out[used] = L'\0';
    result.Symbol = TokString;
    result.Text = out;
}

// Remembers the address of the newest block, for checking whether a variable took over that very
// block. It owns nothing and must not be freed through this pointer.
wchar_t* g_lastBigBuffer = nullptr;

void BigRoutine(ExprToken& result, ExprToken* params[], int) {
    const size_t n = size_t(TokenToInteger(*params[0]));
    // The block comes from malloc because whoever ends up owning it releases it with free, as the
    // return test does by hand.
    auto* text = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
    for (size_t i = 0; i < n; ++i) text[i] = L'a' + wchar_t(i % 26);
    text[n] = L'\0';
    g_lastBigBuffer = text;
    result.Symbol = TokString;
    result.Text = text;
    // Setting HeapText besides Text is what hands the block over. The routine must not free or
    // reuse it afterwards.
    result.HeapText = text;
    result.Length = n;
}

void NameRoutine(ExprToken& result, ExprToken**, int) {
    // The evaluator has already put the called name into Text, so setting the symbol is enough to
    // return it.
    result.Symbol = TokString;  // the name pointer stays in Text
}

void AddBuiltIn(const wchar_t* name, BuiltInFunction routine, uint32_t least, uint32_t most) {
    ScriptFunc* func = CreateFunction(name, wcslen(name), true, -1);
    ASSERT_TRUE(func);
    func->Entry = reinterpret_cast<void*>(routine);
    // The two limits let the evaluator refuse a dynamic call with too few parameters before the
    // routine would read a missing params entry.
    func->RequiredParams = least;
    func->DeclaredParams = most;
}

// A built-in variable whose text is 5,000 characters: every read fetches it into a temporary.
size_t LongGetter(wchar_t* buffer, const wchar_t*) {
    constexpr size_t n = 5000;
    // A null buffer asks only for the length. The returned 5,000 leaves out the terminator, so the
    // buffer needs 5,001 characters.
    if (buffer) {
        for (size_t i = 0; i < n; ++i) buffer[i] = L'q';
        buffer[n] = L'\0';
    }
    return n;
}

class ExprEval : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScopes();
        CapturedErrorReports().clear();
        Script().PendingErrorLine = nullptr;
        // With NoEnv on, an unset variable reads as empty whatever the environment of the test
        // process holds.
        ValueConfig().NoEnv = true;
        CurrentThread().CaseSenseMode = 0;
        // The test built-ins are added after ResetScopes so that they land in the fresh scopes.
        AddBuiltIn(L"TJoin", JoinRoutine, 1, 2);
        AddBuiltIn(L"TBig", BigRoutine, 1, 1);
        AddBuiltIn(L"TName", NameRoutine, 0, 0);
    }
    void TearDown() override {
        ResetScopes();
        Script().PendingErrorLine = nullptr;
        ValueConfig().NoEnv = false;
        // Puts back the limit that the memory test lowers to 1024 bytes, which would otherwise
        // make later tests fail.
        ValueConfig().MaxMemBytes = 64u * 1024 * 1024;
        CurrentThread().CaseSenseMode = 0;
    }

    ScriptVar* Var(const wchar_t* name) { return ResolveVariable(name, wcslen(name)); }
    std::wstring Text(const wchar_t* name) {
        ScriptVar* var = Var(name);
        wchar_t buffer[8192];
        size_t length = var->GetText(buffer, 8192);
        return std::wstring(buffer, length);
    }

    // A line whose argument 0 (or 1 for :=) is `text`, scanned and compiled as the loader does.
    ScriptLine* Line(const wchar_t* text, CommandId command) {
        PermArena& arena = ScriptArena();
        auto* line = new (arena.Allocate(sizeof(ScriptLine))) ScriptLine();
        line->Command = command;
        // A := line keeps argument 0 for its output variable, so its expression is argument 1.
        const int index = command == CmdAssignExpr ? 1 : 0;
        line->ArgCount = uint8_t(index + 1);
        // Two arguments are allocated in either case, while ArgCount says how many of them the
        // line uses.
        line->Args = static_cast<LineArg*>(arena.Allocate(sizeof(LineArg) * 2));
        new (&line->Args[0]) LineArg();
        new (&line->Args[1]) LineArg();
        LineArg& arg = line->Args[index];
        arg.Text = arena.CopyText(text);
        arg.Length = uint16_t(wcslen(text));
        arg.HoldsExpression = 1;
        // The checks are EXPECT rather than ASSERT because a fatal assertion cannot be used in a
        // function that returns a value.
        EXPECT_EQ(ScanExpression(arg, nullptr, command), ExecResult::Ok) << text;
        EXPECT_TRUE(arg.HoldsExpression) << text << ": not an expression";
        for (ArgRef* ref = ArgRefs(arg); ref && ref->Position; ++ref)
            if (ref->CallsFunction) ref->Target = LookupFunction(ref->Position, ref->RefLength);
        // The function targets must be filled in by now, since compiling checks each call against
        // its function.
        EXPECT_EQ(CompileExpressionArg(*line, arg), ExecResult::Ok) << text;
        return line;
    }

    // Evaluates and returns the text result ("<fail>" after a failure).
    std::wstring Run(ScriptLine* line, ScriptVar* output = nullptr, ExprToken* valueToken = nullptr,
                     size_t bufferChars = 16384) {
        size_t size = bufferChars;
        wchar_t* base = size ? static_cast<wchar_t*>(std::malloc(size * sizeof(wchar_t))) : nullptr;
        wchar_t* cursor = base;
        ScriptVar* vars[2] = {output, nullptr};
        ExecResult result = ExecResult::Ok;
        const int index = line->Command == CmdAssignExpr ? 1 : 0;
        wchar_t* text = EvaluateExpression(line, index, result, valueToken, cursor, base, size, vars, 0);
        lastResult_ = result;
        // The text may lie in the buffer, so it is copied before the buffer is freed. A null
        // pointer means failure and is kept apart from an empty result.
        std::wstring out = text ? std::wstring(text) : L"<fail>";
        std::free(base);
        return out;
    }

    std::wstring Eval(const wchar_t* text) { return Run(Line(text, CmdMsgBox)); }
    std::wstring Condition(const wchar_t* text) { return Run(Line(text, CmdIfExpression)); }
    // An expression line throws its value away, so success shows as an empty text and the effects
    // must be read from the variables.
    void Statement(const wchar_t* text) { EXPECT_EQ(Run(Line(text, CmdExpressionLine)), L"") << text; }
    void Assign(const wchar_t* name, const wchar_t* text) {
        // The value goes into the variable, so the returned text is empty here as well.
        EXPECT_EQ(Run(Line(text, CmdAssignExpr), Var(name)), L"") << text;
    }

    ExecResult lastResult_ = ExecResult::Ok;
};

struct EvalCase {
    const wchar_t* Text;
    const wchar_t* Expected;
};

// An operation that has no result, such as 1/0 or a root of a negative number, gives an empty text
// instead of an error. "~" works on 32 bits for 0 to 4294967295, so ~0 is 4294967295, and on 64
// bits otherwise, so ~-1 is 0. Shifts by 64 are defined: 1<<64 is 0 and -8>>64 keeps the sign as
// -1. Integer overflow wraps around.
TEST_F(ExprEval, arithmetic_division_and_power_rules) {
    const EvalCase cases[] = {
        {L"1 + 2 * 3", L"7"},
        {L"7/2", L"3.500000"},        // / always divides as floats
        {L"6/2", L"3.000000"},
        {L"7//2", L"3"},
        {L"-7//2", L"-3"},            // integers truncate toward zero
        {L"-7.0//2", L"-4.000000"},   // floats take the floor
        {L"1/0", L""},
        {L"1//0", L""},
        {L"1.0//0", L""},
        {L"2**-1", L"0.500000"},
        {L"(-2)**3", L"-8"},
        {L"(-2)**2", L"4"},
        {L"-2**2", L"-4"},
        {L"2**3**2", L"64"},
        {L"0**-1", L""},
        {L"(-8)**(1/3)", L""},
        {L"(-8.0)**3", L"-512.000000"},
        {L"2**0.5", L"1.414214"},
        {L"0**0", L"1"},
        {L"~0", L"4294967295"},
        {L"~-1", L"0"},
        {L"~4294967296", L"-4294967297"},
        {L"1<<64", L"0"},
        {L"1<<63", L"-9223372036854775808"},
        {L"-8>>1", L"-4"},
        {L"-8>>64", L"-1"},
        {L"5.7 | 0", L"5"},            // bitwise operators truncate floats
        {L"0x10 + 1", L"17"},
        {L"0x1E+5", L"35"},
        {L"1.5 * 2", L"3.000000"},
        {L"9223372036854775807 + 1", L"-9223372036854775808"},
        {L"5 - -3", L"8"},
        {L"-(3)", L"-3"},
        {L"1.0e+5 + 0", L"100000.000000"},
        {L"\"5\" + 1", L""},           // a quoted string is never a number
        {L"- \"a\"", L""},
        {L"\"abc\" * 2", L""},
    };
    for (const EvalCase& c : cases) EXPECT_EQ(Eval(c.Text), c.Expected) << c.Text;
}

// Whether a concatenation can act as a number depends on its parts: (1 . 2) + 1 gives 13, but one
// quoted part makes the sum empty. An assigned literal reaches the variable as it was spelled.
TEST_F(ExprEval, literals_and_concatenation_keep_their_text) {
    const EvalCase cases[] = {
        {L"\"a\" \"b\"", L"ab"},
        {L"1 . 2", L"12"},
        {L"(1 . 2) + 1", L"13"},          // an unquoted concatenation may be a number
        {L"(\"1\" . 2) + 1", L""},        // a quoted part keeps it text
        {L"\"x\"\"y\"", L"x\"y"},
        {L"1.5 \"\"", L"1.5"},
    };
    for (const EvalCase& c : cases) EXPECT_EQ(Eval(c.Text), c.Expected) << c.Text;
    Statement(L"x := 1.0e+5");
    EXPECT_EQ(Text(L"x"), L"1.0e+5");
}

// A quoted operand forces a text comparison, so "10" < "9" holds because "1" sorts before "9",
// while 10 < 9 compares numbers. "=" ignores case under both settings, whereas "<>" and the
// ordering operators follow the setting.
TEST_F(ExprEval, comparisons_follow_string_case_sense) {
    const EvalCase off[] = {
        {L"\"abc\" = \"ABC\"", L"1"}, {L"\"abc\" == \"ABC\"", L"0"}, {L"\"abc\" <> \"ABC\"", L"0"},
        {L"\"abc\" < \"abd\"", L"1"}, {L"\"B\" > \"a\"", L"1"},      {L"10 < 9", L"0"},
        {L"\"10\" < \"9\"", L"1"},    {L"1.0 = 1", L"1"},            {L"\"1.0\" = 1", L"0"},
    };
    for (const EvalCase& c : off) EXPECT_EQ(Eval(c.Text), c.Expected) << c.Text;
    CurrentThread().CaseSenseMode = 1;  // On
    EXPECT_EQ(Eval(L"\"abc\" = \"ABC\""), L"1");
    EXPECT_EQ(Eval(L"\"abc\" <> \"ABC\""), L"1");
    EXPECT_EQ(Eval(L"\"abc\" == \"ABC\""), L"0");
    EXPECT_EQ(Eval(L"\"B\" > \"a\""), L"0");  // ordinal: upper case first
}

// Unlike a quoted string, a variable holding numeric text counts as a number unless the other side
// is quoted: with t at 10, t < 9 is false but t < "9" is true. h + 0 reads 0x10 as 16, while
// joining keeps the spelling.
TEST_F(ExprEval, variables_compare_by_their_contents) {
    EXPECT_EQ(Var(L"x")->AssignText(L"5"), ExecResult::Ok);
    EXPECT_EQ(Eval(L"x + 1"), L"6");
    EXPECT_EQ(Var(L"t")->AssignText(L"10"), ExecResult::Ok);
    EXPECT_EQ(Eval(L"t < \"9\""), L"1");  // text against a quoted string compares as text
    EXPECT_EQ(Eval(L"t < 9"), L"0");
    EXPECT_EQ(Var(L"h")->AssignText(L"0x10"), ExecResult::Ok);
    EXPECT_EQ(Eval(L"h + 0"), L"16");
    EXPECT_EQ(Eval(L"h . \"\""), L"0x10");
}

// Condition returns "1" for true and an empty text for false. Text that reads as zero, such as
// "00" or "0.0", is false there, but "0x" is no number and so counts as true.
TEST_F(ExprEval, truth_of_operands_and_of_conditions) {
    EXPECT_EQ(Eval(L"!\"0\""), L"0");  // a quoted string is true when not empty
    EXPECT_EQ(Eval(L"!0"), L"1");
    EXPECT_EQ(Eval(L"not \"\""), L"1");
    EXPECT_EQ(Condition(L"(\"0\")"), L"");  // but an IF condition's text "0" is false
    EXPECT_EQ(Condition(L"(\"00\")"), L"");
    EXPECT_EQ(Condition(L"(\"0.0\")"), L"");
    EXPECT_EQ(Condition(L"(\"0x\")"), L"1");
    EXPECT_EQ(Condition(L"1 = 1"), L"1");
    EXPECT_EQ(Condition(L"(\"abc\")"), L"1");
    EXPECT_EQ(Var(L"z")->AssignText(L"0"), ExecResult::Ok);
    EXPECT_EQ(Condition(L"z . \"\""), L"");
}

// Each skipped part contains an assignment, so a variable that stays empty proves that the part
// never ran. "&&" and "||" yield 1 or 0 rather than an operand: 0 || 5 gives 1.
TEST_F(ExprEval, short_circuit_skips_side_effects) {
    Statement(L"(a := 1) || (b := 2)");
    EXPECT_EQ(Text(L"a"), L"1");
    EXPECT_EQ(Text(L"b"), L"");
    Statement(L"(c := 0) && (d := 3)");
    EXPECT_EQ(Text(L"d"), L"");
    Statement(L"e := 0 || 5");
    EXPECT_EQ(Text(L"e"), L"1");
    Statement(L"f := \"\" || 0");
    EXPECT_EQ(Text(L"f"), L"0");
    Statement(L"g := 1 ? (h := \"then\") : (i := \"else\")");
    EXPECT_EQ(Text(L"g"), L"then");
    EXPECT_EQ(Text(L"i"), L"");
    Statement(L"j := 0 ? (k := 1) : 2 ? \"two\" : \"none\"");
    EXPECT_EQ(Text(L"j"), L"two");
    EXPECT_EQ(Text(L"k"), L"");
    // Both ternaries yield 0, so this checks that the first one's result, reached by a jump, still
    // serves as the left side of "||".
    EXPECT_EQ(Eval(L"(0 ? 1 : 0) || (1 ? 0 : 1)"), L"0");
    EXPECT_EQ(Eval(L"1 && 2 && 3"), L"1");
    EXPECT_EQ(Eval(L"0 || 0 || 7"), L"1");
}

TEST_F(ExprEval, assignments_and_comma_lists) {
    Statement(L"x := 1, y = 2");
    EXPECT_EQ(Text(L"x"), L"1");
    EXPECT_EQ(Text(L"y"), L"2");
    EXPECT_EQ(Eval(L"(v := 5, 6)"), L"5");  // a comma list yields its first value
    // Runs from left to right: 10, 15, 14, 28, and 28 // 3 is 9.
    Statement(L"n := 10, n += 5, n -= 1, n *= 2, n //= 3");
    EXPECT_EQ(Text(L"n"), L"9");
    Statement(L"f := 3, f /= 2");
    EXPECT_EQ(Text(L"f"), L"1.500000");
    // The steps are 6, 7, 5, 7, 28 and 14, so a wrong order or a skipped operator would change the
    // end value.
    Statement(L"b := 6, b |= 1, b &= 5, b ^= 2, b <<= 2, b >>= 1");
    EXPECT_EQ(Text(L"b"), L"14");
    Statement(L"s := \"ab\", s .= \"cd\", s .= 5");
    EXPECT_EQ(Text(L"s"), L"abcd5");
    Statement(L"q := \"text\", q += 1");  // arithmetic on text: the result is empty
    EXPECT_EQ(Text(L"q"), L"");
    EXPECT_EQ(Eval(L"(w := 3) + 1"), L"4");
    // The left side is no variable, so the result is empty, without a failed evaluation.
    EXPECT_EQ(Eval(L"1 := 2"), L"");  // nothing to assign to
    Assign(L"r", L"(007)");           // := line: a literal keeps its spelling
    EXPECT_EQ(Text(L"r"), L"007");
}

TEST_F(ExprEval, increments_and_decrements) {
    EXPECT_EQ(Var(L"i")->AssignText(L"5"), ExecResult::Ok);
    // The postfix form yields the old value and stores the new one. From 5, i++ returns 5 and
    // leaves 6, ++i returns 7, i-- returns 7 and leaves 6, and --i returns 5.
    EXPECT_EQ(Eval(L"i++"), L"5");
    EXPECT_EQ(Text(L"i"), L"6");
    EXPECT_EQ(Eval(L"++i"), L"7");
    EXPECT_EQ(Eval(L"i--"), L"7");
    EXPECT_EQ(Eval(L"--i"), L"5");
    EXPECT_EQ(Var(L"f")->AssignText(L"1.5"), ExecResult::Ok);
    EXPECT_EQ(Eval(L"++f"), L"2.500000");
    EXPECT_EQ(Var(L"t")->AssignText(L"abc"), ExecResult::Ok);
    EXPECT_EQ(Eval(L"t++"), L"");
    EXPECT_EQ(Text(L"t"), L"");  // a non-numeric variable is made empty
    EXPECT_EQ(Eval(L"++u"), L"");
}

TEST_F(ExprEval, address_and_byte_reads) {
    EXPECT_EQ(Var(L"x")->AssignText(L"A"), ExecResult::Ok);
    EXPECT_EQ(Eval(L"*(&x)"), L"65");
    // "*" reads a single byte. The text "A" is stored as the bytes 65 and 0, so the next address
    // gives 0.
    EXPECT_EQ(Eval(L"*(&x + 1)"), L"0");
    // The address 255 gives 0 instead of being read, and a quoted string, which is no address at
    // all, gives an empty text.
    EXPECT_EQ(Eval(L"*255"), L"0");
    EXPECT_EQ(Eval(L"*\"abc\""), L"");
    EXPECT_EQ(Eval(L"&(1)"), L"");
}

TEST_F(ExprEval, assign_line_writes_into_its_variable) {
    ScriptVar* x = Var(L"x");
    Assign(L"x", L"\"abc\" . \"def\"");
    EXPECT_EQ(Text(L"x"), L"abcdef");
    // x := x . y appends in place while the buffer has room.
    ASSERT_EQ(x->AssignText(L"start", -1, false), ExecResult::Ok);
    Assign(L"x", L"x . \"-more\"");
    // The address is taken after the first append, since that one may still have to enlarge the
    // buffer. The next append adds one character and must leave the address unchanged.
    const wchar_t* buffer = x->Contents;
    Assign(L"x", L"x . \"!\"");
    EXPECT_EQ(Text(L"x"), L"start-more!");
    EXPECT_EQ(x->Contents, buffer);
    // Here x is not the first operand, so its old text has to be read before the target is
    // overwritten.
    Assign(L"x", L"\"<\" . x");  // the variable is also an operand
    EXPECT_EQ(Text(L"x"), L"<start-more!");
    Assign(L"y", L"1 + 1");
    EXPECT_EQ(Text(L"y"), L"2");
}

TEST_F(ExprEval, builtin_results_scratch_and_handed_over) {
    EXPECT_EQ(Eval(L"TJoin(\"a\", 1 + 1)"), L"a2");
    EXPECT_EQ(Eval(L"TJoin(\"1\", 2) + 1"), L"13");  // a non-empty text result may be a number
    // Both calls write to a scratch buffer, so the first result must be kept apart from what the
    // second one writes.
    EXPECT_EQ(Eval(L"TJoin(\"x\") TJoin(\"y\")"), L"xy");  // each result outlives the next call
    EXPECT_EQ(Eval(L"TName()"), L"TName");
    // A handed-over heap text is adopted by the := target instead of copied.
    Assign(L"big", L"TBig(300)");
    ScriptVar* big = Var(L"big");
    // Comparing addresses rather than texts is what shows the adoption, since a copy would hold
    // the same characters.
    EXPECT_EQ(big->Contents, g_lastBigBuffer);
    EXPECT_EQ(Text(L"big").size(), 300u);
    Statement(L"other := TBig(100)");
    EXPECT_EQ(Var(L"other")->Contents, g_lastBigBuffer);
    EXPECT_EQ(Eval(L"TBig(3) . \"!\""), L"abc!");
}

TEST_F(ExprEval, dynamic_calls_and_names) {
    EXPECT_EQ(Var(L"fn")->AssignText(L"TJoin"), ExecResult::Ok);
    EXPECT_EQ(Eval(L"%fn%(\"p\", \"q\")"), L"pq");
    EXPECT_EQ(Var(L"fn")->AssignText(L"NoSuchFunction"), ExecResult::Ok);
    EXPECT_EQ(Eval(L"%fn%(1) . \"tail\""), L"");  // the whole expression is empty
    // TBig needs one parameter and gets none. For a dynamic call this can only be found at run
    // time, so the expression turns empty instead of failing to load.
    EXPECT_EQ(Var(L"fn")->AssignText(L"TBig"), ExecResult::Ok);
    EXPECT_EQ(Eval(L"%fn%() . \"tail\""), L"");   // fewer parameters than the function needs
    EXPECT_EQ(Var(L"n")->AssignText(L"arr"), ExecResult::Ok);
    EXPECT_EQ(Var(L"arr5")->AssignText(L"five"), ExecResult::Ok);
    EXPECT_EQ(Var(L"i")->AssignText(L"5"), ExecResult::Ok);
    // n holds arr and i holds 5, so the built name is arr5. The next statement assigns through the
    // same kind of name.
    EXPECT_EQ(Eval(L"%n%%i% . \"!\""), L"five!");
    Statement(L"%n%%i% := \"changed\"");
    EXPECT_EQ(Text(L"arr5"), L"changed");
    EXPECT_EQ(Var(L"n")->AssignText(L""), ExecResult::Ok);
    EXPECT_EQ(Eval(L"%n% . \"x\""), L"x");  // an empty name reads as empty
}

// A holder lets a return line hand back a typed value: 1 + 2 arrives as the integer 3. A short
// text stays in the returned buffer, with HeapText null.
TEST_F(ExprEval, return_line_hands_back_values) {
    ExprToken holder{};
    InitResultHolder(holder);
    Run(Line(L"1 + 2", CmdReturn), nullptr, &holder);
    EXPECT_EQ(holder.Symbol, uint32_t(TokInteger));
    EXPECT_EQ(holder.Integer, 3);
    InitResultHolder(holder);
    EXPECT_EQ(Run(Line(L"\"ab\" . \"c\"", CmdReturn), nullptr, &holder), L"abc");
    EXPECT_EQ(holder.Symbol, uint32_t(TokString));
    EXPECT_FALSE(holder.HeapText);
    // The holder still describes the previous result, so it is set up again before the next use.
    InitResultHolder(holder);
    std::wstring text = Run(Line(L"TBig(70) . \"\"", CmdReturn), nullptr, &holder);
    ASSERT_TRUE(holder.HeapText);  // a long text travels in a block of its own
    EXPECT_EQ(std::wstring(holder.HeapText).size(), 70u);
    EXPECT_EQ(holder.Length, 70u);
    // The block now belongs to the caller of the evaluator, which here is the test.
    std::free(holder.HeapText);
}

TEST_F(ExprEval, result_grows_the_expansion_buffer) {
    // No buffer to begin with: the result gets one.
    EXPECT_EQ(Run(Line(L"\"abc\" . 1", CmdMsgBox), nullptr, nullptr, 0), L"abc1");
    // The buffer starts at 16 characters and must grow to hold 20,000 and the terminator.
    std::wstring text = Run(Line(L"TBig(20000) . \"\"", CmdMsgBox), nullptr, nullptr, 16);
    EXPECT_EQ(text.size(), 20000u);
}

TEST_F(ExprEval, too_many_temporary_blocks_is_out_of_memory) {
    ScriptVar* longVar = Var(L"LongText");
    longVar->Kind = KindBuiltIn;
    longVar->Getter = LongGetter;
    std::wstring text = L"LongText";
    for (int i = 0; i < 199; ++i) text += L",LongText";  // 200 reads: 200 blocks
    ScriptLine* line = Line(text.c_str(), CmdExpressionLine);
    // The lists of 200 and 201 reads compile to about 400 tokens, so the second run fails on its
    // number of temporary blocks and not on the length of the expression.
    EXPECT_EQ(Run(line, nullptr, nullptr, 0), L"");
    EXPECT_TRUE(CapturedErrorReports().empty());
    text += L",LongText";  // the 201st
    line = Line(text.c_str(), CmdExpressionLine);
    EXPECT_EQ(Run(line, nullptr, nullptr, 0), L"<fail>");
    EXPECT_EQ(lastResult_, ExecResult::Fail);
    ASSERT_EQ(CapturedErrorReports().size(), 1u);
    EXPECT_EQ(ReportText(CapturedErrorReports()[0]), L"Out of memory.  The current thread will exit.");
}

TEST_F(ExprEval, memory_limit_ends_the_thread) {
    ValueConfig().MaxMemBytes = 1024;
    EXPECT_EQ(Var(L"s")->AssignText(std::wstring(128, L'z').c_str()), ExecResult::Ok);
    // Five copies of 128 characters make 640, or 1280 bytes at two bytes each, which is over the
    // limit of 1024. The variable s by itself fits, so its own assignment succeeds.
    EXPECT_EQ(Run(Line(L"s . s . s . s . s", CmdAssignExpr), Var(L"t")), L"<fail>");
    EXPECT_EQ(lastResult_, ExecResult::Fail);
    ASSERT_EQ(CapturedErrorReports().size(), 1u);
    EXPECT_EQ(ReportText(CapturedErrorReports()[0]),
              L"Memory limit reached (see #MaxMem in the help file).  The current thread will exit.");
    // The limit stops the assignment before anything is stored, so the target stays empty.
    EXPECT_EQ(Text(L"t"), L"");
}

}  // namespace
