#include "values/builtin_vars.h"

#include <windows.h>

#include <cwchar>

#include "core/script_context.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"
#include "gui/tray_icon.h"
#include "loader/functions.h"
#include "loader/labels.h"
#include "loader/script_line.h"
#include "values/builtin_vars_internal.h"

namespace builtin_vars {

size_t PutText(wchar_t* buffer, const wchar_t* text) {
    if (!text) text = L"";
    const size_t length = std::wcslen(text);
    if (buffer) std::wmemcpy(buffer, text, length + 1);
    return length;
}

size_t PutBounded(wchar_t* buffer, size_t bound, const wchar_t* text) {
    return buffer ? PutText(buffer, text) : bound;
}

size_t PutDecimal(wchar_t* buffer, int64_t value) {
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
    if (format == L'h' || format == L'H') {
        // 'h' would put a minus sign before the magnitude: these values are unsigned.
        return FormatInteger(int64_t(value), format, buffer, MaxIntegerTextLength + 1);
    }
    return FormatInteger(int64_t(value), L'd', buffer, MaxIntegerTextLength + 1);
}

wchar_t NameLetter(const wchar_t* name, size_t position) {
    if (!name) return L'\0';
    for (size_t i = 0; i < position; ++i)
        if (name[i] == L'\0') return L'\0';
    const wchar_t c = name[position];
    return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
}

// ---- Constants ----

size_t GetTrue(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"1"); }
size_t GetFalse(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"0"); }
size_t GetOne(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"1"); }
size_t GetPtrSize(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"4"); }
size_t GetEmpty(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L""); }
size_t GetMinusOne(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"-1"); }
size_t GetVersion(wchar_t* buffer, const wchar_t*) { return PutText(buffer, L"4.2.17.03.Q21"); }

size_t GetSpaceOrTab(wchar_t* buffer, const wchar_t* name) {
    return PutText(buffer, NameLetter(name, 5) == L'C' ? L" " : L"\t");
}

// ---- The script and the line being executed ----

size_t GetScriptName(wchar_t* buffer, const wchar_t*) { return PutText(buffer, Script().ScriptName); }

size_t GetScriptDir(wchar_t* buffer, const wchar_t*) {
    const wchar_t* dir = Script().ScriptDir ? Script().ScriptDir : L"";
    size_t length = PutText(buffer, dir);
    if (Script().LegacyDialect && !(length && dir[length - 1] == L'\\')) {
        if (buffer) {
            buffer[length] = L'\\';
            buffer[length + 1] = L'\0';
        }
        ++length;
    }
    return length;
}

size_t GetScriptFullPath(wchar_t* buffer, const wchar_t*) {
    const ScriptContext& script = Script();
    if (script.ScriptFullPath) return PutText(buffer, script.ScriptFullPath);
    const wchar_t* dir = script.ScriptDir ? script.ScriptDir : L"";
    const wchar_t* file = script.ScriptName ? script.ScriptName : L"";
    const size_t dirLength = std::wcslen(dir);
    const size_t length = dirLength + 1 + std::wcslen(file);
    if (buffer) {
        std::wmemcpy(buffer, dir, dirLength);
        buffer[dirLength] = L'\\';
        PutText(buffer + dirLength + 1, file);
    }
    return length;
}

size_t GetLineNumber(wchar_t* buffer, const wchar_t*) {
    const ScriptLine* line = CurrentLine();
    return PutDecimal(buffer, line ? int64_t(line->PhysicalLine) : 0);
}

size_t GetLineFile(wchar_t* buffer, const wchar_t*) {
    const ScriptLine* line = CurrentLine();
    const auto& files = Script().FileNames;
    if (!line || line->SourceIndex >= files.size()) return PutText(buffer, L"");
    return PutText(buffer, files[line->SourceIndex]);
}

size_t GetWorkingDir(wchar_t* buffer, const wchar_t*) {
    // The directory can change between the sizing call and the writing one, so both ask
    // for the same fixed room.
    constexpr DWORD Room = MAX_PATH + 1;
    if (!buffer) return Room;
    const DWORD length = GetCurrentDirectoryW(Room, buffer);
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
    default: text = L"Close"; break;
    }
    return PutText(buffer, text);
}

size_t GetIsSuspended(wchar_t* buffer, const wchar_t*) { return PutText(buffer, ScriptSuspended() ? L"1" : L"0"); }
size_t GetIconHidden(wchar_t* buffer, const wchar_t*) { return PutText(buffer, TrayIconShown() ? L"0" : L"1"); }

// ---- The current thread's settings ----

size_t GetIndex(wchar_t* buffer, const wchar_t*) { return PutFormatted(buffer, CurrentThread().LoopIndex); }

size_t GetBatchLines(wchar_t* buffer, const wchar_t*) {
    const ThreadState& thread = CurrentThread();
    if (thread.BatchIntervalMs < 0) return PutFormatted(buffer, thread.LinesPerBatch);
    if (!buffer) return MaxIntegerTextLength + 2;
    const size_t length = FormatInteger(thread.BatchIntervalMs, L'd', buffer, MaxIntegerTextLength + 1);
    buffer[length] = L'm';
    buffer[length + 1] = L's';
    buffer[length + 2] = L'\0';
    return length + 2;
}

size_t GetTitleMatchMode(wchar_t* buffer, const wchar_t*) {
    const int mode = CurrentThread().TitleMatchMode;
    if (mode == 4) return PutText(buffer, L"RegEx");
    return PutDecimal(buffer, mode);
}

size_t GetTitleMatchModeSpeed(wchar_t* buffer, const wchar_t*) {
    return PutText(buffer, CurrentThread().FastTitleSearch ? L"Fast" : L"Slow");
}

size_t GetDetectHiddenWindows(wchar_t* buffer, const wchar_t*) {
    return PutText(buffer, CurrentThread().DetectHiddenWindows ? L"On" : L"Off");
}
size_t GetDetectHiddenText(wchar_t* buffer, const wchar_t*) {
    return PutText(buffer, CurrentThread().DetectHiddenText ? L"On" : L"Off");
}
size_t GetAutoTrim(wchar_t* buffer, const wchar_t*) {
    return PutText(buffer, CurrentThread().AutoTrim ? L"On" : L"Off");
}

size_t GetStringCaseSense(wchar_t* buffer, const wchar_t*) {
    switch (CurrentThread().CaseSenseMode) {
    case 1: return PutText(buffer, L"On");
    case 2: return PutText(buffer, L"Locale");
    default: return PutText(buffer, L"Off");
    }
}

size_t GetFormatInteger(wchar_t* buffer, const wchar_t*) {
    const wchar_t letter[2] = {CurrentNumberFormat().IntegerFormat, L'\0'};
    return PutText(buffer, letter);
}

size_t GetFormatFloat(wchar_t* buffer, const wchar_t*) {
    const wchar_t* format = CurrentNumberFormat().FloatFormat;
    if (*format == L'%') ++format;
    size_t length = wcsnlen(format, FloatFormatCapacity);
    if (length && (format[length - 1] == L'f' || format[length - 1] == L'F')) --length;
    if (buffer) {
        std::wmemcpy(buffer, format, length);
        buffer[length] = L'\0';
    }
    return length;
}

size_t GetKeyDelay(wchar_t* buffer, const wchar_t*) { return PutDecimal(buffer, CurrentThread().KeyDelay); }
size_t GetWinDelay(wchar_t* buffer, const wchar_t*) { return PutDecimal(buffer, CurrentThread().WinDelay); }
size_t GetControlDelay(wchar_t* buffer, const wchar_t*) { return PutDecimal(buffer, CurrentThread().ControlDelay); }
size_t GetMouseDelay(wchar_t* buffer, const wchar_t*) { return PutDecimal(buffer, CurrentThread().MouseDelay); }
size_t GetDefaultMouseSpeed(wchar_t* buffer, const wchar_t*) {
    return PutDecimal(buffer, CurrentThread().DefaultMouseSpeed);
}

size_t GetIsPaused(wchar_t* buffer, const wchar_t*) {
    const ThreadState* interrupted = UnderlyingThread();
    return PutText(buffer, interrupted && interrupted->IsPaused ? L"1" : L"0");
}

size_t GetIsCritical(wchar_t* buffer, const wchar_t*) {
    const ThreadState& thread = CurrentThread();
    return PutDecimal(buffer, thread.IsCritical ? thread.PeekIntervalMs : 0);
}

size_t GetFileEncoding(wchar_t* buffer, const wchar_t*) {
    const uint32_t setting = uint32_t(CurrentThread().FileEncoding);
    const bool raw = (setting & 0x80000000u) != 0;
    const uint32_t codePage = setting & 0x7FFFFFFFu;
    if (codePage == 0) return PutText(buffer, L"");
    if (codePage == 1200) return PutText(buffer, raw ? L"UTF-16-RAW" : L"UTF-16");
    if (codePage == 65001) return PutText(buffer, raw ? L"UTF-8-RAW" : L"UTF-8");
    if (!buffer) return 2 + MaxIntegerTextLength;
    buffer[0] = L'C';
    buffer[1] = L'P';
    return 2 + FormatInteger(codePage, L'd', buffer + 2, MaxIntegerTextLength + 1);
}

size_t GetLastError(wchar_t* buffer, const wchar_t*) { return PutDecimal(buffer, CurrentThread().LastError); }

size_t GetEventInfo(wchar_t* buffer, const wchar_t*) {
    // The same unsigned value the evaluator reads without this getter.
    return PutHexAware(buffer, uint32_t(CurrentThread().EventInfo));
}

size_t GetThisFunc(wchar_t* buffer, const wchar_t*) {
    const ThreadState& thread = CurrentThread();
    const ScriptFunc* func = thread.ActiveFunc ? thread.ActiveFunc : thread.SuspendedFunc;
    return PutText(buffer, func ? func->Name : L"");
}

size_t GetThisLabel(wchar_t* buffer, const wchar_t*) {
    const ScriptLabel* label = CurrentThread().ActiveLabel;
    return PutText(buffer, label ? label->Name : L"");
}

// A_Gui, A_GuiWidth, A_GuiHeight, A_GuiX, A_GuiY: told apart by the letter after "A_Gui".
size_t GetGui(wchar_t* buffer, const wchar_t* name) {
    const ThreadState& thread = CurrentThread();
    switch (NameLetter(name, 5)) {
    case L'W': return PutDecimal(buffer, uint32_t(thread.GuiX) & 0xFFFF);
    case L'H': return PutDecimal(buffer, (uint32_t(thread.GuiX) >> 16) & 0xFFFF);
    case L'X': return PutDecimal(buffer, thread.GuiX);
    case L'Y': return PutDecimal(buffer, thread.GuiY);
    default:
        // The record numbers windows from 0, with 99 for none; scripts count from 1.
        if (thread.EventGuiNumber < 0 || thread.EventGuiNumber >= 99) return PutText(buffer, L"");
        return PutDecimal(buffer, thread.EventGuiNumber + 1);
    }
}

size_t GetGuiEvent(wchar_t* buffer, const wchar_t*) {
    static const wchar_t* const Names[] = {L"", L"Normal", L"DoubleClick", L"RightClick", L"ColClick"};
    const int32_t code = CurrentThread().GuiEvent;
    if (code >= 0 && code <= 4) return PutText(buffer, Names[code]);
    // Code 5 lists the dropped files, which the GUI windows keep; until they exist there
    // are none.
    if (code == 5) return PutText(buffer, L"");
    const wchar_t letter[2] = {wchar_t(code), L'\0'};
    return PutText(buffer, letter);
}

}  // namespace builtin_vars

namespace {

using namespace builtin_vars;

constexpr size_t LongestName = 253;

struct BuiltInVarRow {
    const wchar_t* Name;  // full name as scripts write it, e.g. A_Index
    BuiltInGetter Getter;
};

// One row per name, sorted by name ignoring case (looked up by binary search on every
// variable a function creates); a getter may serve several rows and tells them apart by
// letters of the name. Rows without a getter of their own (GetEmpty, GetMinusOne) stand
// for events no thread has recorded. The terminating row has no name.
constexpr BuiltInVarRow BuiltInVars[] = {
    {L"A_AppData",              GetShellFolder},
    {L"A_AppDataCommon",        GetShellFolder},
    {L"A_AutoTrim",             GetAutoTrim},
    {L"A_BatchLines",           GetBatchLines},
    {L"A_CaretX",               GetCaret},
    {L"A_CaretY",               GetCaret},
    {L"A_ComputerName",         GetUserOrComputerName},
    {L"A_ControlDelay",         GetControlDelay},
    {L"A_Cursor",               GetCursor},
    {L"A_DD",                   GetDatePart},
    {L"A_DDD",                  GetDateName},
    {L"A_DDDD",                 GetDateName},
    {L"A_DefaultMouseSpeed",    GetDefaultMouseSpeed},
    {L"A_Desktop",              GetShellFolder},
    {L"A_DesktopCommon",        GetShellFolder},
    {L"A_DetectHiddenText",     GetDetectHiddenText},
    {L"A_DetectHiddenWindows",  GetDetectHiddenWindows},
    {L"A_EndChar",              GetEmpty},
    {L"A_EventInfo",            GetEventInfo},
    {L"A_ExitReason",           GetExitReason},
    {L"A_FileEncoding",         GetFileEncoding},
    {L"A_FormatFloat",          GetFormatFloat},
    {L"A_FormatInteger",        GetFormatInteger},
    {L"A_Gui",                  GetGui},
    {L"A_GuiControl",           GetEmpty},
    {L"A_GuiControlEvent",      GetGuiEvent},
    {L"A_GuiEvent",             GetGuiEvent},
    {L"A_GuiHeight",            GetGui},
    {L"A_GuiWidth",             GetGui},
    {L"A_GuiX",                 GetGui},
    {L"A_GuiY",                 GetGui},
    {L"A_Hour",                 GetDatePart},
    {L"A_IconFile",             GetEmpty},
    {L"A_IconHidden",           GetIconHidden},
    {L"A_IconNumber",           GetEmpty},
    {L"A_IconTip",              GetEmpty},
    {L"A_Index",                GetIndex},
    {L"A_IPAddress1",           GetIPAddress},
    {L"A_IPAddress2",           GetIPAddress},
    {L"A_IPAddress3",           GetIPAddress},
    {L"A_IPAddress4",           GetIPAddress},
    {L"A_IsAdmin",              GetIsAdmin},
    {L"A_IsCompiled",           GetOne},
    {L"A_IsCritical",           GetIsCritical},
    {L"A_IsPaused",             GetIsPaused},
    {L"A_IsSuspended",          GetIsSuspended},
    {L"A_IsUnicode",            GetOne},
    {L"A_KeyDelay",             GetKeyDelay},
    {L"A_Language",             GetLanguage},
    {L"A_LastError",            GetLastError},
    {L"A_LineFile",             GetLineFile},
    {L"A_LineNumber",           GetLineNumber},
    {L"A_LoopField",            GetLoopField},
    {L"A_LoopFileAttrib",       GetLoopFileAttrib},
    {L"A_LoopFileDir",          GetLoopFileDir},
    {L"A_LoopFileExt",          GetLoopFileExt},
    {L"A_LoopFileFullPath",     GetLoopFileFullPath},
    {L"A_LoopFileLongPath",     GetLoopFileLongPath},
    {L"A_LoopFileName",         GetLoopFileName},
    {L"A_LoopFileShortName",    GetLoopFileShortName},
    {L"A_LoopFileShortPath",    GetLoopFileShortPath},
    {L"A_LoopFileSize",         GetLoopFileSize},
    {L"A_LoopFileSizeKB",       GetLoopFileSize},
    {L"A_LoopFileSizeMB",       GetLoopFileSize},
    {L"A_LoopFileTimeAccessed", GetLoopFileTime},
    {L"A_LoopFileTimeCreated",  GetLoopFileTime},
    {L"A_LoopFileTimeModified", GetLoopFileTime},
    {L"A_LoopReadLine",         GetLoopReadLine},
    {L"A_LoopRegKey",           GetLoopRegKey},
    {L"A_LoopRegName",          GetLoopRegName},
    {L"A_LoopRegSubKey",        GetLoopRegSubKey},
    {L"A_LoopRegTimeModified",  GetLoopRegTimeModified},
    {L"A_LoopRegType",          GetLoopRegType},
    {L"A_MDay",                 GetDatePart},
    {L"A_Min",                  GetDatePart},
    {L"A_MM",                   GetDatePart},
    {L"A_MMM",                  GetDateName},
    {L"A_MMMM",                 GetDateName},
    {L"A_Mon",                  GetDatePart},
    {L"A_MouseDelay",           GetMouseDelay},
    {L"A_MSec",                 GetMSec},
    {L"A_MyDocuments",          GetMyDocuments},
    {L"A_Now",                  GetNow},
    {L"A_NowUTC",               GetNow},
    {L"A_NumBatchLines",        GetBatchLines},
    {L"A_OSType",               GetOSType},
    {L"A_OSVersion",            GetOSVersion},
    {L"A_PriorHotkey",          GetEmpty},
    {L"A_ProgramFiles",         GetProgramFiles},
    {L"A_Programs",             GetShellFolder},
    {L"A_ProgramsCommon",       GetShellFolder},
    {L"A_PtrSize",              GetPtrSize},
    {L"A_ScreenHeight",         GetScreenSize},
    {L"A_ScreenWidth",          GetScreenSize},
    {L"A_ScriptDir",            GetScriptDir},
    {L"A_ScriptFullPath",       GetScriptFullPath},
    {L"A_ScriptName",           GetScriptName},
    {L"A_Sec",                  GetDatePart},
    {L"A_Space",                GetSpaceOrTab},
    {L"A_StartMenu",            GetShellFolder},
    {L"A_StartMenuCommon",      GetShellFolder},
    {L"A_Startup",              GetShellFolder},
    {L"A_StartupCommon",        GetShellFolder},
    {L"A_StringCaseSense",      GetStringCaseSense},
    {L"A_Tab",                  GetSpaceOrTab},
    {L"A_Temp",                 GetTemp},
    {L"A_ThisFunc",             GetThisFunc},
    {L"A_ThisHotkey",           GetEmpty},
    {L"A_ThisLabel",            GetThisLabel},
    {L"A_ThisMenu",             GetEmpty},
    {L"A_ThisMenuItem",         GetEmpty},
    {L"A_ThisMenuItemPos",      GetEmpty},
    {L"A_TickCount",            GetTickCount},
    {L"A_TimeIdle",             GetTimeIdle},
    {L"A_TimeIdlePhysical",     GetTimeIdle},
    {L"A_TimeSincePriorHotkey", GetMinusOne},
    {L"A_TimeSinceThisHotkey",  GetMinusOne},
    {L"A_TitleMatchMode",       GetTitleMatchMode},
    {L"A_TitleMatchModeSpeed",  GetTitleMatchModeSpeed},
    {L"A_UserName",             GetUserOrComputerName},
    {L"A_WDay",                 GetWDay},
    {L"A_WinDelay",             GetWinDelay},
    {L"A_WinDir",               GetWinDir},
    {L"A_WorkingDir",           GetWorkingDir},
    {L"A_YDay",                 GetYDay},
    {L"A_Year",                 GetDatePart},
    {L"A_YWeek",                GetYWeek},
    {L"A_YYYY",                 GetDatePart},
    {L"A_ZrbPath",              GetZrbPath},
    {L"A_ZrbVersion",           GetVersion},
    {L"ComSpec",                GetComSpec},
    {L"False",                  GetFalse},
    {L"ProgramFiles",           GetProgramFiles},
    {L"True",                   GetTrue},
    {nullptr, nullptr},
};
constexpr size_t BuiltInVarCount = sizeof(BuiltInVars) / sizeof(BuiltInVars[0]) - 1;

constexpr wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c; }

// Row name against name[0..length): <0, 0, >0.
constexpr int CompareRowName(const wchar_t* known, const wchar_t* name, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (known[i] == L'\0') return -1;
        const wchar_t a = AsciiUpper(known[i]);
        const wchar_t b = AsciiUpper(name[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return known[length] == L'\0' ? 0 : 1;
}

constexpr size_t TextLength(const wchar_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

constexpr bool RowsSorted() {
    for (size_t i = 1; i < BuiltInVarCount; ++i)
        if (CompareRowName(BuiltInVars[i - 1].Name, BuiltInVars[i].Name, TextLength(BuiltInVars[i].Name)) >= 0)
            return false;
    return true;
}
static_assert(RowsSorted(), "built-in variable rows must be sorted by name, ignoring case");

bool SameName(const wchar_t* known, const wchar_t* name, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (known[i] == L'\0' || AsciiUpper(known[i]) != AsciiUpper(name[i])) return false;
    return known[length] == L'\0';
}

const BuiltInVarRow* FindRow(const wchar_t* name, size_t length) {
    size_t low = 0;
    size_t high = BuiltInVarCount;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int order = CompareRowName(BuiltInVars[middle].Name, name, length);
        if (order == 0) return &BuiltInVars[middle];
        if (order < 0) low = middle + 1; else high = middle;
    }
    return nullptr;
}

}  // namespace

const wchar_t* BuiltInVariableNameAt(size_t index) {
    return index < BuiltInVarCount ? BuiltInVars[index].Name : nullptr;
}

BuiltInVarInfo LookupBuiltInVar(const wchar_t* name, size_t length) {
    BuiltInVarInfo info;
    if (!name || length == 0 || length > LongestName) return info;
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
    return SameName(L"ErrorLevel", name, length) || LookupBuiltInVar(name, length).Kind != KindNormal;
}

bool IsLoopIndexVar(const ScriptVar& var) { return var.Kind == KindBuiltIn && var.Getter == GetIndex; }
