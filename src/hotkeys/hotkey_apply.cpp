/*
 * Decides how each hotkey is served, and brings system registrations and hook tables into line
 * with that. ApplyAllHotkeys makes two passes: the first finds the active hotkeys and records what
 * they demand of others, the second settles each active hotkey's type, registers or unregisters it
 * and collects the hooks needed. g_prefixUsed carries prefix keys from the first pass to the
 * second, and g_hookNeeds keeps the outcome for later callers. The suspend tests feed the decision
 * on which hotkeys are active.
 */
#include "hotkeys/hotkey_apply.h"

#include <windows.h>

#include <cwchar>

#include "base/text_builder.h"
#include "events/scheduler.h"
#include "gui/main_window.h"
#include "hotkeys/hotkey_defs.h"
#include "hotkeys/hotkey_firing.h"
#include "hotkeys/suspend.h"
#include "input/hook_control.h"
#include "input/key_names.h"
#include "loader/arg_refs.h"
#include "loader/command_table.h"
#include "names/labels.h"
#include "loader/script_line.h"

namespace {

uint8_t g_hookNeeds = 0;
// Indexed by virtual key and rebuilt by each ApplyAllHotkeys; complete only once its first pass
// has ended.
bool g_prefixUsed[256];

// True only for an existing plain argument whose text is final. The reference list ends at an
// entry without a Position, so such an entry in first place means that nothing is to be filled in.
bool IsLiteral(const ScriptLine& line, int index) {
    if (index >= line.ArgCount) return false;
    const LineArg& arg = line.Args[index];
    if (arg.Kind != PlainTextArg || arg.HoldsExpression) return false;
    const ArgRef* refs = ArgRefs(arg);
    return !refs || !refs->Position;
}

bool HasEnabledVariant(const HotkeyDef& hotkey) {
    for (const HotkeyVariant* v = hotkey.FirstVariant; v; v = v->Next)
        if (v->Enabled) return true;
    return false;
}

// An AltTab hotkey is switched by its own Enabled flag; others are active while at least one
// variant is enabled.
bool IsActive(const HotkeyDef& hotkey) {
    if (ScriptIsSuspended() && !HotkeyIsExempt(hotkey)) return false;
    if (hotkey.AltTabAction) return hotkey.Enabled != 0;
    return HasEnabledVariant(hotkey);
}

// The flag is cleared only on success, so a failed attempt is repeated at the next call. The
// system ties a registration to the window's thread, so this has to run there.
void Unregister(HotkeyDef& hotkey) {
    if (!hotkey.IsRegistered) return;
    if (UnregisterHotKey(MainWindow(), hotkey.Id)) hotkey.IsRegistered = 0;
}

// When a modifier key is itself the hotkey, its own modifier is down as it is pressed, so it must
// be part of the registration: VK_CONTROL with Shift is registered with Shift and Ctrl.
UINT RegistrationModifiers(const HotkeyDef& hotkey) {
    UINT mods = hotkey.Modifiers;
    switch (hotkey.VirtualKey) {
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: mods |= MOD_SHIFT; break;
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: mods |= MOD_CONTROL; break;
        case VK_MENU: case VK_LMENU: case VK_RMENU: mods |= MOD_ALT; break;
        case VK_LWIN: case VK_RWIN: mods |= MOD_WIN; break;
        default: break;
    }
    return mods;
}

// Registration cannot depend on the active window, and a prefix key must reach the hook.
bool CanStayRegistered(const HotkeyDef& hotkey) {
    if (g_prefixUsed[hotkey.VirtualKey]) return false;
    const bool suspended = ScriptIsSuspended();
    // One enabled variant without criteria is enough; during suspension that same variant must
    // also be exempt.
    for (const HotkeyVariant* v = hotkey.FirstVariant; v; v = v->Next)
        if (v->Enabled && v->Criteria == CriteriaType::None && (!suspended || IsExemptFromSuspend(v->Label)))
            return true;
    return false;
}

bool IsMouseKeyOrNone(uint8_t vk) { return IsMouseVk(vk); }

}  // namespace

bool IsExemptFromSuspend(const ScriptLabel* label) {
    if (!label || !label->Line) return false;
    const ScriptLine& line = *label->Line;
    if (line.Command != CmdSuspend) return false;
    if (!line.ArgCount || !line.Args[0].Length) return true;
    // What a computed argument will say is known only when the line runs, and it may end the
    // suspension, so the label has to stay usable.
    if (!IsLiteral(line, 0)) return true;
    return _wcsicmp(line.Args[0].Text, L"On") != 0;
}

bool VariantActiveUnderSuspend(const HotkeyVariant& variant) {
    return !ScriptIsSuspended() || IsExemptFromSuspend(variant.Label);
}

bool HotkeyIsExempt(const HotkeyDef& hotkey) {
    if (hotkey.AltTabAction) return false;
    for (const HotkeyVariant* v = hotkey.FirstVariant; v; v = v->Next)
        if (IsExemptFromSuspend(v->Label)) return true;
    return false;
}

uint8_t HotkeyHookNeeds() { return g_hookNeeds; }

void ApplyAllHotkeys() {
    const int count = HotkeyCount();
    for (bool& used : g_prefixUsed) used = false;
    // Keeps the first pass's verdict for the second.
    bool active[MaxHotkeys];
    for (int i = 0; i < count; ++i) {
        HotkeyDef& hotkey = *HotkeyAt(i);
        active[i] = IsActive(hotkey);
        if (!active[i]) {
            Unregister(hotkey);
            // Waiting runs are dropped, so none is left over when the hotkey becomes active again.
            for (HotkeyVariant* v = hotkey.FirstVariant; v; v = v->Next) v->Pending = 0;
            continue;
        }
        // The type is worked out anew: a hotkey that an earlier run moved to the hook returns to
        // registration unless it requires the hook, because the reason may be gone, such as
        // another hotkey using its key as a prefix.
        if (hotkey.Type == HotkeyType::Registered && hotkey.HookRequired) hotkey.Type = HotkeyType::KeyboardHook;
        else if (hotkey.Type == HotkeyType::KeyboardHook && !hotkey.HookRequired) hotkey.Type = HotkeyType::Registered;
        // This is read only in the second pass, because a prefix may belong to a later entry: if
        // entry 5 is "a & b", entry 0 for "a" must still go to the hook.
        if (hotkey.PrefixVirtualKey) g_prefixUsed[hotkey.PrefixVirtualKey] = true;
        // A registered hotkey would swallow the key-down before the hook sees the key-up.
        if (hotkey.KeyUp && hotkey.VirtualKey) {
            for (int j = 0; j < count; ++j) {
                HotkeyDef& other = *HotkeyAt(j);
                if (other.Type == HotkeyType::Registered && other.VirtualKey == hotkey.VirtualKey &&
                    other.MergedSidedModifiers == hotkey.MergedSidedModifiers)
                    other.Type = HotkeyType::KeyboardHook;
            }
        }
        // A wildcard hotkey must see the key with extra modifiers too.
        if (hotkey.Wildcard && hotkey.VirtualKey && !hotkey.SidedModifiers && !hotkey.PrefixVirtualKey &&
            !hotkey.PrefixScanCode) {
            for (int j = 0; j < count; ++j) {
                HotkeyDef& other = *HotkeyAt(j);
                if (other.Type == HotkeyType::Registered && other.VirtualKey == hotkey.VirtualKey &&
                    (other.Modifiers & hotkey.Modifiers) == hotkey.Modifiers)
                    other.Type = HotkeyType::KeyboardHook;
            }
        }
    }

    uint8_t needs = 0;
    for (int i = 0; i < count; ++i) {
        if (!active[i]) continue;
        HotkeyDef& hotkey = *HotkeyAt(i);
        if (hotkey.Type == HotkeyType::Registered && !CanStayRegistered(hotkey)) hotkey.Type = HotkeyType::KeyboardHook;
        if (hotkey.Type == HotkeyType::MouseHook) {
            const SidedMods merged = hotkey.MergedSidedModifiers;
            // For "#LButton" the merged bits hold Win but not Alt, so the keyboard hook is needed
            // too; "!#LButton" is not widened by this test.
            const bool winWithoutAlt = (merged & ModWinEither) && !(merged & ModAltEither);
            const bool prefixNotMouse = (hotkey.PrefixVirtualKey || hotkey.PrefixScanCode) &&
                                        !IsMouseKeyOrNone(hotkey.PrefixVirtualKey);
            // The mouse hook alone suffices only if key and prefix are both mouse keys and nothing
            // else concerns the keyboard. "RButton & a" gets both hooks because "a" is no mouse
            // key.
            if (hotkey.ScanCode || hotkey.PrefixScanCode || hotkey.AltTabAction || winWithoutAlt ||
                !IsMouseKeyOrNone(hotkey.VirtualKey) || prefixNotMouse)
                hotkey.Type = HotkeyType::BothHooks;
        }
        switch (hotkey.Type) {
            case HotkeyType::Registered:
                // A live registration is kept as it is, not made a second time.
                if (!hotkey.IsRegistered) {
                    hotkey.IsRegistered =
                        RegisterHotKey(MainWindow(), hotkey.Id, RegistrationModifiers(hotkey), hotkey.VirtualKey) ? 1 : 0;
                    // Another program holds the combination: the hook serves it instead.
                    if (!hotkey.IsRegistered) hotkey.Type = HotkeyType::KeyboardHook;
                }
                break;
            default:
                // A hotkey that has moved to a hook must lose its old registration, or the system
                // would go on serving the combination beside the hook.
                Unregister(hotkey);
                break;
        }
        // Type is read again because a failed registration has just turned it into KeyboardHook.
        switch (hotkey.Type) {
            case HotkeyType::KeyboardHook: needs |= NeedKeyboardHook; break;
            case HotkeyType::MouseHook: needs |= NeedMouseHook; break;
            case HotkeyType::BothHooks: needs |= NeedKeyboardHook | NeedMouseHook; break;
            default: break;
        }
    }
    // Stored before the tables are built, so a call to HotkeyHookNeeds from there on gives the new
    // value.
    g_hookNeeds = needs;
    BuildHookTables();
    StartJoystickPolling();
}

void UnregisterAllHotkeys() {
    for (int i = 0; i < HotkeyCount(); ++i) Unregister(*HotkeyAt(i));
}

size_t ListHotkeysText(wchar_t* buffer, size_t room) {
    TextBuilder text(buffer, room);
    text.Append(L"Type\tOff?\tRunning\tName\r\n"
                L"-------------------------------------------------------------------\r\n");
    for (int i = 0; i < HotkeyCount(); ++i) {
        const HotkeyDef& hotkey = *HotkeyAt(i);
        const wchar_t* type = L"reg";
        switch (hotkey.Type) {
            case HotkeyType::Registered: type = L"reg"; break;
            case HotkeyType::KeyboardHook: type = L"k-hook"; break;
            case HotkeyType::MouseHook: type = L"m-hook"; break;
            case HotkeyType::BothHooks: type = L"2-hooks"; break;
            case HotkeyType::JoystickPoll: type = L"joypoll"; break;
        }
        int enabled = 0, variants = 0, running = 0;
        for (const HotkeyVariant* v = hotkey.FirstVariant; v; v = v->Next) {
            ++variants;
            if (v->Enabled) ++enabled;
            running += v->Running;
        }
        const wchar_t* off = L"";
        // OFF means that no variant is enabled, PART that only some are: three variants with one
        // enabled show PART. AltTab hotkeys go by their own flag and never show PART.
        if (hotkey.AltTabAction ? !hotkey.Enabled : enabled == 0) off = L"OFF";
        else if (!hotkey.AltTabAction && enabled < variants) off = L"PART";
        text.Append(type);
        // "reg(no)" marks a hotkey meant for registration that holds none at the moment, for
        // instance while it is inactive.
        if (hotkey.Type == HotkeyType::Registered && !hotkey.IsRegistered) text.Append(L"(no)");
        text.Append(L'\t').Append(off).Append(L'\t');
        if (running) text.AppendUnsigned(unsigned(running));
        text.Append(L'\t').Append(hotkey.Name);
        // Ends the list when the line break no longer fits; the last name may then be cut.
        if (text.Room() < 2) break;
        text.Append(L"\r\n");
    }
    return text.Length();
}
