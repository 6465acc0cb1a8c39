/*
 * Turns the name of a built-in variable into the routine that produces its text. A lookup checks
 * the clipboard names first, then searches one sorted registry that starts from the rows here and
 * grows as other modules register theirs. The getters found that way follow a two-call protocol: a
 * call without a buffer returns the room needed, and a second call writes the text and returns its
 * length. Callers must add one character for the terminator, and the sizing result may be a bound
 * larger than the final length.
 */
#include "values/builtin_vars.h"
#include "base/chars.h"

#include <windows.h>

#include <cwchar>

#include <algorithm>
#include <vector>

#include "core/script_context.h"
#include "values/builtin_var_text.h"

namespace builtin_vars {

size_t PutText(wchar_t* buffer, const wchar_t* text) {
    // A null text reads as empty, so getters may pass on script fields that were never set.
    if (!text) text = L"";
    const size_t length = std::wcslen(text);
    // The extra character copies the terminator, so the buffer needs length + 1 characters.
    if (buffer) std::wmemcpy(buffer, text, length + 1);
    return length;
}

size_t PutBounded(wchar_t* buffer, size_t bound, const wchar_t* text) {
    // The bound must cover the longest text the second call could write, because the caller sizes
    // its buffer from it.
    return buffer ? PutText(buffer, text) : bound;
}

size_t PutDecimal(wchar_t* buffer, int64_t value) {
    // The sizing call returns a fixed bound instead of the length: 42 is announced as
    // MaxIntegerTextLength and then written as 2 characters.
    if (!buffer) return MaxIntegerTextLength;
    return FormatInteger(value, L'd', buffer, MaxIntegerTextLength + 1);
}

size_t PutFormatted(wchar_t* buffer, int64_t value) {
    if (!buffer) return MaxIntegerTextLength;
    return FormatInteger(value, CurrentNumberFormat().IntegerFormat, buffer, MaxIntegerTextLength + 1);
}

size_t PutHexAware(wchar_t* buffer, uint32_t value) {
    if (!buffer) return MaxIntegerTextLength;
    const wchar_t format = CurrentNumberFormat().IntegerFormat;
    // Widening from 32 unsigned bits keeps the value non-negative, so 0xFFFFFFFF comes out as
    // 0xffffffff under 'h', or 4294967295 in decimal, never as -1.
    if (format == L'h' || format == L'H') {
        // 'h' would put a minus sign before the magnitude: these values are unsigned.
        return FormatInteger(int64_t(value), format, buffer, MaxIntegerTextLength + 1);
    }
    return FormatInteger(int64_t(value), L'd', buffer, MaxIntegerTextLength + 1);
}

wchar_t NameLetter(const wchar_t* name, size_t position) {
    if (!name) return L'\0';
    // Walks up to the position one character at a time so that a shorter name is never read beyond
    // its terminator.
    for (size_t i = 0; i < position; ++i)
        if (name[i] == L'\0') return L'\0';
    const wchar_t c = name[position];
    // Only a to z are shifted; other characters come back unchanged.
    return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
}

}  // namespace builtin_vars

namespace {

using namespace builtin_vars;

// ---- Constants ----

size_t GetTrue(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"1"); }
size_t GetFalse(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"0"); }
size_t GetOne(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"1"); }
size_t GetPtrSize(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"4"); }
size_t GetEmpty(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L""); }
size_t GetMinusOne(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"-1"); }
size_t GetVersion(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"4.2.17.03.Q21"); }

size_t GetSpaceOrTab(wchar_t* buffer, const wchar_t* name) {
    // One getter serves two names. Index 5 of A_Space is 'c', which gives a space; A_Tab has just
    // five characters, so index 5 is its terminator and gives a tab.
    return PutText(buffer, NameLetter(name, 5) == L'C' ? L" " : L"\t");
}

// ---- The script ----

size_t GetScriptName(wchar_t* buffer, const wchar_t*) { return PutText(buffer, Script().ScriptName); }

size_t GetScriptDir(wchar_t* buffer, const wchar_t*) {
    const wchar_t* dir = Script().ScriptDir ? Script().ScriptDir : L"";
    size_t length = PutText(buffer, dir);
    // The legacy dialect wants a trailing backslash, added only when absent: "C:\Tools" grows from
    // 8 to 9 characters, while "C:\" stays at 3. An empty directory becomes a single backslash.
    if (Script().LegacyDialect && !(length && dir[length - 1] == L'\\')) {
        if (buffer) {
            buffer[length] = L'\\';
            buffer[length + 1] = L'\0';
        }
        // Counted with or without a buffer, so the sizing call already reserves room for the added
        // backslash.
        ++length;
    }
    return length;
}

size_t GetScriptFullPath(wchar_t* buffer, const wchar_t*) {
    const ScriptContext& script = Script();
    // A stored full path wins; otherwise the path is joined from directory and name, as in 8 + 1 +
    // 5 = 14 characters for "C:\Tools" and "a.zrb".
    if (script.ScriptFullPath) return PutText(buffer, script.ScriptFullPath);
    const wchar_t* dir = script.ScriptDir ? script.ScriptDir : L"";
    const wchar_t* file = script.ScriptName ? script.ScriptName : L"";
    const size_t dirLength = std::wcslen(dir);
    const size_t length = dirLength + 1 + std::wcslen(file);
    if (buffer) {
        std::wmemcpy(buffer, dir, dirLength);
        buffer[dirLength] = L'\\';
        // PutText also writes the terminator, which the directory copy above leaves out.
        PutText(buffer + dirLength + 1, file);
    }
    return length;
}



size_t GetWorkingDir(wchar_t* buffer, const wchar_t*) {
    // The directory can change between the sizing call and the writing one, so both ask
    // for the same fixed room.
    constexpr DWORD Room = MAX_PATH + 1;
    if (!buffer) return Room;
    const DWORD length = GetCurrentDirectoryW(Room, buffer);
    // Zero means failure, and a result of Room or more is the size that would have been needed,
    // not a written length. Both cases yield an empty text.
    if (length == 0 || length >= Room) {
        buffer[0] = L'\0';
        return 0;
    }
    return length;
}

size_t GetExitReason(wchar_t* buffer, const wchar_t*) {
    const wchar_t* text;
    switch (Script().ExitReasonCode) {
    case ExitReason::None: text = L""; break;
    case ExitReason::Error: text = L"Error"; break;
    case ExitReason::Logoff: text = L"Logoff"; break;
    case ExitReason::Shutdown: text = L"Shutdown"; break;
    case ExitReason::Menu: text = L"Menu"; break;
    case ExitReason::Exit: text = L"Exit"; break;
    case ExitReason::Reload: text = L"Reload"; break;
    case ExitReason::Single: text = L"Single"; break;
    // Any reason code without a case of its own reads as "Close".
    default: text = L"Close"; break;
    }
    return PutText(buffer, text);
}

constexpr size_t LongestName = 253;

// The variables this module answers itself: constants, the script's identity, and the names
// whose owners are not part of the program yet (they register real getters that replace these).
constexpr BuiltInVarRow OwnRows[] = {
    {L"A_EndChar",              GetEmpty},
    {L"A_ExitReason",           GetExitReason},
    {L"A_GuiControl",           GetEmpty},
    {L"A_IconFile",             GetEmpty},
    {L"A_IconNumber",           GetEmpty},
    {L"A_IconTip",              GetEmpty},
    {L"A_IsCompiled",           GetOne},
    {L"A_IsUnicode",            GetOne},
    {L"A_PriorHotkey",          GetEmpty},
    {L"A_PtrSize",              GetPtrSize},
    {L"A_ScriptDir",            GetScriptDir},
    {L"A_ScriptFullPath",       GetScriptFullPath},
    {L"A_ScriptName",           GetScriptName},
    {L"A_Space",                GetSpaceOrTab},
    {L"A_Tab",                  GetSpaceOrTab},
    {L"A_ThisHotkey",           GetEmpty},
    {L"A_ThisMenu",             GetEmpty},
    {L"A_ThisMenuItem",         GetEmpty},
    {L"A_ThisMenuItemPos",      GetEmpty},
    {L"A_TimeSincePriorHotkey", GetMinusOne},
    {L"A_TimeSinceThisHotkey",  GetMinusOne},
    {L"A_WorkingDir",           GetWorkingDir},
    {L"A_ZrbVersion",           GetVersion},
    {L"False",                  GetFalse},
    {L"True",                   GetTrue},
};


// Row name against name[0..length): <0, 0, >0.
int CompareRowName(const wchar_t* known, const wchar_t* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // A known name that ends first sorts before the longer one, so A_Tab comes before A_TabX.
        // The test also stops reads beyond its terminator.
        if (known[i] == L'\0') return -1;
        const wchar_t a = AsciiUpper(known[i]);
        const wchar_t b = AsciiUpper(name[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    // The first length characters matched; a known name that continues sorts after the wanted one.
    // The name itself need not be terminated.
    return known[length] == L'\0' ? 0 : 1;
}

bool SameName(const wchar_t* known, const wchar_t* name, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (known[i] == L'\0' || AsciiUpper(known[i]) != AsciiUpper(name[i])) return false;
    // Rejects a mere prefix: the 9 characters "Clipboard" do not match ClipboardAll.
    return known[length] == L'\0';
}

// Every registered row, sorted by name ignoring case: looked up by binary search for every
// variable a script or a function creates.
std::vector<BuiltInVarRow>& Registry() {
    // Built on first use, so registration works whatever the start-up order. Sorting must use the
    // same comparison as the search, or FindRow would miss rows.
    static std::vector<BuiltInVarRow> rows = [] {
        std::vector<BuiltInVarRow> own(std::begin(OwnRows), std::end(OwnRows));
        std::sort(own.begin(), own.end(), [](const BuiltInVarRow& a, const BuiltInVarRow& b) {
            return CompareRowName(a.Name, b.Name, wcslen(b.Name)) < 0;
        });
        return own;
    }();
    return rows;
}

// The returned pointer refers into the registry vector, and a later insertion may invalidate it;
// use it at once, as LookupBuiltInVar does by copying the getter.
const BuiltInVarRow* FindRow(const wchar_t* name, size_t length) {
    const std::vector<BuiltInVarRow>& rows = Registry();
    size_t low = 0;
    size_t high = rows.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int order = CompareRowName(rows[middle].Name, name, length);
        if (order == 0) return &rows[middle];
        if (order < 0) low = middle + 1; else high = middle;
    }
    return nullptr;
}

}  // namespace

const wchar_t* BuiltInVariableNameAt(size_t index) {
    const std::vector<BuiltInVarRow>& registry = Registry();
    // Positions follow the sorted order, so registering a new name shifts the index of those after
    // it.
    return index < registry.size() ? registry[index].Name : nullptr;
}

void RegisterBuiltInVars(const BuiltInVarRow* rows, size_t count) {
    std::vector<BuiltInVarRow>& registry = Registry();
    for (size_t i = 0; i < count; ++i) {
        const BuiltInVarRow& row = rows[i];
        const size_t length = wcslen(row.Name);
        // Finds the first row not below the new name, which is either the same name or the place
        // where insertion keeps the order.
        auto at = std::lower_bound(registry.begin(), registry.end(), row, [length](const BuiltInVarRow& known, const BuiltInVarRow& wanted) {
            return CompareRowName(known.Name, wanted.Name, length) < 0;
        });
        // A repeated name changes only the getter; the first spelling stays. Rows keep the name
        // pointer, not a copy, so the text must outlive the registry.
        if (at != registry.end() && CompareRowName(at->Name, row.Name, length) == 0) at->Getter = row.Getter;
        else registry.insert(at, row);
    }
}

BuiltInVarInfo LookupBuiltInVar(const wchar_t* name, size_t length) {
    BuiltInVarInfo info;
    if (!name || length == 0 || length > LongestName) return info;
    // The clipboard names are tested before the registry, so a row registered under either name
    // would not be reached.
    if (SameName(L"Clipboard", name, length)) {
        info.Kind = KindClipboard;
    } else if (SameName(L"ClipboardAll", name, length)) {
        info.Kind = KindClipboardAll;
    } else if (const BuiltInVarRow* row = FindRow(name, length)) {
        info.Kind = KindBuiltIn;
        info.Getter = row->Getter;
    }
    return info;
}

bool IsBuiltInVariableName(const wchar_t* name, size_t length) {
    if (!name || length == 0 || length > LongestName) return false;
    // ErrorLevel needs its own test because it is reserved without having a row in the table here.
    return SameName(L"ErrorLevel", name, length) || LookupBuiltInVar(name, length).Kind != KindNormal;
}

bool IsLoopIndexName(const ScriptVar* var) {
    if (var->Kind != KindBuiltIn || !var->Name) return false;
    const wchar_t* name = var->Name;
    static const wchar_t wanted[] = L"a_index";
    size_t i = 0;
    // A shorter name fails on its terminator, which ends the loop before anything beyond it is
    // read.
    for (; wanted[i]; ++i)
        if (AsciiLower(name[i]) != wanted[i]) return false;
    return name[i] == L'\0';
}
