// The function list (sorted, with the creation-order chain), built-in records made on
// first lookup, and function headers: the name, the parameters and their defaults.
#include "names/functions.h"
#include "base/messages.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <string_view>

#include "core/arena.h"
#include "core/error_report.h"
#include "expr/builtin_functions.h"
#include "loader/arg_refs.h"
#include "loader/reader.h"
#include "names/scopes.h"
#include "names/scopes_internal.h"
#include "values/builtin_vars.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

using namespace scopes;

// Keeps the functions known to the script and reads the headers that define new ones. Names are
// found by binary search in a sorted pointer array, and a built-in function gets its record when
// LookupFunction is first asked for it. StartFunctionDefinition finds or creates the record, makes
// it the current definition and has a HeaderParser fill in the parameters; EndFunctionDefinition
// must follow the body, or later lines would still count as part of it. Records and names live in
// the script arena, while the array is heap memory that ResetFunctionList frees.
constexpr uint32_t FunctionListFirstCapacity = 100;
// Applies to unquoted defaults; ParseQuotedDefault does not check a length.
constexpr size_t MaxDefaultWordLength = 255;

// Growing the array moves these pointers but not the records, so a ScriptFunc pointer held
// elsewhere still points at its function.
ScriptFunc** g_functions = nullptr;  // sorted by name
uint32_t g_functionCount = 0;
uint32_t g_functionCapacity = 0;
ScriptFunc* g_firstFunction = nullptr;
ScriptFunc* g_lastFunction = nullptr;
FunctionDefinition g_definition;
RunningFuncSource g_runningFuncSource = nullptr;

// Lower bound of the name in the sorted list.
uint32_t FunctionSlot(const wchar_t* name, size_t length, bool& found) {
    uint32_t low = 0;
    uint32_t high = g_functionCount;
    found = false;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const int order = CompareNames(name, length, g_functions[middle]->Name);
        if (order == 0) {
            found = true;
            return middle;
        }
        if (order < 0) high = middle; else low = middle + 1;
    }
    return low;
}

// Checks that inserting at position keeps the order strict: the name must sort after its left
// neighbour and before its right one. With A and C in the list, B fits at 1 and is rejected at 0
// and 2.
bool IsFunctionSlot(const wchar_t* name, size_t length, int position) {
    if (position < 0 || uint32_t(position) > g_functionCount) return false;
    if (position > 0 && CompareNames(name, length, g_functions[position - 1]->Name) <= 0) return false;
    if (uint32_t(position) < g_functionCount && CompareNames(name, length, g_functions[position]->Name) >= 0)
        return false;
    return true;
}

// ---- Headers ----

bool EndsParamWord(wchar_t c) { return c == L',' || c == L' ' || c == L'\t' || c == L'=' || c == L')'; }

size_t SkipBlanksFrom(const wchar_t* s, size_t n, size_t i) {
    while (i < n && IsBlank(s[i])) ++i;
    return i;
}

// Reads the parameter list of `header` from just after "(" into the function.
class HeaderParser {
public:
    HeaderParser(ScriptFunc& func, const wchar_t* header, size_t length)
        : func_(func), header_(header), length_(length), detail_(header, length) {}

    ExecResult Parse(size_t from);

private:
    ExecResult Fail(const wchar_t* message) { return ReportLoadError(message, detail_.c_str()); }
    ExecResult ParseDefault(size_t& i, ParamDecl& param);
    ExecResult ParseQuotedDefault(size_t& i, ParamDecl& param);

    ScriptFunc& func_;
    const wchar_t* header_;
    size_t length_;
    std::wstring detail_;
    // Parameters gather here because their number is known only at the closing bracket; Parse then
    // copies that many into the arena.
    ParamDecl params_[MaxParams];
    std::wstring text_;
};

// Handles one parameter per pass: an optional ByRef, the name, an optional default, then a comma
// or the closing bracket. Params and the two counts are stored at the very end, so a failed header
// leaves them as they were. Text after the closing bracket is not looked at.
ExecResult HeaderParser::Parse(size_t from) {
    const wchar_t* s = header_;
    const size_t n = length_;
    size_t i = SkipBlanksFrom(s, n, from);
    if (i < n && s[i] == L')') return ExecResult::Ok;  // no parameters
    uint32_t count = 0;
    uint32_t required = 0;
    bool defaultSeen = false;
    for (;;) {
        i = SkipBlanksFrom(s, n, i);
        size_t end = i;
        while (end < n && !EndsParamWord(s[end])) ++end;
        // A word that runs to the end has no delimiter after it. Stopping here also keeps the read
        // of s[end] below inside the header.
        if (end == n) return Fail(MessageText(Msg::MissingCloseParen));
        if (count == MaxParams) return Fail(MessageText(Msg::TooManyParams));
        // Followed directly by a comma or bracket, ByRef is an ordinary name: f(ByRef) declares a
        // parameter called ByRef, while f(ByRef x) declares x and passes it by reference.
        bool byRef = false;
        // "ByRef" is the keyword only when a name follows it after a blank.
        if (EqualsWordNoCase(s + i, end - i, L"ByRef") && IsBlank(s[end])) {
            byRef = true;
            i = SkipBlanksFrom(s, n, end);
            end = i;
            while (end < n && !EndsParamWord(s[end])) ++end;
            if (end == n) return Fail(MessageText(Msg::MissingCloseParen));
        }
        if (end == i) return Fail(MessageText(Msg::BlankParameter));
        const wchar_t* name = s + i;
        const size_t nameLength = end - i;
        // The local list holds the parameters made so far, so a repeated name is found there. For
        // a new name the same search supplies the position handed to CreateVariable.
        const ListSearch existing = SearchList(LocalList(func_), name, nameLength);
        if (existing.Var) return Fail(MessageText(Msg::DuplicateParameter));
        if (IsBuiltInVariableName(name, nameLength)) return Fail(MessageText(Msg::IllegalParameterName));
        ScriptVar* var = CreateVariable(name, nameLength, existing.Position, VarScope::Param);
        if (!var) return ExecResult::Fail;
        ParamDecl& param = params_[count];
        param = ParamDecl();
        param.Var = var;
        param.PassByRef = byRef ? 1 : 0;

        i = SkipBlanksFrom(s, n, end);
        if (i < n && s[i] == L'=') {
            ++i;
            if (ParseDefault(i, param) != ExecResult::Ok) return ExecResult::Fail;
            defaultSeen = true;
        } else {
            // Once a parameter has a default, later ones need one too, which keeps the required
            // parameters in front: f(a, b, c=3) ends with a count of 3 and 2 required.
            if (defaultSeen) return ReportLoadError(Msg::ParameterDefaultRequired, std::wstring(name, nameLength).c_str());
            ++required;
        }
        ++count;

        i = SkipBlanksFrom(s, n, i);
        if (i < n && s[i] == L',') {
            ++i;
            continue;  // a comma right before ")" finds a blank parameter next
        }
        if (i < n && s[i] == L')') break;
        return Fail(MessageText(Msg::MissingComma));
    }
    // count is at least 1 here, because an empty list returned early.
    auto* kept = static_cast<ParamDecl*>(ScriptArena().Allocate(count * sizeof(ParamDecl)));
    if (!kept) return Fail(MessageText(Msg::OutOfMemory));
    std::memcpy(static_cast<void*>(kept), params_, count * sizeof(ParamDecl));
    func_.Params = kept;
    func_.DeclaredParams = count;
    func_.RequiredParams = required;
    return ExecResult::Ok;
}

// Expects i just after the = sign. On success i is left on the delimiter that ended the word, or
// just past the closing quote of a text.
ExecResult HeaderParser::ParseDefault(size_t& i, ParamDecl& param) {
    const wchar_t* s = header_;
    const size_t n = length_;
    i = SkipBlanksFrom(s, n, i);
    if (i < n && s[i] == L'"') return ParseQuotedDefault(i, param);
    size_t end = i;
    while (end < n && !EndsParamWord(s[end])) ++end;
    if (end == n) return Fail(MessageText(Msg::MissingComma));
    const std::wstring_view word(s + i, end - i);
    i = end;
    if (word.size() > MaxDefaultWordLength) return Fail(MessageText(Msg::UnsupportedParameterDefault));
    if (EqualsWordNoCase(word.data(), word.size(), L"false") || EqualsWordNoCase(word.data(), word.size(), L"true")) {
        param.DefaultKind = DefaultInteger;
        // Only true and false get here, so the length is enough to tell them apart: four letters
        // give 1, five give 0.
        param.Default.Integer = word.size() == 4 ? 1 : 0;
    } else if (!word.empty() && IsPureInteger(word)) {
        param.DefaultKind = DefaultInteger;
        // Integers are tried before the wider number test, so 5 is stored as an integer and not as
        // a float.
        param.Default.Integer = TextToInteger(word);
    } else if (!word.empty() && IsPureNumber(word)) {
        param.DefaultKind = DefaultFloat;
        param.Default.Float = TextToFloat(word);
    } else {
        // An empty word ends up here as well, as in f(x=).
        return Fail(MessageText(Msg::UnsupportedParameterDefault));
    }
    return ExecResult::Ok;
}

// Starts with i on the opening quote and builds the text with doubled quotes and escapes already
// resolved. Commas, blanks and brackets inside the quotes are consumed here, so Parse does not see
// them as delimiters.
ExecResult HeaderParser::ParseQuotedDefault(size_t& i, ParamDecl& param) {
    const wchar_t* s = header_;
    const size_t n = length_;
    const wchar_t escape = Lexical().EscapeChar;
    text_.clear();
    size_t k = i + 1;
    for (;;) {
        if (k >= n) return Fail(MessageText(Msg::MissingCloseQuote));
        const wchar_t c = s[k];
        if (c == L'"') {
            // The pair has to be tested before a quote is taken as the closing one. Counting from
            // the opening quote, four quotes in a row make a text of one quote: the pair is at 1
            // and 2, the closing quote at 3.
            if (k + 1 < n && s[k + 1] == L'"') {
                text_ += L'"';
                k += 2;
                continue;
            }
            ++k;
            break;
        }
        // An escape character at the very end of the header is taken literally, and the next pass
        // reports the missing quote.
        if (c == escape && k + 1 < n) {
            text_ += TranslateEscape(s[k + 1]);
            k += 2;
            continue;
        }
        text_ += c;
        ++k;
    }
    i = k;
    param.DefaultKind = DefaultText;
    if (text_.empty()) {
        param.Default.Text = SharedEmptyText;
        return ExecResult::Ok;
    }
    // text_ is overwritten by the next quoted default, so the parameter needs its own copy.
    const wchar_t* copy = ScriptArena().CopyText(text_.data(), ptrdiff_t(text_.size()));
    if (!copy) return ExecResult::Fail;
    param.Default.Text = copy;
    return ExecResult::Ok;
}

}  // namespace

namespace scopes {

// Releases each function's variables before the pointers to the functions are dropped. The walk
// reads the records themselves, so it must run while the script arena still holds them.
void ResetFunctionList() {
    for (ScriptFunc* func = g_firstFunction; func; func = func->Successor) ReleaseList(LocalList(*func));
    std::free(g_functions);
    g_functions = nullptr;
    g_functionCount = 0;
    g_functionCapacity = 0;
    g_firstFunction = nullptr;
    g_lastFunction = nullptr;
    g_definition = FunctionDefinition();
}

// Tests identity, not spelling. The check on Params matters for built-in functions, which
// LookupFunction gives a DeclaredParams count without a Params array.
bool IsParameterOf(const ScriptFunc& func, const ScriptVar* var) {
    for (uint32_t i = 0; i < func.DeclaredParams && func.Params; ++i)
        if (func.Params[i].Var == var) return true;
    return false;
}

}  // namespace scopes

FunctionDefinition& CurrentDefinition() { return g_definition; }

ScriptFunc* FirstFunction() { return g_firstFunction; }
uint32_t FunctionCount() { return g_functionCount; }

// While loading, this is the function being defined. At run time it comes from the installed
// source, and is null if none is installed.
ScriptFunc* ActiveFunc() {
    if (AtRunTime()) return g_runningFuncSource ? g_runningFuncSource() : nullptr;
    return g_definition.Func;
}

// Hands back the replaced source so that a caller can restore it later.
RunningFuncSource SetRunningFuncSource(RunningFuncSource source) {
    RunningFuncSource previous = g_runningFuncSource;
    g_runningFuncSource = source;
    return previous;
}

ScriptFunc* LookupFunction(const wchar_t* name, size_t length) { return LookupFunction(name, length, nullptr); }

// insertPosition receives a slot for CreateFunction only when the name is usable but no record is
// returned; it is -1 after a hit and for a null, empty or too long name. A built-in function
// counts as a hit, since its record is made on the spot.
ScriptFunc* LookupFunction(const wchar_t* name, size_t length, int* insertPosition) {
    if (insertPosition) *insertPosition = -1;
    if (!name || length == 0 || length > MaxFunctionNameLength) return nullptr;
    bool found = false;
    const uint32_t slot = FunctionSlot(name, length, found);
    if (found) return g_functions[slot];
    if (insertPosition) *insertPosition = int(slot);
    const BuiltInFunctionInfo* builtIn = FindBuiltInFunction(name, length);
    if (!builtIn) return nullptr;
    // The record takes its name from the built-in table, not from the caller's text, and keeps
    // that spelling even if the script later replaces the function.
    ScriptFunc* func = CreateFunction(builtIn->Name, std::wcslen(builtIn->Name), true, int(slot));
    if (!func) return nullptr;
    func->Entry = reinterpret_cast<void*>(builtIn->Routine);
    func->DeclaredParams = builtIn->MaxParams;
    func->RequiredParams = builtIn->MinParams;
    if (insertPosition) *insertPosition = -1;
    return func;
}

// Adds a record to the sorted array and to the end of the creation chain. position is a hint: one
// that does not fit, such as -1, is replaced by a search, and if that finds the name the existing
// record is returned instead of a second one.
ScriptFunc* CreateFunction(const wchar_t* name, size_t length, bool isBuiltIn, int position) {
    if (!name) name = L"";
    if (length > MaxFunctionNameLength) {
        (void)ReportLoadError(Msg::FunctionNameTooLong, std::wstring(name, length).c_str());
        return nullptr;
    }
    if (length == 0) {
        (void)ReportIllegalName(name, length, AtRunTime(), NameKind::Function);
        return nullptr;
    }
    if (!isBuiltIn && !IsValidName(name, length, AtRunTime(), NameKind::Function)) return nullptr;
    if (!IsFunctionSlot(name, length, position)) {
        bool found = false;
        position = int(FunctionSlot(name, length, found));
        if (found) return g_functions[position];
    }
    // Capacity goes 100, 200, 400 and so on. If realloc fails, the old array, its count and its
    // capacity are unchanged.
    if (g_functionCount == g_functionCapacity) {
        const uint32_t capacity = g_functionCapacity ? g_functionCapacity * 2 : FunctionListFirstCapacity;
        auto* grown = static_cast<ScriptFunc**>(std::realloc(g_functions, size_t(capacity) * sizeof(ScriptFunc*)));
        if (!grown) {
            (void)ReportLoadError(Msg::OutOfMemory);
            return nullptr;
        }
        g_functions = grown;
        g_functionCapacity = capacity;
    }
    PermArena& arena = ScriptArena();
    const wchar_t* copy = arena.CopyText(name, ptrdiff_t(length));
    if (!copy) return nullptr;
    void* block = arena.Allocate(sizeof(ScriptFunc));
    if (!block) {
        (void)ReportLoadError(Msg::OutOfMemory);
        return nullptr;
    }
    auto* func = new (block) ScriptFunc();
    func->Name = copy;
    func->BuiltIn = isBuiltIn ? 1 : 0;
    // Opens a gap for the new pointer: with 5 functions and position 2, entries 2, 3 and 4 move to
    // 3, 4 and 5. The steps that can fail are all done by now, so a failure does not leave a
    // half-made entry in the list.
    ScriptFunc** at = g_functions + position;
    std::memmove(at + 1, at, (g_functionCount - uint32_t(position)) * sizeof(ScriptFunc*));
    *at = func;
    ++g_functionCount;
    if (g_lastFunction) g_lastFunction->Successor = func; else g_firstFunction = func;
    g_lastFunction = func;
    return func;
}

// The name is everything before the first opening bracket, with no blanks trimmed. An empty or too
// long name is a plain miss for LookupFunction and gets its error from CreateFunction.
ExecResult StartFunctionDefinition(const wchar_t* header, size_t length) {
    if (!header) return ReportLoadError(Msg::MissingCloseParen);
    size_t open = 0;
    while (open < length && header[open] != L'(') ++open;
    if (open == length) return ReportLoadError(Msg::MissingCloseParen, std::wstring(header, length).c_str());

    int position = -1;
    ScriptFunc* func = LookupFunction(header, open, &position);
    if (func && !func->BuiltIn)
        return ReportLoadError(Msg::DuplicateFunction, std::wstring(header, length).c_str());
    if (func) {
        // The script's own function replaces the built-in one for every call.
        func->BuiltIn = 0;
        // These fields must be cleared before the header is parsed. Declarations take a null Entry
        // to mean the top of the body, and Parse returns from an empty parameter list without
        // touching Params or the counts.
        func->Entry = nullptr;
        func->Params = nullptr;
        func->DeclaredParams = 0;
        func->RequiredParams = 0;
    } else {
        func = CreateFunction(header, open, false, position);
        if (!func) return ExecResult::Fail;
    }
    // Set before parsing, so that ActiveFunc already gives this function while its parameters are
    // created. It stays set if the header turns out to be faulty.
    g_definition.Func = func;
    g_definition.BlockDepth = 0;
    g_definition.BodyLinePending = false;
    ResetDeclarations();

    HeaderParser parser(*func, header, length);
    return parser.Parse(open + 1);
}

// Without the second reset, names declared in this function would still be found by the scope
// rules for the lines that follow it.
void EndFunctionDefinition() {
    g_definition = FunctionDefinition();
    ResetDeclarations();
}
