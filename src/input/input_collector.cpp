#include "input/input_collector.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstring>

#include "events/message_pump.h"
#include "events/wait_condition.h"
#include "gui/main_window.h"
#include "input/event_markers.h"
#include "input/hook.h"
#include "input/hook_control.h"
#include "input/hook_settings.h"
#include "input/key_names.h"

namespace {

constexpr UINT_PTR InputTimerId = 12;

// Written by the hook thread only while State is Collecting; read by the main thread
// once it has left that state. Transitions out of Collecting go through one exchange, so
// the hook and the main thread cannot both end the same collection.
struct Collector {
    volatile LONG State = 0;
    volatile LONG Generation = 0;
    InputOptions Options;
    EndKeys Keys;
    std::vector<std::wstring> Phrases;
    wchar_t Buffer[InputMaxLength + 1] = {};
    size_t Length = 0;
    uint8_t EndVk = 0;
    uint16_t EndSc = 0;
    bool EndBySc = false;
    bool EndWithShift = false;
};
Collector g_input;

// What a collection ended by a newer one had gathered, for its own command to store.
LONG g_supersededGeneration = -1;

// The keys whose down the collector kept from the system (hook thread only): only their ups
// are kept too, so a key pressed before the collection began is never left held down.
bool g_downSuppressed[256] = {};
// The keys held down when the collection began (main thread, before it starts): their
// auto-repeats are kept but never their ups, since the system saw them go down.
bool g_heldAtStart[256] = {};
std::wstring g_supersededText;

bool EndCollection(InputEnd reason) {
    return InterlockedCompareExchange(&g_input.State, LONG(reason), LONG(InputEnd::Collecting)) ==
           LONG(InputEnd::Collecting);
}

// The collection the time-out belongs to: a time-out of an earlier one that was already
// on its way must not end the next.
LONG g_timerGeneration = -1;

void CALLBACK InputTimedOut(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    if (g_input.Generation == g_timerGeneration) (void)EndCollection(InputEnd::Timeout);
}

void StopTimer() {
    g_timerGeneration = -1;
    if (HWND main = MainWindow()) KillTimer(main, InputTimerId);
}

bool KeepDown(uint8_t vk, bool suppress) {
    g_downSuppressed[vk] = suppress && !g_heldAtStart[vk];
    return suppress;
}

bool IsModifierVk(uint8_t vk) {
    switch (vk) {
        case VK_LWIN: case VK_RWIN: case VK_LSHIFT: case VK_RSHIFT: case VK_LCONTROL: case VK_RCONTROL:
        case VK_LMENU: case VK_RMENU: case VK_SHIFT: case VK_CONTROL: case VK_MENU:
            return true;
        default: return false;
    }
}

bool Matches() {
    const wchar_t* text = g_input.Buffer;
    for (const std::wstring& phrase : g_input.Phrases) {
        if (g_input.Options.MatchAnywhere) {
            if (g_input.Options.CaseSensitive ? wcsstr(text, phrase.c_str()) != nullptr
                                              : StrStrIW(text, phrase.c_str()) != nullptr)
                return true;
        } else if (g_input.Options.CaseSensitive ? wcscmp(text, phrase.c_str()) == 0
                                                 : lstrcmpiW(text, phrase.c_str()) == 0) {
            return true;
        }
    }
    return false;
}

// The name ErrorLevel gives the end key.
std::wstring EndKeyName() {
    wchar_t name[128];
    if (g_input.EndWithShift) {
        BYTE keys[256] = {};
        keys[VK_SHIFT] = 0x80;
        wchar_t chars[8];
        const int count = ToUnicodeEx(g_input.EndVk, g_input.EndSc & 0xFF, keys, chars, 8, 4, ForegroundLayout());
        if (count > 0) return std::wstring(chars, size_t(count > 2 ? 2 : count));
    }
    if (g_input.EndBySc) {
        const size_t length = ScDisplayName(g_input.EndSc, name, 128);
        return std::wstring(name, length);
    }
    for (size_t i = 0; i < KeyNameTableSize; ++i)
        if (KeyNameTable[i].Vk == g_input.EndVk) return KeyNameTable[i].Name;
    const size_t length = KeyDisplayName(g_input.EndSc, g_input.EndVk, name, 121);
    return std::wstring(name, length);
}

}  // namespace

bool InputIsCollecting() { return g_input.State == LONG(InputEnd::Collecting); }

bool CollectInputEvent(const HookEvent& event, SidedMods mods, const uint8_t* physicalKeys) {
    if (!InputIsCollecting() || event.Mouse) return false;
    const InputOptions& o = g_input.Options;
    if (o.IgnoreOwnEvents && IsProgramEvent(event.ExtraInfo)) return false;
    const uint8_t vk = event.Vk;
    const bool pass = o.Visible || vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL;
    if (event.Up) {
        const bool suppress = g_downSuppressed[vk] && !pass && !IsModifierVk(vk);
        g_downSuppressed[vk] = false;
        g_heldAtStart[vk] = false;
        return suppress;
    }
    // Modifier keys always reach the system, so the hook's and the system's idea of them agree.
    const bool suppress = KeepDown(vk, !pass && !IsModifierVk(vk));

    const uint8_t byVk = g_input.Keys.ByVk[vk];
    const bool bySc = !byVk && (event.Sc < 512) && g_input.Keys.BySc[event.Sc];
    if (byVk || bySc) {
        const bool shiftDown = (mods & ModShiftEither) != 0;
        const uint8_t shiftBits = byVk & (EndKeyWithShift | EndKeyWithoutShift);
        bool ends = true;
        if (!(byVk & EndKeyAny) && shiftBits == EndKeyWithShift) ends = shiftDown;
        else if (!(byVk & EndKeyAny) && shiftBits == EndKeyWithoutShift) ends = !shiftDown;
        if (ends) {
            g_input.EndVk = vk;
            g_input.EndSc = event.Sc;
            g_input.EndBySc = bySc;
            g_input.EndWithShift = !bySc && !(byVk & EndKeyAny) && (shiftBits & EndKeyWithShift) && shiftDown;
            (void)EndCollection(InputEnd::EndKey);
            return suppress;
        }
    }
    if (IsModifierVk(vk)) return false;

    const bool anyMods = mods != 0;
    const bool oneShift = mods == ModLShift || mods == ModRShift;
    const bool altGr = (mods & ModCtrlEither) && (mods & ModAltEither);
    if (vk == VK_BACK) {
        if (!anyMods && o.BackspaceEdits) {
            if (g_input.Length) g_input.Buffer[--g_input.Length] = L'\0';
            return suppress;
        }
    }
    if (anyMods && !o.ModifiedKeystrokes && !oneShift && !altGr) return suppress;

    BYTE keys[256];
    for (int i = 0; i < 256; ++i) keys[i] = physicalKeys ? physicalKeys[i] : 0;
    for (uint8_t k : {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU, VK_LWIN, VK_RWIN, VK_SHIFT,
                      VK_CONTROL, VK_MENU})
        keys[k] = 0;
    SidedModsToKeyState(mods, keys);
    keys[VK_CAPITAL] = (GetKeyState(VK_CAPITAL) & 1) ? 1 : 0;
    wchar_t chars[8];
    // Flag 4 leaves the system's dead-key state alone, so a dead key still combines with
    // the next key in the application; it adds nothing here until that key comes.
    const int count = ToUnicodeEx(vk, event.Sc & 0xFF, keys, chars, 8, 4, ForegroundLayout());
    if (count <= 0) return suppress;
    for (int i = 0; i < count && i < 2; ++i) {
        wchar_t c = chars[i] == L'\r' ? L'\n' : chars[i];
        if (vk == VK_BACK && c == L'\b' && !o.ModifiedKeystrokes) continue;
        if (g_input.Length < o.MaxLength) {
            g_input.Buffer[g_input.Length++] = c;
            g_input.Buffer[g_input.Length] = L'\0';
            if (Matches()) {
                (void)EndCollection(InputEnd::Match);
                return suppress;
            }
        }
    }
    if (g_input.Length >= o.MaxLength) (void)EndCollection(InputEnd::Max);
    return suppress;
}

bool CancelInput() {
    const LONG generation = g_input.Generation;
    if (!EndCollection(InputEnd::None)) return false;
    g_supersededGeneration = generation;
    g_supersededText.assign(g_input.Buffer, g_input.Length);
    StopTimer();
    return true;
}

InputResult CollectInput(const InputOptions& options, const EndKeys& endKeys, std::vector<std::wstring> matchList,
                         ScriptLine* line) {
    (void)CancelInput();
    StopTimer();
    g_input.Options = options;
    g_input.Keys = endKeys;
    g_input.Phrases = std::move(matchList);
    g_input.Length = 0;
    g_input.Buffer[0] = L'\0';
    g_input.EndVk = 0;
    g_input.EndSc = 0;
    g_input.EndBySc = g_input.EndWithShift = false;
    const LONG generation = InterlockedIncrement(&g_input.Generation);

    if (!KeyboardHookActive()) {
        HookConfig().ForceKeyboardHook = true;  // it stays for later collections
        BuildHookTables();
    }
    for (int vk = 1; vk < 256; ++vk) {
        g_heldAtStart[vk] = KeyboardHookActive() ? HookPhysicalKeyDown(uint8_t(vk)) : (GetAsyncKeyState(vk) & 0x8000) != 0;
        g_downSuppressed[vk] = false;
    }
    InterlockedExchange(&g_input.State, LONG(InputEnd::Collecting));
    if (options.TimeoutMs > 0) {
        g_timerGeneration = generation;
        if (HWND main = MainWindow())
            SetTimer(main, InputTimerId, UINT(options.TimeoutMs < 10 ? 10 : options.TimeoutMs), InputTimedOut);
    }

    (void)WaitForCondition([generation] { return g_input.State != LONG(InputEnd::Collecting) || g_input.Generation != generation; },
                           -1, line);

    InputResult result;
    if (g_input.Generation != generation) {
        // A newer collection took over while this one's thread was interrupted.
        result.End = InputEnd::None;
        if (g_supersededGeneration == generation) result.Text = g_supersededText;
        return result;
    }
    result.End = InputEnd(g_input.State);
    if (result.End == InputEnd::EndKey) result.EndKeyName = EndKeyName();
    InterlockedExchange(&g_input.State, LONG(InputEnd::None));
    StopTimer();
    if (result.End == InputEnd::None && g_supersededGeneration == generation) result.Text = g_supersededText;
    else result.Text.assign(g_input.Buffer, g_input.Length);
    return result;
}
