/*
 * Decides what becomes of one keyboard or mouse event: whether it is suppressed or let through,
 * which hotkey it fires, and which extra key events are to be sent. DecideHookEvent wraps the
 * event in a Decision, whose Run picks the key's record, updates its held state and hands over to
 * PrefixUp, Search or Fire; each path ends in Allow or Suppress, which bring the modifier state up
 * to date. Sends are only gathered in the HookOutcome, while whatever must outlast the event is
 * kept in HookState and in the key records. InitHookTables has to run before FillHookLookupTables,
 * and CarryOverRunState moves held keys into replacement tables.
 */
#include "input/hook_decide.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "hotkeys/hotkey_defs.h"
#include "input/key_names.h"

namespace {

// A code is an id plus a key-up bit, so the bit is masked off before comparing. Ids from
// HotkeyCount up are not hotkeys; the Alt-Tab actions are told apart this way.
bool IsRealHotkey(uint16_t code, const HookQueries& q) { return (code & HookCodeIdMask) < q.HotkeyCount; }

bool IsNeutralModifierVk(uint8_t vk) { return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU; }

// The neutral record of a sided modifier key, or none.
uint8_t NeutralOf(uint8_t vk) {
    switch (vk) {
        case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
        case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
        case VK_LMENU: case VK_RMENU: return VK_MENU;
        default: return 0;
    }
}

bool IsShiftVk(uint8_t vk) { return vk == VK_LSHIFT || vk == VK_RSHIFT || vk == VK_SHIFT; }
bool IsCtrlVk(uint8_t vk) { return vk == VK_LCONTROL || vk == VK_RCONTROL || vk == VK_CONTROL; }
bool IsAltVk(uint8_t vk) { return vk == VK_LMENU || vk == VK_RMENU || vk == VK_MENU; }
bool IsWinVk(uint8_t vk) { return vk == VK_LWIN || vk == VK_RWIN; }

// The position of a numpad key among the eleven that NumLock turns into navigation keys
// (digit and navigation meaning alike), or -1.
int NumpadPosition(uint8_t vk, uint16_t sc) {
    // The arrow and navigation keys outside the numpad have the same virtual keys and differ only
    // by the extended bit 0x100 of the scan code.
    if (sc & 0x100) return -1;
    switch (vk) {
        // Both meanings share an index because a key can go down with one and come up with the
        // other: Numpad1 pressed as VK_NUMPAD1 and released as VK_END sets and clears the same
        // entry 2 of NumpadDown.
        case VK_DECIMAL: case VK_DELETE: return 0;
        case VK_NUMPAD0: case VK_INSERT: return 1;
        case VK_NUMPAD1: case VK_END: return 2;
        case VK_NUMPAD2: case VK_DOWN: return 3;
        case VK_NUMPAD3: case VK_NEXT: return 4;
        case VK_NUMPAD4: case VK_LEFT: return 5;
        case VK_NUMPAD5: case VK_CLEAR: return 6;
        case VK_NUMPAD6: case VK_RIGHT: return 7;
        case VK_NUMPAD7: case VK_HOME: return 8;
        case VK_NUMPAD8: case VK_UP: return 9;
        case VK_NUMPAD9: case VK_PRIOR: return 10;
        default: return -1;
    }
}

// A numpad key sending its navigation meaning (the system fakes Shift events around these).
bool IsNumpadNavigation(uint8_t vk, uint16_t sc) {
    // Of the virtual keys that have a position, those left after removing the ten digits and the
    // decimal point are the navigation meanings.
    return NumpadPosition(vk, sc) >= 0 && !(vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) && vk != VK_DECIMAL;
}

// Within this time of a Shift event, a numpad key tells that the Shift event was the system's.
constexpr DWORD FakeShiftWindowMs = 22;

// The work on a single event. An instance is built afresh for each event and Run is called on it
// once; the references write straight into the caller's tables and state, so changes made along
// the way remain after it is gone.
struct Decision {
    HookTables& T;
    HookState& S;
    const HookEvent& E;
    const HookQueries& Q;
    HookOutcome Out;
    // Points into T.Vk or T.Sc once Run has chosen; the other methods rely on it being set, and
    // Lookup tells from the address which table it belongs to.
    HookKeyRecord* Rec = nullptr;
    // The event carries one of the program's own markers: it updates the modifier state but fires
    // no hotkey.
    bool Ignored = false;
    // The key has a ToggleSetting whose value is 7. Its key-down is let through even when it is a
    // prefix, so a combination has to undo the toggle afterwards.
    bool ToggleNeutral = false;
    // The key has a ToggleSetting with a value other than 7. At most one of these two flags is
    // set, and neither is for a key without a setting.
    bool ToggleForced = false;
    // Asks Allow to add the menu mask key before a Win or Alt release, so it must be set before
    // Allow is called.
    bool DisguiseRequested = false;
    bool Physical = false;  // not injected, and not a Shift event the system made up
    // The modifiers that hotkeys are matched against, without the bits of the event's own key.
    SidedMods Mods = 0;

    // Sends are kept in call order, and the callers depend on that order. The bound keeps a long
    // sequence inside the fixed array.
    void Send(uint8_t vk, bool up, ULONG_PTR marker) {
        if (Out.SendCount < int(sizeof Out.Sends / sizeof Out.Sends[0])) Out.Sends[Out.SendCount++] = {vk, up, marker};
    }
    void SendDownUp(uint8_t vk, ULONG_PTR marker) {
        Send(vk, false, marker);
        Send(vk, true, marker);
    }

    // Modifier and physical state of a keyboard event (suppressed events change only the
    // physical side: the system never saw them).
    void UpdateKeyboardState(bool suppressed) {
        // The bits come from the virtual key's record even when Rec is a scan-code record, so the
        // modifier state does not depend on how hotkeys are looked up.
        const SidedMods m = T.Vk[E.Vk].ModifierBits;
        const bool physical = Physical;
        if (!m) {
            if (physical && !Ignored) S.PhysicalKeys[E.Vk] = E.Up ? 0 : 0x80;
            return;
        }
        const uint8_t neutral = NeutralOf(E.Vk);
        if (!E.Up) {
            if (!suppressed) {
                S.LogicalMods |= m;
                // Modifiers marked as sent by the script count for the system but not for
                // matching, so a script holding Ctrl does not turn a plain hotkey's key into Ctrl
                // plus that key.
                if (E.ExtraInfo != ScriptEventMarker) S.LogicalModsForHotkeys |= m;
            }
            if (physical) {
                S.PhysicalMods |= m;
                S.PhysicalKeys[E.Vk] = 0x80;
                if (neutral) S.PhysicalKeys[neutral] = 0x80;
            }
        } else {
            if (!suppressed) {
                S.LogicalMods &= SidedMods(~m);
                if (E.ExtraInfo != ScriptEventMarker) S.LogicalModsForHotkeys &= SidedMods(~m);
            }
            if (physical) {
                S.PhysicalMods &= SidedMods(~m);
                S.PhysicalKeys[E.Vk] = 0;
                if (neutral) {
                    // The neutral key is up only when both sides are. With both Shift keys down,
                    // releasing the left one copies the right one's 0x80 into VK_SHIFT, which thus
                    // stays down.
                    uint8_t other = 0;
                    switch (E.Vk) {
                        case VK_LSHIFT: other = VK_RSHIFT; break;
                        case VK_RSHIFT: other = VK_LSHIFT; break;
                        case VK_LCONTROL: other = VK_RCONTROL; break;
                        case VK_RCONTROL: other = VK_LCONTROL; break;
                        case VK_LMENU: other = VK_RMENU; break;
                        default: other = VK_LMENU; break;
                    }
                    S.PhysicalKeys[neutral] = S.PhysicalKeys[other];
                }
            }
        }
    }

    // Ends a decision by withholding the event from the system. Only the physical side of a
    // keyboard event is recorded, since for the system the key never moved.
    HookOutcome& Suppress() {
        // Only an unmarked event becomes 's'; a type set earlier, such as 'h' or '#', says more
        // and is kept.
        if (Out.HistoryType == L' ') Out.HistoryType = L's';
        Out.Suppress = true;
        if (!E.Mouse && !Ignored && !E.Up && E.Vk == VK_NUMLOCK) {
            // The keyboard toggles its NumLock state even for a blocked key-down: a second
            // press puts it back in step with what the system believes.
            Send(VK_NUMLOCK, true, InternalEventMarker);
            SendDownUp(VK_NUMLOCK, InternalEventMarker);
            // Together the sends read up, down, up, down. They end on a down because the key
            // itself is still held and its real release is yet to come.
            Send(VK_NUMLOCK, false, InternalEventMarker);
        }
        if (!E.Mouse) UpdateKeyboardState(true);
        return Out;
    }

    // Ends a decision by letting the event through, unless the key's toggle is forced, when it
    // turns into Suppress. The modifier state is updated first, so the tests after it already
    // count this event: a released Win is no longer in LogicalMods.
    HookOutcome& Allow() {
        if (!E.Mouse && !Ignored && T.Vk[E.Vk].ToggleSetting && *T.Vk[E.Vk].ToggleSetting != 7) {
            // A forced CapsLock, NumLock or ScrollLock never reaches the system.
            return Suppress();
        }
        Out.Suppress = false;
        if (E.Mouse) return Out;
        UpdateKeyboardState(false);
        // The secure desktop swallows the key-ups of Ctrl+Alt+Del, and Win+L locks before
        // Win goes up: start again from nothing.
        if (!E.Up && (E.Vk == VK_DELETE || E.Vk == VK_DECIMAL) && (S.PhysicalMods & ModCtrlEither) &&
            (S.PhysicalMods & ModAltEither) && !(S.PhysicalMods & ModShiftEither))
            Out.ResetKeyboard = true;
        // Requires Win to be the only modifier: Shift+Win+L leaves a Shift bit after masking and
        // resets nothing.
        if (!E.Up && E.Vk == 'L' && S.LogicalMods && !(S.LogicalMods & ~ModWinEither)) Out.ResetKeyboard = true;
        // An Alt+Tab that reaches the system opens the switcher, with or without Shift. The
        // Alt-Tab actions and the Escape handling in Run go by this flag.
        if (!E.Up && E.Vk == VK_TAB && !S.SwitcherShown && (S.LogicalMods & ModAltEither) &&
            !(S.LogicalMods & ModCtrlEither))
            S.SwitcherShown = true;
        // Releasing Alt closes the switcher. A release that fired a hotkey ('h') is left out,
        // because the Alt-Tab actions set the flag themselves.
        if (S.SwitcherShown && E.Up && (E.Vk == VK_LMENU || E.Vk == VK_RMENU || E.Vk == VK_MENU) &&
            Out.HistoryType != L'h' && Out.HistoryType != L's') {
            S.SwitcherShown = false;
            S.SwitcherEscapeSent = false;
        }
        // Win or Alt released with nothing pressed in between would open the Start menu or
        // activate the window's menu bar. The mask key counts as a key in between.
        if (DisguiseRequested && E.Up) {
            const bool win = E.Vk == VK_LWIN || E.Vk == VK_RWIN;
            // On a layout with AltGr the right Alt key does not activate menus, so it needs no
            // mask key.
            const bool alt = E.Vk == VK_LMENU || E.Vk == VK_MENU || (E.Vk == VK_RMENU && !Q.LayoutHasAltGr);
            // Another modifier already held does the same job: Ctrl for both keys, and for Win
            // also Alt or Shift.
            if ((win || alt) && !(S.LogicalMods & ModCtrlEither) &&
                (!win || !(S.LogicalMods & (ModAltEither | ModShiftEither))))
                SendDownUp(Q.MenuMaskKey, InternalEventMarker);
        }
        return Out;
    }

    // Each modifier combination owns one row, 256 cells wide for virtual keys and 512 for scan
    // codes. Modifier value 2 with virtual key 0x41 reads cell 2 * 256 + 65 = 577. A cell without
    // a hotkey holds HookCodeNone.
    uint16_t Lookup(SidedMods mods) const {
        const bool bySc = !E.Mouse && Rec >= T.Sc && Rec < T.Sc + 512;
        if (bySc) return T.ScHotkeys[mods * 512 + (Rec - T.Sc)];
        return T.VkHotkeys[mods * 256 + E.Vk];
    }

    // The criteria test of a real hotkey; false lets the event through as '#'.
    bool Check(uint16_t& code, bool& passThrough, bool decided) {
        // Alt-Tab actions have no criteria of their own, and without a callback there is nothing
        // to ask; both count as passing.
        if (!IsRealHotkey(code, Q) || !Q.WillFire) return true;
        if (Q.WillFire(Q.Context, code, decided, passThrough)) return true;
        Out.HistoryType = L'#';
        // The system gets this key-down, so it must get the key-up too, or the key would appear
        // stuck. The flag makes the release pass later.
        if (!E.Up) Rec->Flags |= KeyPassNextUp;
        return false;
    }

    // Marks the held Win and Alt keys whose release must be masked, because the hotkey's own key
    // may be withheld and the system would see the modifier pressed alone. Run uses the flags up
    // when the modifier is released. Modifiers that are themselves prefixes are left to PrefixUp.
    void RequestDisguises() {
        const SidedMods logical = S.LogicalMods;
        if (!E.Mouse) {
            // Any other held modifier already keeps the release of Win from opening the Start
            // menu, so only a Win held by itself is marked.
            if (!(logical & ~ModWinEither)) {
                if ((logical & ModLWin) && !T.Vk[VK_LWIN].PrefixKind) S.DisguiseLWin = true;
                if ((logical & ModRWin) && !T.Vk[VK_RWIN].PrefixKind) S.DisguiseRWin = true;
            }
        } else if (!(logical & ModAltEither)) {
            if ((logical & ModLWin) && !T.Vk[VK_LWIN].PrefixKind) S.DisguiseLWin = true;
            else if ((logical & ModRWin) && !T.Vk[VK_RWIN].PrefixKind) S.DisguiseRWin = true;
        }
        if ((logical & ModLAlt) && !T.Vk[VK_LMENU].PrefixKind) {
            // Without the keyboard hook the release of Alt will not be seen here, so the mask key
            // is sent now instead of then.
            if (Q.KeyboardHookInstalled) S.DisguiseLAlt = true;
            else SendDownUp(Q.MenuMaskKey, InternalEventMarker);
        } else if ((logical & ModRAlt) && !T.Vk[VK_RMENU].PrefixKind && !Q.LayoutHasAltGr) {
            if (Q.KeyboardHookInstalled) S.DisguiseRAlt = true;
            else SendDownUp(Q.MenuMaskKey, InternalEventMarker);
        }
    }

    // Firing hotkey `code` with this event.
    HookOutcome& Fire(uint16_t code, bool checked, bool passThrough) {
        // The matching key-down went through, so this key-up must as well. The flag serves one
        // release only.
        if (E.Up && (Rec->Flags & KeyPassNextUp)) {
            Rec->Flags &= uint8_t(~KeyPassNextUp);
            passThrough = true;
        }
        // Callers that have already run Check pass `checked`, so the criteria are not evaluated
        // twice for one event.
        if (!checked && !Check(code, passThrough, false)) return Allow();
        // An Alt-Tab action that has nothing to do leaves the key its normal function.
        if (IsAltTabAction(code & HookCodeIdMask) && !PerformAltTab(uint16_t(code & HookCodeIdMask))) return Allow();
        RequestDisguises();
        // Only the id is reported, without the key-up bit. Alt-Tab actions have been carried out
        // as sends by now and report no hotkey.
        if (IsRealHotkey(code, Q)) Out.Fire = uint16_t(code & HookCodeIdMask);
        Out.HistoryType = L'h';
        if (E.Up && ToggleNeutral && Rec->PrefixKind) {
            // The key-down went through and changed the toggle state: put it back.
            Send(E.Vk, true, ReplayEventMarker);
            // The user's press turned the light from off to on; this second press turns it from on
            // to off again.
            SendDownUp(E.Vk, InternalEventMarker);
            return Suppress();
        }
        if (!E.Up) {
            // Run reads this on the release, to tell a press that did something from one that
            // still waits to be decided.
            Rec->DownActed = true;
            // A modifier that serves as prefix and took part in a hotkey counts as used, so
            // PrefixUp masks its release and does not fire its own hotkey.
            if (S.CurrentPrefix && S.CurrentPrefix->ModifierBits) S.CurrentPrefix->PrefixUsage = 2;
            if (passThrough) {
                Rec->Flags |= KeyPassNextUp;
                return Allow();
            }
            if ((E.Vk == VK_LMENU || E.Vk == VK_RMENU) && !E.Mouse) {
                // The system saw nothing of this Alt, but a Win still down would open the
                // Start menu on its release unless something else is pressed in between.
                if ((S.LogicalMods & ModWinEither) && !(S.LogicalMods & (ModCtrlEither | ModShiftEither)))
                    SendDownUp(Q.MenuMaskKey, InternalEventMarker);
                Send(E.Vk, true, InternalEventMarker);
            }
            // Remembers that the system did not get this key-down; the release branches below
            // depend on it.
            Rec->DownFiredHotkey = true;
            return Suppress();
        }
        // A modifier's release follows its press: if the press reached the system the release must
        // too, with the mask key, and if the press was withheld so is the release.
        if (Rec->ModifierBits && !E.Mouse) {
            if (!Rec->DownFiredHotkey) {
                DisguiseRequested = true;
                return Allow();
            }
            return Suppress();
        }
        if (passThrough || (Rec->Flags & KeyNoSuppress)) {
            if (!E.Mouse && Rec->DownFiredHotkey) {
                // With a forced toggle, sending the missing key-down would flip the very state
                // that is being held fixed, so the release is dropped instead.
                if (ToggleForced) return Suppress();
                // The down was suppressed: give the passed-through up a matching down.
                Send(E.Vk, false, InternalEventMarker);
                return Allow();
            }
            if (ToggleForced) return Suppress();
            return Allow();
        }
        return Suppress();
    }

    // An AltTab or ShiftAltTab combination (a prefix and a suffix): Alt goes down (and up
    // again when the prefix is released) and each press of the suffix sends Tab.
    void PerformComboAltTab(uint16_t action, HookKeyRecord& prefix) {
        const SidedMods logical = S.LogicalMods;
        const bool keyDown = !E.Up;
        if (keyDown) Rec->DownActed = true;
        // Alt stays down between presses of the suffix so that the switcher stays open. The prefix
        // record remembers who pressed it, and PrefixUp releases it together with the prefix.
        if (!(logical & ModAltEither)) {
            Send(VK_MENU, false, InternalEventMarker);
            prefix.PressedAltForTab = true;
        }
        if (keyDown && IsCtrlVk(E.Vk)) Send(E.Vk, true, InternalEventMarker);
        bool pressedShift = false;
        if (action == ShiftAltTab) {
            // Shift reverses the switcher's direction. When the user already holds it nothing is
            // sent, and PrefixUp then has nothing to release.
            if (!(logical & ModShiftEither)) {
                Send(VK_SHIFT, false, InternalEventMarker);
                prefix.PressedShiftForTab = true;
                pressedShift = true;
            }
        } else {
            if (keyDown && IsShiftVk(E.Vk)) Send(E.Vk, true, InternalEventMarker);
            // A Shift held by the user would step backwards, so it is released before Tab.
            if (logical & ModLShift) Send(VK_LSHIFT, true, InternalEventMarker);
            if (logical & ModRShift) Send(VK_RSHIFT, true, InternalEventMarker);
        }
        // Ctrl held together with Alt+Tab would open the kind of switcher that stays after Alt is
        // released.
        if (logical & ModLCtrl) Send(VK_LCONTROL, true, InternalEventMarker);
        if (logical & ModRCtrl) Send(VK_RCONTROL, true, InternalEventMarker);
        SendDownUp(VK_TAB, InternalEventMarker);
        // With Shift down a numpad digit would turn into a navigation key.
        if (pressedShift && ((E.Vk >= VK_NUMPAD0 && E.Vk <= VK_NUMPAD9) || E.Vk == VK_DECIMAL)) {
            Send(VK_SHIFT, true, InternalEventMarker);
            // Shift is already up again, so PrefixUp must not release it a second time.
            prefix.PressedShiftForTab = false;
        }
        if (keyDown) Rec->DownFiredHotkey = true;
    }

    // The Alt-Tab actions of a hotkey without prefix. False when the action has nothing to
    // do now (the switcher is not showing): the event is then let through.
    bool PerformAltTab(uint16_t action) {
        const SidedMods logical = S.LogicalMods;
        const bool keyDown = !E.Up;
        if (action == AltTabMenuDismiss) {
            if (!S.SwitcherShown) return false;
            // With the switcher showing, dismissing takes the same path as AltTabMenu, which then
            // skips opening and goes on to close.
            action = AltTabMenu;
        }
        if ((action == AltTabMenu || action == AltTabAndMenu) && !S.SwitcherShown) {
            // Open the switcher: Alt+Tab with no Shift or Control in the way.
            const uint8_t shift = (logical & ModLShift) ? VK_LSHIFT
                                  : (logical & ModRShift) ? VK_RSHIFT
                                  : (keyDown && IsShiftVk(E.Vk)) ? E.Vk : 0;
            const uint8_t ctrl = (logical & ModLCtrl) ? VK_LCONTROL
                                 : (logical & ModRCtrl) ? VK_RCONTROL
                                 : (keyDown && IsCtrlVk(E.Vk)) ? E.Vk : 0;
            if (shift) Send(shift, true, InternalEventMarker);
            if (ctrl) Send(ctrl, true, InternalEventMarker);
            // Alt is sent only when the system does not have it yet and this event is not itself
            // an Alt going down.
            if (!(logical & ModAltEither) && !(keyDown && IsAltVk(E.Vk))) Send(VK_MENU, false, InternalEventMarker);
            SendDownUp(VK_TAB, InternalEventMarker);
            // Gives back the Shift that the user still holds, unless Shift is the hotkey's own
            // key.
            if (shift && !IsShiftVk(E.Vk)) Send(shift, false, InternalEventMarker);
            // Set at once, so that an event arriving before the sent Alt+Tab has come back through
            // the hook already finds the switcher open.
            S.SwitcherShown = true;
            return true;
        }
        if (action == AltTabMenu) {
            // Showing: releasing Alt picks the selected window.
            Send((logical & ModLAlt) ? VK_LMENU : (logical & ModRAlt) ? VK_RMENU : VK_MENU, true, InternalEventMarker);
            if (keyDown && Rec->ModifierBits && !IsWinVk(E.Vk)) Send(E.Vk, true, InternalEventMarker);
            S.SwitcherShown = false;
            return true;
        }
        // AltTab, ShiftAltTab, AltTabAndMenu step through the showing switcher.
        if (!S.SwitcherShown) return false;
        if (keyDown && (IsShiftVk(E.Vk) || IsCtrlVk(E.Vk))) Send(E.Vk, true, InternalEventMarker);
        // Alt has to be down for Tab to step instead of typing. A release of Alt that triggers the
        // action would close the switcher, so Alt is pressed again.
        if (!(logical & ModAltEither) || (E.Up && IsAltVk(E.Vk))) Send(VK_MENU, false, InternalEventMarker);
        // Shift is pressed just around the Tab, and only if the user is not holding it already.
        const bool pressShift = action == ShiftAltTab && !(logical & ModShiftEither);
        if (pressShift) Send(VK_SHIFT, false, InternalEventMarker);
        SendDownUp(VK_TAB, InternalEventMarker);
        if (pressShift) Send(VK_SHIFT, true, InternalEventMarker);
        return true;
    }

    // Looks for a combination with a held prefix; true when one was chosen.
    bool ChooseCombination(HookKeyRecord& suffix, uint16_t& chosen, HookKeyRecord*& prefix) {
        // On a key-down the last key-down combination found wins, and a key-up combination is
        // noted for the release. For a list of "a & x up" then "a & x", pressing x stores the
        // first and chooses the second. On a key-up the first key-up combination ends the search.
        for (int i = 0; i < suffix.ComboVkCount; ++i) {
            const ComboVk& c = suffix.CombosByVk[i];
            HookKeyRecord& p = T.Vk[c.PrefixVk];
            if (!p.HeldDown) continue;
            if (!E.Up) {
                if (!(c.Code & HookCodeKeyUp)) {
                    chosen = c.Code;
                    prefix = &p;
                } else {
                    // Stored on Rec and not on `suffix`, which may be the neutral Shift record:
                    // the release will arrive on the sided key.
                    Rec->ReleaseHotkey = c.Code;
                    if (chosen != HookCodeNone) break;
                }
            } else if (c.Code & HookCodeKeyUp) {
                chosen = c.Code;
                prefix = &p;
                break;
            }
        }
        // Prefixes known by scan code are tried only when those known by virtual key gave nothing.
        if (chosen != HookCodeNone) return true;
        for (int i = 0; i < suffix.ComboScCount; ++i) {
            const ComboSc& c = suffix.CombosBySc[i];
            // The mask keeps the index within the 512 scan-code records.
            HookKeyRecord& p = T.Sc[c.PrefixSc & 0x1FF];
            if (!p.HeldDown) continue;
            if (!E.Up) {
                if (!(c.Code & HookCodeKeyUp)) {
                    chosen = c.Code;
                    prefix = &p;
                } else {
                    Rec->ReleaseHotkey = c.Code;
                    if (chosen != HookCodeNone) break;
                }
            } else if (c.Code & HookCodeKeyUp) {
                chosen = c.Code;
                prefix = &p;
                break;
            }
        }
        return chosen != HookCodeNone;
    }

    // Steps 10 and 11: combinations, then the plain lookup.
    HookOutcome& Search(uint16_t found) {
        // A hotkey remembered from the key-down (`found`) was settled then, so combinations are
        // not searched again.
        if (S.CurrentPrefix && found == HookCodeNone) {
            uint16_t chosen = HookCodeNone;
            HookKeyRecord* prefix = nullptr;
            bool have = ChooseCombination(*Rec, chosen, prefix);
            // A combination defined on neutral Shift, Ctrl or Alt as suffix is listed on the
            // neutral record, while events arrive with the sided key.
            if (!have && !E.Mouse && NeutralOf(E.Vk)) {
                HookKeyRecord* saved = Rec;
                have = ChooseCombination(T.Vk[NeutralOf(E.Vk)], chosen, prefix);
                Rec = saved;
            }
            if (have) {
                // A neutral prefix becomes the side that is down.
                if (prefix == &T.Vk[VK_SHIFT]) prefix = T.Vk[VK_RSHIFT].HeldDown ? &T.Vk[VK_RSHIFT] : &T.Vk[VK_LSHIFT];
                else if (prefix == &T.Vk[VK_CONTROL]) prefix = T.Vk[VK_RCONTROL].HeldDown ? &T.Vk[VK_RCONTROL] : &T.Vk[VK_LCONTROL];
                else if (prefix == &T.Vk[VK_MENU]) prefix = T.Vk[VK_RMENU].HeldDown ? &T.Vk[VK_RMENU] : &T.Vk[VK_LMENU];
                // With several prefixes held, the one belonging to the chosen combination takes
                // over, even if another was pressed later.
                S.CurrentPrefix = prefix;
                bool passThrough = false;
                if (IsRealHotkey(chosen, Q)) {
                    // Tested before the prefix is marked as used, so a combination whose criteria
                    // fail does not set the usage to 2.
                    if (!Check(chosen, passThrough, false)) return Allow();
                    prefix->PrefixUsage = 2;
                    return Fire(chosen, true, passThrough);
                }
                prefix->PrefixUsage = 2;
                const uint16_t action = chosen & HookCodeIdMask;
                // The other Alt-Tab actions do not depend on the prefix and go through Fire to
                // PerformAltTab.
                if (action != AltTab && action != ShiftAltTab) return Fire(chosen, true, false);
                // The hook performs the combination's Alt-Tab itself; nothing is posted.
                PerformComboAltTab(action, *prefix);
                Out.HistoryType = L'h';
                return Suppress();
            }
        }
        if (found != HookCodeNone) return Fire(found, false, false);
        uint16_t code = Lookup(Mods);
        // While the switcher shows, Alt is logically down, so an action defined on a key without
        // Alt would not match. The lookup is repeated without Alt, and only an Alt-Tab action is
        // accepted from it, not an ordinary hotkey.
        if (code == HookCodeNone && S.SwitcherShown && E.Vk != VK_TAB) {
            const uint16_t altTab = Lookup(SidedMods(Mods & ~ModAltEither));
            if (!IsRealHotkey(altTab, Q) && altTab != HookCodeNone) code = altTab;
        }
        if (code != HookCodeNone) {
            const bool keyUpHotkey = (code & HookCodeKeyUp) != 0;
            const uint16_t id = code & HookCodeIdMask;
            if (!E.Up) {
                if (!keyUpHotkey) {
                    // ReleaseMap pairs a key-down hotkey with the key-up hotkey on the same key
                    // and modifiers. Ids of 1000 and more have no entry in it.
                    Rec->ReleaseHotkey = id < 1000 ? T.ReleaseMap[id] : HookCodeNone;
                    return Fire(code, false, false);
                }
                return HoldForRelease(code);
            }
            if (!keyUpHotkey) {
                // The cell holds the key-down hotkey, but this is a release: the key-up hotkey
                // paired with it is the one to fire.
                const uint16_t release = id < 1000 ? T.ReleaseMap[id] : HookCodeNone;
                if (release != HookCodeNone) return Fire(release, false, false);
                // A prefix that has a hotkey of its own fires it on release, and only if unused.
                // With "a" and "a & b", pressing and releasing a alone fires "a", while a, b and
                // then a's release does not.
                if (!Rec->HasKeyUpHotkeys && Rec->PrefixKind && !Rec->PrefixUsage) return Fire(code, false, false);
            } else {
                return Fire(code, false, false);
            }
        } else if (!E.Up && Rec->ReleaseHotkey != HookCodeNone) {
            // ChooseCombination found only a key-up combination for this press, so the press waits
            // for its release.
            return HoldForRelease(Rec->ReleaseHotkey);
        }
        if (!E.Up) return Allow();
        // The key-down of such a prefix was withheld in Run, so its key-up is withheld too. The
        // exceptions are the keys whose key-down went through.
        if (Rec->PrefixKind && !Rec->ModifierBits && !(Rec->Flags & KeyNoSuppress) && !ToggleNeutral) return Suppress();
        return Allow();
    }

    // A key-down whose hotkey fires on release: suppressed unless it passes through or
    // nothing would fire.
    HookOutcome& HoldForRelease(uint16_t code) {
        // Remembered before the criteria are tested; Fire tests them again when the key comes up.
        Rec->ReleaseHotkey = code;
        bool passThrough = false;
        if (!Check(code, passThrough, false)) return Allow();
        if (passThrough) return Allow();
        return Suppress();
    }

    // The release of a prefix. It ends the prefix's role, releases the Alt and Shift that a
    // combination left down, and then decides by PrefixUsage: 0 nothing else was pressed, 1
    // another key was pressed, 2 a hotkey used it. Only an unused prefix gets to its own function,
    // except that a hotkey remembered from the key-down (`found`) can still fire.
    HookOutcome& PrefixUp(uint16_t found, bool wasDown) {
        if (S.CurrentPrefix == Rec) S.CurrentPrefix = nullptr;
        if (Rec->PressedAltForTab) {
            Rec->PressedAltForTab = false;
            Send(VK_MENU, true, InternalEventMarker);
        }
        if (Rec->PressedShiftForTab) {
            Rec->PressedShiftForTab = false;
            Send(VK_SHIFT, true, InternalEventMarker);
        }
        // When a release hotkey is waiting the flag is left for Fire, which turns it into passing
        // the event through.
        if ((Rec->Flags & KeyPassNextUp) && found == HookCodeNone) {
            Rec->Flags &= uint8_t(~KeyPassNextUp);
            return Allow();
        }
        const uint8_t usage = Rec->PrefixUsage;
        if (ToggleNeutral) {
            // The key-down toggled the key although it served only as a prefix. Sending its
            // release and one more press restores the toggle, and the real release is withheld
            // because it has already been replayed.
            if (usage == 2) {
                Send(E.Vk, true, ReplayEventMarker);
                SendDownUp(E.Vk, InternalEventMarker);
                return Suppress();
            }
            if (usage == 1) return Allow();
        } else if (usage && found == HookCodeNone) {
            if (Rec->ModifierBits) {
                // The system saw the modifier go down but may have seen nothing of the hotkey, so
                // its release is masked.
                if (usage == 2) DisguiseRequested = true;
                return Allow();
            }
            // The release goes the way the press did: through for keys that are not suppressed,
            // otherwise withheld, so a used prefix types nothing.
            return (Rec->Flags & KeyNoSuppress) ? Allow() : Suppress();
        }
        if (Rec->IsHotkeyKey && (wasDown || Rec->HasKeyUpHotkeys || found != HookCodeNone)) return Search(found);
        if (Rec->ModifierBits || (Rec->Flags & KeyNoSuppress) || ToggleNeutral) return Allow();
        // A prefix pressed and released alone keeps its own function: its suppressed down
        // and this up are sent now, so the key is typed on release rather than lost.
        if (!E.Mouse && !usage && wasDown) {
            Send(E.Vk, false, InternalEventMarker);
            Send(E.Vk, true, InternalEventMarker);
        }
        return Suppress();
    }

    // Puts the physical Shift state back to what it was before the previous event, a Shift
    // event the system made up around a numpad key.
    void RestorePhysicalShift() {
        // DecideHookEvent saves these before each keyboard event, so at this point they still hold
        // the state from before the previous one.
        S.PhysicalMods = S.PrevPhysicalMods;
        S.PhysicalKeys[VK_LSHIFT] = S.PrevPhysicalLShift;
        S.PhysicalKeys[VK_SHIFT] = S.PrevPhysicalShift;
    }

    // With NumLock on and Shift held, a numpad navigation key comes wrapped in a Shift
    // release and press that the system makes up without marking them injected.
    void CorrectFakeShift() {
        // A difference of 21 ms still counts as belonging together, 22 ms does not.
        const bool recent = E.Tick - S.PrevTick < FakeShiftWindowMs;
        bool numpadHeld = false;
        for (bool down : S.NumpadDown) numpadHeld = numpadHeld || down;
        // Spots the made-up press. With Shift and NumLock on, Numpad1 arrives as Shift up, End
        // down, End up, Shift down; the last follows the release of a navigation key at once, so
        // it is not counted as physical.
        if (Physical && !E.Up && (E.Vk == VK_LSHIFT || E.Vk == VK_SHIFT)) {
            if (S.FakeShiftPending && !numpadHeld) {
                Physical = false;
                S.FakeShiftPending = false;
            } else if (recent && S.PrevUp && IsNumpadNavigation(S.PrevVk, S.PrevSc)) {
                Physical = false;
            }
        }
        // Spots the made-up release one event late. When End follows a Shift release within the
        // window, Shift was never let go, and its physical state is put back to down.
        if (recent && S.PrevPhysical && (S.PrevVk == VK_LSHIFT || S.PrevVk == VK_SHIFT)) {
            if (!S.PrevUp && numpadHeld) {
                S.FakeShiftPending = true;
                RestorePhysicalShift();
            } else if (S.PrevUp && IsNumpadNavigation(E.Vk, E.Sc)) {
                RestorePhysicalShift();
                if (E.Up) S.FakeShiftPending = true;
            }
        }
    }

    HookOutcome& Run() {
        Ignored = IsEventMarker(E.ExtraInfo);
        // CorrectFakeShift may still take this back, so it has to run before Allow or Suppress
        // records the physical state.
        Physical = !E.Injected;
        Out.HistoryType = Ignored ? L'i' : E.Injected ? L'a' : L' ';
        // Mouse buttons are recorded here because UpdateKeyboardState is not called for mouse
        // events.
        if (E.Mouse && !E.Injected && E.Vk) S.PhysicalKeys[E.Vk] = E.Up ? 0 : 0x80;
        if (!E.Mouse) {
            const int position = NumpadPosition(E.Vk, E.Sc);
            // Done before CorrectFakeShift, which has to count this event when it asks whether a
            // numpad key is held.
            if (Q.NumLockOn && position >= 0) S.NumpadDown[position] = !E.Up;
            CorrectFakeShift();
        }
        const uint16_t sc = E.Sc & 0x1FF;
        // A key is handled by scan code only when its record asks for it. Mouse events stay with
        // the virtual key, as their Sc may hold a wheel count.
        Rec = (!E.Mouse && T.Sc[sc].LookUpByScanCode) ? &T.Sc[sc] : &T.Vk[E.Vk];
        // A journal playback stops when a Win key goes down.
        if (Q.PlaybackRunning && !E.Mouse && !E.Up && IsWinVk(E.Vk)) return Suppress();
        if (S.SwitcherShown && !E.Mouse && !E.Up && E.Vk == VK_ESCAPE) {
            if (Ignored && S.SwitcherEscapeSent) {
                S.SwitcherEscapeSent = false;  // the one sent below, back through the hook
            } else if (Q.SwitcherOnHookThread && Q.SwitcherOnHookThread(Q.Context)) {
                // Escape dismisses the switcher only with Alt released after it.
                Send(VK_ESCAPE, false, InternalEventMarker);
                Send((S.LogicalMods & ModRAlt) ? VK_RMENU : VK_LMENU, true, InternalEventMarker);
                S.SwitcherEscapeSent = true;
                return Suppress();
            }
        }
        // The program's own events skip all hotkey handling, otherwise a sent key could fire the
        // hotkey that sent it. Allow still records their modifiers.
        if (Ignored) {
            // A replayed release of the current prefix ends its held state just as a real release
            // would.
            if (E.ExtraInfo == ReplayEventMarker && E.Up && Rec == S.CurrentPrefix) {
                Rec->HeldDown = false;
                Rec->DownActed = false;
                S.CurrentPrefix = nullptr;
            }
            return Allow();
        }
        // On the release of a modifier its own bit is still set, since the state is updated last.
        // Without removing it, a hotkey on left Shift alone would be looked up as Shift plus left
        // Shift.
        Mods = SidedMods(S.LogicalModsForHotkeys & ~Rec->ModifierBits);
        ToggleNeutral = Rec->ToggleSetting && *Rec->ToggleSetting == 7;
        ToggleForced = Rec->ToggleSetting && *Rec->ToggleSetting != 7;

        // A new key-down, auto-repeat included, forgets what the previous one left for its
        // release.
        if (!E.Up) {
            Rec->ReleaseHotkey = HookCodeNone;
            Rec->DownFiredHotkey = false;
        }
        if (!E.Mouse && E.Up) {
            bool* flag = nullptr;
            switch (E.Vk) {
                case VK_LWIN: flag = &S.DisguiseLWin; break;
                case VK_RWIN: flag = &S.DisguiseRWin; break;
                case VK_LMENU: flag = &S.DisguiseLAlt; break;
                case VK_RMENU: flag = &S.DisguiseRAlt; break;
                default: break;
            }
            if (flag && *flag) {
                *flag = false;
                // A held Ctrl already keeps the menus from opening. The request is used up either
                // way.
                if (!(S.LogicalMods & ModCtrlEither)) SendDownUp(Q.MenuMaskKey, InternalEventMarker);
            }
        }
        // Mouse messages without a button or wheel have virtual key 0 and nothing to look up.
        if (E.Mouse && !E.Vk) return Allow();
        if (E.Mouse && (E.Vk == VK_LBUTTON || E.Vk == VK_RBUTTON) && Q.MenuShown) {
            // A click in the program's own menu chooses an item, whatever hotkey the button has.
            Rec->HeldDown = !E.Up;
            Rec->DownActed = false;
            return Allow();
        }
        // Another key during the hold means the prefix was not pressed alone, so its own function
        // is dropped on release. Further modifiers do not count: a then Shift leaves usage 0, a
        // then b makes it 1. For a mouse event only a modifier prefix is marked.
        if (S.CurrentPrefix && !E.Up && Rec != S.CurrentPrefix && !S.CurrentPrefix->PrefixUsage) {
            if (E.Mouse ? S.CurrentPrefix->ModifierBits != 0 : !Rec->ModifierBits) S.CurrentPrefix->PrefixUsage = 1;
        }
        // Keys with no role in the hotkeys leave here, before any of the record's held state is
        // touched.
        if (!Rec->PrefixKind && !Rec->IsHotkeyKey) return Allow();

        // Kept before the record is overwritten: PrefixUp needs to know whether the press was
        // seen, and the release branches whether it acted.
        const bool wasDown = Rec->HeldDown;
        const bool wasActed = Rec->DownActed;
        uint16_t found = HookCodeNone;
        if (E.Up) {
            Rec->DownActed = false;
            if (Rec->ReleaseHotkey != HookCodeNone) {
                // Taken out and cleared together, so that one press fires its release hotkey once.
                found = Rec->ReleaseHotkey;
                Rec->ReleaseHotkey = HookCodeNone;
            }
        }
        Rec->HeldDown = !E.Up;
        // Combinations with a neutral prefix test the neutral record's HeldDown, but events arrive
        // on the sided keys. A neutral record therefore counts as held while either side is.
        if (!E.Mouse && Rec->ModifierBits && Rec >= T.Vk && Rec < T.Vk + 256) {
            T.Vk[VK_SHIFT].HeldDown = T.Vk[VK_LSHIFT].HeldDown || T.Vk[VK_RSHIFT].HeldDown;
            T.Vk[VK_CONTROL].HeldDown = T.Vk[VK_LCONTROL].HeldDown || T.Vk[VK_RCONTROL].HeldDown;
            T.Vk[VK_MENU].HeldDown = T.Vk[VK_LMENU].HeldDown || T.Vk[VK_RMENU].HeldDown;
        }

        // The key-down of a prefix. A prefix that is also a hotkey key does not take this path
        // while another prefix is held, so that it can act as the suffix of that one in Search.
        if (!E.Up && Rec->PrefixKind && (!S.CurrentPrefix || !Rec->IsHotkeyKey || Rec == S.CurrentPrefix)) {
            const bool bySc = Rec >= T.Sc && Rec < T.Sc + 512;
            const bool inactive = Rec->PrefixKind == 1 && Q.PrefixInactive &&
                                  Q.PrefixInactive(Q.Context, E.Vk, sc, bySc);
            // Auto-repeat of the current prefix must not come in here: resetting the usage would
            // make a prefix already used in a combination look unused, and its own hotkey would
            // fire on release.
            if (!inactive && S.CurrentPrefix != Rec) {
                S.CurrentPrefix = Rec;
                Rec->PrefixUsage = 0;
            }
            // With modifiers held, or with the prefix inactive, its own hotkey fires on the press.
            // Otherwise it waits for the release, when it is known whether a combination was
            // meant.
            if (Rec->IsHotkeyKey && (Mods || inactive)) {
                const uint16_t code = Lookup(Mods);
                if (code != HookCodeNone) {
                    if (code & HookCodeKeyUp) {
                        Rec->ReleaseHotkey = code;
                    } else {
                        const uint16_t id = code & HookCodeIdMask;
                        Rec->ReleaseHotkey = id < 1000 ? T.ReleaseMap[id] : HookCodeNone;
                        return Fire(code, false, false);
                    }
                }
            }
            if (inactive) {
                // The press goes to the system, so the release must too.
                Rec->Flags |= KeyPassNextUp;
                Out.HistoryType = L'#';
            }
            // Modifiers have to reach the system to work with other keys, and a neutral toggle key
            // has to toggle; the remaining prefixes are withheld until their release decides.
            if (Rec->ModifierBits || (Rec->Flags & KeyNoSuppress) || ToggleNeutral || inactive) return Allow();
            return Suppress();
        }
        if (E.Up && Rec->IsHotkeyKey) {
            // The press did nothing yet, so the release decides about the prefix's own function.
            if (Rec == S.CurrentPrefix && !wasActed) return PrefixUp(found, wasDown);
            if (Rec == S.CurrentPrefix) S.CurrentPrefix = nullptr;
            if (!Rec->HasKeyUpHotkeys && found == HookCodeNone) {
                if (Rec->Flags & KeyPassNextUp) {
                    Rec->Flags &= uint8_t(~KeyPassNextUp);
                    return Allow();
                }
                // A press that fired was withheld, and so is its release; a press that did nothing
                // went through.
                return wasActed ? Suppress() : Allow();
            }
            if (Rec->PrefixKind) return PrefixUp(found, wasDown);
            return Search(found);
        }
        if (E.Up && Rec->PrefixKind) return PrefixUp(found, wasDown);
        // Only key-downs of keys that are not starting a prefix get here, since the releases have
        // all returned above.
        return Search(found);
    }
};

}  // namespace

// Fills in the key part of a mouse event. For a message without a button or wheel it returns false
// and leaves virtual key 0, which Run lets through.
bool MouseEventFromMessage(WPARAM message, DWORD mouseData, HookEvent& event) {
    event.Mouse = true;
    event.Sc = 0;
    event.Up = false;
    switch (message) {
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: event.Vk = VK_LBUTTON; event.Up = message == WM_LBUTTONUP; return true;
        case WM_RBUTTONDOWN: case WM_RBUTTONUP: event.Vk = VK_RBUTTON; event.Up = message == WM_RBUTTONUP; return true;
        case WM_MBUTTONDOWN: case WM_MBUTTONUP: event.Vk = VK_MBUTTON; event.Up = message == WM_MBUTTONUP; return true;
        case WM_XBUTTONDOWN: case WM_XBUTTONUP: case WM_NCXBUTTONDOWN: case WM_NCXBUTTONUP:
            event.Vk = HIWORD(mouseData) == 1 ? VK_XBUTTON1 : VK_XBUTTON2;
            event.Up = message == WM_XBUTTONUP || message == WM_NCXBUTTONUP;
            return true;
        case WM_MOUSEWHEEL:
        case WM_MOUSEHWHEEL: {
            // The high word is signed. A delta of -240 gives wheel down with a count of 2, and 60,
            // less than a full notch, gives wheel up with a count of 0.
            const short delta = short(HIWORD(mouseData));
            if (message == WM_MOUSEWHEEL) event.Vk = delta >= 0 ? VkWheelUp : VkWheelDown;
            else event.Vk = delta >= 0 ? VkWheelRight : VkWheelLeft;
            // The notch count travels in place of a scan code.
            event.Sc = uint16_t((delta < 0 ? -int(delta) : int(delta)) / 120);
            return true;
        }
        default:
            event.Vk = 0;
            return false;
    }
}

HookOutcome DecideHookEvent(HookTables& tables, HookState& state, const HookEvent& event, const HookQueries& queries) {
    // The physical Shift state before this event, for undoing it if it turns out made up.
    const SidedMods physicalMods = state.PhysicalMods;
    const uint8_t physicalLShift = state.PhysicalKeys[VK_LSHIFT], physicalShift = state.PhysicalKeys[VK_SHIFT];
    // The decision works directly on the caller's tables and state; only the outcome is copied
    // back.
    Decision d{tables, state, event, queries, HookOutcome{}};
    d.Run();
    // Saved after Run, which still needs the previous values. Mouse events are left out, so a
    // click between a made-up Shift event and its numpad key does not hide the connection.
    if (!event.Mouse) {
        state.PrevVk = event.Vk;
        state.PrevSc = event.Sc;
        state.PrevUp = event.Up;
        // The corrected value and not merely "not injected", so a made-up Shift press is not taken
        // for a real one at the next event.
        state.PrevPhysical = d.Physical;
        state.PrevTick = event.Tick;
        state.PrevPhysicalMods = physicalMods;
        state.PrevPhysicalLShift = physicalLShift;
        state.PrevPhysicalShift = physicalShift;
    }
    return d.Out;
}

// Empties the tables and sets what is fixed for every set of hotkeys: the modifier bits and the
// toggle settings. The setting pointers are kept and read at each event, so a change takes effect
// without a rebuild, and they must stay valid as long as the tables are in use.
void InitHookTables(HookTables& tables, const volatile uint8_t* capsLock, const volatile uint8_t* numLock,
                    const volatile uint8_t* scrollLock) {
    for (HookKeyRecord& r : tables.Vk) r = HookKeyRecord{};
    for (HookKeyRecord& r : tables.Sc) r = HookKeyRecord{};
    static const struct { uint8_t Vk; SidedMods Bits; } vkBits[] = {
        {VK_SHIFT, ModShiftEither}, {VK_CONTROL, ModCtrlEither}, {VK_MENU, ModAltEither},
        {VK_LSHIFT, ModLShift}, {VK_RSHIFT, ModRShift}, {VK_LCONTROL, ModLCtrl}, {VK_RCONTROL, ModRCtrl},
        {VK_LMENU, ModLAlt}, {VK_RMENU, ModRAlt}, {VK_LWIN, ModLWin}, {VK_RWIN, ModRWin},
    };
    for (const auto& b : vkBits) tables.Vk[b.Vk].ModifierBits = b.Bits;
    // The same bits by scan code, so that a modifier handled through its scan-code record is still
    // known as one.
    static const struct { uint16_t Sc; SidedMods Bits; } scBits[] = {
        {0x1D, ModLCtrl}, {0x11D, ModRCtrl}, {0x38, ModLAlt}, {0x138, ModRAlt},
        {0x2A, ModLShift}, {0x136, ModRShift}, {0x15B, ModLWin}, {0x15C, ModRWin},
    };
    for (const auto& b : scBits) tables.Sc[b.Sc].ModifierBits = b.Bits;
    tables.Vk[VK_CAPITAL].ToggleSetting = capsLock;
    tables.Vk[VK_NUMLOCK].ToggleSetting = numLock;
    tables.Vk[VK_SCROLL].ToggleSetting = scrollLock;
    // HookCodeNone marks a free cell. FillHookLookupTables relies on it to tell a first entry from
    // a replacement.
    std::fill(std::begin(tables.VkHotkeys), std::end(tables.VkHotkeys), HookCodeNone);
    std::fill(std::begin(tables.ScHotkeys), std::end(tables.ScHotkeys), HookCodeNone);
    std::fill(std::begin(tables.ReleaseMap), std::end(tables.ReleaseMap), HookCodeNone);
}

// Moves what keys are doing at this moment into newly built tables, so that a key held during the
// rebuild still gets its proper release. What the keys are, such as prefix or hotkey key, is left
// as the new tables have it.
void CarryOverRunState(const HookTables& from, HookTables& to, HookState& state) {
    const auto carry = [](const HookKeyRecord& a, HookKeyRecord& b) {
        // Only the pending pass of the next key-up comes from the old record; the other flags
        // belong to the new hotkeys.
        b.Flags = uint8_t((b.Flags & ~KeyPassNextUp) | (a.Flags & KeyPassNextUp));
        b.ReleaseHotkey = a.ReleaseHotkey;
        b.HeldDown = a.HeldDown;
        b.PressedAltForTab = a.PressedAltForTab;
        b.PressedShiftForTab = a.PressedShiftForTab;
        b.DownActed = a.DownActed;
        b.DownFiredHotkey = a.DownFiredHotkey;
        b.PrefixUsage = a.PrefixUsage;
    };
    for (int i = 0; i < 256; ++i) carry(from.Vk[i], to.Vk[i]);
    for (int i = 0; i < 512; ++i) carry(from.Sc[i], to.Sc[i]);
    // The pointer leads into the old tables and is moved to the same index in the new ones. One
    // that lies in neither old table becomes null.
    HookKeyRecord* prefix = state.CurrentPrefix;
    if (prefix >= from.Vk && prefix < from.Vk + 256) state.CurrentPrefix = &to.Vk[prefix - from.Vk];
    else if (prefix >= from.Sc && prefix < from.Sc + 512) state.CurrentPrefix = &to.Sc[prefix - from.Sc];
    else state.CurrentPrefix = nullptr;
}

// Writes each hotkey into the cells of all modifier states that match it. The entries are sorted
// in place, so the caller's array is reordered.
void FillHookLookupTables(HookTables& tables, HookHotkeyEntry* entries, int count) {
    // For the same key, later entries win: by virtual key, then scan code; scan-code
    // entries first, wildcards first, entries without left/right modifiers first, key-down
    // hotkeys before key-up ones.
    std::stable_sort(entries, entries + count, [](const HookHotkeyEntry& a, const HookHotkeyEntry& b) {
        if (a.Vk != b.Vk) return a.Vk < b.Vk;
        if (a.Sc != b.Sc) return a.Sc < b.Sc;
        const bool aSc = a.Vk == 0, bSc = b.Vk == 0;
        if (aSc != bSc) return aSc;
        if (a.Wildcard != b.Wildcard) return a.Wildcard;
        if ((a.Sided != 0) != (b.Sided != 0)) return a.Sided == 0;
        // Key-down before key-up. Entries equal in everything keep their given order, so the later
        // one wins.
        return !(a.Code & HookCodeKeyUp) && (b.Code & HookCodeKeyUp);
    });
    // Puts a code into a cell that may be taken. If hotkey 3 (key-down) is there and 7 (key-up)
    // comes, the cell keeps 3 and ReleaseMap[3] becomes 7: the press fires 3 and the release 7. In
    // the opposite order 3 takes the cell and the result is the same. Between two of the same kind
    // the new one wins and inherits the old one's release hotkey.
    const auto write = [&](uint16_t& cell, uint16_t v) {
        const uint16_t u = cell;
        if (u == HookCodeNone) {
            cell = v;
            return;
        }
        const bool vUp = (v & HookCodeKeyUp) != 0, uUp = (u & HookCodeKeyUp) != 0;
        const uint16_t uId = u & HookCodeIdMask, vId = v & HookCodeIdMask;
        if (vUp && !uUp) {
            if (uId < 1000) tables.ReleaseMap[uId] = v;
        } else if (!vUp && uUp) {
            if (vId < 1000) tables.ReleaseMap[vId] = u;
            cell = v;
        } else {
            if (vId < 1000 && uId < 1000) tables.ReleaseMap[vId] = tables.ReleaseMap[uId];
            cell = v;
        }
    };
    for (int i = 0; i < count; ++i) {
        const HookHotkeyEntry& e = entries[i];
        // Goes through all on and off states of the eight sided modifier bits, so that an event
        // needs a single read and no matching.
        for (int s = 0; s < 256; ++s) {
            const NeutralMods neutral = SidedModsToNeutral(SidedMods(s));
            // A wildcard hotkey allows additional modifiers: one with Ctrl also matches
            // Ctrl+Shift, while without the wildcard the modifiers must be exactly equal.
            const bool modsMatch = e.Wildcard ? (neutral & e.Modifiers) == e.Modifiers : neutral == e.Modifiers;
            // Each side that the hotkey names must be down; the opposite side may be down as well.
            if (!modsMatch || (s & e.Sided) != e.Sided) continue;
            if (e.Vk) write(tables.VkHotkeys[s * 256 + e.Vk], e.Code);
            else write(tables.ScHotkeys[s * 512 + (e.Sc & 0x1FF)], e.Code);
            // A hotkey on Shift, Control or Alt is seen on the sided keys and their scan codes.
            uint8_t leftVk = 0, rightVk = 0;
            uint16_t leftSc = 0, rightSc = 0;
            switch (e.Vk) {
                case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
                    leftVk = VK_LSHIFT; rightVk = VK_RSHIFT; leftSc = 0x2A; rightSc = 0x136; break;
                case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
                    leftVk = VK_LCONTROL; rightVk = VK_RCONTROL; leftSc = 0x1D; rightSc = 0x11D; break;
                case VK_MENU: case VK_LMENU: case VK_RMENU:
                    leftVk = VK_LMENU; rightVk = VK_RMENU; leftSc = 0x38; rightSc = 0x138; break;
                default: break;
            }
            // Other keys have their one cell already; what follows is for Shift, Ctrl and Alt.
            if (!leftVk) continue;
            const bool neutralKey = IsNeutralModifierVk(e.Vk);
            if (neutralKey || e.Vk == leftVk) {
                // When the entry names this side itself, its virtual-key cell was written above
                // and only the scan-code cell is left.
                if (e.Vk != leftVk) write(tables.VkHotkeys[s * 256 + leftVk], e.Code);
                write(tables.ScHotkeys[s * 512 + leftSc], e.Code);
            }
            if (neutralKey || e.Vk == rightVk) {
                if (e.Vk != rightVk) write(tables.VkHotkeys[s * 256 + rightVk], e.Code);
                write(tables.ScHotkeys[s * 512 + rightSc], e.Code);
            }
        }
    }
}

// Forgets the keys held, for when key-ups may have been missed. Modifiers start again from what
// the system reports in `systemMods`, while the physical ones count as up until their next press.
// Mouse buttons keep their state, apart from a button's role as current prefix.
void ClearKeyboardHookState(HookTables* tables, HookState& state, SidedMods systemMods, bool resetRecords) {
    state.CurrentPrefix = nullptr;
    state.PhysicalMods = 0;
    state.LogicalMods = systemMods;
    state.LogicalModsForHotkeys = systemMods;
    for (int vk = 0; vk < 256; ++vk)
        if (!IsMouseVk(uint8_t(vk))) state.PhysicalKeys[vk] = 0;
    state.DisguiseLWin = state.DisguiseRWin = state.DisguiseLAlt = state.DisguiseRAlt = false;
    for (bool& down : state.NumpadDown) down = false;
    state.FakeShiftPending = false;
    state.PrevVk = 0;
    state.PrevSc = 0;
    state.PrevUp = false;
    state.PrevPhysical = false;
    state.HotstringSkipVk = 0;
    state.SwitcherEscapeSent = false;
    // Without `resetRecords` the key records keep their held and release state.
    if (!tables || !resetRecords) return;
    const auto reset = [](HookKeyRecord& r) {
        r.HeldDown = r.PressedAltForTab = r.PressedShiftForTab = r.DownActed = false;
        r.PrefixUsage = 0;
        r.ReleaseHotkey = HookCodeNone;
    };
    for (int vk = 0; vk < 256; ++vk)
        if (!IsMouseVk(uint8_t(vk))) reset(tables->Vk[vk]);
    for (HookKeyRecord& r : tables->Sc) reset(r);
}

// The counterpart for the mouse buttons and wheel; the keyboard's state and records are not
// touched.
void ClearMouseHookState(HookTables* tables, HookState& state, bool resetRecords) {
    // The prefix is dropped only if it is a mouse key's record, so a keyboard prefix being held
    // goes on working. Without tables the two cannot be told apart and it is left alone.
    if (state.CurrentPrefix && tables) {
        for (int vk = 0; vk < 256; ++vk)
            if (IsMouseVk(uint8_t(vk)) && state.CurrentPrefix == &tables->Vk[vk]) state.CurrentPrefix = nullptr;
    }
    for (int vk = 0; vk < 256; ++vk) {
        if (!IsMouseVk(uint8_t(vk))) continue;
        state.PhysicalKeys[vk] = 0;
        if (tables && resetRecords) {
            HookKeyRecord& r = tables->Vk[vk];
            r.HeldDown = r.PressedAltForTab = r.PressedShiftForTab = r.DownActed = false;
            r.PrefixUsage = 0;
            r.ReleaseHotkey = HookCodeNone;
        }
    }
}
