// Which variable a name denotes: the scope rules for load time and run time, creating
// variables, and names built at run time.
#include "names/scopes.h"
#include "base/messages.h"
#include "loader/reader.h"

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include "core/arena.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "loader/arg_refs.h"
#include "loader/command_table.h"
#include "names/functions.h"
#include "names/scopes_internal.h"
#include "loader/script_line.h"
#include "values/builtin_vars.h"
#include "values/script_var.h"

namespace {

using namespace scopes;

// The line ResolveDynamicVar works for: run-time reports made meanwhile (an illegal
// character) belong to it.
ScriptLine* g_reportLine = nullptr;

const wchar_t RunTimeSuffix[] = L"  The current thread will exit.";

// Records a hit; Position goes back to -1 because an insertion index means something only after a
// miss.
void Found(VarSearch& search, ScriptVar* var, bool isLocal) {
    search.Var = var;
    search.IsLocal = isLocal;
    search.Position = -1;
}

// On a miss, CreateScope and Position are set together, since the index is valid only for the list
// of that scope.
ScriptVar* SearchGlobals(const wchar_t* name, size_t length, VarSearch& search) {
    const ListSearch found = SearchList(GlobalList(), name, length);
    if (found.Var) {
        Found(search, found.Var, false);
        return found.Var;
    }
    search.CreateScope = VarScope::Global;
    search.Position = found.Position;
    return nullptr;
}

// The function's locals; a name that is always global goes to the globals instead.
ScriptVar* SearchLocals(ScriptFunc& func, const wchar_t* name, size_t length, VarSearch& search) {
    const ListSearch found = SearchList(LocalList(func), name, length);
    if (found.Var) {
        Found(search, found.Var, true);
        return found.Var;
    }
    // Tested only after the locals miss, because CreateVariable redirects such names for Local
    // scope but not for Param: a parameter bearing one is in the local list and has to win.
    if (IsBuiltInVariableName(name, length)) return SearchGlobals(name, length, search);
    search.CreateScope = VarScope::Local;
    search.Position = found.Position;
    return nullptr;
}

// After a miss among the locals: an existing global, keeping the local creation place
// when there is none.
ScriptVar* FallBackToGlobal(const wchar_t* name, size_t length, VarSearch& search) {
    const ListSearch found = SearchList(GlobalList(), name, length);
    // `search` stays untouched here, so a following CreateVariable still makes a local at the
    // place SearchLocals found.
    if (!found.Var) return nullptr;
    Found(search, found.Var, false);
    return found.Var;
}

// Appends the text of `var` to the name being built; false when it does not fit.
bool AppendVarText(ScriptVar& var, wchar_t* name, size_t& used) {
    // `room` leaves out the terminator, for which the caller's buffer has one extra element; hence
    // room + 1 as the size below. `used` must not exceed MaxVarNameLength on entry, or the
    // subtraction would wrap.
    const size_t room = MaxVarNameLength - used;
    const size_t length = var.GetText();  // an upper bound for built-in variables
    if (length <= room) {
        used += var.GetText(name + used, room + 1);
        return true;
    }
    // For other kinds the length may overstate the text, so a bound of 300 does not prove that the
    // text is too long. It is fetched into a temporary buffer and judged by its actual length;
    // failing to get that buffer counts as not fitting.
    if (var.Resolved()->Kind == KindNormal) return false;  // the length is exact
    std::unique_ptr<wchar_t[]> text(new (std::nothrow) wchar_t[length + 1]);
    if (!text) return false;
    const size_t actual = var.GetText(text.get(), length + 1);
    if (actual > room) return false;
    std::wmemcpy(name + used, text.get(), actual);
    used += actual;
    name[used] = L'\0';
    return true;
}

// Returns nullptr in every case, so ResolveDynamicVar can report and leave in one statement.
ScriptVar* DynamicVarError(ScriptLine* line, const wchar_t* message, const LineArg& arg) {
    std::wstring text = message;
    text += RunTimeSuffix;
    (void)ReportLineError(line, text.c_str(), ErrorKind::Error, arg.Text);
    return nullptr;
}

// Sets the report line for the lifetime of the object and puts back the previous one on every
// return path, so a nested use does not lose the outer line.
struct ReportLineScope {
    explicit ReportLineScope(ScriptLine* line) : previous(g_reportLine) { g_reportLine = line; }
    ~ReportLineScope() { g_reportLine = previous; }
    ScriptLine* previous;
};

}  // namespace

namespace scopes {

bool AtRunTime() { return Flags().ScriptIsRunning; }

ExecResult ReportScopeError(const wchar_t* message, const wchar_t* detail, bool atRunTime) {
    if (!atRunTime) return ReportLoadError(message, detail);
    // The line set by ResolveDynamicVar takes precedence; ErrorLine() serves run-time reports made
    // outside it.
    ScriptLine* line = g_reportLine;
    if (!line) line = ErrorLine();
    (void)ReportLineError(line, message, ErrorKind::Error, detail);
    return ExecResult::Fail;
}

bool EqualsWordNoCase(const wchar_t* s, size_t n, const wchar_t* word) {
    for (size_t i = 0; i < n; ++i) {
        wchar_t a = s[i];
        wchar_t b = word[i];
        // Stops before reading past the end of `word`: "locals" against "local" fails here at
        // index 5, while "loc" passes the loop and fails the final test because word[3] is 'a'.
        if (b == L'\0') return false;
        if (a >= L'A' && a <= L'Z') a = wchar_t(a + 32);
        if (b >= L'A' && b <= L'Z') b = wchar_t(b + 32);
        if (a != b) return false;
    }
    return word[n] == L'\0';
}

wchar_t TranslateEscape(wchar_t c) { return EscapeSequenceChar(c); }

}  // namespace scopes

// Applies the scope rules without creating anything. On a miss, `search` tells CreateVariable
// which scope was chosen and where the name belongs in its list, so the result should be used
// before that list changes.
ScriptVar* LookupVariable(const wchar_t* name, size_t length, ScopeRequest request, VarSearch& search) {
    search = VarSearch();
    // A refused name leaves `search` at its defaults, global scope and position -1;
    // ResolveVariable then passes it to CreateVariable, which reports the error.
    if (!name || length == 0 || length > MaxVarNameLength) return nullptr;
    ScriptFunc* func = ActiveFunc();
    if (!func || request == ScopeRequest::GlobalOnly) return SearchGlobals(name, length, search);
    const bool assumeGlobal = func->ScopeMode == ScopeAssumeGlobal;

    switch (request) {
        // Ignores both the function's scope mode and its declarations: even an assume-global
        // function has its locals searched.
        case ScopeRequest::LocalIfFunction:
            return SearchLocals(*func, name, length, search);
        case ScopeRequest::Any:
            if (assumeGlobal) return SearchGlobals(name, length, search);
            if (ScriptVar* var = SearchLocals(*func, name, length, search)) return var;
            return FallBackToGlobal(name, length, search);
        default:
            break;
    }

    const bool runTime = AtRunTime();
    // A declaration that flips the function's default scope decides for its name.
    if (!runTime && func == CurrentDefinition().Func) {
        if (ScriptVar* declared = FindFlippedDeclaration(name, length)) {
            Found(search, declared, declared->IsLocal != 0);
            return declared;
        }
    }
    // In an assume-global function the local list is searched only to find parameters. Another
    // local of that name is passed over here, and the name goes to the globals.
    if (assumeGlobal) {
        const ListSearch local = SearchList(LocalList(*func), name, length);
        if (local.Var && IsParameterOf(*func, local.Var)) {
            Found(search, local.Var, true);
            return local.Var;
        }
        return SearchGlobals(name, length, search);
    }
    if (ScriptVar* var = SearchLocals(*func, name, length, search)) return var;
    // While loading, a miss stays local, so the name becomes a new local even if a global of that
    // name exists; at run time the existing global is taken. A CreateScope of Global means
    // SearchLocals has already searched the globals, so there is no need to look again.
    if (runTime && search.CreateScope == VarScope::Local) return FallBackToGlobal(name, length, search);
    return nullptr;
}

ScriptVar* LookupVariable(const wchar_t* name, size_t length, ScopeRequest request, bool* isLocal) {
    VarSearch search;
    ScriptVar* var = LookupVariable(name, length, request, search);
    if (isLocal) *isLocal = var && search.IsLocal;
    return var;
}

// Validates the name, settles the final scope, then allocates and inserts. The list is changed
// last, so a failure before that leaves it as it was.
ScriptVar* CreateVariable(const wchar_t* name, size_t length, int position, VarScope scope) {
    const bool runTime = AtRunTime();
    if (!name) name = L"";
    if (length > MaxVarNameLength) {
        (void)ReportScopeError(runTime ? ThreadExitText(Msg::VariableNameTooLong) : MessageText(Msg::VariableNameTooLong),
                         std::wstring(name, length).c_str(), runTime);
        return nullptr;
    }
    // Reported here because IsValidName refuses an empty name without a report.
    if (length == 0) {
        (void)ReportIllegalName(name, length, runTime, NameKind::Variable);
        return nullptr;
    }
    if (!IsValidName(name, length, runTime, NameKind::Variable)) return nullptr;

    ScriptFunc* func = nullptr;
    if (scope != VarScope::Global) {
        // A parameter belongs to the function whose header is being read, a local to whichever
        // function is active. Without a function the variable becomes global, so `func` is
        // non-null whenever the scope is still Local or Param below.
        func = scope == VarScope::Param ? CurrentDefinition().Func : ActiveFunc();
        if (!func) scope = VarScope::Global;
    }
    // Built-in variables, the clipboard and ErrorLevel exist once, for every function.
    if (scope == VarScope::Local && IsBuiltInVariableName(name, length)) {
        scope = VarScope::Global;
        // The caller's index referred to the local list and means nothing in the global one.
        position = -1;
    }
    const VarList list = scope == VarScope::Global ? GlobalList() : LocalList(*func);
    // A stale or unknown position is searched again, and a name already present yields its
    // existing record, so a list does not get the same name twice. For example, position 0 for "b"
    // in a list holding just "a" is refused, and the search gives 1.
    if (!IsInsertPosition(list, name, length, position)) {
        const ListSearch found = SearchList(list, name, length);
        if (found.Var) return found.Var;
        position = found.Position;
    }

    PermArena& arena = ScriptArena();
    wchar_t* copy = arena.CopyText(name, ptrdiff_t(length));
    if (!copy) return nullptr;
    void* block = arena.Allocate(sizeof(ScriptVar));
    if (!block) {
        (void)ReportScopeError(runTime ? ThreadExitText(Msg::OutOfMemory) : MessageText(Msg::OutOfMemory), nullptr, runTime);
        return nullptr;
    }
    auto* var = new (block) ScriptVar;
    var->Name = copy;
    var->IsLocal = scope == VarScope::Global ? 0 : 1;
    // Only globals take their kind from the built-in table; a parameter with a built-in variable's
    // name keeps the record's default kind.
    if (scope == VarScope::Global) {
        const BuiltInVarInfo info = LookupBuiltInVar(name, length);
        var->Kind = info.Kind;
        if (info.Kind == KindBuiltIn) var->Getter = info.Getter;
    }
    // Parameters are left out: their scope is Param, so they do not become static even in an
    // assume-static function.
    if (scope == VarScope::Local && func->ScopeMode == ScopeAssumeStatic) var->Attributes |= FlagStatic;
    if (InsertIntoList(list, var, position) != ExecResult::Ok) return nullptr;
    return var;
}

ScriptVar* ResolveVariable(const wchar_t* name, size_t length, ScopeRequest request) {
    VarSearch search;
    if (ScriptVar* var = LookupVariable(name, length, request, search)) return var;
    // Reuses the scope and index of the lookup just made, which spares CreateVariable a full
    // search of the list.
    return CreateVariable(name, length, search.Position, search.CreateScope);
}

ScriptVar* ResolveDynamicVar(ScriptLine* line, int argIndex) {
    if (!line || argIndex < 0 || argIndex >= line->ArgCount || !line->Args) return nullptr;
    LineArg& arg = line->Args[argIndex];
    // In this case Refs holds the variable itself instead of a list of ArgRef entries, so it must
    // not reach the loop below.
    if (arg.Kind != PlainTextArg && arg.Length == 0) return static_cast<ScriptVar*>(arg.Refs);
    ReportLineScope reportOnLine(line);

    // Room for the longest name and its terminator: every write below stays within it.
    wchar_t name[MaxVarNameLength + 1];
    size_t used = 0;
    bool fits = true;
    const wchar_t* text = arg.Text ? arg.Text : L"";
    const size_t n = arg.Text ? arg.Length : 0;
    auto appendLiteral = [&](size_t from, size_t to) {
        // Compares against the remaining room instead of adding, which cannot wrap because `used`
        // never exceeds MaxVarNameLength.
        if (to - from > MaxVarNameLength - used) {
            fits = false;
            return;
        }
        std::wmemcpy(name + used, text + from, to - from);
        used += to - from;
    };
    size_t at = 0;
    // The list ends at an entry without a Position. For the 8-character text "Arr%n%_x" with a
    // reference at 3 of length 3 whose variable holds 12, `used` goes from 3 to 5 to 7 and the
    // name is "Arr12_x".
    for (const ArgRef* ref = static_cast<const ArgRef*>(arg.Refs); ref && ref->Position && fits; ++ref) {
        const size_t start = size_t(ref->Position - text);
        // Requiring ascending references inside the text keeps `to - from` in appendLiteral from
        // wrapping. After the break, the rest of the text is appended as it stands.
        if (ref->Position < text || start < at || start + ref->RefLength > n) break;  // not this text's list
        appendLiteral(at, start);
        // A function call or a reference without a target adds nothing to the name, yet `at` still
        // moves past its text.
        if (fits && !ref->CallsFunction && ref->Target)
            fits = AppendVarText(*static_cast<ScriptVar*>(ref->Target), name, used);
        at = start + ref->RefLength;
    }
    if (fits && at < n) appendLiteral(at, n);
    if (!fits)
        return DynamicVarError(line,
                               MessageText(Msg::DynamicNameTooLong),
                               arg);
    name[used] = L'\0';
    if (used == 0)
        return DynamicVarError(line,
                               MessageText(Msg::DynamicNameBlank),
                               arg);
    if (!IsValidName(name, used, true, NameKind::Variable)) return nullptr;

    VarSearch search;
    ScriptVar* var = LookupVariable(name, used, ScopeRequest::Any, search);
    if (!var) {
        const BuiltInVarInfo info = LookupBuiltInVar(name, used);
        if (info.Kind == KindBuiltIn) {
            // Not worth a permanent record: built-in variables have no contents of their own.
            static ScriptVar scratch;
            static wchar_t scratchName[MaxVarNameLength + 1];
            // The name is copied because `name` lives on this call's stack while the scratch
            // record outlives it.
            std::wmemcpy(scratchName, name, used + 1);
            scratch.Name = scratchName;
            scratch.Kind = KindBuiltIn;
            scratch.Getter = info.Getter;
            var = &scratch;
        } else {
            // Default applies the scope rules afresh, so in an assume-global function a parameter
            // that Any passed over is found here instead of a global being created.
            var = ResolveVariable(name, used, ScopeRequest::Default);
            if (!var) return nullptr;
        }
    }
    // IsOutputVarParam is given a number counted from 1, hence argIndex + 1. The scratch record is
    // of kind KindBuiltIn, so the test below refuses it as an output variable too.
    const bool output = arg.Kind == WriteVarArg ||
                        (arg.Kind == PlainTextArg && IsOutputVarParam(line->Command, argIndex + 1));
    if (output && (var->Resolved()->Kind == KindClipboardAll || var->Resolved()->Kind == KindBuiltIn))
        return DynamicVarError(line, MessageText(Msg::NotAnOutputVariable), arg);
    return var;
}

// ReleaseList frees the arrays, not the records, so a name used again afterwards gets a new record
// and pointers kept from before no longer denote the listed variable.
void ResetScopes() {
    ResetFunctionList();
    ReleaseList(GlobalList());
    ResetDeclarations();
}
