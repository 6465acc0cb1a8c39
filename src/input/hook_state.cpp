/*
 * Holds the one hook state shared by the hook thread and the main thread, and reads modifier sets,
 * the current prefix and physical keys out of it. It also drops modifiers whose key-up was missed,
 * keeping the sets and the per-key bytes in step. The physical-key reader is handed out through
 * InstallHookKeyState.
 */
#include "input/hook_state.h"

#include "expr/builtin_functions.h"
#include "input/hook.h"
#include "keys/key_codes.h"

HookState& Hook() {
    static HookState state;
    return state;
}

bool KeyboardHookActive() { return Hook().KeybdInstalled != 0; }
bool MouseHookActive() { return Hook().MouseInstalled != 0; }
SidedMods HookLogicalMods() { return Hook().LogicalMods; }
SidedMods HookLogicalModsForHotkeys() { return Hook().LogicalModsForHotkeys; }
SidedMods HookPhysicalMods() { return Hook().PhysicalMods; }

void HookForgetMissedReleases(SidedMods systemState) {
    HookState& hook = Hook();
    // A set bit in systemState means "leave alone": with LShift and LCtrl believed down and just
    // LCtrl's bit clear, missed is LCtrl.
    const SidedMods missed = SidedMods((hook.LogicalMods | hook.LogicalModsForHotkeys | hook.PhysicalMods) & ~systemState);
    if (!missed) return;
    hook.LogicalMods &= SidedMods(~missed);
    hook.LogicalModsForHotkeys &= SidedMods(~missed);
    hook.PhysicalMods &= SidedMods(~missed);
    static const struct { SidedMods Bit; uint8_t Vk; } keys[] = {
        {ModLCtrl, VK_LCONTROL}, {ModRCtrl, VK_RCONTROL}, {ModLAlt, VK_LMENU}, {ModRAlt, VK_RMENU},
        {ModLShift, VK_LSHIFT}, {ModRShift, VK_RSHIFT}, {ModLWin, VK_LWIN}, {ModRWin, VK_RWIN},
    };
    for (const auto& key : keys)
        if (missed & key.Bit) hook.PhysicalKeys[key.Vk] = 0;
    // Read after the trimming above, so losing LShift while RShift is held leaves VK_SHIFT at
    // 0x80.
    const SidedMods physical = hook.PhysicalMods;
    hook.PhysicalKeys[VK_SHIFT] = (physical & ModShiftEither) ? 0x80 : 0;
    hook.PhysicalKeys[VK_CONTROL] = (physical & ModCtrlEither) ? 0x80 : 0;
    hook.PhysicalKeys[VK_MENU] = (physical & ModAltEither) ? 0x80 : 0;
}

bool HookPrefixIsDown() { return Hook().CurrentPrefix != nullptr; }
bool HookPhysicalKeyDown(uint8_t vk) { return (Hook().PhysicalKeys[vk] & 0x80) != 0; }

namespace {

// GetKeyState's "P" mode: the hook's physical state of the keys it watches.
bool HookPhysicalKeyState(uint8_t vk, bool* down) {
    const bool mouse = IsMouseVk(vk);
    // Without the matching hook the stored byte is no longer updated; false means no answer, and
    // *down stays unwritten.
    if (mouse ? !MouseHookActive() : !KeyboardHookActive()) return false;
    if (IsWheelVk(vk)) return false;
    *down = HookPhysicalKeyDown(vk);
    return true;
}

}  // namespace

void InstallHookKeyState() { SetPhysicalKeyStateSource(HookPhysicalKeyState); }
