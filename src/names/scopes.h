#pragma once
// Which variable a name denotes, global or local, under the scope rules of the function
// being defined (or running) and its declarations; variables are created on first use.
//
// This module owns the global variable lists and every function's local lists: each is
// a sorted array (`Vars`) plus, once it has grown past 9,999 entries, a small sorted
// array of recent additions (`RecentVars`, 2,000 entries) that is merged into `Vars` in
// one pass when full, so that neither lookups nor insertions degrade with tens of
// thousands of variables. Names compare case-insensitively (CompareNames).
//
// Load time and run time differ: while loading (Flags().ScriptIsRunning not yet set)
// the function in scope is the one being defined and its declarations apply; once the
// script runs it is the current thread's function (SetRunningFuncSource in functions.h),
// and a local-first lookup falls back to an existing global.
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"
#include "values/script_var.h"

struct ScriptLine;
struct ScriptVar;

enum class ScopeRequest : int {
    Default = 0,          // the scope rules (function mode, declarations, parameters)
    GlobalOnly = 1,
    LocalIfFunction = 2,  // the function's locals when a function is in scope, else globals
    Any = 3,              // locals, then globals (globals only in an assume-global function)
};

// Where CreateVariable puts a new variable.
enum class VarScope : int { Global = 0, Local = 1, Param = 2 };

constexpr uint32_t RecentVarsCapacity = 2000;
constexpr uint32_t MaxDeclarations = 2000;  // scope-flipping declarations of one function

// What a lookup found, or where a variable of that name would go.
struct VarSearch {
    ScriptVar* Var = nullptr;
    bool IsLocal = false;                     // the found variable is a local
    VarScope CreateScope = VarScope::Global;  // when not found: the scope the rules chose
    int Position = -1;  // when not found: the insertion index in CreateScope's list; -1 unknown
};

// Finds without creating.
ScriptVar* LookupVariable(const wchar_t* name, size_t length, ScopeRequest request, VarSearch& search);
ScriptVar* LookupVariable(const wchar_t* name, size_t length, ScopeRequest request, bool* isLocal = nullptr);

// A new variable, empty, of the kind its name denotes (built-in, clipboard or normal).
// `position` is VarSearch::Position from the lookup just made (checked; -1 to search
// again). A name that is always global (IsBuiltInVariableName) yields the global
// variable whatever the scope. A local made in an assume-static function is static.
// nullptr after reporting: "Variable name too long." (254 characters or more; with
// "  The current thread will exit." at run time), the illegal-character message,
// "Out of memory.".
ScriptVar* CreateVariable(const wchar_t* name, size_t length, int position, VarScope scope);

// Finds or creates the variable; nullptr after reporting (as CreateVariable).
ScriptVar* ResolveVariable(const wchar_t* name, size_t length, ScopeRequest request = ScopeRequest::Default);

// The names' order in every list: code units compared after case folding (ASCII letters
// and the system's upper-case mapping beyond). `name` has `length` characters; `other`
// is terminated.
int CompareNames(const wchar_t* name, size_t length, const wchar_t* other);

// The global lists, for the variables view (same shape as a function's, LocalsOf).
LocalVarLists GlobalVarLists();

// ---- Declarations ----

// A Global, Local or Static line inside a function definition (`line` starts with the
// word). `handled` is false when the line is not a declaration after all (e.g.
// "local := 5", or no function is being defined) and must be parsed as an ordinary line.
ExecResult ProcessDeclaration(wchar_t* line, size_t length, bool& handled);

// Line construction installs these. The initialisers of Global and Local declarations
// become ordinary lines ("name:=value", parsed by ParseLine); when the declaration
// directly follows an IF, Else, Loop or While line, those lines are wrapped in a "{"
// (AppendBrace(true)) and "}" (AppendBrace(false)) pair so that they form its one action.
// AppendBrace must do what a "{" or "}" line of the script does (block depth included).
using ParseLineFn = ExecResult (*)(wchar_t* text, size_t length);
using AppendBraceFn = ExecResult (*)(bool open);
// Each setter returns the routine it replaces.
ParseLineFn SetDeclarationLineParser(ParseLineFn parseLine);
AppendBraceFn SetDeclarationBraceAppender(AppendBraceFn appendBrace);

// ---- Run time ----

// The variable named by argument `argIndex` of `line` when the name is built from
// references (a variable parameter whose text holds %name% parts, or an expression
// argument made an input variable): its text with every reference replaced by the
// referenced variable's text. An existing variable is returned (locals first); a name of
// a built-in variable that has no record yet gets a shared scratch record (valid until
// the next call); otherwise the variable is created. For an argument without text the
// argument's own variable is returned. nullptr after a run-time error on the line, with
// the argument text as detail (the thread ends): the name too long or blank, an illegal
// character, "Not allowed as an output variable." (clipboard image and built-in
// variables as output variables).
ScriptVar* ResolveDynamicVar(ScriptLine* line, int argIndex);

// Forgets every function and global variable, and any definition in progress: a fresh
// script (tests). Records already handed out stay in the permanent arena.
void ResetScopes();
