#include "input/hotstring_hook.h"

#include "gui/main_window.h"
#include "hotkeys/criteria_windows.h"
#include "hotkeys/hotkey_firing.h"
#include "hotkeys/hotkey_settings.h"
#include "hotkeys/hotstrings.h"
#include "input/hotstring_holdback.h"
#include "input/key_names.h"

namespace {

HotstringBuffer g_buffer;

// The hotstring's criteria. #IfWin tests send no messages (a hung window cannot stall the
// hook); an #If expression is evaluated by the main thread within #IfTimeout.
bool CriteriaHold(const HotstringDef& h) {
    switch (h.Criteria.Type) {
        case CriteriaType::IfActive: return CriteriaActiveWindow(h.Criteria.Title, h.Criteria.Text) != nullptr;
        case CriteriaType::IfNotActive: return CriteriaActiveWindow(h.Criteria.Title, h.Criteria.Text) == nullptr;
        case CriteriaType::IfExist: return CriteriaExistingWindow(h.Criteria.Title, h.Criteria.Text) != nullptr;
        case CriteriaType::IfNotExist: return CriteriaExistingWindow(h.Criteria.Title, h.Criteria.Text) == nullptr;
        case CriteriaType::IfExpression: return IfExpressionHolds(h.Criteria.ExpressionIndex);
        default: return true;
    }
}

}  // namespace

void ResetHotstringBuffer() { g_buffer.Clear(); }

bool RecognizeHotstring(const HookEvent& event, SidedMods mods) {
    if (event.Mouse || event.Up) return false;
    switch (event.Vk) {
        case VK_LWIN: case VK_RWIN: case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL:
        case VK_LMENU: case VK_RMENU: case VK_SHIFT: case VK_CONTROL: case VK_MENU:
            return false;
        case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
            g_buffer.Clear();
            return false;
        default: break;
    }
    const bool shiftOnly = !(mods & ~ModShiftEither);
    const bool altGr = (mods & ModCtrlEither) && (mods & ModAltEither) && !(mods & ModWinEither);
    if (!shiftOnly && !altGr) return false;
    if (event.Vk == VK_BACK) {
        if (!mods) HotstringBackspace(g_buffer);
        return false;
    }
    HWND foreground = GetForegroundWindow();
    const HKL layout = GetKeyboardLayout(foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0);
    BYTE keys[256] = {};
    SidedModsToKeyState(mods, keys);
    if (GetKeyState(VK_CAPITAL) & 1) keys[VK_CAPITAL] = 1;
    wchar_t chars[8];
    // Flag 4: the translation leaves the system's keyboard state alone, so a dead key the
    // user typed still combines with the next key in the application (systems that do not
    // know the flag ignore it).
    const int count = ToUnicodeEx(event.Vk, event.Sc & 0xFF, keys, chars, 8, 4, layout);
    if (count <= 0) return false;  // no character, or a dead key (its character comes with the next key)
    const HotstringMatch match = MatchTypedChars(g_buffer, chars, size_t(count > 2 ? 2 : count), foreground, Hotstrings(),
                                                 HotkeyConfig().HotstringEndChars, CriteriaHold);
    if (match.Index < 0) return false;
    // Keys typed from here on wait until the replacement is out (its backspaces would
    // otherwise erase them).
    if (!Hotstrings()[size_t(match.Index)]->Replacement.empty()) HoldKeysForReplacement(GetTickCount());
    PostMessageW(MainWindow(), MsgHotstringEvent, WPARAM(match.Index), LPARAM(uint32_t(match.Case) << 16 | match.EndChar));
    return match.Suppress;
}
