// The built-in variables of the hotkey that launched the thread and the one before it.
#include "hotkeys/hotkey_vars.h"

#include <windows.h>

#include "values/builtin_var_text.h"
#include "values/builtin_vars.h"
#include "values/event_names.h"

namespace {

using namespace builtin_vars;

// A_ThisHotkey and A_PriorHotkey: told apart by the letter after "A_".
size_t GetHotkeyName(wchar_t* buffer, const wchar_t* name) {
    const HotkeyEventNames& names = HotkeyNames();
    return PutText(buffer, NameLetter(name, 2) == L'T' ? names.ThisHotkey : names.PriorHotkey);
}

// A_TimeSinceThisHotkey and A_TimeSincePriorHotkey: the letter after "A_TimeSince".
size_t GetTimeSinceHotkey(wchar_t* buffer, const wchar_t* name) {
    const HotkeyEventNames& names = HotkeyNames();
    const bool current = NameLetter(name, 11) == L'T';
    const bool have = current ? names.HaveThis : names.HavePrior;
    if (!have) return PutFormatted(buffer, -1);
    return PutFormatted(buffer, int64_t(::GetTickCount() - (current ? names.ThisTick : names.PriorTick)));
}

size_t GetEndChar(wchar_t* buffer, const wchar_t*) { return PutText(buffer, HotkeyNames().EndChar); }

// The rows this module registers.
constexpr BuiltInVarRow HotkeyRows[] = {
    {L"A_EndChar",              GetEndChar},
    {L"A_PriorHotkey",          GetHotkeyName},
    {L"A_ThisHotkey",           GetHotkeyName},
    {L"A_TimeSincePriorHotkey", GetTimeSinceHotkey},
    {L"A_TimeSinceThisHotkey",  GetTimeSinceHotkey},
};

}  // namespace

void RegisterHotkeyVariables() { RegisterBuiltInVars(HotkeyRows); }
