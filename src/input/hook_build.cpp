// Building the hook's key records and lookup tables from the hook hotkeys.
#include "input/hook_build.h"

#include "hotkeys/hotkey_apply.h"
#include "hotkeys/hotkey_defs.h"
#include "input/key_names.h"

// Sorts each usable hook hotkey into one of two places: a combination goes into the combo list of
// its suffix key's record, any other into `entries`, from which FillHookLookupTables fills the
// lookup tables at the end. On the way it marks which keys are hotkey keys and which act as
// prefixes. Marks are only added or raised to a kind, not cleared, so `t` must arrive fresh.
void BuildHookTablesFrom(HookTables& t, HotkeyDef* const* hotkeys, int count, bool suspended) {
    for (size_t i = 0; i < ScanNameTableSize; ++i) t.Sc[ScanNameTable[i].Sc & 0x1FF].LookUpByScanCode = true;
    // Each hotkey adds at most one entry, so `count` must not exceed MaxHotkeys.
    static HookHotkeyEntry entries[MaxHotkeys];  // main thread only
    int entryCount = 0;
    for (int i = 0; i < count; ++i) {
        const HotkeyDef& hk = *hotkeys[i];
        // Registered hotkeys come from the system and joystick buttons are polled; neither needs
        // the hook.
        if (hk.Type == HotkeyType::Registered || hk.Type == HotkeyType::JoystickPoll) continue;
        if (hk.ScanCode > 511) continue;
        // An AltTab hotkey is judged by its own Enabled flag, any other by having at least one
        // enabled variant.
        if (!(hk.AltTabAction ? hk.Enabled : [&] {
                for (const HotkeyVariant* v = hk.FirstVariant; v; v = v->Next)
                    if (v->Enabled) return true;
                return false;
            }()))
            continue;
        if (suspended && !HotkeyIsExempt(hk)) continue;
        // The code the hook gets back: the AltTab action if there is one, else the hotkey's id,
        // with the key-up bit added.
        const uint16_t code = uint16_t((hk.AltTabAction ? hk.AltTabAction : hk.Id) | (hk.KeyUp ? HookCodeKeyUp : 0));
        const bool bySc = !hk.VirtualKey;
        HookKeyRecord& key = bySc ? t.Sc[hk.ScanCode & 0x1FF] : t.Vk[hk.VirtualKey];
        if (bySc) key.LookUpByScanCode = true;
        const auto markKey = [&](HookKeyRecord& r) {
            r.IsHotkeyKey = true;
            if (hk.KeyUp) r.HasKeyUpHotkeys = true;
        };
        markKey(key);
        uint8_t leftVk = 0, rightVk = 0;
        uint16_t leftSc = 0, rightSc = 0;
        switch (hk.VirtualKey) {
            case VK_SHIFT: leftVk = VK_LSHIFT; rightVk = VK_RSHIFT; leftSc = 0x2A; rightSc = 0x136; break;
            case VK_CONTROL: leftVk = VK_LCONTROL; rightVk = VK_RCONTROL; leftSc = 0x1D; rightSc = 0x11D; break;
            case VK_MENU: leftVk = VK_LMENU; rightVk = VK_RMENU; leftSc = 0x38; rightSc = 0x138; break;
            default: break;
        }
        // A neutral Shift, Control or Alt hotkey must answer to either side's key, by virtual key
        // and by scan code, so all four records are marked.
        if (leftVk) {
            markKey(t.Vk[leftVk]);
            markKey(t.Vk[rightVk]);
            markKey(t.Sc[leftSc]);
            markKey(t.Sc[rightSc]);
        }
        const bool hasPrefix = hk.PrefixVirtualKey || hk.PrefixScanCode;
        // A modifier key that is a hotkey by itself, with no variant passing it through, may also
        // have to act as a prefix so that it can still modify other keys.
        if (key.ModifierBits && !hk.Modifiers && !hk.SidedModifiers && !hasPrefix &&
            !(hk.PassThroughFlags & SomeVariantPassesThrough)) {
            if (leftVk) {
                // Unless the same neutral key also has a key-up hotkey of its own.
                bool keyUpTwin = false;
                // Searches the whole list, not just the hotkeys handled so far. The hotkey itself
                // is excluded, so a key-up hotkey is not its own twin.
                for (int j = 0; j < count && !keyUpTwin; ++j) {
                    const HotkeyDef& o = *hotkeys[j];
                    keyUpTwin = o.VirtualKey == hk.VirtualKey && o.KeyUp && !o.Modifiers && !o.SidedModifiers &&
                                !o.PrefixVirtualKey && !o.PrefixScanCode && &o != &hk;
                }
                if (!keyUpTwin) {
                    t.Vk[leftVk].PrefixKind = t.Vk[rightVk].PrefixKind = 2;
                    t.Sc[leftSc].PrefixKind = t.Sc[rightSc].PrefixKind = 2;
                }
            } else {
                // A sided modifier such as left Control becomes a prefix only if some hotkey in
                // the list uses that same side as a modifier.
                const SidedMods bit = key.ModifierBits;
                for (int j = 0; j < count; ++j)
                    if (hotkeys[j]->SidedModifiers & bit) {
                        key.PrefixKind = 1;
                        break;
                    }
            }
        }
        if (hasPrefix) {
            const bool prefixBySc = !hk.PrefixVirtualKey;
            HookKeyRecord& prefix = prefixBySc ? t.Sc[hk.PrefixScanCode & 0x1FF] : t.Vk[hk.PrefixVirtualKey];
            const bool neutralPrefix = hk.PrefixVirtualKey == VK_SHIFT || hk.PrefixVirtualKey == VK_CONTROL ||
                                       hk.PrefixVirtualKey == VK_MENU;
            if (neutralPrefix) {
                // A neutral prefix takes kind 2 on its own record and on both sides' records,
                // replacing any kind set earlier.
                prefix.PrefixKind = 2;
                switch (hk.PrefixVirtualKey) {
                    case VK_SHIFT: t.Vk[VK_LSHIFT].PrefixKind = t.Vk[VK_RSHIFT].PrefixKind = t.Sc[0x2A].PrefixKind = t.Sc[0x136].PrefixKind = 2; break;
                    case VK_CONTROL: t.Vk[VK_LCONTROL].PrefixKind = t.Vk[VK_RCONTROL].PrefixKind = t.Sc[0x1D].PrefixKind = t.Sc[0x11D].PrefixKind = 2; break;
                    default: t.Vk[VK_LMENU].PrefixKind = t.Vk[VK_RMENU].PrefixKind = t.Sc[0x38].PrefixKind = t.Sc[0x138].PrefixKind = 2; break;
                }
            } else if (!prefix.PrefixKind) {
                // Set only when no kind is there yet, so a 2 given by a neutral modifier is not
                // lowered.
                prefix.PrefixKind = 1;
            }
            // One combination that lets its prefix through is enough to set this for the key.
            // Modifier keys are left out.
            if (!prefix.ModifierBits && (hk.PassThroughFlags & PrefixPassesThrough)) prefix.Flags |= KeyNoSuppress;
            if (prefixBySc) prefix.LookUpByScanCode = true;
            // Stored with the suffix key, so the lookup starts from the key pressed and then
            // checks which prefix is down. The `continue` keeps the combination out of `entries`,
            // where the suffix would match without its prefix.
            if (!prefixBySc && key.ComboVkCount < MaxComboVk) {
                key.CombosByVk[key.ComboVkCount++] = {hk.PrefixVirtualKey, code};
                continue;
            }
            if (prefixBySc && key.ComboScCount < MaxComboSc) {
                key.CombosBySc[key.ComboScCount++] = {hk.PrefixScanCode, code};
                continue;
            }
            // A full list: the combination is refused rather than firing on its suffix alone.
            continue;
        }
        // The scan code is given only when there is no virtual key; otherwise it is 0.
        entries[entryCount++] = {hk.Modifiers, hk.SidedModifiers, hk.Wildcard != 0, hk.VirtualKey,
                                 uint16_t(bySc ? hk.ScanCode : 0), code};
    }
    FillHookLookupTables(t, entries, entryCount);
}
