// The built-in function table and the core built-in routines, called directly through the
// calling contract with hand-made parameter tokens.
#include "expr/builtin_functions.h"

#include <windows.h>

#include "keys/key_codes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/script_context.h"
#include "events/thread_state.h"
#include "names/functions.h"
#include "names/labels.h"
#include "names/scopes.h"
#include "values/error_level.h"
#include "values/script_var.h"
#include "values/value_settings.h"

// Runs the built-in functions straight from their table rows, without a parser or evaluator. Small
// helpers build parameter tokens; Call and RunCases find the row by name, prepare a result token
// with a scratch buffer, run the routine and turn what it left into a text such as i:5 or s:abc to
// compare. Call also records where a text result lives. The scratch buffer is shared, so a text
// pointer into it holds only until the next routine runs. The fixture resets scopes, settings,
// message monitors and window search around each test, so the tests do not depend on their order.
std::vector<std::wstring>& CapturedErrorReports();

namespace {

// The empty braces zero the whole token first, so a routine never sees leftovers in the fields
// that do not belong to its kind.
ExprToken Int(int64_t value) {
    ExprToken token{};
    token.Symbol = TokInteger;
    token.Integer = value;
    return token;
}
ExprToken Float(double value) {
    ExprToken token{};
    token.Symbol = TokFloat;
    token.Float = value;
    return token;
}
// A quoted literal: never numeric.
ExprToken Str(const wchar_t* text) {
    ExprToken token{};
    token.Symbol = TokString;
    token.Text = text;
    return token;
}
// Unquoted text: numeric when it looks like a number.
ExprToken Raw(const wchar_t* text) {
    ExprToken token{};
    token.Symbol = TokRawOperand;
    token.Text = text;
    return token;
}
// Refers to the variable itself, not to a copy. Routines can therefore resize it, write into it
// and check its capacity, and it must outlive the call.
ExprToken VarRef(ScriptVar& var) {
    ExprToken token{};
    token.Symbol = TokVar;
    token.Var = &var;
    return token;
}
// Goes through uintptr_t so that a 32-bit address in the upper half of memory is widened with
// zeros and does not turn negative.
ExprToken Address(const void* pointer) { return Int(int64_t(reinterpret_cast<uintptr_t>(pointer))); }

// What a routine left, made comparable: "i:5", "f:1.5", "s:text" (the empty result is "s:").
struct Outcome {
    std::wstring Value;
    const wchar_t* Text = nullptr;  // a text result's pointer, to see where it lives
    bool Heap = false;              // handed over in HeapText
    size_t HeapLength = 0;
};

// Stands in for the buffer that the caller of a routine supplies. Each call may overwrite it,
// which is why Outcome copies the text into Value.
wchar_t g_scratch[ScratchBufferChars];

// The full version of the calling contract: beyond the value it checks the parameter count and
// notes whether a text was returned in place, in the scratch buffer or on the heap.
Outcome Call(const wchar_t* name, std::initializer_list<ExprToken> params) {
    Outcome outcome;
    const BuiltInFunctionInfo* row = FindBuiltInFunction(name, wcslen(name));
    // EXPECT and a plain return, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(row) << name;
    if (!row) return outcome;
    // The list's elements are const, while a routine takes pointers to tokens it may change, so it
    // gets copies.
    std::vector<ExprToken> tokens(params);
    std::vector<ExprToken*> pointers;
    // The addresses are taken only once the vector is complete. Adding a token afterwards could
    // move the others and leave these pointers dangling.
    for (ExprToken& token : tokens) pointers.push_back(&token);
    // The routine is called directly, so nothing else here would notice a test that breaks the
    // limits in the row.
    EXPECT_GE(tokens.size(), row->MinParams) << name;
    EXPECT_LE(tokens.size(), row->MaxParams) << name;

    ExprToken result{};
    // The kind is preset to integer, so a routine that merely stores Integer is already read
    // correctly. Text starts out as the function's name.
    result.Symbol = TokInteger;
    result.Text = row->Name;
    result.Scratch = g_scratch;
    // Null before the call, so a value afterwards can only come from the routine.
    result.HeapText = nullptr;
    // Filled with a visible character so that a text left without its terminator shows up as
    // trailing # signs and not as a lucky match.
    std::wmemset(g_scratch, L'#', ScratchBufferChars);
    row->Routine(result, pointers.data(), int(pointers.size()));

    switch (result.Symbol) {
    case TokInteger: outcome.Value = L"i:" + std::to_wstring(result.Integer); break;
    case TokFloat: {
        wchar_t text[64];
        // Ten significant digits: enough to tell results apart, few enough to hide rounding noise.
        // 1.5 prints as f:1.5 and the arcsine of 1 as f:1.570796327.
        FormatFloat(result.Float, L"%0.10g", text, 64);
        outcome.Value = std::wstring(L"f:") + text;
        break;
    }
    case TokString:
    case TokRawOperand:
        outcome.Text = result.Text;
        // Copied before the heap block is freed below. A null text becomes a readable mismatch
        // instead of a crash.
        outcome.Value = std::wstring(L"s:") + (result.Text ? result.Text : L"(null)");
        if (result.HeapText) {
            // A routine that hands over a heap block must also point Text at its start, because
            // readers of the result look only at Text.
            EXPECT_EQ(result.HeapText, result.Text) << name;
            outcome.Heap = true;
            outcome.HeapLength = result.Length;
            // The block belongs to whoever receives the result, so it is released here, with free
            // to match its allocation.
            std::free(result.HeapText);
            // The pointer would dangle after the free. Null makes a later InScratch check fail
            // cleanly.
            outcome.Text = nullptr;
        }
        break;
    // Any other kind is a breach of the contract and is reported by number, so the comparison
    // shows what came back.
    default: outcome.Value = L"symbol " + std::to_wstring(result.Symbol); break;
    }
    return outcome;
}

std::wstring Value(const wchar_t* name, std::initializer_list<ExprToken> params) { return Call(name, params).Value; }

// A half-open range: the address just past the last character no longer counts as inside.
bool InScratch(const wchar_t* text) { return text >= g_scratch && text < g_scratch + ScratchBufferChars; }

// One row of a table-driven test. Expected uses the notation of Outcome::Value, so it fixes the
// kind of the result as well as its value.
struct Case {
    const char* Label;
    const wchar_t* Name;
    std::vector<ExprToken> Params;
    const wchar_t* Expected;
};

// The short version of Call for tables: it compares the value only, and leaves out the checks on
// parameter counts and on where the text lives.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const BuiltInFunctionInfo* row = FindBuiltInFunction(c.Name, wcslen(c.Name));
        // Ends the whole table, not just this case, since ASSERT returns from RunCases. Without a
        // row there is nothing to call.
        ASSERT_TRUE(row) << c.Name;
        std::vector<ExprToken> tokens = c.Params;
        std::vector<ExprToken*> pointers;
        for (ExprToken& token : tokens) pointers.push_back(&token);
        // A fresh zeroed token for each case, so HeapText is null unless this routine sets it.
        ExprToken result{};
        result.Symbol = TokInteger;
        result.Text = row->Name;
        result.Scratch = g_scratch;
        row->Routine(result, pointers.data(), int(pointers.size()));
        std::wstring got;
        if (result.Symbol == TokInteger) got = L"i:" + std::to_wstring(result.Integer);
        else if (result.Symbol == TokFloat) {
            wchar_t text[64];
            FormatFloat(result.Float, L"%0.10g", text, 64);
            got = std::wstring(L"f:") + text;
        } else {
            got = std::wstring(L"s:") + (result.Text ? result.Text : L"(null)");
            // Freed only after the text has been copied into got. Results without a heap block
            // pass null, which free ignores.
            std::free(result.HeapText);
        }
        EXPECT_EQ(got, c.Expected) << c.Label;
    }
}

class Builtins : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests define functions under the same names, BiMon even with two different parameter
        // lists, so definitions must not carry over.
        ResetScopes();
        CapturedErrorReports().clear();
        Script().PendingErrorLine = nullptr;
        ValueConfig().NoEnv = true;
        // Mode 0 is the starting point that the InStr tables assume: case is ignored, but only for
        // ASCII letters.
        CurrentThread().CaseSenseMode = 0;
        // The monitor table is shared by the process, and the OnMessage tests count its entries
        // from zero.
        ClearMessageMonitors();
    }
    // Undoes the settings as well, since other tests may run in the same process and should not
    // inherit this fixture's state.
    void TearDown() override {
        ResetScopes();
        ValueConfig().NoEnv = false;
        CurrentThread().CaseSenseMode = 0;
        ClearMessageMonitors();
        // Default hooks take out any fakes. The window test begins by expecting that no search is
        // installed.
        SetWindowSearch(WindowSearchHooks{});
    }

    // A fresh variable holding `text`.
    ScriptVar& NewVar(const wchar_t* text = nullptr) {
        // Each variable is allocated on its own, so references handed out earlier stay valid when
        // the vector grows.
        vars_.emplace_back(new ScriptVar);
        ScriptVar& var = *vars_.back();
        var.Name = L"v";
        // Without a text the variable never gets a buffer of its own, which is the state the tests
        // for empty variables need.
        if (text) {
            EXPECT_EQ(var.AssignText(text), ExecResult::Ok);
        }
        return var;
    }
    // Starts a definition and ends it at once, leaving a function without a body. That is enough
    // for tests that only look at names and parameters.
    void Define(const wchar_t* header) {
        // A failure leaves only Define, not the test that called it, so the test's later checks
        // will fail too.
        ASSERT_EQ(StartFunctionDefinition(header, wcslen(header)), ExecResult::Ok) << header;
        EndFunctionDefinition();
    }

    // Owns the variables until the fixture object is destroyed, which happens after TearDown.
    std::vector<std::unique_ptr<ScriptVar>> vars_;
};

// ---- The table ----

TEST_F(Builtins, table_has_every_builtin_name_once_with_a_routine_and_sane_limits) {
    const wchar_t* const expected[] = {
        L"StrLen", L"SubStr", L"Trim", L"LTrim", L"RTrim", L"InStr", L"RegExMatch", L"RegExReplace",
        L"GetKeyState", L"Asc", L"Chr", L"StrGet", L"StrPut", L"NumGet", L"NumPut", L"IsLabel", L"IsFunc",
        L"DllCall", L"VarSetCapacity", L"FileExist", L"WinExist", L"WinActive", L"Round", L"Floor", L"Ceil",
        L"Abs", L"Mod", L"Sin", L"Cos", L"Tan", L"ASin", L"ACos", L"ATan", L"Exp", L"Sqrt", L"Log", L"Ln",
        L"OnMessage", L"RegisterCallback", L"IsObject", L"Object", L"ObjInsert", L"ObjRemove", L"ObjMinIndex",
        L"ObjMaxIndex", L"ObjNewEnum", L"ObjGetCapacity", L"ObjSetCapacity", L"ObjGetAddress", L"FileOpen",
        L"LV_GetNext", L"LV_GetCount", L"LV_Delete", L"LV_GetText", L"LV_Add", L"LV_Insert", L"LV_Modify",
        L"LV_InsertCol", L"LV_ModifyCol", L"LV_DeleteCol", L"LV_SetImageList", L"TV_Add", L"TV_Modify",
        L"TV_Delete", L"TV_GetParent", L"TV_GetChild", L"TV_GetPrev", L"TV_GetCount", L"TV_GetSelection",
        L"TV_GetNext", L"TV_Get", L"TV_GetText", L"IL_Create", L"IL_Destroy", L"IL_Add", L"SB_SetText",
        L"SB_SetIcon", L"SB_SetParts",
    };
    size_t count = 0;
    const BuiltInFunctionInfo* rows = BuiltInFunctionRows(&count);
    // Equal counts, each expected name found and no name twice: together these make the table and
    // the list identical, so a new function must be added here too.
    EXPECT_EQ(count, sizeof expected / sizeof expected[0]);
    for (const wchar_t* name : expected) {
        const BuiltInFunctionInfo* row = FindBuiltInFunction(name, wcslen(name));
        ASSERT_TRUE(row) << name;
        // The lookup ignores case, so the spelling stored in the row is checked separately.
        EXPECT_STREQ(row->Name, name);
    }
    std::set<std::wstring> names;
    for (size_t i = 0; i < count; ++i) {
        // Uppercase before the comparison, because two names that differ only in case would
        // collide in a case-blind lookup.
        std::wstring upper = rows[i].Name;
        for (wchar_t& c : upper) c = wchar_t(towupper(c));
        EXPECT_TRUE(names.insert(upper).second) << rows[i].Name;
        EXPECT_TRUE(rows[i].Routine) << rows[i].Name;
        EXPECT_LE(rows[i].MinParams, rows[i].MaxParams) << rows[i].Name;
    }
}

TEST_F(Builtins, lookup_ignores_case_and_uses_only_the_given_length) {
    // Compares row addresses, so both spellings must reach the very same row and not just an equal
    // one.
    EXPECT_EQ(FindBuiltInFunction(L"strlen", 6), FindBuiltInFunction(L"StrLen", 6));
    ASSERT_TRUE(FindBuiltInFunction(L"SUBSTR", 6));
    EXPECT_STREQ(FindBuiltInFunction(L"SUBSTR", 6)->Name, L"SubStr");
    EXPECT_EQ(FindBuiltInFunction(L"StrLenX", 6), FindBuiltInFunction(L"StrLen", 6));
    // A shortened name is no match, and neither is one with an extra letter. Only the given length
    // counts, and it must cover the whole name.
    EXPECT_FALSE(FindBuiltInFunction(L"StrLe", 5));
    EXPECT_FALSE(FindBuiltInFunction(L"StrLenX", 7));
    EXPECT_FALSE(FindBuiltInFunction(L"", 0));
    // The length of 3 must not tempt the lookup into reading from a null pointer.
    EXPECT_FALSE(FindBuiltInFunction(nullptr, 3));
}

TEST_F(Builtins, function_lookup_makes_a_builtin_record_from_the_row) {
    // The query is lowercase on purpose: the record must take its name from the row, InStr, and
    // not from the text that was looked up.
    ScriptFunc* func = LookupFunction(L"instr", 5);
    ASSERT_TRUE(func);
    EXPECT_TRUE(func->BuiltIn);
    EXPECT_STREQ(func->Name, L"InStr");
    // The row's limits become the record's counts: InStr needs two parameters and takes up to
    // four.
    EXPECT_EQ(func->RequiredParams, 2u);
    EXPECT_EQ(func->DeclaredParams, 4u);
    EXPECT_EQ(func->Entry, reinterpret_cast<void*>(&BuiltInInStr));
}

TEST_F(Builtins, every_row_has_a_routine_and_consistent_limits) {
    size_t count = 0;
    const BuiltInFunctionInfo* rows = BuiltInFunctionRows(&count);
    // Without this an empty table would pass, since the loop below would check nothing.
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_NE(rows[i].Routine, nullptr) << rows[i].Name;
        EXPECT_LE(rows[i].MinParams, rows[i].MaxParams) << rows[i].Name;
    }
}

// ---- Text ----

TEST_F(Builtins, substr_start_and_length_rules) {
    // Positions count from 1, and 0 or less counts back from the end: with six characters, 0 is
    // offset 5 (f) and -1 is offset 4 (ef). A start before the text is moved to the first
    // character, and a length then counts from there, so -10 with length 2 gives ab.
    const wchar_t* text = L"abcdef";
    RunCases({
        {"start 0 is the last character", L"SubStr", {Str(text), Int(0)}, L"s:f"},
        {"start -1 is the last two", L"SubStr", {Str(text), Int(-1)}, L"s:ef"},
        {"negative length drops from the end", L"SubStr", {Str(text), Int(2), Int(-1)}, L"s:bcde"},
        {"start past the end", L"SubStr", {Str(L"abc"), Int(5)}, L"s:"},
        {"start just past the end", L"SubStr", {Str(L"abc"), Int(4)}, L"s:"},
        {"plain length", L"SubStr", {Str(text), Int(2), Int(3)}, L"s:bcd"},
        {"length beyond the rest", L"SubStr", {Str(text), Int(3), Int(100)}, L"s:cdef"},
        {"length 0", L"SubStr", {Str(text), Int(1), Int(0)}, L"s:"},
        {"negative length eating everything", L"SubStr", {Str(text), Int(2), Int(-5)}, L"s:"},
        {"start far before the beginning", L"SubStr", {Str(text), Int(-10)}, L"s:abcdef"},
        {"clamped start with a length", L"SubStr", {Str(text), Int(-10), Int(2)}, L"s:ab"},
        {"number as text", L"SubStr", {Int(12345), Int(2), Int(2)}, L"s:23"},
        {"float start truncates", L"SubStr", {Str(text), Float(2.9)}, L"s:bcdef"},
        {"empty text", L"SubStr", {Str(L""), Int(1)}, L"s:"},
    });
}

TEST_F(Builtins, substr_returns_in_place_only_when_the_text_outlives_the_call) {
    ScriptVar& var = NewVar(L"hello");
    Outcome tail = Call(L"SubStr", {VarRef(var), Int(3)});
    EXPECT_EQ(tail.Value, L"s:llo");
    // The tail shares the variable's own terminator, so a pointer to its third character is
    // already a complete text and nothing is copied.
    EXPECT_EQ(tail.Text, var.Contents + 2);

    Outcome middle = Call(L"SubStr", {VarRef(var), Int(2), Int(2)});
    EXPECT_EQ(middle.Value, L"s:el");
    // Here the text would need a terminator in the middle of the variable, which would damage it.
    // A copy is the only way.
    EXPECT_TRUE(InScratch(middle.Text));

    // A number's text is formatted into a local buffer, so even its tail is copied.
    Outcome number = Call(L"SubStr", {Int(12345), Int(2)});
    EXPECT_EQ(number.Value, L"s:2345");
    EXPECT_TRUE(InScratch(number.Text));
}

TEST_F(Builtins, substr_longer_than_the_scratch_buffer_is_handed_over_on_the_heap) {
    std::wstring long_text(600, L'x');
    // Marks the second character, so the result shows that copying started at position 2 and not
    // one off.
    long_text[1] = L'y';
    ScriptVar& var = NewVar(long_text.c_str());
    // 400 characters out of 600 stop short of the end, so the text cannot be returned in place,
    // and it is too long for the scratch buffer.
    Outcome copy = Call(L"SubStr", {VarRef(var), Int(2), Int(400)});
    EXPECT_TRUE(copy.Heap);
    EXPECT_EQ(copy.HeapLength, 400u);
    EXPECT_EQ(copy.Value, L"s:y" + std::wstring(399, L'x'));

    // The largest text that still fits: 255 characters and the terminator. One that is handed over
    // needlessly would be caught here.
    Outcome exactFit = Call(L"SubStr", {VarRef(var), Int(2), Int(255)});
    EXPECT_FALSE(exactFit.Heap);
    EXPECT_TRUE(InScratch(exactFit.Text));
    // The 2 is for the s: in front of the value.
    EXPECT_EQ(exactFit.Value.size(), 2u + 255u);
}

TEST_F(Builtins, strlen_counts_a_variables_stored_length_and_a_numbers_text) {
    ScriptVar& var = NewVar(L"abcde");
    EXPECT_EQ(Value(L"StrLen", {VarRef(var)}), L"i:5");
    EXPECT_EQ(Value(L"StrLen", {Str(L"abc")}), L"i:3");
    // Numbers are measured by their text, so the minus sign counts: five digits make 6.
    EXPECT_EQ(Value(L"StrLen", {Int(-12345)}), L"i:6");
    EXPECT_EQ(Value(L"StrLen", {Float(1.5)}), L"i:8");  // 1.500000
    // Binary contents count past an embedded NUL.
    var.Contents[1] = L'\0';
    EXPECT_EQ(Value(L"StrLen", {VarRef(var)}), L"i:5");
}

TEST_F(Builtins, substr_of_binary_clipboard_data_stops_at_its_first_nul) {
    ScriptVar& var = NewVar(L"abcdef");
    var.Contents[3] = L'\0';
    // The flag marks the contents as binary clipboard data. SubStr then sees only abc, the part
    // before the NUL, and takes bc from it.
    var.Attributes |= FlagClipImage;
    EXPECT_EQ(Value(L"SubStr", {VarRef(var), Int(2)}), L"s:bc");
}

TEST_F(Builtins, instr_positions_starts_and_case) {
    // The parameters are text, search text, case flag and start. A start of 0 searches from the
    // right. An empty search text is found at the start itself, or from the right just past the
    // end: 4 for abc. The start may be at most one past the length, so 4 is still searched and 5
    // gives 0 even for an empty search text.
    RunCases({
        {"start 0 finds the last", L"InStr", {Str(L"abcabc"), Str(L"c"), Int(0), Int(0)}, L"i:6"},
        {"empty search text", L"InStr", {Str(L"abc"), Str(L"")}, L"i:1"},
        {"empty search text from the right", L"InStr", {Str(L"abc"), Str(L""), Int(0), Int(0)}, L"i:4"},
        {"empty search text at a start", L"InStr", {Str(L"abc"), Str(L""), Int(0), Int(3)}, L"i:3"},
        {"case-insensitive by default", L"InStr", {Str(L"ABC"), Str(L"b")}, L"i:2"},
        {"case flag", L"InStr", {Str(L"ABC"), Str(L"b"), Int(1)}, L"i:0"},
        {"case flag match", L"InStr", {Str(L"aBc"), Str(L"B"), Int(1)}, L"i:2"},
        {"start skips earlier matches", L"InStr", {Str(L"abcabc"), Str(L"a"), Int(0), Int(2)}, L"i:4"},
        {"start at length plus one", L"InStr", {Str(L"abc"), Str(L"c"), Int(0), Int(4)}, L"i:0"},
        {"start beyond length plus one", L"InStr", {Str(L"abc"), Str(L""), Int(0), Int(5)}, L"i:0"},
        {"negative start", L"InStr", {Str(L"abc"), Str(L"a"), Int(0), Int(-1)}, L"i:0"},
        {"multi-character from the right", L"InStr", {Str(L"abcabc"), Str(L"BC"), Int(0), Int(0)}, L"i:5"},
        {"longer than the text", L"InStr", {Str(L"ab"), Str(L"abc")}, L"i:0"},
        {"numbers are text", L"InStr", {Int(12345), Int(34)}, L"i:3"},
        {"not found", L"InStr", {Str(L"abc"), Str(L"d")}, L"i:0"},
    });
}

TEST_F(Builtins, instr_folds_only_ascii_unless_string_case_sense_is_on_or_locale) {
    // The two letters are the upper and lower case of one accented letter. In mode 0 only ASCII
    // letters are folded, so they differ.
    EXPECT_EQ(Value(L"InStr", {Str(L"x\u00C4y"), Str(L"\u00E4")}), L"i:0");
    CurrentThread().CaseSenseMode = 2;  // Locale
    EXPECT_EQ(Value(L"InStr", {Str(L"x\u00C4y"), Str(L"\u00E4")}), L"i:2");
    // On does not make InStr sensitive to case; that is the job of its third parameter. It only
    // widens the folding, so the letter is still found at 2.
    CurrentThread().CaseSenseMode = 1;  // On
    EXPECT_EQ(Value(L"InStr", {Str(L"x\u00C4y"), Str(L"\u00E4")}), L"i:2");
    // With the case flag set no folding takes place, whatever the thread's mode says.
    EXPECT_EQ(Value(L"InStr", {Str(L"x\u00C4y"), Str(L"\u00E4"), Int(1)}), L"i:0");
}

TEST_F(Builtins, trim_family) {
    // The second parameter is a set of characters, so yx strips both letters in any order, and an
    // empty set strips nothing. Without it, spaces and tabs go. True numbers come back as their
    // text untouched, which is why 5 survives a set of 5, while numeric text such as 1.500 is
    // trimmed like any other.
    RunCases({
        {"Trim", L"Trim", {Str(L" \t a b \t ")}, L"s:a b"},
        {"LTrim", L"LTrim", {Str(L"  a b  ")}, L"s:a b  "},
        {"RTrim", L"RTrim", {Str(L"  a b  ")}, L"s:  a b"},
        {"own characters", L"Trim", {Str(L"xyaxy"), Str(L"yx")}, L"s:a"},
        {"nothing to omit", L"Trim", {Str(L" a "), Str(L"")}, L"s: a "},
        {"all omitted", L"Trim", {Str(L"   ")}, L"s:"},
        {"an integer is returned untrimmed", L"Trim", {Int(5), Str(L"5")}, L"s:5"},
        {"a float is returned formatted", L"RTrim", {Float(1.5), Str(L"0")}, L"s:1.500000"},
        {"numeric text is trimmed", L"RTrim", {Raw(L"1.500"), Str(L"0")}, L"s:1.5"},
    });
}

TEST_F(Builtins, asc_and_chr) {
    // Asc works on the text of a number, so 7 gives 55, the code of its digit. Chr covers codes
    // that fit one 16-bit character; 65536 and -1 give an empty text.
    RunCases({
        {"Asc", L"Asc", {Str(L"Abc")}, L"i:65"},
        {"Asc of empty", L"Asc", {Str(L"")}, L"i:0"},
        {"Asc of a number's text", L"Asc", {Int(7)}, L"i:55"},
        {"Asc of a high character", L"Asc", {Str(L"\u20AC")}, L"i:8364"},
        {"Chr", L"Chr", {Int(65)}, L"s:A"},
        {"Chr of a high character", L"Chr", {Int(0x20AC)}, L"s:\u20AC"},
        {"Chr 0", L"Chr", {Int(0)}, L"s:"},
        {"Chr beyond 65535", L"Chr", {Int(65536)}, L"s:"},
        {"Chr of a negative code", L"Chr", {Int(-1)}, L"s:"},
        {"Chr of numeric text", L"Chr", {Raw(L"0x41")}, L"s:A"},
    });
}

// ---- Math ----

TEST_F(Builtins, round_floor_ceil) {
    // Halves go away from zero. Decimal places turn the result into text so that trailing zeros
    // survive; otherwise it is an integer. 1.005 gives 1.00 because the nearest double lies just
    // below the half. With -2 places 1250 is 12.5 hundreds, so 1300. Floor of 1e30 stops at the
    // largest 64-bit integer instead of overflowing.
    RunCases({
        {"half up", L"Round", {Float(2.5)}, L"i:3"},
        {"half away from zero", L"Round", {Float(-2.5)}, L"i:-3"},
        {"below half", L"Round", {Float(2.4999)}, L"i:2"},
        {"two places keep two decimals", L"Round", {Float(1.005), Int(2)}, L"s:1.00"},
        {"three places", L"Round", {Float(3.14159), Int(3)}, L"s:3.142"},
        {"integer with places", L"Round", {Int(7), Int(2)}, L"s:7.00"},
        {"negative places", L"Round", {Int(1234), Int(-2)}, L"i:1200"},
        {"negative places half", L"Round", {Int(1250), Int(-2)}, L"i:1300"},
        {"negative places negative half", L"Round", {Int(-1250), Int(-2)}, L"i:-1300"},
        {"hexadecimal text", L"Round", {Raw(L"0x10")}, L"i:16"},
        {"places far left", L"Round", {Int(5), Int(-400)}, L"i:0"},
        {"non-numeric is 0", L"Round", {Str(L"abc")}, L"i:0"},
        {"Floor", L"Floor", {Float(-1.5)}, L"i:-2"},
        {"Floor positive", L"Floor", {Float(2.999)}, L"i:2"},
        {"Ceil", L"Ceil", {Float(-1.5)}, L"i:-1"},
        {"Ceil positive", L"Ceil", {Float(1.2)}, L"i:2"},
        {"Floor saturates", L"Floor", {Float(1e30)}, L"i:9223372036854775807"},
    });
}

TEST_F(Builtins, round_with_many_places_stays_within_the_scratch_buffer) {
    // 400 decimals would not fit in the scratch buffer, so the routine has to limit the places
    // itself.
    Outcome many = Call(L"Round", {Float(1.5), Int(400)});
    ASSERT_TRUE(InScratch(many.Text));
    EXPECT_EQ(many.Value.substr(0, 8), L"s:1.5000");
    // Strictly less, because the terminator needs the last character.
    EXPECT_LT(wcslen(many.Text), ScratchBufferChars);
}

TEST_F(Builtins, mod_abs_and_division_by_zero) {
    // The result takes the sign of the dividend: -7 by 3 gives -1 and 7 by -3 gives 1. One float
    // operand makes the result a float. The smallest integer divided by -1 would overflow in the
    // processor's division and so needs its own answer, 0. Its absolute value has no 64-bit form,
    // so Abs gives it back unchanged.
    RunCases({
        {"sign of the dividend", L"Mod", {Int(-7), Int(3)}, L"i:-1"},
        {"positive", L"Mod", {Int(7), Int(-3)}, L"i:1"},
        {"zero divisor", L"Mod", {Int(7), Int(0)}, L"s:"},
        {"float", L"Mod", {Float(7.5), Int(2)}, L"f:1.5"},
        {"negative float", L"Mod", {Float(-7.5), Int(2)}, L"f:-1.5"},
        {"float zero divisor", L"Mod", {Int(7), Float(0.0)}, L"s:"},
        {"quoted text is never numeric", L"Mod", {Str(L"7"), Int(3)}, L"s:"},
        {"unquoted numeric text", L"Mod", {Raw(L"7"), Int(3)}, L"i:1"},
        {"smallest integer by -1", L"Mod", {Int(INT64_MIN), Int(-1)}, L"i:0"},
        {"Abs integer", L"Abs", {Int(-5)}, L"i:5"},
        {"Abs float", L"Abs", {Float(-2.5)}, L"f:2.5"},
        {"Abs numeric text", L"Abs", {Raw(L"-3")}, L"i:3"},
        {"Abs non-numeric", L"Abs", {Str(L"-3")}, L"s:"},
        {"Abs smallest integer wraps", L"Abs", {Int(INT64_MIN)}, L"i:-9223372036854775808"},
    });
}

TEST_F(Builtins, float_functions_and_their_domains) {
    // Operands outside a function's domain give an empty text and not a NaN that would spread
    // through later arithmetic. The expected values are rounded to the ten digits RunCases prints.
    RunCases({
        {"Sqrt", L"Sqrt", {Int(16)}, L"f:4"},
        {"Sqrt negative", L"Sqrt", {Int(-1)}, L"s:"},
        {"Log", L"Log", {Int(1000)}, L"f:3"},
        {"Log negative", L"Log", {Float(-0.5)}, L"s:"},
        {"Ln", L"Ln", {Int(1)}, L"f:0"},
        {"Ln negative", L"Ln", {Int(-1)}, L"s:"},
        {"ASin", L"ASin", {Int(1)}, L"f:1.570796327"},
        {"ASin out of range", L"ASin", {Int(2)}, L"s:"},
        {"ACos", L"ACos", {Int(1)}, L"f:0"},
        {"ACos out of range", L"ACos", {Float(-1.5)}, L"s:"},
        {"ATan", L"ATan", {Int(1)}, L"f:0.7853981634"},
        {"Sin", L"Sin", {Int(0)}, L"f:0"},
        {"Cos", L"Cos", {Int(0)}, L"f:1"},
        {"Tan", L"Tan", {Int(0)}, L"f:0"},
        {"Exp", L"Exp", {Int(1)}, L"f:2.718281828"},
        {"hexadecimal operand", L"Sqrt", {Raw(L"0x10")}, L"f:4"},
    });
}

// ---- Memory ----

TEST_F(Builtins, numput_and_numget_types_round_trip_through_a_variable) {
    ScriptVar& buf = NewVar();
    ASSERT_EQ(Value(L"VarSetCapacity", {VarRef(buf), Int(16), Int(0)}), L"i:16");
    // Taken only after the capacity is set, since that call is what gives the variable its buffer.
    const int64_t base = int64_t(reinterpret_cast<uintptr_t>(buf.Contents));
    struct TypeCase {
        ExprToken Number;
        const wchar_t* Type;
        const wchar_t* ReadAs;
        int Offset;
        int Size;
        const wchar_t* Expected;
    };
    // All cases share one buffer, and each writes its own bytes before reading them. -2 as a Short
    // reads back as 65536 - 2 = 65534 in its unsigned type, and 0x1FF keeps only its low byte,
    // 255. The two huge UInt64 values are given as text because they do not fit a signed integer.
    // Ptr and UPtr are four bytes wide here.
    const TypeCase cases[] = {
        {Int(0x1234), L"UShort", L"UShort", 0, 2, L"i:4660"},
        {Int(-1), L"Char", L"Char", 0, 1, L"i:-1"},
        {Int(-1), L"Char", L"UChar", 0, 1, L"i:255"},
        {Int(0x1FF), L"UChar", L"UChar", 1, 1, L"i:255"},  // truncated to its size
        {Int(-2), L"Short", L"UShort", 2, 2, L"i:65534"},
        {Int(-1), L"Int", L"Int", 4, 4, L"i:-1"},
        {Int(-1), L"Int", L"UInt", 4, 4, L"i:4294967295"},
        {Int(-2), L"Int64", L"Int64", 8, 8, L"i:-2"},
        {Int(-2), L"Int64", L"UInt64", 8, 8, L"i:-2"},  // 8 bytes always read signed
        {Raw(L"18446744073709551615"), L"UInt64", L"Int64", 8, 8, L"i:-1"},
        {Raw(L"0xFFFFFFFFFFFFFFFE"), L"UInt64", L"Int64", 8, 8, L"i:-2"},
        {Float(1.5), L"Float", L"Float", 4, 4, L"f:1.5"},
        {Float(-0.25), L"Double", L"Double", 8, 8, L"f:-0.25"},
        {Int(3), L"Double", L"Double", 8, 8, L"f:3"},
        {Float(2.9), L"Int", L"Int", 0, 4, L"i:2"},
        {Int(-5), L"Ptr", L"Ptr", 0, 4, L"i:-5"},
        {Int(-5), L"Ptr", L"UPtr", 0, 4, L"i:4294967291"},
        {Int(7), L"", L"Int", 12, 4, L"i:7"},  // an unknown type is 4 bytes
    };
    for (const TypeCase& c : cases) {
        // The address just past the stored number.
        EXPECT_EQ(Value(L"NumPut", {c.Number, VarRef(buf), Int(c.Offset), Str(c.Type)}),
                  L"i:" + std::to_wstring(base + c.Offset + c.Size))
            << c.Type;
        // Reads with ReadAs, not the type that was written, so the same bytes can be checked both
        // signed and unsigned.
        EXPECT_EQ(Value(L"NumGet", {VarRef(buf), Int(c.Offset), Str(c.ReadAs)}), c.Expected) << c.Type << " as " << c.ReadAs;
    }
}

TEST_F(Builtins, numget_default_type_is_uint_and_offset_defaults_to_zero) {
    ScriptVar& buf = NewVar();
    Call(L"VarSetCapacity", {VarRef(buf), Int(8), Int(0)});
    // Neither offset nor type is given, so both routines have to agree on the same defaults.
    Call(L"NumPut", {Int(-1), VarRef(buf)});
    EXPECT_EQ(Value(L"NumGet", {VarRef(buf)}), L"i:4294967295");
    // The type name is lowercase here, so type names are matched without regard to case.
    EXPECT_EQ(Value(L"NumGet", {VarRef(buf), Int(0), Str(L"int")}), L"i:-1");
    // The second four bytes are still 0, so the default write was no wider than four bytes.
    EXPECT_EQ(Value(L"NumGet", {VarRef(buf), Int(4)}), L"i:0");
}

TEST_F(Builtins, numget_and_numput_stay_within_a_variables_capacity) {
    ScriptVar& buf = NewVar();
    Call(L"VarSetCapacity", {VarRef(buf), Int(16), Int(0)});
    ASSERT_EQ(buf.Capacity, 18u);  // 16 plus the terminator's character
    // The limit is the full capacity: 14 + 4 = 18 still fits, 15 + 4 = 19 does not. The read takes
    // in the terminator's two bytes, which are zero like the rest.
    EXPECT_EQ(Value(L"NumGet", {VarRef(buf), Int(14), Str(L"Int")}), L"i:0");
    EXPECT_EQ(Value(L"NumGet", {VarRef(buf), Int(15), Str(L"Int")}), L"s:");
    EXPECT_EQ(Value(L"NumGet", {VarRef(buf), Int(100), Str(L"Char")}), L"s:");
    EXPECT_EQ(Value(L"NumGet", {VarRef(buf), Int(-1), Str(L"Char")}), L"s:");
    // 11 + 8 = 19 is one byte too many, and a write is refused whole instead of being cut short.
    EXPECT_EQ(Value(L"NumPut", {Int(1), VarRef(buf), Int(11), Str(L"Double")}), L"s:");
    ScriptVar& empty = NewVar();
    EXPECT_EQ(Value(L"NumGet", {VarRef(empty)}), L"s:");
    EXPECT_EQ(Value(L"NumPut", {Int(1), VarRef(empty), Int(0), Str(L"Char")}), L"s:");
    // Variables without a buffer all point at this one shared text. A write that got through would
    // change every one of them at once.
    EXPECT_EQ(SharedEmptyText[0], L'\0');
}

TEST_F(Builtins, numget_and_numput_through_plain_addresses) {
    // Four zeroed integers, so the value found at index 1 can only come from NumPut.
    auto* block = static_cast<int32_t*>(std::calloc(4, sizeof(int32_t)));
    // The result is the address after the number: offset 4 plus a size of 4 makes 8.
    EXPECT_EQ(Value(L"NumPut", {Int(77), Address(block), Int(4), Str(L"Int")}),
              L"i:" + std::to_wstring(int64_t(reinterpret_cast<uintptr_t>(block)) + 8));
    EXPECT_EQ(block[1], 77);
    EXPECT_EQ(Value(L"NumGet", {Address(block + 1), Int(0), Str(L"Int")}), L"i:77");
    EXPECT_EQ(Value(L"NumGet", {Address(block), Int(4), Str(L"Int")}), L"i:77");
    std::free(block);

    // Small numbers are far more likely to be a mistake than an address, so 0, 1000 and 1023 give
    // the empty result.
    EXPECT_EQ(Value(L"NumPut", {Int(1), Int(0)}), L"s:");
    EXPECT_EQ(Value(L"NumPut", {Int(1), Int(1023)}), L"s:");
    EXPECT_EQ(Value(L"NumGet", {Int(1000)}), L"s:");

    // Memory that is reserved but not committed, or not accessible, fails instead of crashing.
    void* reserved = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_READWRITE);
    void* locked = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_NOACCESS);
    void* readOnly = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READONLY);
    ASSERT_TRUE(reserved && locked && readOnly);
    EXPECT_EQ(Value(L"NumGet", {Address(reserved)}), L"s:");
    EXPECT_EQ(Value(L"NumGet", {Address(locked)}), L"s:");
    // A freshly committed page is filled with zeros, so a readable page gives 0, which differs
    // from the empty text of a failure.
    EXPECT_EQ(Value(L"NumGet", {Address(readOnly)}), L"i:0");
    EXPECT_EQ(Value(L"NumPut", {Int(1), Address(readOnly)}), L"s:");
    // An access that runs off the end of a committed region.
    EXPECT_EQ(Value(L"NumGet", {Address(readOnly), Int(4094), Str(L"Int")}), L"s:");
    // MEM_RELEASE requires a size of 0 and gives back the whole region.
    VirtualFree(reserved, 0, MEM_RELEASE);
    VirtualFree(locked, 0, MEM_RELEASE);
    VirtualFree(readOnly, 0, MEM_RELEASE);
}

TEST_F(Builtins, numput_into_a_variable_drops_its_cached_number) {
    ScriptVar& var = NewVar();
    ASSERT_EQ(var.AssignInteger(5), ExecResult::Ok);
    // Makes sure there is a cached number at all, since otherwise the checks below would prove
    // nothing.
    ASSERT_TRUE(var.Attributes & FlagIntCached);
    // Writes one character, the digit 7, over the first character of the buffer. The variable
    // cannot notice this by itself, so NumPut must clear the flags.
    Call(L"NumPut", {Int(L'7'), VarRef(var), Int(0), Str(L"UShort")});
    EXPECT_FALSE(var.Attributes & (FlagIntCached | FlagFloatCached | FlagTextStale));
    // With the cache gone the number is read from the text again. A cache left in place would
    // still answer 5.
    EXPECT_EQ(var.ToInteger(false), 7);
    EXPECT_STREQ(var.Contents, L"7");
}

TEST_F(Builtins, varsetcapacity_sizes_fills_and_reports) {
    EXPECT_EQ(Value(L"VarSetCapacity", {Int(10)}), L"i:0");  // not a variable
    ScriptVar& var = NewVar(L"old text");
    const std::wstring reported = Value(L"VarSetCapacity", {VarRef(var), Int(10)});
    // Capacity is in bytes and includes the terminator's character; the reported size leaves those
    // two bytes out.
    EXPECT_EQ(reported, L"i:" + std::to_wstring(var.Capacity - 2));
    // Only a lower limit, because the buffer that held the old text may already have been larger
    // than 10 bytes.
    EXPECT_GE(var.Capacity - 2, 10u);
    EXPECT_EQ(var.TextLength(), 0u);
    EXPECT_STREQ(var.Contents, L"");

    ScriptVar& exact = NewVar();
    EXPECT_EQ(Value(L"VarSetCapacity", {VarRef(exact), Int(11)}), L"i:12");  // rounded up to whole characters
    // With the size left out, the call only reports and changes nothing.
    EXPECT_EQ(Value(L"VarSetCapacity", {VarRef(exact)}), L"i:12");

    ScriptVar& filled = NewVar();
    // The fill works byte by byte: ten bytes of 0x41 make five characters of 0x4141, with the
    // terminator behind them.
    EXPECT_EQ(Value(L"VarSetCapacity", {VarRef(filled), Int(10), Int(0x41)}), L"i:10");
    EXPECT_EQ(filled.TextLength(), 5u);  // the capacity less the terminator's character
    EXPECT_EQ(filled.Contents[4], wchar_t(0x4141));
    EXPECT_EQ(filled.Contents[5], L'\0');
    EXPECT_EQ(Value(L"VarSetCapacity", {VarRef(filled), Int(10), Int(0x141)}), L"i:10");  // only the low byte
    EXPECT_EQ(filled.Contents[0], wchar_t(0x4141));

    ScriptVar& zeroFilled = NewVar(L"abc");
    Call(L"VarSetCapacity", {VarRef(zeroFilled), Int(20), Int(0)});
    EXPECT_EQ(zeroFilled.TextLength(), 0u);
    // Twenty bytes are ten characters, so index 9 is the last one requested.
    EXPECT_EQ(zeroFilled.Contents[9], L'\0');

    // A buffer already large enough is kept.
    std::wstring big(1000, L'z');
    ScriptVar& large = NewVar(big.c_str());
    const uint32_t capacity = large.Capacity;
    EXPECT_EQ(Value(L"VarSetCapacity", {VarRef(large), Int(10)}), L"i:" + std::to_wstring(capacity - 2));
    EXPECT_EQ(large.Capacity, capacity);

    // A size of 0 gives the buffer up, and the variable returns to the shared empty text.
    EXPECT_EQ(Value(L"VarSetCapacity", {VarRef(large), Int(0)}), L"i:0");
    EXPECT_EQ(large.Contents, SharedEmptyText);
}

TEST_F(Builtins, varsetcapacity_minus_one_and_minus_two_recompute_the_length) {
    ScriptVar& var = NewVar();
    Call(L"VarSetCapacity", {VarRef(var), Int(20)});
    // Six characters: both halves, the NUL between them and the final one.
    std::wmemcpy(var.Contents, L"ab\0cd", 6);
    // Leaves the length wrong on purpose, as happens when a call fills the buffer through its
    // address. Recomputing it is what -1 is for.
    var.SetTextLength(0);
    // The result is in bytes, the length in characters: two characters before the NUL make 4.
    EXPECT_EQ(Value(L"VarSetCapacity", {VarRef(var), Int(-1)}), L"i:4");
    EXPECT_EQ(var.TextLength(), 2u);
    EXPECT_STREQ(var.Contents, L"ab");

    // Three bytes of 8-bit text: rounded up to two characters.
    std::memcpy(var.Contents, "abc\0\x7F\x7F", 6);
    EXPECT_EQ(Value(L"VarSetCapacity", {VarRef(var), Int(-2)}), L"i:4");
    EXPECT_EQ(var.TextLength(), 2u);
    // The terminator goes after the rounded-up characters, at index 2, replacing the two 0x7F
    // bytes put there to show it.
    EXPECT_EQ(var.Contents[2], L'\0');

    // A buffer with no NUL at all ends before the terminator's character.
    ScriptVar& full = NewVar();
    Call(L"VarSetCapacity", {VarRef(full), Int(8), Int(0x20)});
    // Overwrites the terminator itself: eight bytes of spaces are characters 0 to 3, and index 4
    // is its place.
    full.Contents[4] = L'x';
    EXPECT_EQ(Value(L"VarSetCapacity", {VarRef(full), Int(-1)}), L"i:8");
    // The terminator is written back, so the variable is valid text again.
    EXPECT_EQ(full.Contents[4], L'\0');

    ScriptVar& none = NewVar();
    EXPECT_EQ(Value(L"VarSetCapacity", {VarRef(none), Int(-1)}), L"i:0");
}

TEST_F(Builtins, strput_sizes_without_an_address) {
    // Sizes count characters of the target encoding and include the terminator: abc needs 4, and
    // an accented letter with b also 4, since the letter takes two bytes in UTF-8. The second
    // parameter is an encoding when it is text and an address when it is a number, so 5 is refused
    // as an address.
    RunCases({
        {"UTF-16 by default", L"StrPut", {Str(L"abc")}, L"i:4"},
        {"UTF-8", L"StrPut", {Str(L"abc"), Str(L"UTF-8")}, L"i:4"},
        {"UTF-8 multi-byte", L"StrPut", {Str(L"\u00E4b"), Str(L"utf-8")}, L"i:4"},
        {"empty text", L"StrPut", {Str(L""), Str(L"UTF-8")}, L"i:1"},
        {"empty UTF-16", L"StrPut", {Str(L"")}, L"i:1"},
        {"CP name", L"StrPut", {Str(L"abc"), Str(L"CP1252")}, L"i:4"},
        {"UTF-16 name", L"StrPut", {Str(L"abc"), Str(L"UTF-16")}, L"i:4"},
        {"unknown encoding", L"StrPut", {Str(L"abc"), Str(L"UTF-9")}, L"s:"},
        {"empty encoding", L"StrPut", {Str(L"abc"), Str(L"")}, L"s:"},
        {"small address", L"StrPut", {Str(L"abc"), Int(5)}, L"s:"},
    });
}

TEST_F(Builtins, strput_writes_by_length_and_encoding) {
    unsigned char block[64];
    // A fill that none of the expected outputs contains, so a byte that still holds it was never
    // written.
    auto reset = [&] { std::memset(block, 0xCC, sizeof block); };
    // The same bytes seen as UTF-16 characters, to check results without a second buffer.
    auto* wide = reinterpret_cast<wchar_t*>(block);

    reset();
    EXPECT_EQ(Value(L"StrPut", {Str(L"abc"), Address(block)}), L"i:4");
    EXPECT_EQ(std::wstring(wide, 4), std::wstring(L"abc\0", 4));

    reset();
    EXPECT_EQ(Value(L"StrPut", {Str(L"abc"), Address(block), Int(2)}), L"i:0");
    EXPECT_EQ(block[0], 0xCC);  // shorter than the text: nothing written

    reset();
    // Exactly as long as the text is allowed, but leaves the destination without a terminator, so
    // the count is 3.
    EXPECT_EQ(Value(L"StrPut", {Str(L"abc"), Address(block), Int(3)}), L"i:3");
    EXPECT_EQ(wide[2], L'c');
    EXPECT_EQ(block[6], 0xCC);  // exactly the text: no terminator

    reset();
    EXPECT_EQ(Value(L"StrPut", {Str(L"abc"), Address(block), Int(10)}), L"i:4");
    EXPECT_EQ(wide[3], L'\0');

    reset();
    // The third parameter is text, so it is the encoding and no length is given. The accented
    // letter takes two bytes, which with h and the terminator makes 4.
    EXPECT_EQ(Value(L"StrPut", {Str(L"h\u00E9"), Address(block), Str(L"UTF-8")}), L"i:4");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), std::string("h\xC3\xA9\0", 4));

    reset();
    // Converted text is cut to the given length, unlike the UTF-16 case above, where a length that
    // is too small writes nothing.
    EXPECT_EQ(Value(L"StrPut", {Str(L"abcdef"), Address(block), Int(3), Str(L"UTF-8")}), L"i:3");
    EXPECT_EQ(block[3], 0xCC);  // no room left for a terminator

    reset();
    // The count is what was written, two letters and a terminator, not the five bytes that were
    // allowed.
    EXPECT_EQ(Value(L"StrPut", {Str(L"ab"), Address(block), Int(5), Str(L"UTF-8")}), L"i:3");
    EXPECT_EQ(block[2], 0);

    // A character is never split: the two bytes of é do not fit in one.
    reset();
    EXPECT_EQ(Value(L"StrPut", {Str(L"\u00E9"), Address(block), Int(1), Str(L"UTF-8")}), L"i:1");
    EXPECT_EQ(block[0], 0);

    reset();
    EXPECT_EQ(Value(L"StrPut", {Str(L""), Address(block), Str(L"UTF-8")}), L"i:1");
    EXPECT_EQ(block[0], 0);

    reset();
    // The same letter is a single byte in this code page, so 2 with the terminator.
    EXPECT_EQ(Value(L"StrPut", {Str(L"\u00E9"), Address(block), Str(L"CP1252")}), L"i:2");
    EXPECT_EQ(block[0], 0xE9);

    reset();
    // A length of 0 or below -1 is invalid and gives the empty text, which differs from the number
    // 0 returned when the text is too long.
    EXPECT_EQ(Value(L"StrPut", {Str(L"abc"), Address(block), Int(0)}), L"s:");
    EXPECT_EQ(Value(L"StrPut", {Str(L"abc"), Address(block), Int(-2)}), L"s:");
    EXPECT_EQ(block[0], 0xCC);
}

TEST_F(Builtins, strput_refuses_a_destination_overlapping_its_source) {
    ScriptVar& var = NewVar(L"overlap");
    // The destination begins inside the source, so writing would overwrite characters still to be
    // read. The call must be refused before the first one is written.
    EXPECT_EQ(Value(L"StrPut", {VarRef(var), Address(var.Contents + 2)}), L"s:");
    EXPECT_STREQ(var.Contents, L"overlap");
    void* locked = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READONLY);
    EXPECT_EQ(Value(L"StrPut", {Str(L"abc"), Address(locked)}), L"s:");
    VirtualFree(locked, 0, MEM_RELEASE);
}

TEST_F(Builtins, strget_reads_in_place_or_converts) {
    const wchar_t wide[] = L"wide text";
    Outcome inPlace = Call(L"StrGet", {Address(wide)});
    EXPECT_EQ(inPlace.Value, L"s:wide text");
    // Text that is already UTF-16 and ends in a terminator needs no copy, so the result is the
    // given address itself. It stays valid only as long as that memory does.
    EXPECT_EQ(inPlace.Text, wide);

    // Four characters of a longer text lack their own terminator, so they have to be copied.
    Outcome counted = Call(L"StrGet", {Address(wide), Int(4)});
    EXPECT_EQ(counted.Value, L"s:wide");
    EXPECT_TRUE(InScratch(counted.Text));
    EXPECT_EQ(Value(L"StrGet", {Address(wide), Int(-1)}), L"s:wide text");

    const char utf8[] = "h\xC3\xA9llo";
    // Lengths count units of the source encoding: three UTF-8 bytes are h and one accented letter.
    // An encoding may also be a plain code page number, as in the row with 1252, where -1 stands
    // for reading up to the terminator.
    RunCases({
        {"UTF-8 to the terminator", L"StrGet", {Address(utf8), Str(L"UTF-8")}, L"s:h\u00E9llo"},
        {"UTF-8 by byte count", L"StrGet", {Address(utf8), Int(3), Str(L"UTF-8")}, L"s:h\u00E9"},
        {"code page name", L"StrGet", {Address("\xE9t\xE9"), Str(L"CP1252")}, L"s:\u00E9t\u00E9"},
        {"code page number", L"StrGet", {Address("\xE9"), Int(-1), Int(1252)}, L"s:\u00E9"},
        {"zero length", L"StrGet", {Address(wide), Int(0)}, L"s:"},
        {"length below -1", L"StrGet", {Address(wide), Int(-2)}, L"s:"},
        {"small address", L"StrGet", {Int(500)}, L"s:"},
        {"non-numeric address", L"StrGet", {Str(L"abc")}, L"s:"},
        {"unknown encoding", L"StrGet", {Address(wide), Str(L"nope")}, L"s:"},
    });
}

TEST_F(Builtins, strget_of_long_text_is_handed_over_and_unreadable_memory_is_refused) {
    std::string bytes(600, 'q');
    Outcome longText = Call(L"StrGet", {Address(bytes.c_str()), Str(L"UTF-8")});
    EXPECT_TRUE(longText.Heap);
    EXPECT_EQ(longText.HeapLength, 600u);
    EXPECT_EQ(longText.Value, L"s:" + std::wstring(600, L'q'));

    // Text that runs into inaccessible memory without a terminator.
    auto* pages = static_cast<char*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_TRUE(pages);
    // Only the first of the two pages is usable. The second stays reserved, so reading one byte
    // too far would fault.
    ASSERT_TRUE(VirtualAlloc(pages, 4096, MEM_COMMIT, PAGE_READWRITE));
    std::memset(pages, 'a', 4096);
    EXPECT_EQ(Value(L"StrGet", {Address(pages), Str(L"UTF-8")}), L"s:");
    EXPECT_EQ(Value(L"StrGet", {Address(pages)}), L"s:");
    // 4000 + 200 passes the end of the usable page, so a counted read must check its whole range
    // and not only its first byte.
    EXPECT_EQ(Value(L"StrGet", {Address(pages + 4000), Int(200), Str(L"UTF-8")}), L"s:");
    pages[4095] = 0;
    // Five letters at 4090 to 4094 and the terminator in the page's last byte: the search has to
    // stop there without touching the next page.
    EXPECT_EQ(Value(L"StrGet", {Address(pages + 4090), Str(L"UTF-8")}), L"s:aaaaa");
    VirtualFree(pages, 0, MEM_RELEASE);
}

// ---- Keys ----

TEST_F(Builtins, key_names_resolve_to_virtual_keys) {
    // Covers the ways to write a key: names in any case, a vk code in hexadecimal, also with a
    // scan code behind it, and control characters. 0 means no key, which includes joystick names,
    // since those have no virtual key.
    struct {
        const wchar_t* Name;
        uint8_t Vk;
    } cases[] = {
        {L"Shift", 0x10}, {L"lbutton", 0x01}, {L"F24", 0x87}, {L"vk41", 0x41}, {L"VK5Bsc15B", 0x5B},
        {L"NumpadEnter", VK_RETURN}, {L"Up", VK_UP}, {L"Del", VK_DELETE}, {L"NumpadUp", VK_UP},
        {L"\n", VK_RETURN}, {L"Launch_App2", 0xB7}, {L"Esc", 0x1B}, {L"NoSuchKey", 0}, {L"vk", 0},
        {L"Joy1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(KeyNameToVirtualKey(c.Name, wcslen(c.Name)), c.Vk) << c.Name;
    // Which key makes a letter depends on the keyboard layout, so the expected value is asked from
    // Windows. Its low byte is the key and its high byte the shift state.
    EXPECT_EQ(KeyNameToVirtualKey(L"a", 1), uint8_t(VkKeyScanW(L'a') & 0xFF));
}

TEST_F(Builtins, joystick_control_names) {
    // Names count joysticks from 1 and the parsed result from 0: 16joy32 is joystick 15, button
    // 32. Without a number the first joystick is meant. Buttons above 32, joysticks above 16,
    // zeros, trailing letters and inner spaces are refused.
    struct {
        const wchar_t* Name;
        bool Valid;
        JoyControl Control;
        int Joystick;
        int Button;
    } cases[] = {
        {L"2JoyX", true, JoyControl::X, 1, 0},
        {L"Joy1", true, JoyControl::Button, 0, 1},
        {L"16joy32", true, JoyControl::Button, 15, 32},
        {L"JoyPOV", true, JoyControl::Pov, 0, 0},
        {L"joyname", true, JoyControl::Name, 0, 0},
        {L"3JoyInfo", true, JoyControl::Info, 2, 0},
        {L"Joy33", false, JoyControl::None, 0, 0},
        {L"Joy0", false, JoyControl::None, 0, 0},
        {L"17Joy1", false, JoyControl::None, 0, 0},
        {L"0JoyX", false, JoyControl::None, 0, 0},
        {L"JoyW", false, JoyControl::None, 0, 0},
        {L"Joy", false, JoyControl::None, 0, 0},
        {L"Joy1x", false, JoyControl::None, 0, 0},
        {L"2 JoyX", false, JoyControl::None, 0, 0},
    };
    for (const auto& c : cases) {
        JoystickControl control;
        EXPECT_EQ(ParseJoystickControl(c.Name, wcslen(c.Name), control), c.Valid) << c.Name;
        // Checked for refused names too: a failed parse must leave None behind, not a half-read
        // control.
        EXPECT_EQ(control.Control, c.Control) << c.Name;
        if (c.Valid) {
            EXPECT_EQ(control.Joystick, c.Joystick) << c.Name;
            EXPECT_EQ(control.Button, c.Button) << c.Name;
        }
    }
}

TEST_F(Builtins, getkeystate_gives_zero_or_one_for_keys_and_empty_for_no_key) {
    for (const wchar_t* mode : {L"", L"P", L"T", L"x"}) {
        // CapsLock may really be on or off on the test machine, so either number is accepted. An
        // unknown mode such as x must still answer.
        const std::wstring state = Value(L"GetKeyState", {Str(L"CapsLock"), Str(mode)});
        EXPECT_TRUE(state == L"i:0" || state == L"i:1") << mode;
    }
    // The empty text keeps an unknown key apart from a key that is up, which gives 0.
    EXPECT_EQ(Value(L"GetKeyState", {Str(L"NoSuchKey")}), L"s:");
    EXPECT_EQ(Value(L"GetKeyState", {Str(L"Joy33")}), L"s:");
    EXPECT_EQ(Value(L"GetKeyState", {Str(L"")}), L"s:");
}

// ---- Labels, functions, files, windows ----

TEST_F(Builtins, islabel_and_isfunc) {
    static bool labelMade = false;  // labels outlive a test: make it once
    if (!labelMade) {
        // The flag is set only after this succeeds, because ASSERT leaves the test on failure.
        ASSERT_EQ(CreateLabel(L"BuiltinsTestLabel", 17, false), ExecResult::Ok);
        labelMade = true;
    }
    Define(L"BiTwo(a, b = 1)");
    Define(L"BiNone()");
    // IsFunc gives the number of required parameters plus one, so that a function needing none
    // still counts as true. BiTwo requires only a and gives 2, BiNone gives 1, and 0 is left for
    // no such function.
    RunCases({
        {"label", L"IsLabel", {Str(L"builtinsTESTlabel")}, L"i:1"},
        {"no label", L"IsLabel", {Str(L"NoSuchLabel")}, L"i:0"},
        {"empty label name", L"IsLabel", {Str(L"")}, L"i:0"},
        {"first parameter required", L"IsFunc", {Str(L"bitwo")}, L"i:2"},
        {"no parameters", L"IsFunc", {Str(L"BiNone")}, L"i:1"},
        {"built-in", L"IsFunc", {Str(L"StrLen")}, L"i:2"},
        {"built-in without required parameters", L"IsFunc", {Str(L"WinExist")}, L"i:1"},
        {"no function", L"IsFunc", {Str(L"NoSuchFunction")}, L"i:0"},
        {"empty function name", L"IsFunc", {Str(L"")}, L"i:0"},
    });
}

TEST_F(Builtins, fileexist_attribute_letters) {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    // GetTempPathW returns a path that already ends in a backslash, so the name is simply
    // appended.
    std::wstring dir = std::wstring(folder) + L"zorbin_builtins_fileexist";
    // The result is ignored, because the folder may be left from an earlier run and then serves
    // just as well.
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring file = dir + L"\\plain.zbt";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    // Set again explicitly: the comparisons below want the letter A and nothing else.
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_ARCHIVE));

    EXPECT_EQ(Value(L"FileExist", {Str(file.c_str())}), L"s:A");
    // The prefix contains a question mark that is no wildcard, so the path must still be treated
    // as a plain file name.
    EXPECT_EQ(Value(L"FileExist", {Str((L"\\\\?\\" + file).c_str())}), L"s:A");
    EXPECT_EQ(Value(L"FileExist", {Str((dir + L"\\*.zbt").c_str())}), L"s:A");
    EXPECT_EQ(Value(L"FileExist", {Str((dir + L"\\pl?in.zbt").c_str())}), L"s:A");
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Value(L"FileExist", {Str(file.c_str())}), L"s:RA");
    // A read-only file cannot be deleted, and the folder could then not be removed either.
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(Value(L"FileExist", {Str(dir.c_str())}).substr(0, 2), L"s:");
    // A folder can carry further attributes depending on the system, so only the D is looked for.
    EXPECT_NE(Value(L"FileExist", {Str(dir.c_str())}).find(L'D'), std::wstring::npos);
    EXPECT_EQ(Value(L"FileExist", {Str((dir + L"\\missing.zbt").c_str())}), L"s:");
    EXPECT_EQ(Value(L"FileExist", {Str((dir + L"\\*.none").c_str())}), L"s:");
    EXPECT_EQ(Value(L"FileExist", {Str(L"")}), L"s:");
    DeleteFileW(file.c_str());
    RemoveDirectoryW(dir.c_str());
}

// Copies of the four texts from the last search. Storing the pointers would not do, since a
// number's text may live only for the duration of the call.
std::wstring g_searched[4];
HWND FakeFind(const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d) {
    g_searched[0] = a;
    g_searched[1] = b;
    g_searched[2] = c;
    g_searched[3] = d;
    // Not a real window. Its hexadecimal letters are there to show that the handle is written in
    // lowercase.
    return reinterpret_cast<HWND>(uintptr_t(0xABC0));
}
HWND FakeActive(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) { return nullptr; }

TEST_F(Builtins, winexist_and_winactive_ask_the_window_search) {
    // No match is the text 0x0 and not the integer 0, so both functions return the same kind of
    // result either way.
    EXPECT_EQ(Value(L"WinExist", {Str(L"Untitled")}), L"s:0x0");  // no search installed: nothing found
    EXPECT_EQ(Value(L"WinActive", {}), L"s:0x0");
    WindowSearchHooks fakes;
    fakes.FindMatch = FakeFind;
    fakes.ActiveMatch = FakeActive;
    SetWindowSearch(fakes);
    // Two of four parameters: the number must arrive as the text 5, and the missing ones as empty
    // texts, since FakeFind copies them and cannot take null.
    EXPECT_EQ(Value(L"WinExist", {Str(L"Title"), Int(5)}), L"s:0xabc0");
    EXPECT_EQ(g_searched[0], L"Title");
    EXPECT_EQ(g_searched[1], L"5");
    EXPECT_EQ(g_searched[2], L"");
    EXPECT_EQ(g_searched[3], L"");
    EXPECT_EQ(Value(L"WinActive", {Str(L"Title")}), L"s:0x0");
}

// ---- OnMessage ----

TEST_F(Builtins, onmessage_registers_switches_and_removes) {
    Define(L"BiMon(wParam, lParam)");
    Define(L"BiMon2(a, b, c, d)");
    EXPECT_EQ(Value(L"OnMessage", {Int(0x200), Str(L"bimon")}), L"s:BiMon");
    ASSERT_EQ(MessageMonitorCount(), 1u);
    // Without a third parameter a monitor allows one thread at a time.
    EXPECT_EQ(MessageMonitors()[0].MaxThreads, 1);
    EXPECT_EQ(MessageMonitors()[0].InstanceCount, 0);
    // With the message alone the call only asks and changes nothing.
    EXPECT_EQ(Value(L"OnMessage", {Int(0x200)}), L"s:BiMon");
    // Replacing a function gives the name of the one that was there before, while a first
    // registration gives the new name.
    EXPECT_EQ(Value(L"OnMessage", {Int(0x200), Str(L"BiMon2"), Int(5)}), L"s:BiMon");
    ASSERT_TRUE(FindMessageMonitor(0x200));
    EXPECT_STREQ(FindMessageMonitor(0x200)->Func->Name, L"BiMon2");
    EXPECT_EQ(FindMessageMonitor(0x200)->MaxThreads, 5);
    // An empty name removes the monitor and gives the removed function's name. Doing it once more
    // finds nothing and gives the empty text.
    EXPECT_EQ(Value(L"OnMessage", {Int(0x200), Str(L"")}), L"s:BiMon2");
    EXPECT_EQ(MessageMonitorCount(), 0u);
    EXPECT_EQ(Value(L"OnMessage", {Int(0x200)}), L"s:");
    EXPECT_EQ(Value(L"OnMessage", {Int(0x200), Str(L"")}), L"s:");
}

TEST_F(Builtins, onmessage_refuses_functions_it_cannot_call) {
    Define(L"BiOptional(a, b = 1)");
    Define(L"BiByRef(ByRef a)");
    Define(L"BiFive(a, b, c, d, e)");
    // One name for each reason to refuse: an optional parameter, a ByRef parameter, more than four
    // parameters, a built-in function and an unknown name.
    for (const wchar_t* name : {L"BiOptional", L"BiByRef", L"BiFive", L"StrLen", L"NoSuchFunction"})
        EXPECT_EQ(Value(L"OnMessage", {Int(0x201), Str(name)}), L"s:") << name;
    EXPECT_EQ(MessageMonitorCount(), 0u);
}

TEST_F(Builtins, onmessage_keeps_insertion_order_and_a_limit_of_500) {
    Define(L"BiMon()");
    for (uint32_t i = 0; i < MaxMessageMonitors; ++i)
        ASSERT_EQ(Value(L"OnMessage", {Int(1000 + i), Str(L"BiMon")}), L"s:BiMon") << i;
    // The table is full and the message is new, so the call fails and must not push out an
    // existing entry.
    EXPECT_EQ(Value(L"OnMessage", {Int(5000), Str(L"BiMon")}), L"s:");
    EXPECT_EQ(Value(L"OnMessage", {Int(1001), Str(L"")}), L"s:BiMon");
    EXPECT_EQ(MessageMonitorCount(), MaxMessageMonitors - 1);
    EXPECT_EQ(MessageMonitors()[0].Message, 1000u);
    // Removing 1001 closes the gap: later entries move down one place and keep their order.
    EXPECT_EQ(MessageMonitors()[1].Message, 1002u);
    // One entry fewer, so the last index is MaxMessageMonitors - 2, and it must still hold the
    // message registered last.
    EXPECT_EQ(MessageMonitors()[MaxMessageMonitors - 2].Message, 1000u + MaxMessageMonitors - 1);
}

}  // namespace
