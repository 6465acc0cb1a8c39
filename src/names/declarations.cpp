// Global, Local and Static declarations inside a function definition: the function's
// scope mode, the declaration list that the scope rules consult while the function is
// being defined, static initial values and the initialiser lines of Global and Local.
#include <cstdint>
#include <string>
#include <vector>

#include "base/messages.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "loader/command_table.h"
#include "names/functions.h"
#include "loader/reader.h"
#include "names/scopes.h"
#include "names/scopes_internal.h"
#include "loader/script_line.h"
#include "values/builtin_vars.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

using namespace scopes;


// Recognises a global, local or static line inside a function body, registers the names it lists
// and puts their initial values into effect. ProcessDeclaration decides whether a line is a
// declaration, then a DeclarationLine settles the function's scope mode and takes the items from
// left to right. Static values are assigned at once, while Global and Local values go back to the
// loader as assignment lines through two installed callbacks. The names stay in one sorted list
// that FindFlippedDeclaration reads, so the list has to be reset between functions.
struct Declared {
    ScriptVar* Var;
    bool FlipsScope;  // Global where locals are assumed, Local or Static where globals are
};

// Every name declared in the function being defined, sorted by name: the duplicate
// check, and the flipped names the scope rules resolve first.
std::vector<Declared> g_declared;
// Number of entries in g_declared with FlipsScope set. It lets FindFlippedDeclaration skip the
// search when there are none, and it is what MaxDeclarations limits, so names that agree with the
// assumed mode do not count towards that limit.
uint32_t g_flipCount = 0;

// While this is null, an initial value on Global or Local is refused. g_appendBrace is needed just
// when the declaration is the action of the line before it.
ParseLineFn g_parseLine = nullptr;
AppendBraceFn g_appendBrace = nullptr;

enum class DeclKind { Global, Local, Static };

// Binary search. For an absent name the result is the index that keeps the list sorted: with a and
// c declared, b gives 1 and z gives 2, the size of the list.
size_t DeclaredSlot(const wchar_t* name, size_t length, bool& found) {
    size_t low = 0;
    size_t high = g_declared.size();
    found = false;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int order = CompareNames(name, length, g_declared[middle].Var->Name);
        if (order == 0) {
            found = true;
            return middle;
        }
        if (order < 0) high = middle; else low = middle + 1;
    }
    return low;
}

size_t SkipBlanks(const wchar_t* s, size_t n, size_t i) {
    while (i < n && IsBlank(s[i])) ++i;
    return i;
}

size_t TrimmedEnd(const wchar_t* s, size_t from, size_t to) {
    while (to > from && IsBlank(s[to - 1])) --to;
    return to;
}

// The end of the declaration item starting at `from`: the next comma outside quotes and
// brackets. An escaped character never counts.
size_t ItemEnd(const wchar_t* s, size_t n, size_t from) {
    const wchar_t escape = Lexical().EscapeChar;
    int depth = 0;
    bool quoted = false;
    for (size_t k = from; k < n; ++k) {
        const wchar_t c = s[k];
        if (c == escape && k + 1 < n) {
            ++k;
            continue;
        }
        // A doubled quote inside a text flips the state twice and leaves it quoted, so it needs no
        // case of its own.
        if (c == L'"') {
            quoted = !quoted;
        } else if (!quoted) {
            // In a:=f(1,2),b the comma at index 6 is passed over because depth is 1, and the one
            // at index 9 ends the item. A stray closing bracket leaves depth at 0, so commas after
            // it still separate items.
            if (c == L'(' || c == L'[' || c == L'{') ++depth;
            else if ((c == L')' || c == L']' || c == L'}') && depth > 0) --depth;
            else if (c == L',' && depth == 0) return k;
        }
    }
    return n;
}

// A static variable's initial value, decided at load time: true, false, a quoted text or
// a pure number. False for anything else.
bool StaticValue(const wchar_t* value, size_t length, std::wstring& out) {
    out.clear();
    if (EqualsWordNoCase(value, length, L"true")) {
        out = L"1";
        return true;
    }
    if (EqualsWordNoCase(value, length, L"false")) {
        out = L"0";
        return true;
    }
    if (length && value[0] == L'"') {
        const wchar_t escape = Lexical().EscapeChar;
        size_t k = 1;
        for (;;) {
            if (k >= length) return false;  // no closing quote
            const wchar_t c = value[k];
            if (c == L'"') {
                // For the six characters "a""b" k goes 1, 2, 4, 5: the pair at 2 adds one quote,
                // and the quote at 5 is the last character, so the value is accepted as a"b.
                if (k + 1 < length && value[k + 1] == L'"') {
                    out += L'"';
                    k += 2;
                    continue;
                }
                return k + 1 == length;  // nothing may follow the text
            }
            if (c == escape && k + 1 < length) {
                out += TranslateEscape(value[k + 1]);
                k += 2;
                continue;
            }
            out += c;
            ++k;
        }
    }
    // The number keeps the spelling it has in the script. An empty value fails this test and is
    // refused.
    if (length && IsPureNumber(std::wstring_view(value, length))) {
        out.assign(value, length);
        return true;
    }
    return false;
}

// The lines an IF, Else, Loop or While line takes as its action.
bool LastLineTakesAction() {
    const ScriptLine* last = Script().LastLine;
    if (!last) return false;
    const CommandId c = last->Command;
    return IsIfFamilyCommand(c) || IsNamedIfCommand(c) || c == CmdElse || c == CmdLoop || c == CmdWhile;
}

// Compares names rather than ScriptVar pointers because the check runs before the declared name is
// resolved to a variable. A function without a Params array matches nothing, whatever its
// DeclaredParams says.
bool IsParameterName(const ScriptFunc& func, const wchar_t* name, size_t length) {
    for (uint32_t i = 0; i < func.DeclaredParams && func.Params; ++i)
        if (func.Params[i].Var && CompareNames(name, length, func.Params[i].Var->Name) == 0) return true;
    return false;
}

// State of one declaration line while its items are processed. The function and the line buffer
// are borrowed and must outlive the object; detail_ is a copy of the whole line for error
// messages.
class DeclarationLine {
public:
    DeclarationLine(ScriptFunc& func, DeclKind kind, wchar_t* line, size_t length)
        : func_(func), kind_(kind), line_(line), length_(length), detail_(line, length) {}

    ExecResult Declare(size_t from);

private:
    ExecResult Fail(const wchar_t* message) { return ReportLoadError(message, detail_.c_str()); }
    ExecResult DeclareItem(size_t start, size_t end);
    ExecResult AddInitialiserLine(const wchar_t* name, size_t nameLength, const wchar_t* value, size_t valueLength);

    ScriptFunc& func_;
    DeclKind kind_;
    wchar_t* line_;
    size_t length_;
    std::wstring detail_;
    uint8_t mode_ = ScopeAssumeLocal;
    bool flips_ = false;
    // Set when the preceding line takes this declaration as its action. Several initialisers
    // become several lines, and without braces just the first would belong to that action.
    bool wrap_ = false;
    // Turns true with the first initialiser line under wrap_, so a declaration that adds no such
    // line adds no braces either.
    bool braceOpen_ = false;
    std::wstring text_;
};

// Settles the mode and the flip rule once for the whole line, then stops at the first item that
// fails. Items before the failed one stay declared.
ExecResult DeclarationLine::Declare(size_t from) {
    // Only the first declaration at the top of the body chooses the mode.
    if (!func_.Entry && func_.ScopeMode == ScopeUnset)
        func_.ScopeMode = kind_ == DeclKind::Local ? ScopeAssumeGlobal : ScopeAssumeLocal;
    // The mode can still be unset here when the body already has an entry line. The function is
    // then treated as assume-local, without storing that choice.
    mode_ = func_.ScopeMode == ScopeUnset ? uint8_t(ScopeAssumeLocal) : func_.ScopeMode;
    if (kind_ == DeclKind::Global && mode_ == ScopeAssumeGlobal)
        return Fail(MessageText(Msg::GlobalsNotAllowedHere));
    if (kind_ == DeclKind::Local && mode_ == ScopeAssumeLocal)
        return Fail(MessageText(Msg::LocalsNotAllowedHere));
    // Global under assume-global has been refused above, so a Global that gets here flips. Local
    // and Static flip under assume-global and in no other mode.
    flips_ = kind_ == DeclKind::Global ? mode_ != ScopeAssumeGlobal : mode_ == ScopeAssumeGlobal;
    // Read before any item is handled, because the initialiser lines added below may change the
    // script's last line.
    wrap_ = LastLineTakesAction();

    size_t i = from;
    while (i < length_) {
        i = SkipBlanks(line_, length_, i);
        const size_t end = ItemEnd(line_, length_, i);
        if (DeclareItem(i, end) != ExecResult::Ok) return ExecResult::Fail;
        i = end + 1;
    }
    // The closing brace waits until the last item is done, so the initialisers of the line share
    // one block.
    if (braceOpen_) {
        if (!g_appendBrace) return Fail(MessageText(Msg::UnrecognizedAction));
        return g_appendBrace(false);
    }
    return ExecResult::Ok;
}

// The built-in, parameter and duplicate checks come before ResolveVariable, so a refused name is
// not resolved at all. The variable enters g_declared before its initial value is examined.
ExecResult DeclarationLine::DeclareItem(size_t start, size_t end) {
    const wchar_t* s = line_;
    size_t nameEnd = start;
    while (nameEnd < end && s[nameEnd] != L'=' && s[nameEnd] != L':') ++nameEnd;
    const wchar_t* name = s + start;
    // The name ends at the first = or colon, less any blanks before it: for x := 5 starting at 0,
    // nameEnd is 2, nameLength is 1 and valueStart becomes 4.
    const size_t nameLength = TrimmedEnd(s, start, nameEnd) - start;
    bool hasValue = false;
    size_t valueStart = end;
    if (nameEnd < end) {
        hasValue = true;
        if (s[nameEnd] == L':') {
            if (nameEnd + 1 >= end || s[nameEnd + 1] != L'=') return Fail(MessageText(Msg::UnrecognizedAction));
            valueStart = nameEnd + 2;
        } else {
            valueStart = nameEnd + 1;
        }
    }
    if (nameLength == 0) return hasValue ? Fail(MessageText(Msg::UnrecognizedAction)) : ExecResult::Ok;  // "global x," declares x

    const std::wstring nameText(name, nameLength);
    if (IsBuiltInVariableName(name, nameLength))
        return ReportLoadError(Msg::BuiltInDeclared, nameText.c_str());
    if (IsParameterName(func_, name, nameLength))
        return ReportLoadError(Msg::ParameterDeclared, nameText.c_str());
    bool found = false;
    const size_t slot = DeclaredSlot(name, nameLength, found);
    if (found) return ReportLoadError(Msg::DuplicateDeclaration, nameText.c_str());
    ScriptVar* var = ResolveVariable(name, nameLength,
                                     kind_ == DeclKind::Global ? ScopeRequest::GlobalOnly : ScopeRequest::LocalIfFunction);
    if (!var) return ExecResult::Fail;
    if (flips_) {
        if (g_flipCount == MaxDeclarations) return Fail(MessageText(Msg::TooManyDeclarations));
        ++g_flipCount;
    }
    // Inserting at slot keeps the order that the binary search in DeclaredSlot relies on.
    g_declared.insert(g_declared.begin() + ptrdiff_t(slot), Declared{var, flips_});
    if (kind_ == DeclKind::Static) var->Attributes |= FlagStatic;
    else if (kind_ == DeclKind::Local && mode_ == ScopeAssumeStatic) var->Attributes &= uint8_t(~FlagStatic);

    if (!hasValue) return ExecResult::Ok;
    valueStart = SkipBlanks(s, end, valueStart);
    const size_t valueLength = TrimmedEnd(s, valueStart, end) - valueStart;
    if (kind_ == DeclKind::Static) {
        // Assigned once, now: the line never runs.
        if (!StaticValue(s + valueStart, valueLength, text_)) return Fail(MessageText(Msg::UnsupportedStaticInitializer));
        return var->AssignText(text_.c_str(), ptrdiff_t(text_.size()));
    }
    return AddInitialiserLine(name, nameLength, s + valueStart, valueLength);
}

// Rebuilds the item as a plain assignment, so y = 2 becomes y:=2, and hands it to the line parser.
// text_ gives the parser a writable buffer and is reused for the next initialiser.
ExecResult DeclarationLine::AddInitialiserLine(const wchar_t* name, size_t nameLength, const wchar_t* value,
                                               size_t valueLength) {
    // Both callbacks are checked before the opening brace is added, so a missing one does not
    // leave a block open.
    if (!g_parseLine || (wrap_ && !g_appendBrace)) return Fail(MessageText(Msg::UnrecognizedAction));
    if (wrap_ && !braceOpen_) {
        if (g_appendBrace(true) != ExecResult::Ok) return ExecResult::Fail;
        braceOpen_ = true;
    }
    text_.assign(name, nameLength);
    text_ += L":=";
    text_.append(value, valueLength);
    return g_parseLine(text_.data(), text_.size());
}

}  // namespace

namespace scopes {

// Gives null for an undeclared name and also for a declared one that agrees with the assumed mode,
// so a caller cannot tell these apart.
ScriptVar* FindFlippedDeclaration(const wchar_t* name, size_t length) {
    if (g_flipCount == 0) return nullptr;
    bool found = false;
    const size_t slot = DeclaredSlot(name, length, found);
    return found && g_declared[slot].FlipsScope ? g_declared[slot].Var : nullptr;
}

// The entries are borrowed ScriptVar pointers that matter for one function, so this runs both when
// a definition starts and when it ends.
void ResetDeclarations() {
    g_declared.clear();
    g_flipCount = 0;
}

}  // namespace scopes

ParseLineFn SetDeclarationLineParser(ParseLineFn parseLine) {
    ParseLineFn previous = g_parseLine;
    g_parseLine = parseLine;
    return previous;
}

AppendBraceFn SetDeclarationBraceAppender(AppendBraceFn appendBrace) {
    AppendBraceFn previous = g_appendBrace;
    g_appendBrace = appendBrace;
    return previous;
}

// When handled stays false the result is Ok and the line is left to the caller as ordinary script,
// which is also the outcome outside a function definition. A faulty declaration fails with handled
// set to true.
ExecResult ProcessDeclaration(wchar_t* line, size_t length, bool& handled) {
    handled = false;
    if (!line) return ExecResult::Ok;
    size_t word = 0;
    while (word < length && !IsBlank(line[word])) ++word;
    DeclKind kind;
    if (EqualsWordNoCase(line, word, L"global")) kind = DeclKind::Global;
    else if (EqualsWordNoCase(line, word, L"local")) kind = DeclKind::Local;
    else if (EqualsWordNoCase(line, word, L"static")) kind = DeclKind::Static;
    else return ExecResult::Ok;
    ScriptFunc* func = CurrentDefinition().Func;
    if (!func) return ExecResult::Ok;

    const size_t rest = SkipBlanks(line, length, word);
    if (rest == length) {
        handled = true;
        // Alone, at the top of the body, Global and Static set the function's mode.
        if (!func->Entry && kind != DeclKind::Local) {
            // A mode that was already chosen is kept without an error, so a second lone keyword
            // changes nothing.
            if (func->ScopeMode == ScopeUnset)
                func->ScopeMode = kind == DeclKind::Global ? ScopeAssumeGlobal : ScopeAssumeStatic;
            return ExecResult::Ok;
        }
        // Reached by a lone Local anywhere, and by a lone Global or Static once the body has an
        // entry line.
        return ReportLoadError(Msg::UnrecognizedAction, std::wstring(line, length).c_str());
    }
    // "local := 5" assigns to a variable named local.
    if (!IsNameChar(line[rest])) return ExecResult::Ok;
    handled = true;
    DeclarationLine declaration(*func, kind, line, length);
    return declaration.Declare(rest);
}
