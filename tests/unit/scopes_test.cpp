// Function definitions and scopes: headers and parameters, the function list, the scope
// rules at load time and run time, declarations with their initialisers, the variable
// lists (growth, the secondary list and its merge) and names built at run time.
#include "names/scopes.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/arena.h"
#include "core/script_context.h"
#include "loader/arg_refs.h"
#include "loader/command_table.h"
#include "names/functions.h"
#include "loader/reader.h"
#include "loader/script_line.h"
#include "values/script_var.h"
#include "values/value_settings.h"

// The list keeps growing over the whole test run, so tests compare it with a size noted earlier
// instead of expecting it to be empty.
std::vector<std::wstring>& CapturedErrorReports();

namespace {

std::vector<std::wstring> g_addedLines;  // what declarations handed to line construction

// Takes the place of the line parser during these tests: it keeps the text and builds no line. The
// copy is needed because the text may lie in a buffer that ends with the call.
ExecResult RecordLine(wchar_t* text, size_t length) {
    g_addedLines.emplace_back(text, length);
    return ExecResult::Ok;
}

ExecResult RecordBrace(bool open) {
    g_addedLines.emplace_back(open ? L"{" : L"}");
    return ExecResult::Ok;
}

// The function that scope lookups treat as running. Setting it together with ScriptIsRunning puts
// a test inside a function without executing a line.
ScriptFunc* g_running = nullptr;
ScriptFunc* RunningFunc() { return g_running; }

// Looks a name up without creating it and gives null when there is no such global, so tests can
// use it to prove that a name did not become global.
ScriptVar* Global(const std::wstring& name) {
    return LookupVariable(name.c_str(), name.size(), ScopeRequest::GlobalOnly);
}
// Finds the variable or creates it in the scope that the current rules choose. It returns null,
// with a report, when the name is not acceptable.
ScriptVar* Resolve(const std::wstring& name, ScopeRequest request = ScopeRequest::Default) {
    return ResolveVariable(name.c_str(), name.size(), request);
}

// The first GetText call gives the length and one more position is added for the terminator. The
// second call writes the text and returns the length to which the string is cut.
std::wstring TextOf(ScriptVar& var) {
    std::wstring text(var.GetText() + 1, L'\0');
    text.resize(var.GetText(text.data(), text.size()));
    return text;
}

bool IsStatic(const ScriptVar* var) { return (var->Attributes & FlagStatic) != 0; }

// Every entry of both lists in order, and the two lists each sorted.
bool ListsSorted(ScriptVar* const* vars, uint32_t total, ScriptVar* const* recent, uint32_t recentCount) {
    // Neighbours must be strictly ascending. A comparison result of 0 fails as well, so two
    // entries whose names differ in case alone are caught as duplicates.
    auto sorted = [](ScriptVar* const* list, uint32_t count) {
        for (uint32_t i = 1; i < count; ++i)
            if (CompareNames(list[i - 1]->Name, std::wcslen(list[i - 1]->Name), list[i]->Name) >= 0) return false;
        return true;
    };
    return sorted(vars, total) && (!recent || sorted(recent, recentCount));
}

// Swaps the case of ASCII letters, whose two forms lie 32 apart ('a' is 97, 'A' is 65). Other
// characters, umlauts included, stay as they are.
std::wstring FlipCase(std::wstring name) {
    for (wchar_t& c : name) {
        if (c >= L'a' && c <= L'z') c = wchar_t(c - 32);
        else if (c >= L'A' && c <= L'Z') c = wchar_t(c + 32);
    }
    return name;
}

// Gives each test empty scopes, load-time rules and recorders in place of real line construction.
// The process-wide settings it changes are saved in SetUp and put back in TearDown, so tests do
// not depend on their order.
class ScopesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetScopes();
        ResetLexicalSettings(false);
        savedPending_ = Script().PendingErrorLine;
        savedLast_ = Script().LastLine;
        savedLineNumber_ = Script().ReadingLineNumber;
        Script().PendingErrorLine = nullptr;
        Script().LastLine = nullptr;
        Script().ReadingLineNumber = 3;
        wasRunning_ = Flags().ScriptIsRunning;
        // False selects the load-time scope rules. Tests of the run-time rules set it to true
        // themselves, after their definitions are finished.
        Flags().ScriptIsRunning = false;
        noEnv_ = ValueConfig().NoEnv;
        ValueConfig().NoEnv = true;
        // Each setter returns the hook it replaces, and TearDown hands that one back.
        savedParser_ = SetDeclarationLineParser(RecordLine);
        savedBrace_ = SetDeclarationBraceAppender(RecordBrace);
        savedSource_ = SetRunningFuncSource(RunningFunc);
        savedErrorLine_ = SetErrorLineSource(nullptr);
        g_running = nullptr;
        g_addedLines.clear();
        // Marks where this test's own reports begin, so that Reports() leaves out those of earlier
        // tests.
        firstReport_ = CapturedErrorReports().size();
    }
    void TearDown() override {
        ResetScopes();
        SetDeclarationLineParser(savedParser_);
        SetDeclarationBraceAppender(savedBrace_);
        SetRunningFuncSource(savedSource_);
        SetErrorLineSource(savedErrorLine_);
        Flags().ScriptIsRunning = wasRunning_;
        ValueConfig().NoEnv = noEnv_;
        Script().PendingErrorLine = savedPending_;
        Script().LastLine = savedLast_;
        Script().ReadingLineNumber = savedLineNumber_;
    }

    std::vector<std::wstring> Reports() const {
        const auto& all = CapturedErrorReports();
        return std::vector<std::wstring>(all.begin() + ptrdiff_t(firstReport_), all.end());
    }
    std::wstring LastReport() const {
        auto reports = Reports();
        return reports.empty() ? L"(none)" : reports.back();
    }
    static std::wstring LoadError(const std::wstring& message, const std::wstring& detail = L"") {
        return L"load-error line 3: " + message + (detail.empty() ? L"" : L" [" + detail + L"]");
    }

    // Opens a definition and leaves it open, so names resolved afterwards follow that function's
    // scope rules. Call EndFunctionDefinition before going back to global scope or defining
    // another function.
    ScriptFunc* Define(const std::wstring& header) {
        EXPECT_EQ(StartFunctionDefinition(header.c_str(), header.size()), ExecResult::Ok) << header << " " << LastReport();
        return CurrentDefinition().Func;
    }
    // What line construction does when the body's first line is added.
    void AddBodyLine(ScriptFunc* func) {
        // A non-null Entry marks the body as begun. Setting the mode fixes an undecided function
        // to assume-local, so a declaration that is meant to choose another mode has to come
        // before this call.
        if (!func->Entry) func->Entry = &bodyLine_;
        if (func->ScopeMode == ScopeUnset) func->ScopeMode = ScopeAssumeLocal;
    }
    // Works on a copy because ProcessDeclaration takes a writable buffer. A caller that passes no
    // `handled` states that the line is a declaration, and the test fails if it is not taken as
    // one.
    ExecResult Declare(const std::wstring& text, bool* handled = nullptr) {
        std::wstring buffer = text;
        bool wasHandled = false;
        ExecResult result = ProcessDeclaration(buffer.data(), buffer.size(), wasHandled);
        if (handled) *handled = wasHandled;
        else EXPECT_TRUE(wasHandled) << text;
        return result;
    }

    // Functions given a body point here through Entry. It is a member so that it outlives the test
    // body and is still there when TearDown resets the scopes.
    ScriptLine bodyLine_;

private:
    ParseLineFn savedParser_ = nullptr;
    AppendBraceFn savedBrace_ = nullptr;
    RunningFuncSource savedSource_ = nullptr;
    ErrorLineSource savedErrorLine_ = nullptr;
    ScriptLine* savedPending_ = nullptr;
    ScriptLine* savedLast_ = nullptr;
    uint32_t savedLineNumber_ = 0;
    bool wasRunning_ = false;
    bool noEnv_ = false;
    size_t firstReport_ = 0;
};

// ---- Function headers ----

TEST_F(ScopesTest, header_makes_parameters_locals_with_their_defaults) {
    // The default of d is written \"x`t\"\"y\"\"\" here: `t becomes a tab, each doubled quote
    // becomes one quote, and the last quote closes the text. That leaves x, tab, "y" with its
    // quotes.
    ScriptFunc* f = Define(L"Sum(a, ByRef b, c = 5, d=\"x`t\"\"y\"\"\", e = 0x10, f=-2.5, g=TRUE, h = false, i=\"\")");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->Name, L"Sum");
    ASSERT_EQ(f->DeclaredParams, 9u);
    // a and b have no default. From c on each parameter has one, which the header rules demand
    // once the first default has appeared.
    EXPECT_EQ(f->RequiredParams, 2u);
    const ParamDecl* p = f->Params;
    EXPECT_EQ(p[0].PassByRef, 0);
    EXPECT_EQ(p[1].PassByRef, 1);
    EXPECT_EQ(p[0].DefaultKind, DefaultNone);
    EXPECT_EQ(p[2].DefaultKind, DefaultInteger);
    EXPECT_EQ(p[2].Default.Integer, 5);
    EXPECT_EQ(p[3].DefaultKind, DefaultText);
    EXPECT_STREQ(p[3].Default.Text, L"x\t\"y\"");
    EXPECT_EQ(p[4].Default.Integer, 16);
    EXPECT_EQ(p[5].DefaultKind, DefaultFloat);
    EXPECT_DOUBLE_EQ(p[5].Default.Float, -2.5);
    EXPECT_EQ(p[6].Default.Integer, 1);
    EXPECT_EQ(p[7].DefaultKind, DefaultInteger);
    EXPECT_EQ(p[7].Default.Integer, 0);
    // Compares pointers, not characters: an empty default refers to the shared empty text instead
    // of a copy of its own.
    EXPECT_EQ(p[8].Default.Text, SharedEmptyText);
    const wchar_t* names[] = {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i"};
    for (int k = 0; k < 9; ++k) {
        EXPECT_STREQ(p[k].Var->Name, names[k]);
        EXPECT_EQ(p[k].Var->IsLocal, 1);
        // While the definition is open, a plain lookup of a parameter's name must reach the same
        // variable as the declaration. The check after the loop shows that a did not become a
        // global too.
        EXPECT_EQ(LookupVariable(names[k], 1, ScopeRequest::Default), p[k].Var);
    }
    EXPECT_EQ(Global(L"a"), nullptr);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ScopesTest, byref_parameter_may_have_a_default_and_empty_lists_have_no_parameters) {
    // ByRef counts as the keyword when a name follows it. In "byref= 2" an equals sign follows, so
    // the word itself becomes the name of an ordinary parameter.
    ScriptFunc* f = Define(L"F(ByRef a = 1, byref= 2)");
    ASSERT_EQ(f->DeclaredParams, 2u);
    EXPECT_EQ(f->Params[0].PassByRef, 1);
    EXPECT_EQ(f->Params[0].DefaultKind, DefaultInteger);
    EXPECT_EQ(f->RequiredParams, 0u);
    EXPECT_STREQ(f->Params[1].Var->Name, L"byref");  // without a name after it, ByRef is the name
    EXPECT_EQ(f->Params[1].PassByRef, 0);
    EndFunctionDefinition();
    // A list of blanks alone counts as empty, and no parameter array is made for either form.
    // "Blank parameter" is reported when a comma or ByRef promises a name that does not come.
    for (const wchar_t* header : {L"G()", L"H(   )"}) {
        ScriptFunc* g = Define(header);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->DeclaredParams, 0u);
        EXPECT_EQ(g->Params, nullptr);
        EndFunctionDefinition();
    }
}

TEST_F(ScopesTest, header_failures_report_their_message) {
    struct Case {
        std::wstring Header;
        std::wstring Message;
        std::wstring Detail;  // "=" means the header itself
    };
    std::wstring tooManyParams = L"F(";
    // Runs from p0 to p255, which makes 256 parameters, one above the limit. The test after this
    // one shows that 255 are accepted.
    for (int k = 0; k <= 255; ++k) tooManyParams += (k ? L", p" : L"p") + std::to_wstring(k);
    tooManyParams += L")";
    // Names may have up to 253 characters, so 254 is the shortest length that fails.
    const std::wstring longParam(254, L'p');
    const std::wstring longName(254, L'n');
    // The missing default and the two long names are reported with the name at fault, and the
    // illegal characters inside the message itself. The other rows quote the whole header, written
    // as "=".
    const Case cases[] = {
        {L"F(a, b=1, c)", L"Parameter default required.", L"c"},
        {L"F(a,)", L"Blank parameter", L"="},
        {L"F(a, , b)", L"Blank parameter", L"="},
        {L"F(ByRef )", L"Blank parameter", L"="},
        {L"F(a, A)", L"Duplicate parameter.", L"="},
        {L"F(ErrorLevel)", L"Illegal parameter name.", L"="},
        {L"F(x, clipboard)", L"Illegal parameter name.", L"="},
        {L"F(ClipboardAll)", L"Illegal parameter name.", L"="},
        {L"F(a b)", L"Missing comma", L"="},
        {L"F(a = 1", L"Missing comma", L"="},
        {L"F(a = \"x)", L"Missing close-quote", L"="},
        {L"F(a = x)", L"Unsupported parameter default.", L"="},
        {L"F(a = 1+1)", L"Unsupported parameter default.", L"="},
        {L"F(a = " + std::wstring(256, L'1') + L")", L"Unsupported parameter default.", L"="},
        {L"F(a", L"Missing \")\"", L"="},
        {tooManyParams, L"Too many params.", L"="},
        {L"F(a-b)", L"The following variable name contains an illegal character:\n\"a-b\"", L""},
        {L"F(" + longParam + L")", L"Variable name too long.", longParam},
        {L"F-G()", L"The following function name contains an illegal character:\n\"F-G\"", L""},
        {longName + L"()", L"Function name too long.", longName},
    };
    for (const Case& c : cases) {
        // Most headers reuse the name F. Without the reset, a function left over from the previous
        // row could turn the expected message into a duplicate definition.
        ResetScopes();
        const size_t before = CapturedErrorReports().size();
        EXPECT_EQ(StartFunctionDefinition(c.Header.c_str(), c.Header.size()), ExecResult::Fail) << c.Header;
        // Exactly one new report is allowed, so a failure must not be reported a second time on
        // its way out.
        ASSERT_EQ(CapturedErrorReports().size(), before + 1) << c.Header;
        EXPECT_EQ(CapturedErrorReports().back(), LoadError(c.Message, c.Detail == L"=" ? c.Header : c.Detail))
            << c.Header;
    }
}

TEST_F(ScopesTest, a_function_has_at_most_255_parameters) {
    std::wstring header = L"F(";
    for (int k = 0; k < 255; ++k) header += (k ? L", p" : L"p") + std::to_wstring(k);
    header += L")";
    ScriptFunc* f = Define(header);
    EXPECT_EQ(f->DeclaredParams, 255u);
}

TEST_F(ScopesTest, second_definition_of_a_name_in_any_case_is_a_duplicate) {
    Define(L"Twice(x)");
    EndFunctionDefinition();
    EXPECT_EQ(StartFunctionDefinition(L"TWICE()", 7), ExecResult::Fail);
    EXPECT_EQ(LastReport(), LoadError(L"Duplicate function definition.", L"TWICE()"));
}

TEST_F(ScopesTest, script_function_takes_over_the_record_of_a_built_in_of_that_name) {
    // A record the function list made for a built-in before the definition was read.
    ScriptFunc* builtIn = CreateFunction(L"StrLen", 6, true, -1);
    ASSERT_NE(builtIn, nullptr);
    builtIn->DeclaredParams = 1;
    builtIn->RequiredParams = 1;
    // Stands for a built-in's code address and is not called here. It is non-null so that the
    // check for a cleared Entry means something.
    builtIn->Entry = reinterpret_cast<void*>(&RecordLine);
    ScriptFunc* f = Define(L"strlen(a, b)");
    EXPECT_EQ(f, builtIn);  // calls already bound to the record reach the script's function
    EXPECT_EQ(f->BuiltIn, 0);
    EXPECT_EQ(f->Entry, nullptr);
    EXPECT_EQ(f->DeclaredParams, 2u);
    EXPECT_EQ(f->RequiredParams, 2u);
    EXPECT_EQ(LookupFunction(L"STRLEN", 6), f);
    // A count of 1 shows that the existing record was converted. A second one under the same name
    // would leave earlier calls bound to the built-in.
    EXPECT_EQ(FunctionCount(), 1u);
}

// ---- The function list ----

TEST_F(ScopesTest, function_list_is_sorted_case_insensitive_and_keeps_creation_order) {
    std::vector<std::wstring> names;
    // 7919 and 1500 have no common factor, so the products modulo 1500 give each number from 0 to
    // 1499 once and no name repeats.
    for (int k = 0; k < 1500; ++k) names.push_back(L"Fn" + std::to_wstring((k * 7919) % 1500));
    // The fixed seed repeats the same order in each run, so a failure can be reproduced.
    std::mt19937 random(42);
    std::shuffle(names.begin(), names.end(), random);
    std::vector<ScriptFunc*> made;
    for (const std::wstring& name : names) {
        // The failed lookup must replace -2 with the place where the name belongs in the sorted
        // list. That place is passed straight to CreateFunction, because a further insertion could
        // shift it.
        int position = -2;
        EXPECT_EQ(LookupFunction(name.c_str(), name.size(), &position), nullptr);
        ASSERT_GE(position, 0);
        ScriptFunc* func = CreateFunction(name.c_str(), name.size(), false, position);
        ASSERT_NE(func, nullptr);
        made.push_back(func);
    }
    EXPECT_EQ(FunctionCount(), 1500u);
    for (size_t k = 0; k < names.size(); ++k) {
        const std::wstring upper = FlipCase(names[k]);
        EXPECT_EQ(LookupFunction(upper.c_str(), upper.size()), made[k]) << names[k];
    }
    size_t index = 0;
    // Successor links the functions in the order they were made, whatever their place in the
    // sorted list used for lookups.
    for (ScriptFunc* func = FirstFunction(); func; func = func->Successor, ++index) {
        ASSERT_LT(index, made.size());
        EXPECT_EQ(func, made[index]);
    }
    EXPECT_EQ(index, made.size());
    // One name is a mere beginning of existing names and the other continues one. Neither may
    // match, so the whole length has to be compared.
    EXPECT_EQ(LookupFunction(L"Fn", 2), nullptr);
    EXPECT_EQ(LookupFunction(L"Fn15000", 7), nullptr);
}

TEST_F(ScopesTest, names_longer_than_253_characters_are_never_found) {
    const std::wstring name(254, L'f');
    int position = 0;
    EXPECT_EQ(LookupFunction(name.c_str(), name.size(), &position), nullptr);
    // -1 says there is no insertion place, since such a name can't be created. The lookup itself
    // reports nothing.
    EXPECT_EQ(position, -1);
    EXPECT_EQ(LookupVariable(name.c_str(), name.size(), ScopeRequest::Default), nullptr);
    EXPECT_TRUE(Reports().empty());
}

// ---- Scope rules while loading ----

TEST_F(ScopesTest, outside_a_definition_names_are_global_and_case_insensitive) {
    ScriptVar* var = Resolve(L"MyVar");
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->IsLocal, 0);
    EXPECT_EQ(var->Kind, KindNormal);
    EXPECT_EQ(Resolve(L"MYVAR"), var);
    EXPECT_EQ(Global(L"myvar"), var);
    EXPECT_STREQ(var->Name, L"MyVar");  // as first written
}

TEST_F(ScopesTest, inside_a_function_names_are_local_unless_declared) {
    // Created before the definition opens and therefore global. The function's variable of the
    // same name must be a separate one that hides it.
    ScriptVar* outer = Resolve(L"shared");
    ScriptFunc* f = Define(L"F(p)");
    AddBodyLine(f);
    ScriptVar* inner = Resolve(L"shared");
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, outer);
    EXPECT_EQ(inner->IsLocal, 1);
    bool isLocal = false;
    EXPECT_EQ(LookupVariable(L"SHARED", 6, ScopeRequest::Default, &isLocal), inner);
    EXPECT_TRUE(isLocal);
    // GlobalOnly passes over the local of the same name, and the lookup adds nothing to the
    // function's list.
    EXPECT_EQ(LookupVariable(L"shared", 6, ScopeRequest::GlobalOnly), outer);
    EXPECT_EQ(f->VarTotal, 2u);  // p and shared
    EndFunctionDefinition();
    EXPECT_EQ(Resolve(L"shared"), outer);
}

TEST_F(ScopesTest, first_local_declaration_makes_every_other_name_global) {
    ScriptVar* outer = Resolve(L"other");
    ScriptFunc* f = Define(L"F(p)");
    // As the first declaration, Local switches the function to assume-global. It must come before
    // AddBodyLine, which would settle an undecided function on assume-local.
    ASSERT_EQ(Declare(L"local x"), ExecResult::Ok);
    EXPECT_EQ(f->ScopeMode, ScopeAssumeGlobal);
    AddBodyLine(f);
    ScriptVar* x = Resolve(L"x");
    EXPECT_EQ(x->IsLocal, 1);
    EXPECT_EQ(Resolve(L"other"), outer);
    // A name that exists nowhere is created as a global here, whereas an assume-local function
    // would get a local.
    EXPECT_EQ(Resolve(L"fresh")->IsLocal, 0);
    EXPECT_EQ(Resolve(L"p"), f->Params[0].Var);  // parameters stay local
    EXPECT_EQ(Global(L"x"), nullptr);
}

TEST_F(ScopesTest, global_alone_makes_the_function_assume_global) {
    ScriptFunc* f = Define(L"F(p)");
    // The bare word works in any case, but only ahead of the body. After a body line it is an
    // unrecognized action, as declaration_failures_report_their_message shows.
    ASSERT_EQ(Declare(L"Global"), ExecResult::Ok);
    EXPECT_EQ(f->ScopeMode, ScopeAssumeGlobal);
    AddBodyLine(f);
    EXPECT_EQ(Resolve(L"g")->IsLocal, 0);
    EXPECT_EQ(Resolve(L"P")->IsLocal, 1);
    ASSERT_EQ(Declare(L"static counter"), ExecResult::Ok);  // flips for its name
    EXPECT_EQ(Resolve(L"counter")->IsLocal, 1);
    EXPECT_TRUE(IsStatic(Resolve(L"counter")));
}

TEST_F(ScopesTest, static_alone_makes_every_local_static_and_local_clears_the_mark) {
    ScriptFunc* f = Define(L"F(p)");
    ASSERT_EQ(Declare(L"static"), ExecResult::Ok);
    EXPECT_EQ(f->ScopeMode, ScopeAssumeStatic);
    // In an assume-static function a Local declaration exempts its own name: plain loses the
    // static mark while names met later, such as kept, still get it.
    ASSERT_EQ(Declare(L"local plain"), ExecResult::Ok);
    AddBodyLine(f);
    EXPECT_TRUE(IsStatic(Resolve(L"kept")));
    EXPECT_FALSE(IsStatic(Resolve(L"plain")));
    EXPECT_FALSE(IsStatic(f->Params[0].Var));
    EXPECT_EQ(Resolve(L"kept")->IsLocal, 1);
}

TEST_F(ScopesTest, first_global_declaration_keeps_locals_assumed) {
    ScriptVar* outer = Resolve(L"config");
    ScriptFunc* f = Define(L"F()");
    // One name exists already and one does not. The first is bound to the existing global and the
    // second is created as a new one.
    ASSERT_EQ(Declare(L"global Config, newGlobal"), ExecResult::Ok);
    // Names beyond those listed stay local. This is the reverse of a first Local declaration,
    // which makes the rest global.
    EXPECT_EQ(f->ScopeMode, ScopeAssumeLocal);
    AddBodyLine(f);
    EXPECT_EQ(Resolve(L"CONFIG"), outer);
    EXPECT_EQ(Resolve(L"newglobal"), Global(L"newGlobal"));
    EXPECT_EQ(Resolve(L"y")->IsLocal, 1);
    ASSERT_EQ(Declare(L"static s"), ExecResult::Ok);
    EXPECT_TRUE(IsStatic(Resolve(L"s")));
    EXPECT_EQ(Resolve(L"s")->IsLocal, 1);
}

TEST_F(ScopesTest, built_in_names_are_always_global) {
    ScriptVar* errorLevel = Resolve(L"ErrorLevel");
    ScriptFunc* f = Define(L"F()");
    AddBodyLine(f);
    EXPECT_EQ(Resolve(L"errorlevel"), errorLevel);
    ScriptVar* clipboard = Resolve(L"Clipboard");
    EXPECT_EQ(clipboard->IsLocal, 0);
    EXPECT_EQ(clipboard->Kind, KindClipboard);
    // Even an explicit request for a local gives a global when the name is built in, so the
    // function's own list stays empty.
    ScriptVar* image = CreateVariable(L"ClipboardAll", 12, -1, VarScope::Local);
    EXPECT_EQ(image->IsLocal, 0);
    EXPECT_EQ(image->Kind, KindClipboardAll);
    EXPECT_EQ(f->VarTotal, 0u);
    EndFunctionDefinition();
    EXPECT_EQ(Resolve(L"CLIPBOARD"), clipboard);
}

TEST_F(ScopesTest, declaration_failures_report_their_message) {
    struct Case {
        const wchar_t* Header;
        std::vector<std::wstring> Before;  // declarations made first; "body" adds a body line
        std::wstring Line;
        std::wstring Message;
        std::wstring Detail;  // "=" means the line
    };
    const std::wstring unrecognized = L"This line does not contain a recognized action.";
    // The declarations made first fix the scope mode, and the next one is refused when it
    // contradicts it: "local x" leads to assume-global, which rules out Global, while "global x"
    // or a body line leads to assume-local, which rules out Local. Duplicates, built-ins and
    // parameters are reported by the name at fault, other errors mostly by the whole line.
    const Case cases[] = {
        {L"F()", {L"body"}, L"global", unrecognized, L"="},
        {L"F()", {}, L"local", unrecognized, L"="},
        {L"F()", {L"local x"}, L"global y", L"Global variables must not be declared in this function.", L"="},
        {L"F()", {L"body"}, L"local x", L"Local variables must not be declared in this function.", L"="},
        {L"F()", {L"global x"}, L"local y", L"Local variables must not be declared in this function.", L"="},
        {L"F()", {}, L"global x, y, X", L"Duplicate declaration.", L"X"},
        {L"F()", {L"global x"}, L"static X", L"Duplicate declaration.", L"X"},
        {L"F()", {}, L"global ErrorLevel", L"Built-in variables must not be declared.", L"ErrorLevel"},
        {L"F()", {}, L"static clipboard", L"Built-in variables must not be declared.", L"clipboard"},
        {L"F()", {}, L"local ClipboardAll", L"Built-in variables must not be declared.", L"ClipboardAll"},
        {L"F(p)", {}, L"static P", L"Parameters must not be declared.", L"P"},
        {L"F()", {}, L"global x: y", unrecognized, L"="},
        {L"F()", {}, L"static s := 1+1", L"Unsupported static initializer.", L"="},
        {L"F()", {}, L"static s := \"open", L"Unsupported static initializer.", L"="},
        {L"F()", {}, L"static s := \"a\" \"b\"", L"Unsupported static initializer.", L"="},
        {L"F()", {}, L"static s := x", L"Unsupported static initializer.", L"="},
        {L"F()", {}, L"global a-b", L"The following variable name contains an illegal character:\n\"a-b\"", L""},
    };
    for (const Case& c : cases) {
        // The rows reuse F and x, so each needs empty scopes to get the message it is meant to
        // provoke.
        ResetScopes();
        ScriptFunc* f = Define(c.Header);
        for (const std::wstring& before : c.Before) {
            if (before == L"body") AddBodyLine(f);
            else ASSERT_EQ(Declare(before), ExecResult::Ok) << before << " " << LastReport();
        }
        const size_t count = CapturedErrorReports().size();
        EXPECT_EQ(Declare(c.Line), ExecResult::Fail) << c.Line;
        ASSERT_EQ(CapturedErrorReports().size(), count + 1) << c.Line;
        EXPECT_EQ(CapturedErrorReports().back(), LoadError(c.Message, c.Detail == L"=" ? c.Line : c.Detail))
            << c.Line;
        EndFunctionDefinition();
    }
}

TEST_F(ScopesTest, lines_that_only_start_with_a_declaration_word_are_ordinary_lines) {
    ScriptFunc* f = Define(L"F()");
    AddBodyLine(f);
    // The word is followed by an operator or a parenthesis, or is part of a longer word, so no
    // declaration starts here. Ok with handled false leaves the line to ordinary parsing, without
    // a report.
    for (const wchar_t* line : {L"local := 5", L"global .= x", L"static += 1", L"Globals x", L"static (x)"}) {
        bool handled = true;
        EXPECT_EQ(Declare(line, &handled), ExecResult::Ok) << line;
        EXPECT_FALSE(handled) << line;
    }
    EndFunctionDefinition();
    bool handled = true;
    EXPECT_EQ(Declare(L"global x", &handled), ExecResult::Ok);
    EXPECT_FALSE(handled);  // outside a function it is no declaration
    EXPECT_TRUE(Reports().empty());
}

TEST_F(ScopesTest, static_initialisers_are_assigned_once_at_load_time) {
    struct Case {
        const wchar_t* Declaration;
        const wchar_t* Name;
        const wchar_t* Value;
    };
    // Both := and = are accepted. TRUE and false become 1 and 0, while numbers keep their
    // spelling, so 0x1F is stored as written. The comma inside the quotes of text belongs to its
    // value and does not start another name.
    const Case cases[] = {
        {L"static on := TRUE", L"on", L"1"},
        {L"static off = false", L"off", L"0"},
        {L"static text := \"a`tb\"\"c, d\"", L"text", L"a\tb\"c, d"},
        {L"static empty := \"\"", L"empty", L""},
        {L"static n := -12.5", L"n", L"-12.5"},
        {L"static h := 0x1F", L"h", L"0x1F"},
        {L"static one := 1, two := \"2\", three", L"two", L"2"},
    };
    ScriptFunc* f = Define(L"F()");
    for (const Case& c : cases) {
        ASSERT_EQ(Declare(c.Declaration), ExecResult::Ok) << c.Declaration << " " << LastReport();
        // The definition is still open, so this finds the function's own variable. It does not
        // create one, so a null result would mean the declaration did not.
        ScriptVar* var = LookupVariable(c.Name, std::wcslen(c.Name), ScopeRequest::LocalIfFunction);
        ASSERT_NE(var, nullptr) << c.Name;
        EXPECT_TRUE(IsStatic(var));
        EXPECT_EQ(TextOf(*var), c.Value) << c.Declaration;
    }
    EXPECT_NE(LookupVariable(L"three", 5, ScopeRequest::LocalIfFunction), nullptr);
    EXPECT_TRUE(g_addedLines.empty());  // no line runs them again
    // Entry is still null because the values were stored directly and the body has not begun, even
    // after several declarations.
    EXPECT_EQ(f->Entry, nullptr);
}

TEST_F(ScopesTest, global_and_local_initialisers_become_assignment_lines) {
    ScriptFunc* f = Define(L"F()");
    // Commas inside parentheses, quotes or brackets do not separate names. The line therefore
    // splits into four: a, b and d each give an assignment, written with := and without the blanks
    // around it, and c is only declared.
    ASSERT_EQ(Declare(L"global a := f(1, 2), b = \"p, q\", c, d:=[1,2]"), ExecResult::Ok);
    EXPECT_EQ(g_addedLines, (std::vector<std::wstring>{L"a:=f(1, 2)", L"b:=\"p, q\"", L"d:=[1,2]"}));
    EXPECT_EQ(f->ScopeMode, ScopeAssumeLocal);
    EXPECT_NE(Global(L"c"), nullptr);
    EXPECT_NE(Global(L"d"), nullptr);
}

TEST_F(ScopesTest, initialisers_after_if_else_loop_or_while_are_wrapped_in_a_block) {
    ScriptFunc* f = Define(L"F()");
    AddBodyLine(f);
    ScriptLine previous;
    Script().LastLine = &previous;
    // Each of these commands governs just the next line or block. Without the braces, the second
    // assignment would fall outside the If, Else or loop.
    for (CommandId command : {CmdIfExpression, CmdIfEqual, CmdIfWinExist, CmdElse, CmdLoop, CmdWhile}) {
        g_addedLines.clear();
        previous.Command = command;
        // The command's number is part of both names, so no pass declares a name that an earlier
        // pass has used.
        const std::wstring name = L"v" + std::to_wstring(command);
        ASSERT_EQ(Declare(L"global " + name + L" := 1, w" + name + L" := 2"), ExecResult::Ok) << int(command);
        EXPECT_EQ(g_addedLines, (std::vector<std::wstring>{L"{", name + L":=1", L"w" + name + L":=2", L"}"}))
            << int(command);
    }
    g_addedLines.clear();
    // MsgBox governs no following line, so the assignment stands without braces.
    previous.Command = CmdMsgBox;
    ASSERT_EQ(Declare(L"global plain := 3"), ExecResult::Ok);
    EXPECT_EQ(g_addedLines, (std::vector<std::wstring>{L"plain:=3"}));
    g_addedLines.clear();
    // With nothing to assign no block is opened either, even after an If.
    previous.Command = CmdIfExpression;
    ASSERT_EQ(Declare(L"global nothingToRun"), ExecResult::Ok);
    EXPECT_TRUE(g_addedLines.empty());
}

TEST_F(ScopesTest, at_most_2000_scope_flipping_declarations) {
    Define(L"F()");
    // g0 followed by g1 to g1999 makes exactly 2,000 names in one line, which fills the limit.
    std::wstring line = L"global g0";
    for (int k = 1; k < 2000; ++k) line += L", g" + std::to_wstring(k);
    ASSERT_EQ(Declare(line), ExecResult::Ok);
    ASSERT_EQ(Declare(L"static notFlipping"), ExecResult::Ok);  // Static in an assume-local function flips nothing
    EXPECT_EQ(Declare(L"global oneTooMany"), ExecResult::Fail);
    EXPECT_EQ(LastReport(), LoadError(L"Too many declarations.", L"global oneTooMany"));
    // Samples 11 names, g0 to g1990, in the other case. Reaching the globals from inside the
    // function shows that the refused declaration did not disturb the stored ones.
    for (int k = 0; k < 2000; k += 199) {
        const std::wstring name = L"G" + std::to_wstring(k);
        EXPECT_EQ(Resolve(name), Global(name)) << name;
    }
}

// ---- Scope rules at run time ----

TEST_F(ScopesTest, at_run_time_a_missing_local_falls_back_to_an_existing_global) {
    ScriptVar* outer = Resolve(L"g");
    ScriptFunc* f = Define(L"F(p)");
    AddBodyLine(f);
    ScriptVar* mine = Resolve(L"mine");
    // The definition has to be closed before the run-time part, where the function in effect comes
    // from g_running.
    EndFunctionDefinition();

    Flags().ScriptIsRunning = true;
    g_running = f;
    EXPECT_EQ(ActiveFunc(), f);
    // The function has no local g, so the existing global is used. During loading the same
    // reference would have created a local.
    EXPECT_EQ(Resolve(L"G"), outer);
    EXPECT_EQ(Resolve(L"MINE"), mine);
    // Found neither as a local nor as a global, so the name is created as a local of the running
    // function.
    ScriptVar* made = Resolve(L"madeAtRunTime");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->IsLocal, 1);
    g_running = nullptr;
    // With no function running, the local of F is out of reach and a separate global is created.
    ScriptVar* outerMine = Resolve(L"mine");
    ASSERT_NE(outerMine, nullptr);
    EXPECT_EQ(outerMine, Global(L"mine"));
    EXPECT_NE(outerMine, mine);
}

TEST_F(ScopesTest, request_any_searches_locals_then_globals_and_only_globals_when_assuming_global) {
    // The globals p and q are made first, and both functions have a parameter p. The kind of
    // request then decides which p is found.
    ScriptVar* outerP = Resolve(L"p");
    ScriptVar* outerQ = Resolve(L"q");
    ScriptFunc* local = Define(L"L(p)");
    AddBodyLine(local);
    EndFunctionDefinition();
    ScriptFunc* global = Define(L"G(p)");
    ASSERT_EQ(Declare(L"global"), ExecResult::Ok);
    AddBodyLine(global);
    EndFunctionDefinition();

    Flags().ScriptIsRunning = true;
    g_running = local;
    // The assume-local function tries its own variables first. It finds its parameter p, but has
    // no q and falls through to the global.
    EXPECT_EQ(LookupVariable(L"p", 1, ScopeRequest::Any), local->Params[0].Var);
    EXPECT_EQ(LookupVariable(L"q", 1, ScopeRequest::Any), outerQ);
    g_running = global;
    // In an assume-global function Any skips the parameter and takes the global p, while Default
    // and LocalIfFunction still reach the parameter.
    EXPECT_EQ(LookupVariable(L"p", 1, ScopeRequest::Any), outerP);
    EXPECT_EQ(LookupVariable(L"p", 1, ScopeRequest::Default), global->Params[0].Var);
    EXPECT_EQ(LookupVariable(L"p", 1, ScopeRequest::LocalIfFunction), global->Params[0].Var);
    EXPECT_EQ(Resolve(L"newOne")->IsLocal, 0);
}

TEST_F(ScopesTest, run_time_creation_failures_say_the_thread_exits) {
    Flags().ScriptIsRunning = true;
    // One character over the limit. The same message as at load time is followed here by the
    // sentence about the thread, and the name goes in brackets.
    const std::wstring name(254, L'v');
    EXPECT_EQ(Resolve(name), nullptr);
    EXPECT_EQ(LastReport(), L"line-error line 0: Variable name too long.  The current thread will exit. [" + name + L"]");
    EXPECT_EQ(Resolve(L"bad name"), nullptr);
    EXPECT_EQ(LastReport(),
              L"line-error line 0: The following variable name contains an illegal character:\n\"bad name\"\n\n"
              L"The current thread will exit.");
}

// ---- Variable lists ----

TEST_F(ScopesTest, local_lists_grow_100_1000_9999_then_100000_with_a_secondary_list) {
    ScriptFunc* f = Define(L"F()");
    AddBodyLine(f);
    struct Step {
        int Count;
        uint32_t Capacity;
        bool Recent;
    };
    // Each capacity is used up before the list grows: the 100th local still fits, the 101st raises
    // the capacity to 1,000 and the 1,001st to 9,999. The 10,000th brings both the jump to 100,000
    // and the secondary list.
    const Step steps[] = {{1, 100, false},     {100, 100, false},    {101, 1000, false},
                          {1000, 1000, false}, {1001, 9999, false},  {9999, 9999, false},
                          {10000, 100000, true}};
    int made = 0;
    for (const Step& step : steps) {
        // `made` carries over between the steps, so each step adds just the names still missing.
        for (; made < step.Count; ++made) ASSERT_NE(Resolve(L"L" + std::to_wstring(made)), nullptr);
        EXPECT_EQ(f->VarCapacity, step.Capacity) << step.Count;
        EXPECT_EQ(f->RecentVars != nullptr, step.Recent) << step.Count;
    }
    EXPECT_EQ(Global(L"L0"), nullptr);
}

TEST_F(ScopesTest, ten_thousandth_global_creates_the_secondary_list_and_its_2000th_entry_merges_it) {
    std::vector<std::wstring> names;
    for (int k = 0; k < 14000; ++k) names.push_back(L"Var" + std::to_wstring(k));
    std::mt19937 random(7);
    std::shuffle(names.begin(), names.end(), random);
    std::vector<ScriptVar*> vars;
    // Continues the shuffled list until upTo variables exist in total, and keeps each pointer for
    // the lookups below.
    auto create = [&](int upTo) {
        while (int(vars.size()) < upTo) {
            ScriptVar* var = Resolve(names[vars.size()]);
            ASSERT_NE(var, nullptr);
            vars.push_back(var);
        }
    };
    create(1000);
    EXPECT_EQ(GlobalVarLists().VarCount, 1000u);
    create(9999);
    EXPECT_EQ(GlobalVarLists().RecentVars, nullptr);
    create(10000);
    // This is a snapshot of pointers and counts, so it has to be fetched again after each round of
    // creation.
    LocalVarLists lists = GlobalVarLists();
    EXPECT_NE(lists.RecentVars, nullptr);
    EXPECT_EQ(lists.VarCount + lists.RecentCount, 10000u);
    // Read rather than assumed, because the steps below depend on how many entries sit in the main
    // list. If that were 9,999, the last variable before the merge would be number 11,998 and the
    // merge would come with number 11,999.
    const uint32_t directCount = lists.VarCount;
    // Fill the secondary list up to one short of a merge.
    create(int(directCount + RecentVarsCapacity - 1));
    lists = GlobalVarLists();
    EXPECT_EQ(lists.VarCount, directCount);
    EXPECT_EQ(lists.RecentCount, RecentVarsCapacity - 1);
    EXPECT_TRUE(ListsSorted(lists.Vars, lists.VarCount, lists.RecentVars, lists.RecentCount));
    // Names from both lists must be found with their case flipped, and as the same variables as
    // when they were made, so growth may not replace a record.
    for (size_t k = 0; k < vars.size(); ++k) ASSERT_EQ(Global(FlipCase(names[k])), vars[k]) << names[k];
    create(int(directCount + RecentVarsCapacity));  // the 2,000th entry
    lists = GlobalVarLists();
    // The merge moves the whole secondary list into the main one and leaves it empty.
    EXPECT_EQ(lists.VarCount, directCount + RecentVarsCapacity);
    EXPECT_EQ(lists.RecentCount, 0u);
    EXPECT_TRUE(ListsSorted(lists.Vars, lists.VarCount, lists.RecentVars, lists.RecentCount));
    create(14000);
    // The merge must not have lost or exchanged a variable. For the final state just the sum of
    // the two counts is checked, not how the names are divided.
    for (size_t k = 0; k < vars.size(); ++k) ASSERT_EQ(Global(FlipCase(names[k])), vars[k]) << names[k];
    lists = GlobalVarLists();
    EXPECT_EQ(lists.VarCount + lists.RecentCount, 14000u);
    EXPECT_TRUE(ListsSorted(lists.Vars, lists.VarCount, lists.RecentVars, lists.RecentCount));
}

TEST_F(ScopesTest, randomised_names_in_random_order_are_all_found_in_any_case) {
    std::mt19937 random(2024);
    const wchar_t alphabet[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$#@\u00e4\u00c4\u00f6\u00d6\u4e00";
    const size_t letters = std::wcslen(alphabet);
    // Names equal without case would share one variable and make the final count smaller than
    // names.size(), so they are filtered out here.
    std::set<std::wstring> seen;  // distinct without case (ASCII and the umlauts folded)
    // Folds the letters of the alphabet above that come in two cases: ASCII letters by the
    // distance of 32, the two umlauts one by one. The remaining characters have no second form in
    // it.
    auto folded = [](std::wstring name) {
        for (wchar_t& c : name) {
            if (c >= L'a' && c <= L'z') c = wchar_t(c - 32);
            if (c == L'\u00e4') c = L'\u00c4';
            if (c == L'\u00f6') c = L'\u00d6';
        }
        return name;
    };
    std::vector<std::wstring> names;
    while (names.size() < 40000) {
        std::wstring name;
        // Lengths run from 1 to 12.
        const size_t length = 1 + random() % 12;
        for (size_t k = 0; k < length; ++k) name += alphabet[random() % letters];
        if (seen.insert(folded(name)).second) names.push_back(name);
    }
    std::vector<ScriptVar*> vars;
    for (const std::wstring& name : names) {
        ScriptVar* var = Resolve(name);
        ASSERT_NE(var, nullptr) << LastReport();
        vars.push_back(var);
    }
    for (size_t k = 0; k < names.size(); ++k) {
        // FlipCase leaves umlauts alone, so they are changed here, one from small to capital and
        // the other from capital to small. Both directions of the comparison get tested.
        std::wstring other = FlipCase(names[k]);
        for (wchar_t& c : other) {
            if (c == L'\u00e4') c = L'\u00c4';
            else if (c == L'\u00d6') c = L'\u00f6';
        }
        ASSERT_EQ(Global(other), vars[k]) << names[k];
    }
    for (int k = 0; k < 2000; ++k) {
        const std::wstring name = L"absent" + std::to_wstring(k) + L"__";
        // A random name could happen to equal this one, so it is tested only when it was not
        // generated.
        if (!seen.count(folded(name))) {
            ASSERT_EQ(Global(name), nullptr) << name;
        }
    }
    const LocalVarLists lists = GlobalVarLists();
    EXPECT_EQ(lists.VarCount + lists.RecentCount, names.size());
    EXPECT_TRUE(ListsSorted(lists.Vars, lists.VarCount, lists.RecentVars, lists.RecentCount));
}

TEST_F(ScopesTest, script_sized_load_of_5000_globals_and_1000_functions_is_fast) {
    // The limit at the end is 3,000 ms for all creation and lookups together. It is wide enough
    // for a slow machine but would show lookups that walk the whole list.
    const ULONGLONG start = GetTickCount64();
    for (int k = 0; k < 5000; ++k) ASSERT_NE(Resolve(L"global" + std::to_wstring(k)), nullptr);
    for (int k = 0; k < 1000; ++k) {
        ScriptFunc* f = Define(L"Func" + std::to_wstring(k) + L"(a, b, c = 1)");
        ASSERT_NE(f, nullptr);
        // Makes the function assume-local, so the references below go to its own list. line * 5
        // modulo 30 gives 0, 5 and so on up to 25, and adding 0 to 2 makes 18 different locals,
        // which are created once and then found again. The other two references in each line go to
        // the parameter a.
        AddBodyLine(f);
        // Twenty lines of about five references each.
        for (int line = 0; line < 20; ++line)
            for (int ref = 0; ref < 5; ++ref)
                ASSERT_NE(Resolve(ref < 3 ? L"local" + std::to_wstring((line * 5 + ref) % 30) : L"a"), nullptr);
        EndFunctionDefinition();
    }
    // Each of the 5,000 globals is looked up 20 times.
    for (int k = 0; k < 100000; ++k) ASSERT_NE(Global(L"global" + std::to_wstring(k % 5000)), nullptr);
    for (int k = 0; k < 20000; ++k) {
        // Written in small letters although the definitions say Func, so these lookups depend on
        // the comparison without case.
        const std::wstring name = L"func" + std::to_wstring(k % 1000);
        ASSERT_NE(LookupFunction(name.c_str(), name.size()), nullptr);
    }
    EXPECT_EQ(FunctionCount(), 1000u);
    EXPECT_LT(GetTickCount64() - start, 3000u);
}

// ---- Names built at run time ----

class DynamicVarTest : public ScopesTest {
protected:
    // A line whose one argument is `text`, scanned for references while loading.
    ScriptLine* MakeLine(const std::wstring& text, uint8_t kind, CommandId command = CmdNoCommand) {
        // A deque does not move its elements when it grows at the end, so the pointer stored in
        // line.Args and the line returned stay valid as further lines are made.
        args_.emplace_back();
        LineArg& arg = args_.back();
        arg.Text = ScriptArena().CopyText(text.c_str(), ptrdiff_t(text.size()));
        arg.Length = uint16_t(text.size());
        // Scanning creates the variables named between % signs, which lets the tests use
        // Global(L"n") without resolving it first. Call MakeLine while ScriptIsRunning is still
        // false, because this is a load-time step.
        EXPECT_EQ(ScanPercentRefs(arg, nullptr), ExecResult::Ok);
        arg.Kind = kind;
        lines_.emplace_back();
        ScriptLine& line = lines_.back();
        line.Command = command;
        line.ArgCount = 1;
        line.Args = &arg;
        return &line;
    }
    std::deque<LineArg> args_;
    std::deque<ScriptLine> lines_;
};

TEST_F(DynamicVarTest, name_is_built_from_the_referenced_texts) {
    // The literal parts and the values are joined in order: "item", "12", "_" and "x" give
    // item12_x.
    ScriptLine* line = MakeLine(L"item%n%_%suffix%", ReadVarArg);
    Flags().ScriptIsRunning = true;
    ASSERT_EQ(Global(L"n")->AssignText(L"12"), ExecResult::Ok);
    ASSERT_EQ(Global(L"suffix")->AssignText(L"x"), ExecResult::Ok);
    ScriptVar* var = ResolveDynamicVar(line, 0);
    ASSERT_NE(var, nullptr) << LastReport();
    EXPECT_STREQ(var->Name, L"item12_x");
    EXPECT_EQ(var, Global(L"ITEM12_X"));
    // A second evaluation with the same values finds the variable made by the first.
    EXPECT_EQ(ResolveDynamicVar(line, 0), var);

    ScriptFunc* f = Define(L"F()");
    AddBodyLine(f);
    EndFunctionDefinition();
    g_running = f;
    EXPECT_EQ(ResolveDynamicVar(line, 0), var);  // an existing global is found from a function
    // The name is now item13_x, which does not exist as a global, so the running assume-local
    // function gets a new local.
    ASSERT_EQ(Global(L"n")->AssignText(L"13"), ExecResult::Ok);
    ScriptVar* local = ResolveDynamicVar(line, 0);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->IsLocal, 1);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(DynamicVarTest, run_time_name_failures_end_the_thread_with_their_message) {
    ScriptLine* line = MakeLine(L"v%n%", ReadVarArg);
    // Nothing but the reference, so an empty n leaves a blank name.
    ScriptLine* blank = MakeLine(L"%n%", ReadVarArg);
    ScriptLine* output = MakeLine(L"%n%", WriteVarArg);
    Flags().ScriptIsRunning = true;
    ScriptVar* n = Global(L"n");
    struct Case {
        ScriptLine* Line;
        std::wstring Value;
        std::wstring Message;
        bool WithDetail;
    };
    // The first row joins "v" and 253 characters into 254, one too many. The detail in brackets is
    // the argument as written, such as v%n%, not the name built from it.
    const Case cases[] = {
        {line, std::wstring(253, L'x'),
         L"This dynamically built variable name is too long.  If this variable was not intended to be dynamic, "
         L"remove the % symbols from it.  The current thread will exit.",
         true},
        {blank, L"",
         L"This dynamic variable is blank. If this variable was not intended to be dynamic, remove the % symbols "
         L"from it.  The current thread will exit.",
         true},
        {line, L"a b",
         L"The following variable name contains an illegal character:\n\"va b\"\n\nThe current thread will exit.",
         false},
        {output, L"ClipboardAll", L"Not allowed as an output variable.  The current thread will exit.", true},
    };
    for (const Case& c : cases) {
        // The lines share the one variable n, so its value has to be set just before each row is
        // evaluated.
        ASSERT_EQ(n->AssignText(c.Value.c_str(), ptrdiff_t(c.Value.size())), ExecResult::Ok);
        const size_t before = CapturedErrorReports().size();
        EXPECT_EQ(ResolveDynamicVar(c.Line, 0), nullptr) << c.Message;
        ASSERT_EQ(CapturedErrorReports().size(), before + 1) << c.Message;
        const std::wstring& report = CapturedErrorReports().back();
        // The line number is left open: the beginning and the end of the report are compared, and
        // the digits between them are not.
        EXPECT_EQ(report.rfind(L"line-error line ", 0), 0u) << report;
        const std::wstring expected =
            L": " + c.Message + (c.WithDetail ? L" [" + std::wstring(c.Line->Args[0].Text) + L"]" : L"");
        EXPECT_TRUE(report.size() >= expected.size() && report.compare(report.size() - expected.size(), expected.size(),
                                                                       expected) == 0)
            << report;
    }
    // "v" and 252 characters make 253, the longest name allowed.
    ASSERT_EQ(n->AssignText(std::wstring(252, L'x').c_str()), ExecResult::Ok);
    EXPECT_NE(ResolveDynamicVar(line, 0), nullptr);  // 253 characters fit
    ASSERT_EQ(n->AssignText(L"Clipboard"), ExecResult::Ok);
    // Here the argument is read, so the clipboard is acceptable as a result. ClipboardAll was
    // refused above because that argument is written to.
    EXPECT_EQ(ResolveDynamicVar(blank, 0)->Kind, KindClipboard);  // readable wherever it is
}

TEST_F(DynamicVarTest, output_parameter_of_a_command_refuses_clipboard_all) {
    // Parameters are numbered from 1 here, while ResolveDynamicVar takes the argument's index from
    // 0, so both mean the same argument.
    ASSERT_TRUE(IsOutputVarParam(CmdStringLen, 1));
    // The argument is marked as plain text, not as a variable to write, so the refusal must come
    // from what the command does with this parameter.
    ScriptLine* line = MakeLine(L"%n%", PlainTextArg, CmdStringLen);
    Flags().ScriptIsRunning = true;
    // Written in small letters, so the refusal may not depend on the spelling of the built-in
    // name.
    ASSERT_EQ(Global(L"n")->AssignText(L"clipboardall"), ExecResult::Ok);
    EXPECT_EQ(ResolveDynamicVar(line, 0), nullptr);
    ASSERT_EQ(Global(L"n")->AssignText(L"target"), ExecResult::Ok);
    // The same line works once n holds an ordinary name. No function is running, so the variable
    // is created as a global.
    ScriptVar* target = ResolveDynamicVar(line, 0);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target, Global(L"target"));
}

}  // namespace
