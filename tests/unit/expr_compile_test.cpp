// The expression compiler: the postfix array it makes for a table of expressions (each
// token rendered as text), the pre-parsed integer literals and short-circuit links, and
// every load-time error with its exact text.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/script_context.h"
#include "expr/expr_compiler.h"
#include "expr/expr_token.h"
#include "loader/arg_refs.h"
#include "loader/command_table.h"
#include "names/functions.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/script_var.h"
#include "values/value_settings.h"

// Compiles short expression texts and compares the postfix array, rendered as readable text, or
// the captured error report with what is expected. Compile plays the loader for one argument: it
// scans the text, binds the called functions and then compiles, and Postfix turns the outcome into
// a string through Render. Scopes, the report list, the pending error line and the NoEnv setting
// are shared by the whole process, so the fixture resets them before each test. A test must define
// its functions before it compiles a call to them, because calls are bound to their targets inside
// Compile.
std::vector<std::wstring>& CapturedErrorReports();

namespace {

// "f/2" for a call of f with two parameters; member access shows its routine's name.
std::wstring CallName(const ExprToken& token) {
    const ArgRef* record = token.Call;
    std::wstring name;
    // A null Position is tested first: it marks a call whose function is known only at run time,
    // so there is no Target to take a name from.
    if (!record->Position) name = L"dyn";
    else if (record->Target) name = static_cast<const ScriptFunc*>(record->Target)->Name;
    else name = L"?";
    return name + L"/" + std::to_wstring(record->ActualParams);
}

// Operands show their own text and operators their spelling in OperatorTable. That spelling is
// fixed, so a pre-increment of y renders as "y ++x": the x belongs to the table's text, not to the
// expression.
std::wstring RenderToken(const ExprToken& token) {
    switch (token.Symbol) {
    case TokString: return L"\"" + std::wstring(token.Text) + L"\"";
    case TokInteger: return std::to_wstring(token.Integer);
    case TokFloat: {
        wchar_t text[64];
        swprintf(text, 64, L"%gf", token.Float);
        return text;
    }
    case TokVar: return VarName(token.Var);
    case TokRawOperand: return token.Text;
    case TokDoubleDeref:
        // An Aux below FastVarTagLimit is a small tag and the token stands for one named variable,
        // shown with "$". From the limit upwards the name is put together at run time, so the
        // token's raw text is shown instead.
        if (token.Aux >= FastVarTagLimit) return L"deref(" + std::wstring(token.Text) + L")";
        return L"$" + std::wstring(VarName(token.Var));
    case OpCall: return CallName(token);
    default: return OperatorTable[token.Symbol].Written;
    }
}

// The postfix array as text; a token that may jump shows "->" and its target's index.
std::wstring Render(const ExprToken* tokens) {
    std::wstring out;
    // The array carries no count. The loop relies on the closing OpEnd token, which is not
    // rendered.
    for (int i = 0; tokens[i].Symbol != OpEnd; ++i) {
        if (i) out += L' ';
        out += RenderToken(tokens[i]);
        // Link points into the same array, so the subtraction gives an index. In "$a->2 $b ?->4 $c
        // :" the token at index 2 is "?" and the one at index 4 is ":".
        if (tokens[i].Link) out += L"->" + std::to_wstring(tokens[i].Link - tokens);
    }
    return out;
}

// The message and detail of a captured report, without the reporter's line prefix.
std::wstring ReportText(const std::wstring& report) {
    // Only the first ": " is taken as the end of the prefix, so a later one inside the message
    // survives. A report without any comes back whole.
    size_t colon = report.find(L": ");
    return colon == std::wstring::npos ? report : report.substr(colon + 2);
}

class ExprCompile : public ::testing::Test {
protected:
    // NoEnv starts out false, which is why plain reads appear as "$x" in most expectations.
    void SetUp() override {
        ResetScopes();
        CapturedErrorReports().clear();
        Script().PendingErrorLine = nullptr;
        ValueConfig().NoEnv = false;
    }
    void TearDown() override {
        ResetScopes();
        Script().PendingErrorLine = nullptr;
        ValueConfig().NoEnv = false;
    }

    // A function defined by its header, as the loader does before any call is compiled.
    void Define(const wchar_t* header) {
        // ASSERT_EQ returns from this helper only. After a bad header the test still runs on, with
        // the function undefined.
        ASSERT_EQ(StartFunctionDefinition(header, wcslen(header)), ExecResult::Ok) << header;
        EndFunctionDefinition();
    }

    // Scans and compiles `text` as the one argument of an expression line; the argument,
    // or null when compiling failed.
    LineArg* Compile(const wchar_t* text, CommandId command = CmdExpressionLine) {
        // The line, its argument and the text copy are placed in the script arena and not freed
        // here, so the returned argument stays usable after Compile returns.
        PermArena& arena = ScriptArena();
        auto* line = new (arena.Allocate(sizeof(ScriptLine))) ScriptLine();
        line->Command = command;
        line->ArgCount = 1;
        line->Args = new (arena.Allocate(sizeof(LineArg))) LineArg();
        LineArg& arg = line->Args[0];
        arg.Text = arena.CopyText(text);
        arg.Length = uint16_t(wcslen(text));
        arg.HoldsExpression = 1;
        // The scan has to come first because it builds the reference list that the next loop walks
        // and the compiler reads.
        if (ScanExpression(arg, nullptr, command) != ExecResult::Ok) return nullptr;
        // The list may be null, and otherwise ends at an entry with a null Position. Names are
        // passed with a length because they lie inside the argument's text without a terminator of
        // their own.
        for (ArgRef* ref = ArgRefs(arg); ref && ref->Position; ++ref)
            if (ref->CallsFunction) ref->Target = LookupFunction(ref->Position, ref->RefLength);
        if (CompileExpressionArg(*line, arg) != ExecResult::Ok) return nullptr;
        return &arg;
    }

    // Failures come back as text too, so a table of cases can mix postfix results with expected
    // errors. HoldsExpression is checked again after compiling, since Compile set it to 1 itself
    // and a cleared flag means there is no array to render.
    std::wstring Postfix(const wchar_t* text) {
        LineArg* arg = Compile(text);
        if (!arg) return L"<failed: " + LastReport() + L">";
        if (!arg->HoldsExpression) return L"<not an expression>";
        return Render(static_cast<const ExprToken*>(arg->Compiled));
    }

    std::wstring LastReport() {
        auto& reports = CapturedErrorReports();
        return reports.empty() ? L"" : ReportText(reports.back());
    }
};

struct PostfixCase {
    const wchar_t* Text;
    const wchar_t* Expected;
};

// "$x" is a read that may fall back to the environment, while a bare "x" is the variable itself,
// as a target or an address operand needs it. A minus before a literal joins the literal (5 - -3
// gives "5 -3 -"), but before a power it applies to the result: -2**2 gives "2 2 ** neg". "!"
// binds tighter than "=", and "not" looser.
TEST_F(ExprCompile, postfix_order_follows_precedence_and_associativity) {
    const PostfixCase cases[] = {
        {L"1 + 2 * 3", L"1 2 3 * +"},
        {L"(1 + 2) * 3", L"1 2 + 3 *"},
        {L"1 - 2 - 3", L"1 2 - 3 -"},
        {L"-2**2", L"2 2 ** neg"},             // -(2**2)
        {L"2**-1", L"2 -1 **"},                // 2**(-1)
        {L"2**-x", L"2 $x neg **"},
        {L"2**3**2", L"2 3 ** 2 **"},          // (2**3)**2
        {L"-x * 2", L"$x neg 2 *"},
        {L"!x = y", L"$x ! $y ="},
        {L"not x = y", L"$x $y = not"},
        {L"a < b = c > d", L"$a $b < $c $d > ="},
        {L"a | b ^ c & d", L"$a $b $c $d & ^ |"},
        {L"a << 1 + 2", L"$a 1 2 + <<"},
        {L"a . b = c", L"$a $b . $c ="},
        {L"x := +5", L"x 5 :="},               // a unary plus is dropped
        {L"5 - -3", L"5 -3 -"},
        {L"x++ + ++y", L"x x++ y ++x +"},
        {L"~x // 2", L"$x ~ 2 //"},
        {L"&x + *y", L"x addr $y deref* +"},
    };
    for (const PostfixCase& c : cases) EXPECT_EQ(Postfix(c.Text), c.Expected) << c.Text;
}

// A space before "(" decides the last case: f(1) (2) joins the call's result with 2 instead of
// passing 2 to anything.
TEST_F(ExprCompile, adjacency_and_spaced_points_concatenate) {
    const PostfixCase cases[] = {
        {L"a b", L"$a $b ."},
        {L"\"a\" \"b\"", L"\"a\" \"b\" ."},
        {L"(x) (y)", L"$x $y ."},
        {L"x \"=\" 1", L"$x \"=\" . 1 ."},
        {L"a . b", L"$a $b ."},
        {L"f(1) (2)", L"1 f/1 2 ."},
    };
    Define(L"f(p)");
    for (const PostfixCase& c : cases) EXPECT_EQ(Postfix(c.Text), c.Expected) << c.Text;
}

// Numbers stay as written, so 1.0e+5 is one token with its sign. In 0x1E+5 the plus is an
// operator, which leaves 0x1E and 5 as separate operands.
TEST_F(ExprCompile, literals_keep_their_spelling) {
    const PostfixCase cases[] = {
        {L"x := 1.0e+5", L"x 1.0e+5 :="},
        {L"x := 1.0e5", L"x 1.0e5 :="},
        {L"x := 0x1E+5", L"x 0x1E 5 + :="},       // hexadecimal: the E is a digit
        {L"x := \"a\"\"b\"\"c\"", L"x \"a\"b\"c\" :="},  // doubled quotes stand for one
        {L"x := \"\"", L"x \"\" :="},
        {L"x := .5", L"x .5 :="},
        {L"x := -1.5e-3", L"x -1.5e-3 :="},
    };
    for (const PostfixCase& c : cases) EXPECT_EQ(Postfix(c.Text), c.Expected) << c.Text;
}

// The position of "=" decides its meaning: in "x = 1, y = 2" the first one compares, so x is read
// as "$x", while the one after the comma becomes ":=" with a bare y.
TEST_F(ExprCompile, assignment_targets_become_the_variable_itself) {
    const PostfixCase cases[] = {
        {L"x := y", L"x $y :="},
        {L"x += 2", L"x 2 +="},
        {L"x .= y", L"x $y .="},
        {L"x //= 2", L"x 2 //="},
        {L"x := y := 3", L"x y 3 := :="},   // right-associative
        {L"x := 1, y = 2", L"x 1 := y 2 := ,"},  // in a comma list var = value assigns
        {L"x = 1, y = 2", L"$x 1 = y 2 := ,"},
        {L"++x", L"x ++x"},
        {L"x--", L"x x--"},
    };
    for (const PostfixCase& c : cases) EXPECT_EQ(Postfix(c.Text), c.Expected) << c.Text;
}

// The setting takes effect while compiling. The same text is compiled once under each value, and
// only the form of the variable reads differs.
TEST_F(ExprCompile, without_environment_fallback_variables_are_read_in_place) {
    ValueConfig().NoEnv = true;
    EXPECT_EQ(Postfix(L"x + y"), L"x y +");
    ValueConfig().NoEnv = false;
    EXPECT_EQ(Postfix(L"x + y"), L"$x $y +");
}

size_t FakeGetter(wchar_t* buffer, const wchar_t*) {
    // The buffer is null when the caller only asks for the length, so it is written to only when
    // present. The value is empty in both cases.
    if (buffer) buffer[0] = L'\0';
    return 0;
}

// The variables as the built-in variable table makes them.
void MakeBuiltIn(const wchar_t* name) {
    ScriptVar* var = ResolveVariable(name, wcslen(name));
    ASSERT_TRUE(var);
    // Kind and Getter have to be set before an expression naming the variable is compiled, since
    // the compiler picks the special forms from what it finds then.
    var->Kind = KindBuiltIn;
    var->Getter = FakeGetter;
}

// true and false are folded into the integers 1 and 0, while A_Index and A_EventInfo become tagged
// tokens. The lower-case a_eventinfo finds the same variable, so the lookup ignores case.
TEST_F(ExprCompile, builtin_constants_and_fast_variables) {
    for (const wchar_t* name : {L"true", L"false", L"A_Index", L"A_EventInfo"}) MakeBuiltIn(name);
    EXPECT_EQ(Postfix(L"true + false"), L"1 0 +");
    const LineArg* arg = Compile(L"A_Index + 1");
    ASSERT_TRUE(arg);
    const auto* tokens = static_cast<const ExprToken*>(arg->Compiled);
    EXPECT_EQ(tokens[0].Symbol, uint32_t(TokDoubleDeref));
    EXPECT_EQ(tokens[0].Aux, uintptr_t(FastVarLoopIndex));
    arg = Compile(L"a_eventinfo + 1");
    ASSERT_TRUE(arg);
    EXPECT_EQ(static_cast<const ExprToken*>(arg->Compiled)[0].Aux, uintptr_t(FastVarEventInfo));
}

// A left operand links to the operator that may not need its right side. In "x && y || z" the x
// jumps to "&&" at index 2, and "&&", being itself the left side of "||", jumps on to index 4. In
// a ternary the condition links to "?", and "?" links past the false branch to its ":".
TEST_F(ExprCompile, short_circuit_and_ternary_links) {
    const PostfixCase cases[] = {
        {L"x || y && z", L"$x->4 $y->3 $z && ||"},
        {L"x && y || z", L"$x->2 $y &&->4 $z ||"},
        {L"a ? b : c", L"$a->2 $b ?->4 $c :"},
        {L"a ? b : c ? d : e", L"$a->2 $b ?->8 $c->5 $d ?->7 $e : :"},
        {L"x := a ? 1 : 2", L"x $a->3 1 ?->5 2 : :="},
        {L"(a ? b : c) && d", L"$a->2 $b ?->4 $c :->6 $d &&"},
        {L"a and b OR not c", L"$a->2 $b &&->5 $c not ||"},  // the scanner made && and || of the words
    };
    for (const PostfixCase& c : cases) EXPECT_EQ(Postfix(c.Text), c.Expected) << c.Text;
}

// A blank in the middle is filled from the default, but a trailing blank is an error even where
// the parameter is optional. Inner parentheses make a comma list one parameter, so f((1, 2))
// counts 1.
TEST_F(ExprCompile, calls_count_their_parameters) {
    Define(L"f(a, b = 5, c = \"z\")");
    Define(L"g()");
    const PostfixCase cases[] = {
        {L"f(1)", L"1 f/1"},
        {L"f(1, 2, 3)", L"1 2 3 f/3"},
        {L"f(1,,3)", L"1 5 3 f/3"},          // the blank optional parameter gets its default
        {L"f(1,2,)", L"<failed: Blank parameter [f(1,2,)]>"},
        {L"g()", L"g/0"},
        {L"f(g(), f(2) + 1)", L"g/0 2 f/1 1 + f/2"},
        {L"f((1, 2))", L"1 2 , f/1"},
        {L"f(a ? b : c, 2)", L"$a->2 $b ?->4 $c : 2 f/2"},
    };
    for (const PostfixCase& c : cases) EXPECT_EQ(Postfix(c.Text), c.Expected) << c.Text;
    const LineArg* arg = Compile(L"f(1,,3)");
    ASSERT_TRUE(arg);
    const auto* tokens = static_cast<const ExprToken*>(arg->Compiled);
    // A rendered 5 looks the same as raw text or as an integer, so the kind of the inserted
    // default is checked separately.
    EXPECT_EQ(tokens[1].Symbol, uint32_t(TokInteger));
    arg = Compile(L"f(1,2,,)");
    EXPECT_FALSE(arg);
}

// The count includes the object itself and, for a set, the value: x[a, b] := v passes x, a, b and
// v, hence MemberSet/4. Unlike a "(" after a space, a "[" after a space still continues the
// access, as x[1] [2] shows.
TEST_F(ExprCompile, object_access_is_one_call_per_access) {
    const PostfixCase cases[] = {
        {L"x.y", L"$x y MemberGet/2"},
        {L"x.y.z", L"$x y MemberGet/2 z MemberGet/2"},
        {L"x.y[z]", L"$x y $z MemberGet/3"},         // one get with the keys y and z
        {L"x[a, b] := v", L"$x $a $b $v MemberSet/4"},
        {L"x.y := 1 + 2", L"$x y 1 2 + MemberSet/3"},
        {L"x.y(1, 2)", L"$x y 1 2 MemberCall/4"},
        {L"x.y()", L"$x y MemberCall/2"},
        {L"x[\"m\"](1)", L"$x \"m\" 1 MemberCall/3"},
        {L"x[1] [2]", L"$x 1 MemberGet/2 2 MemberGet/2"},
        {L"-x.y", L"$x y MemberGet/2 neg"},
    };
    for (const PostfixCase& c : cases) EXPECT_EQ(Postfix(c.Text), c.Expected) << c.Text;
}

// In a dynamic call the name operand comes before the parameters and is left out of the count, so
// %fn%(1, 2) is dyn/2.
TEST_F(ExprCompile, names_built_at_run_time) {
    EXPECT_EQ(Postfix(L"%n% + 1"), L"deref(%n%) 1 +");
    EXPECT_EQ(Postfix(L"x%n%y . 1"), L"deref(x%n%y) 1 .");
    EXPECT_EQ(Postfix(L"%fn%(1, 2)"), L"deref(%fn%) 1 2 dyn/2");
    const LineArg* arg = Compile(L"a%n%b%m% + 1");
    ASSERT_TRUE(arg);
    const auto* tokens = static_cast<const ExprToken*>(arg->Compiled);
    const ArgRef* list = tokens[0].DerefList;
    // The list ends at a null Position, so two references must be followed by an empty third
    // entry.
    ASSERT_TRUE(list[0].Position && list[1].Position);
    EXPECT_FALSE(list[2].Position);
    // Positions are rebased into the token's own copy of the name's text.
    EXPECT_EQ(list[0].Position, tokens[0].Text + 1);
    // In a%n%b%m% the percent signs that open the two references stand at offsets 1 and 5.
    EXPECT_EQ(list[1].Position, tokens[0].Text + 5);
    EXPECT_STREQ(VarName(static_cast<ScriptVar*>(list[1].Target)), L"m");
}

TEST_F(ExprCompile, integer_literals_are_pre_parsed) {
    const LineArg* arg = Compile(L"x := 12 + 0x10 + 1.5 + 007 + -3");
    ASSERT_TRUE(arg);
    const auto* t = static_cast<const ExprToken*>(arg->Compiled);
    // The indexes used below depend on this exact order, with 12 at index 1, 0x10 at 2, 1.5 at 4,
    // 007 at 6 and -3 at 8, so a different layout stops the test here.
    ASSERT_EQ(Render(t), L"x 12 0x10 + 1.5 + 007 + -3 + :=");
    ASSERT_TRUE(t[1].PreParsed);
    EXPECT_EQ(*t[1].PreParsed, 12);
    ASSERT_TRUE(t[2].PreParsed);
    EXPECT_EQ(*t[2].PreParsed, 16);
    EXPECT_FALSE(t[4].PreParsed);  // a float stays text
    ASSERT_TRUE(t[6].PreParsed);
    EXPECT_EQ(*t[6].PreParsed, 7);
    ASSERT_TRUE(t[8].PreParsed);
    EXPECT_EQ(*t[8].PreParsed, -3);
}

// The arguments show as "x y" rather than "$x $y" because the callee needs the variables
// themselves. An assignment qualifies since it yields its target, while a literal or a
// concatenation is refused with the parameter's name as detail. An omitted ByRef default adds no
// token, so opt() stays opt/0.
TEST_F(ExprCompile, byref_parameters_need_variables) {
    Define(L"swap(ByRef a, ByRef b)");
    Define(L"opt(ByRef a = 1)");
    EXPECT_EQ(Postfix(L"swap(x, y)"), L"x y swap/2");
    EXPECT_EQ(Postfix(L"swap(x, y := 2)"), L"x y 2 := swap/2");
    EXPECT_EQ(Postfix(L"opt()"), L"opt/0");
    EXPECT_EQ(Postfix(L"swap(x, 1)"), L"<failed: Caller must pass a variable to this ByRef parameter. [b]>");
    EXPECT_EQ(Postfix(L"swap(x . y, z)"), L"<failed: Caller must pass a variable to this ByRef parameter. [a]>");
}

struct ErrorCase {
    const wchar_t* Text;
    const wchar_t* Expected;  // message, and " [detail]" when there is one
};

TEST_F(ExprCompile, load_errors_have_their_exact_texts) {
    Define(L"two(a, b)");
    Define(L"opt(a, b = 1)");
    const ErrorCase cases[] = {
        {L"x := [1]", L"Unsupported use of \"[\" [[1]]"},
        {L"x. y", L"Unsupported use of \".\" [. y]"},
        {L"x.y$z", L"Invalid character in dotted identifier. [$z]"},
        {L"x.", L"Unsupported use of \".\" [.]"},
        {L"(1", L"Missing \")\""},
        {L"1)", L"Missing \"(\""},
        {L"x[1", L"Missing \"]\""},
        {L"1]", L"Missing \"[\""},
        {L"(1]", L"Mismatched [] or ()"},
        {L"x[1)", L"Mismatched [] or ()"},
        {L"1 : 2", L"A \":\" is missing its \"?\""},
        {L"a ? (b : c)", L"Missing \")\" before \":\""},
        {L"a ? x[b : c]", L"Missing \"]\" before \":\""},
        {L"two(1, 2, 3)", L"Too many parameters passed to function. [two(1, 2, 3)]"},
        {L"two(1)", L"Too few parameters passed to function. [two(1)]"},
        {L"opt()", L"Too few parameters passed to function. [opt()]"},
        {L"two(,2)", L"Blank parameter [two(,2)]"},
        {L"opt(1,)", L"Blank parameter [opt(1,)]"},
        {L"x[]", L"Blank parameter [[]]"},
        {L"x[1, 2](3)", L"Exactly one [name_parameter] must precede the (parameter list). [[1, 2]]"},
    };
    for (const ErrorCase& c : cases) {
        // Clearing before each case lets the size check prove that a failure is reported exactly
        // once.
        CapturedErrorReports().clear();
        EXPECT_FALSE(Compile(c.Text)) << c.Text;
        ASSERT_EQ(CapturedErrorReports().size(), 1u) << c.Text;
        EXPECT_EQ(LastReport(), c.Expected) << c.Text;
    }
}

TEST_F(ExprCompile, expression_too_long) {
    // The start "x := 1" gives three tokens and each "+1" two more, so 254 repeats make 3 + 508 =
    // 511.
    std::wstring text = L"x := 1";
    for (int i = 0; i < 254; ++i) text += L"+1";  // 511 tokens after x := 1
    EXPECT_TRUE(Compile(text.c_str()));
    // This pair brings the count to 513, so the test places the limit between 511 and 513.
    text += L"+1";
    CapturedErrorReports().clear();
    EXPECT_FALSE(Compile(text.c_str()));
    EXPECT_EQ(LastReport(), L"Expression too long");
}

}  // namespace

namespace {

std::wstring AddressOf(const wchar_t* module, const char* function) {
    // GetModuleHandleW loads nothing, so the module must already be in the process. The address is
    // written in decimal because RenderToken prints integer tokens that way.
    return std::to_wstring(uintptr_t(GetProcAddress(GetModuleHandleW(module), function)));
}

TEST_F(ExprCompile, dllcall_names_in_loaded_modules_become_addresses_at_load) {
    const std::wstring mulDiv = AddressOf(L"kernel32", "MulDiv");
    const std::wstring charUpper = AddressOf(L"user32", "CharUpperW");
    const PostfixCase cases[] = {
        // Not found now (no such function, or a module not in the process): looked up at each call.
        {L"DllCall(\"NoSuchFunctionAnywhere\")", L"\"NoSuchFunctionAnywhere\" DllCall/1"},
        {L"DllCall(\"not_loaded_module.dll\\Function\")", L"\"not_loaded_module.dll\\Function\" DllCall/1"},
        // Only a first parameter that is exactly one quoted string.
        {L"DllCall(\"Mul\" \"Div\")", L"\"Mul\" \"Div\" . DllCall/1"},
        {L"DllCall(name, \"Int\", \"MulDiv\")", L"$name \"Int\" \"MulDiv\" DllCall/3"},
        {L"StrLen(\"MulDiv\")", L"\"MulDiv\" StrLen/1"},
    };
    for (const PostfixCase& c : cases) EXPECT_EQ(Postfix(c.Text), c.Expected) << c.Text;
    EXPECT_EQ(Postfix(L"DllCall(\"MulDiv\", \"Int\", 1, \"Int\", 2, \"Int\", 3)"),
              mulDiv + L" \"Int\" 1 \"Int\" 2 \"Int\" 3 DllCall/7");
    // A module may be given without its extension, and CharUpper in the next check resolves to the
    // export CharUpperW.
    EXPECT_EQ(Postfix(L"DllCall(\"kernel32\\MulDiv\")"), mulDiv + L" DllCall/1");
    EXPECT_EQ(Postfix(L"DllCall(\"user32\\CharUpper\", \"Str\", s)"), charUpper + L" \"Str\" $s DllCall/3");
    // A function of the script's own named DllCall is an ordinary call.
    Define(L"DllCall(x)");
    // The definition comes last in the test because calls compiled after it bind to the script's
    // function, which leaves the string as it is.
    EXPECT_EQ(Postfix(L"DllCall(\"MulDiv\")"), L"\"MulDiv\" DllCall/1");
}

}  // namespace
