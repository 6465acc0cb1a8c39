// The built-in variables of the current thread: its settings, its loop index, the label,
// function and event it runs for.
#include "events/thread_vars.h"

#include <cwchar>

#include "events/thread_state.h"
#include "names/functions.h"
#include "names/labels.h"
#include "values/builtin_var_text.h"
#include "values/builtin_vars.h"
#include "values/number_text.h"

namespace {

using namespace builtin_vars;

// IsLoopIndexVar recognises the variable by this function's address, so A_Index needs this getter
// to itself.
size_t GetIndex(wchar_t* buffer, const wchar_t*) { return PutFormatted(buffer, CurrentThread().LoopIndex); }

// Two settings share this variable. A BatchIntervalMs of 0 or more wins and is shown with its
// unit, so 10 gives "10ms"; a negative one means the line count applies and LinesPerBatch is given
// instead.
size_t GetBatchLines(wchar_t* buffer, const wchar_t*) {
    const ThreadState& thread = CurrentThread();
    if (thread.BatchIntervalMs < 0) return PutFormatted(buffer, thread.LinesPerBatch);
    // Without a buffer the caller only asks for room, so this is an upper bound: the longest
    // integer plus two characters for the unit. The filling call may return less.
    if (!buffer) return MaxIntegerTextLength + 2;
    // The returned digit count is where the unit goes. For 10 it is 2, so the letters land at 2
    // and 3, the terminator at 4, and the result is 4.
    const size_t length = FormatInteger(thread.BatchIntervalMs, L'd', buffer, MaxIntegerTextLength + 1);
    buffer[length] = L'm';
    buffer[length + 1] = L's';
    buffer[length + 2] = L'\0';
    return length + 2;
}

// Mode 4 is the one mode with a word for a value; the others are given as their number.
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

// Modes 1 and 2 have words of their own, and whatever else the field holds reads as "Off".
size_t GetStringCaseSense(wchar_t* buffer, const wchar_t*) {
    switch (CurrentThread().CaseSenseMode) {
    case 1: return PutText(buffer, L"On");
    case 2: return PutText(buffer, L"Locale");
    default: return PutText(buffer, L"Off");
    }
}

size_t GetFormatInteger(wchar_t* buffer, const wchar_t*) {
    // The setting is a single letter, so it is made into a terminated string before it can be put
    // as text.
    const wchar_t letter[2] = {CurrentNumberFormat().IntegerFormat, L'\0'};
    return PutText(buffer, letter);
}

size_t GetFormatFloat(wchar_t* buffer, const wchar_t*) {
    // The stored format is a whole printf specification, while scripts see only its middle:
    // "%0.6f" is given as "0.6".
    const wchar_t* format = CurrentNumberFormat().FloatFormat;
    if (*format == L'%') ++format;
    size_t length = wcsnlen(format, FloatFormatCapacity);
    // The length is tested first because nothing may be left after the percent sign, and the index
    // would then fall before the start of the text.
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

// The thread that evaluates this variable is itself running, so the question is put to the thread
// beneath it. With no thread beneath, the answer is "0".
size_t GetIsPaused(wchar_t* buffer, const wchar_t*) {
    const ThreadState* interrupted = UnderlyingThread();
    return PutText(buffer, interrupted && interrupted->IsPaused ? L"1" : L"0");
}

// The value does double duty: 0 for a thread that is not critical, otherwise its message check
// interval in milliseconds.
size_t GetIsCritical(wchar_t* buffer, const wchar_t*) {
    const ThreadState& thread = CurrentThread();
    return PutDecimal(buffer, thread.IsCritical ? thread.PeekIntervalMs : 0);
}

size_t GetFileEncoding(wchar_t* buffer, const wchar_t*) {
    // The top bit marks a raw encoding and the low 31 bits hold the code page, so 0x80000000
    // combined with 65001 gives "UTF-8-RAW". The unsigned cast keeps the sign out of the masking.
    const uint32_t setting = uint32_t(CurrentThread().FileEncoding);
    const bool raw = (setting & 0x80000000u) != 0;
    const uint32_t codePage = setting & 0x7FFFFFFFu;
    if (codePage == 0) return PutText(buffer, L"");
    if (codePage == 1200) return PutText(buffer, raw ? L"UTF-16-RAW" : L"UTF-16");
    if (codePage == 65001) return PutText(buffer, raw ? L"UTF-8-RAW" : L"UTF-8");
    // Other code pages are "CP" and the number, so 1252 gives "CP1252" with length 6. The raw bit
    // does not show in this form.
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
    // A Gosub to a label outside every function clears ActiveFunc and moves the function to
    // SuspendedFunc. Looking there second lets such a subroutine still name the function that
    // called it.
    const ScriptFunc* func = thread.ActiveFunc ? thread.ActiveFunc : thread.SuspendedFunc;
    return PutText(buffer, func ? func->Name : L"");
}

size_t GetThisLabel(wchar_t* buffer, const wchar_t*) {
    // RunLabel and Goto set this label. It is null in a thread that has entered no label, which
    // reads as empty.
    const ScriptLabel* label = CurrentThread().ActiveLabel;
    return PutText(buffer, label ? label->Name : L"");
}

// A_Gui, A_GuiWidth, A_GuiHeight, A_GuiX, A_GuiY: told apart by the letter after "A_Gui".
size_t GetGui(wchar_t* buffer, const wchar_t* name) {
    // For the width and height, GuiX holds both sizes packed, width in the low 16 bits and height
    // in the high 16: 0x012C0190 gives 400 and 300. For A_GuiX the same field is read whole as a
    // coordinate.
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
    // Codes 0 to 4 index the table, so a new name needs the range test below widened with it. A
    // code above 5 is itself the character to give: 75 gives "K".
    const int32_t code = CurrentThread().GuiEvent;
    if (code >= 0 && code <= 4) return PutText(buffer, Names[code]);
    // Code 5 lists the dropped files, which the GUI windows keep; until they exist there
    // are none.
    if (code == 5) return PutText(buffer, L"");
    const wchar_t letter[2] = {wchar_t(code), L'\0'};
    return PutText(buffer, letter);
}

// The rows this module registers.
constexpr BuiltInVarRow ThreadRows[] = {
    {L"A_AutoTrim",            GetAutoTrim},
    {L"A_BatchLines",          GetBatchLines},
    {L"A_ControlDelay",        GetControlDelay},
    {L"A_DefaultMouseSpeed",   GetDefaultMouseSpeed},
    {L"A_DetectHiddenText",    GetDetectHiddenText},
    {L"A_DetectHiddenWindows", GetDetectHiddenWindows},
    {L"A_EventInfo",           GetEventInfo},
    {L"A_FileEncoding",        GetFileEncoding},
    {L"A_FormatFloat",         GetFormatFloat},
    {L"A_FormatInteger",       GetFormatInteger},
    {L"A_Gui",                 GetGui},
    {L"A_GuiControlEvent",     GetGuiEvent},
    {L"A_GuiEvent",            GetGuiEvent},
    {L"A_GuiHeight",           GetGui},
    {L"A_GuiWidth",            GetGui},
    {L"A_GuiX",                GetGui},
    {L"A_GuiY",                GetGui},
    {L"A_Index",               GetIndex},
    {L"A_IsCritical",          GetIsCritical},
    {L"A_IsPaused",            GetIsPaused},
    {L"A_KeyDelay",            GetKeyDelay},
    {L"A_LastError",           GetLastError},
    {L"A_MouseDelay",          GetMouseDelay},
    {L"A_NumBatchLines",       GetBatchLines},
    {L"A_StringCaseSense",     GetStringCaseSense},
    {L"A_ThisFunc",            GetThisFunc},
    {L"A_ThisLabel",           GetThisLabel},
    {L"A_TitleMatchMode",      GetTitleMatchMode},
    {L"A_TitleMatchModeSpeed", GetTitleMatchModeSpeed},
    {L"A_WinDelay",            GetWinDelay},
};

}  // namespace

// The rows are a constant at namespace scope, so pointers to them stay valid for the whole run.
void RegisterThreadVariables() { RegisterBuiltInVars(ThreadRows); }

// The getter is compared rather than the name, and only after the kind shows that the variable is
// a built-in one.
bool IsLoopIndexVar(const ScriptVar& var) { return var.Kind == KindBuiltIn && var.Getter == GetIndex; }
