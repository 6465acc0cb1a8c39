// WinGet: a window's handle, process, state, controls, styles and layered attributes, and
// the count and list of all matching windows.
#include <cwchar>
#include <string>
#include <vector>

#include "base/messages.h"
#include "commands/process_commands.h"
#include "core/error_report.h"
#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/script_var.h"
#include "windows/command_support.h"
#include "windows/layered_windows.h"
#include "commands/command_routines.h"

namespace {

// None is not a sub-command: ParseCmd returns it for an unknown word, and WinGetCommand turns it
// into an error.
enum class WinGetCmd { Id, IdLast, Pid, ProcessName, Count, List, MinMax, ControlList, ControlListHwnd, Style, ExStyle,
                       Transparent, TransColor, None };

WinGetCmd ParseCmd(const wchar_t* word) {
    struct Row { const wchar_t* Word; WinGetCmd Value; };
    // The empty word is a row of its own, so leaving the parameter out asks for the ID.
    static const Row rows[] = {
        {L"", WinGetCmd::Id}, {L"ID", WinGetCmd::Id}, {L"IDLast", WinGetCmd::IdLast}, {L"PID", WinGetCmd::Pid},
        {L"ProcessName", WinGetCmd::ProcessName}, {L"Count", WinGetCmd::Count}, {L"List", WinGetCmd::List},
        {L"MinMax", WinGetCmd::MinMax}, {L"ControlList", WinGetCmd::ControlList},
        {L"ControlListHwnd", WinGetCmd::ControlListHwnd}, {L"Style", WinGetCmd::Style},
        {L"ExStyle", WinGetCmd::ExStyle}, {L"Transparent", WinGetCmd::Transparent},
        {L"TransColor", WinGetCmd::TransColor},
    };
    for (const Row& row : rows)
        if (EqualsWord(word, row.Word)) return row.Value;
    return WinGetCmd::None;
}

// The executable's file name, as the process commands find it.
std::wstring ProcessNameOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    std::wstring name;
    // The process id stays 0 if the window has gone in the meantime. That case and a process that
    // is not found both give an empty name.
    if (!pid || !FindProcess(std::to_wstring(pid).c_str(), &name)) return std::wstring();
    return name;
}

// Every match of the criteria, in enumeration order.
std::vector<HWND> AllMatches(const WindowTexts& texts, bool& single) {
    std::vector<HWND> matches;
    // The active window's title, or no criteria at all, can mean one window at most. TargetWindow
    // finds it, so Count is then 0 or 1 and List has at most one element.
    single = IsActiveWindowTitle(texts) || AllTextsEmpty(texts);
    if (single) {
        if (HWND window = TargetWindow(texts)) matches.push_back(window);
        return matches;
    }
    auto* criteria = new WindowCriteria;
    // Criteria that cannot be parsed skip the search and leave the list empty, which the script
    // sees as a count of 0.
    if (ParseWindowCriteria(*criteria, CurrentThread(), texts)) {
        criteria->FindLast = true;
        // The search writes through this pointer into the local vector, so it has to be finished
        // before the vector is returned.
        criteria->MatchList = &matches;
        SearchTopLevelWindows(*criteria);
    }
    delete criteria;
    return matches;
}

// The pseudo-array: the base variable holds the count, base1 .. baseN the handles, made
// local or global as the base is.
ExecResult StoreList(ScriptVar* base, const std::vector<HWND>& windows) {
    if (!base) return ExecResult::Ok;
    // The count is stored first. For three windows and the variable "id", id becomes 3 and id1 to
    // id3 get the handles. Elements beyond the count are not touched, so after a shorter list the
    // count tells which ones are current.
    if (base->AssignInteger(int64_t(windows.size())) != ExecResult::Ok) return ExecResult::Fail;
    const ScopeRequest scope = base->IsLocal ? ScopeRequest::LocalIfFunction : ScopeRequest::GlobalOnly;
    const std::wstring prefix = VarName(base);
    for (size_t i = 0; i < windows.size(); ++i) {
        const std::wstring name = prefix + std::to_wstring(i + 1);
        ScriptVar* element = ResolveVariable(name.c_str(), name.size(), scope);
        if (!element) return ExecResult::Fail;
        if (element->AssignInteger(int64_t(reinterpret_cast<uintptr_t>(windows[i]))) != ExecResult::Ok) return ExecResult::Fail;
    }
    return ExecResult::Ok;
}

std::wstring ControlListText(HWND window, bool handles) {
    std::wstring list;
    // Ordinals per class, counted in the same walk.
    std::vector<std::pair<std::wstring, int>> counts;
    for (HWND child : DescendantsOf(window)) {
        // The line feed goes before each entry but the first, so the list does not end with one.
        if (!list.empty()) list += L'\n';
        if (handles) {
            list += HandleText(child);
            continue;
        }
        wchar_t name[ClassNameChars + 1];
        const int length = GetClassNameW(child, name, int(ClassNameChars + 1));
        const std::wstring cls(name, length > 0 ? size_t(length) : 0);
        // 0 means that the class has not been seen yet. Children of the classes Button, Edit and
        // Button, in that order, become Button1, Edit1 and Button2. The numbers follow the order
        // of the walk, so a change of that order would rename controls.
        int ordinal = 0;
        for (auto& count : counts)
            if (count.first == cls) ordinal = ++count.second;
        if (!ordinal) counts.emplace_back(cls, ordinal = 1);
        list += cls + std::to_wstring(ordinal);
    }
    return list;
}

std::wstring Hex(const wchar_t* format, unsigned value) {
    // The longest text the callers' formats make is ten characters, such as 0x80000000, which fits
    // with its terminator.
    wchar_t text[16];
    std::swprintf(text, 16, format, value);
    return text;
}

}  // namespace

ExecResult WinGetCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    const WinGetCmd cmd = ParseCmd(ArgText(1));
    // An unknown sub-command is reported before any window is looked for, whether or not one would
    // match.
    if (cmd == WinGetCmd::None)
        return ReportThreadError(line, Msg::Param2Invalid, ArgText(1));
    const WindowTexts texts = TextsAt(2, 3, 4, 5);

    // These two are handled before the single lookup because finding nothing is a valid answer for
    // them: they store 0, where the sub-commands below store an empty text.
    if (cmd == WinGetCmd::Count || cmd == WinGetCmd::List) {
        bool single = false;
        const std::vector<HWND> matches = AllMatches(texts, single);
        if (cmd == WinGetCmd::Count) return AssignOutputInteger(out, int64_t(matches.size()));
        return StoreList(out, matches);
    }
    // IDLast searches with the third argument true, as WinActivateBottom does. If the texts name
    // the active window or are all empty, there is nothing to choose between, and TargetWindow
    // serves as it does for ID.
    HWND window = cmd == WinGetCmd::IdLast && !IsActiveWindowTitle(texts) && !AllTextsEmpty(texts)
                      ? FindWindowMatch(texts, CurrentThread(), true)
                      : TargetWindow(texts);
    if (!window) return AssignOutput(out, L"");
    switch (cmd) {
    case WinGetCmd::Id:
    case WinGetCmd::IdLast: return AssignOutput(out, HandleText(window));
    case WinGetCmd::Pid: {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        return AssignOutputInteger(out, pid);
    }
    case WinGetCmd::ProcessName: return AssignOutput(out, ProcessNameOf(window));
    // 1 is maximized, -1 minimized and 0 neither.
    case WinGetCmd::MinMax: return AssignOutputInteger(out, IsZoomed(window) ? 1 : IsIconic(window) ? -1 : 0);
    case WinGetCmd::ControlList:
    case WinGetCmd::ControlListHwnd:
        return AssignOutput(out, ControlListText(window, cmd == WinGetCmd::ControlListHwnd));
    // The cast to unsigned keeps a style with its top bit set, such as WS_POPUP, printed as
    // 0x80000000.
    case WinGetCmd::Style: return AssignOutput(out, Hex(L"0x%08X", unsigned(GetWindowLongW(window, GWL_STYLE))));
    case WinGetCmd::ExStyle: return AssignOutput(out, Hex(L"0x%08X", unsigned(GetWindowLongW(window, GWL_EXSTYLE))));
    case WinGetCmd::Transparent:
    case WinGetCmd::TransColor: {
        const LayeredWindowCalls& calls = LayeredCalls();
        COLORREF key = 0;
        BYTE alpha = 0;
        DWORD flags = 0;
        // The call fails for a window without layered attributes, and the pointer may be null.
        // Both cases give an empty text.
        if (!calls.Get || !calls.Get(window, &key, &alpha, &flags)) return AssignOutput(out, L"");
        // The alpha value counts only if its flag is set. An empty text keeps "no transparency
        // set" apart from 0, which is fully transparent.
        if (cmd == WinGetCmd::Transparent)
            return (flags & LWA_ALPHA) ? AssignOutputInteger(out, alpha) : AssignOutput(out, L"");
        if (!(flags & LWA_COLORKEY)) return AssignOutput(out, L"");
        // A COLORREF holds red in its lowest byte, while the script's colours hold it in the
        // highest. Pure red is 0x0000FF in `key` and comes out as 0xFF0000.
        const unsigned rgb = (GetRValue(key) << 16) | (GetGValue(key) << 8) | GetBValue(key);
        return AssignOutput(out, Hex(L"0x%06X", rgb));
    }
    default: return ExecResult::Ok;
    }
}
