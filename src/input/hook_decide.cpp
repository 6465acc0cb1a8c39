#include "input/hook_decide.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "input/key_names.h"

namespace {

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

struct Decision {
    HookTables& T;
    HookState& S;
    const HookEvent& E;
    const HookQueries& Q;
    HookOutcome Out;
    HookKeyRecord* Rec = nullptr;
    bool Ignored = false;
    bool ToggleNeutral = false;
    bool ToggleForced = false;
    bool DisguiseRequested = false;
    SidedMods Mods = 0;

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
        const SidedMods m = T.Vk[E.Vk].ModifierBits;
        const bool physical = !E.Injected;
        if (!m) {
            if (physical && !Ignored) S.PhysicalKeys[E.Vk] = E.Up ? 0 : 0x80;
            return;
        }
        const uint8_t neutral = NeutralOf(E.Vk);
        if (!E.Up) {
            if (!suppressed) {
                S.LogicalMods |= m;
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

    HookOutcome& Suppress() {
        if (Out.HistoryType == L' ') Out.HistoryType = L's';
        Out.Suppress = true;
        if (!E.Mouse) UpdateKeyboardState(true);
        return Out;
    }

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
        if (!E.Up && E.Vk == 'L' && S.LogicalMods && !(S.LogicalMods & ~ModWinEither)) Out.ResetKeyboard = true;
        if (!E.Up && E.Vk == VK_TAB && !S.SwitcherShown && (S.LogicalMods & ModAltEither) &&
            !(S.LogicalMods & ModCtrlEither))
            S.SwitcherShown = true;
        if (S.SwitcherShown && E.Up && (E.Vk == VK_LMENU || E.Vk == VK_RMENU || E.Vk == VK_MENU) &&
            Out.HistoryType != L'h' && Out.HistoryType != L's')
            S.SwitcherShown = false;
        if (DisguiseRequested && E.Up) {
            const bool win = E.Vk == VK_LWIN || E.Vk == VK_RWIN;
            const bool alt = E.Vk == VK_LMENU || E.Vk == VK_MENU || (E.Vk == VK_RMENU && !Q.LayoutHasAltGr);
            if ((win || alt) && !(S.LogicalMods & ModCtrlEither) &&
                (!win || !(S.LogicalMods & (ModAltEither | ModShiftEither))))
                SendDownUp(Q.MenuMaskKey, InternalEventMarker);
        }
        return Out;
    }

    uint16_t Lookup(SidedMods mods) const {
        const bool bySc = !E.Mouse && Rec >= T.Sc && Rec < T.Sc + 512;
        if (bySc) return T.ScHotkeys[mods * 512 + (Rec - T.Sc)];
        return T.VkHotkeys[mods * 256 + E.Vk];
    }

    // The criteria test of a real hotkey; false lets the event through as '#'.
    bool Check(uint16_t& code, bool& passThrough, bool decided) {
        if (!IsRealHotkey(code, Q) || !Q.WillFire) return true;
        if (Q.WillFire(Q.Context, code, decided, passThrough)) return true;
        Out.HistoryType = L'#';
        if (!E.Up) Rec->Flags |= KeyPassNextUp;
        return false;
    }

    void RequestDisguises() {
        const SidedMods logical = S.LogicalMods;
        if (!E.Mouse) {
            if (!(logical & ~ModWinEither)) {
                if ((logical & ModLWin) && !T.Vk[VK_LWIN].PrefixKind) S.DisguiseLWin = true;
                if ((logical & ModRWin) && !T.Vk[VK_RWIN].PrefixKind) S.DisguiseRWin = true;
            }
        } else if (!(logical & ModAltEither)) {
            if ((logical & ModLWin) && !T.Vk[VK_LWIN].PrefixKind) S.DisguiseLWin = true;
            else if ((logical & ModRWin) && !T.Vk[VK_RWIN].PrefixKind) S.DisguiseRWin = true;
        }
        if ((logical & ModLAlt) && !T.Vk[VK_LMENU].PrefixKind) {
            if (Q.KeyboardHookInstalled) S.DisguiseLAlt = true;
            else SendDownUp(Q.MenuMaskKey, InternalEventMarker);
        } else if ((logical & ModRAlt) && !T.Vk[VK_RMENU].PrefixKind && !Q.LayoutHasAltGr) {
            if (Q.KeyboardHookInstalled) S.DisguiseRAlt = true;
            else SendDownUp(Q.MenuMaskKey, InternalEventMarker);
        }
    }

    // Firing hotkey `code` with this event.
    HookOutcome& Fire(uint16_t code, bool checked, bool passThrough) {
        if (E.Up && (Rec->Flags & KeyPassNextUp)) {
            Rec->Flags &= uint8_t(~KeyPassNextUp);
            passThrough = true;
        }
        if (!checked && !Check(code, passThrough, false)) return Allow();
        RequestDisguises();
        if (IsRealHotkey(code, Q)) Out.Fire = uint16_t(code & HookCodeIdMask);
        Out.HistoryType = L'h';
        if (E.Up && ToggleNeutral && Rec->PrefixKind) {
            // The key-down went through and changed the toggle state: put it back.
            Send(E.Vk, true, ReplayEventMarker);
            SendDownUp(E.Vk, InternalEventMarker);
            return Suppress();
        }
        if (!E.Up) {
            Rec->DownActed = true;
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
            Rec->DownFiredHotkey = true;
            return Suppress();
        }
        if (Rec->ModifierBits && !E.Mouse) {
            if (!Rec->DownFiredHotkey) {
                DisguiseRequested = true;
                return Allow();
            }
            return Suppress();
        }
        if (passThrough || (Rec->Flags & KeyNoSuppress)) {
            if (!E.Mouse && Rec->DownFiredHotkey) {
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

    // Looks for a combination with a held prefix; true when one was chosen.
    bool ChooseCombination(HookKeyRecord& suffix, uint16_t& chosen, HookKeyRecord*& prefix) {
        for (int i = 0; i < suffix.ComboVkCount; ++i) {
            const ComboVk& c = suffix.CombosByVk[i];
            HookKeyRecord& p = T.Vk[c.PrefixVk];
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
        if (chosen != HookCodeNone) return true;
        for (int i = 0; i < suffix.ComboScCount; ++i) {
            const ComboSc& c = suffix.CombosBySc[i];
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
        if (S.CurrentPrefix && found == HookCodeNone) {
            uint16_t chosen = HookCodeNone;
            HookKeyRecord* prefix = nullptr;
            bool have = ChooseCombination(*Rec, chosen, prefix);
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
                S.CurrentPrefix = prefix;
                bool passThrough = false;
                if (IsRealHotkey(chosen, Q)) {
                    if (!Check(chosen, passThrough, false)) return Allow();
                    prefix->PrefixUsage = 2;
                    return Fire(chosen, true, passThrough);
                }
                // An AltTab action of a combination: the hook performs it itself.
                Out.HistoryType = L'h';
                if (!E.Up) {
                    Rec->DownActed = true;
                    Rec->DownFiredHotkey = true;
                }
                prefix->PrefixUsage = 2;
                return Suppress();
            }
        }
        if (found != HookCodeNone) return Fire(found, false, false);
        uint16_t code = Lookup(Mods);
        if (code == HookCodeNone && S.SwitcherShown && E.Vk != VK_TAB) {
            const uint16_t altTab = Lookup(SidedMods(Mods & ~ModAltEither));
            if (!IsRealHotkey(altTab, Q) && altTab != HookCodeNone) code = altTab;
        }
        if (code != HookCodeNone) {
            const bool keyUpHotkey = (code & HookCodeKeyUp) != 0;
            const uint16_t id = code & HookCodeIdMask;
            if (!E.Up) {
                if (!keyUpHotkey) {
                    Rec->ReleaseHotkey = id < 1000 ? T.ReleaseMap[id] : HookCodeNone;
                    return Fire(code, false, false);
                }
                return HoldForRelease(code);
            }
            if (!keyUpHotkey) {
                const uint16_t release = id < 1000 ? T.ReleaseMap[id] : HookCodeNone;
                if (release != HookCodeNone) return Fire(release, false, false);
                if (!Rec->HasKeyUpHotkeys && Rec->PrefixKind && !Rec->PrefixUsage) return Fire(code, false, false);
            } else {
                return Fire(code, false, false);
            }
        } else if (!E.Up && Rec->ReleaseHotkey != HookCodeNone) {
            return HoldForRelease(Rec->ReleaseHotkey);
        }
        if (!E.Up) return Allow();
        if (Rec->PrefixKind && !Rec->ModifierBits && !(Rec->Flags & KeyNoSuppress) && !ToggleNeutral) return Suppress();
        return Allow();
    }

    // A key-down whose hotkey fires on release: suppressed unless it passes through or
    // nothing would fire.
    HookOutcome& HoldForRelease(uint16_t code) {
        Rec->ReleaseHotkey = code;
        bool passThrough = false;
        if (!Check(code, passThrough, false)) return Allow();
        if (passThrough) return Allow();
        return Suppress();
    }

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
        if ((Rec->Flags & KeyPassNextUp) && found == HookCodeNone) {
            Rec->Flags &= uint8_t(~KeyPassNextUp);
            return Allow();
        }
        const uint8_t usage = Rec->PrefixUsage;
        if (ToggleNeutral) {
            if (usage == 2) {
                Send(E.Vk, true, ReplayEventMarker);
                SendDownUp(E.Vk, InternalEventMarker);
                return Suppress();
            }
            if (usage == 1) return Allow();
        } else if (usage && found == HookCodeNone) {
            if (Rec->ModifierBits) {
                if (usage == 2) DisguiseRequested = true;
                return Allow();
            }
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

    HookOutcome& Run() {
        Ignored = IsEventMarker(E.ExtraInfo);
        Out.HistoryType = Ignored ? L'i' : E.Injected ? L'a' : L' ';
        if (E.Mouse && !E.Injected && E.Vk) S.PhysicalKeys[E.Vk] = E.Up ? 0 : 0x80;
        const uint16_t sc = E.Sc & 0x1FF;
        Rec = (!E.Mouse && T.Sc[sc].LookUpByScanCode) ? &T.Sc[sc] : &T.Vk[E.Vk];
        if (Ignored) {
            if (E.ExtraInfo == ReplayEventMarker && E.Up && Rec == S.CurrentPrefix) {
                Rec->HeldDown = false;
                Rec->DownActed = false;
                S.CurrentPrefix = nullptr;
            }
            return Allow();
        }
        Mods = SidedMods(S.LogicalModsForHotkeys & ~Rec->ModifierBits);
        ToggleNeutral = Rec->ToggleSetting && *Rec->ToggleSetting == 7;
        ToggleForced = Rec->ToggleSetting && *Rec->ToggleSetting != 7;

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
                if (!(S.LogicalMods & ModCtrlEither)) SendDownUp(Q.MenuMaskKey, InternalEventMarker);
            }
        }
        if (E.Mouse && !E.Vk) return Allow();
        if (S.CurrentPrefix && !E.Up && Rec != S.CurrentPrefix && !S.CurrentPrefix->PrefixUsage) {
            if (E.Mouse ? S.CurrentPrefix->ModifierBits != 0 : !Rec->ModifierBits) S.CurrentPrefix->PrefixUsage = 1;
        }
        if (!Rec->PrefixKind && !Rec->IsHotkeyKey) return Allow();

        const bool wasDown = Rec->HeldDown;
        const bool wasActed = Rec->DownActed;
        uint16_t found = HookCodeNone;
        if (E.Up) {
            Rec->DownActed = false;
            if (Rec->ReleaseHotkey != HookCodeNone) {
                found = Rec->ReleaseHotkey;
                Rec->ReleaseHotkey = HookCodeNone;
            }
        }
        Rec->HeldDown = !E.Up;
        if (!E.Mouse && Rec->ModifierBits && Rec >= T.Vk && Rec < T.Vk + 256) {
            T.Vk[VK_SHIFT].HeldDown = T.Vk[VK_LSHIFT].HeldDown || T.Vk[VK_RSHIFT].HeldDown;
            T.Vk[VK_CONTROL].HeldDown = T.Vk[VK_LCONTROL].HeldDown || T.Vk[VK_RCONTROL].HeldDown;
            T.Vk[VK_MENU].HeldDown = T.Vk[VK_LMENU].HeldDown || T.Vk[VK_RMENU].HeldDown;
        }

        if (!E.Up && Rec->PrefixKind && (!S.CurrentPrefix || !Rec->IsHotkeyKey || Rec == S.CurrentPrefix)) {
            const bool bySc = Rec >= T.Sc && Rec < T.Sc + 512;
            const bool inactive = Rec->PrefixKind == 1 && Q.PrefixInactive &&
                                  Q.PrefixInactive(Q.Context, E.Vk, sc, bySc);
            if (!inactive && S.CurrentPrefix != Rec) {
                S.CurrentPrefix = Rec;
                Rec->PrefixUsage = 0;
            }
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
                Rec->Flags |= KeyPassNextUp;
                Out.HistoryType = L'#';
            }
            if (Rec->ModifierBits || (Rec->Flags & KeyNoSuppress) || ToggleNeutral || inactive) return Allow();
            return Suppress();
        }
        if (E.Up && Rec->IsHotkeyKey) {
            if (Rec == S.CurrentPrefix && !wasActed) return PrefixUp(found, wasDown);
            if (Rec == S.CurrentPrefix) S.CurrentPrefix = nullptr;
            if (!Rec->HasKeyUpHotkeys && found == HookCodeNone) {
                if (Rec->Flags & KeyPassNextUp) {
                    Rec->Flags &= uint8_t(~KeyPassNextUp);
                    return Allow();
                }
                return wasActed ? Suppress() : Allow();
            }
            if (Rec->PrefixKind) return PrefixUp(found, wasDown);
            return Search(found);
        }
        if (E.Up && Rec->PrefixKind) return PrefixUp(found, wasDown);
        return Search(found);
    }
};

}  // namespace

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
    Decision d{tables, state, event, queries, HookOutcome{}};
    d.Run();
    return d.Out;
}

void InitHookTables(HookTables& tables, const uint8_t* capsLock, const uint8_t* numLock, const uint8_t* scrollLock) {
    for (HookKeyRecord& r : tables.Vk) r = HookKeyRecord{};
    for (HookKeyRecord& r : tables.Sc) r = HookKeyRecord{};
    static const struct { uint8_t Vk; SidedMods Bits; } vkBits[] = {
        {VK_SHIFT, ModShiftEither}, {VK_CONTROL, ModCtrlEither}, {VK_MENU, ModAltEither},
        {VK_LSHIFT, ModLShift}, {VK_RSHIFT, ModRShift}, {VK_LCONTROL, ModLCtrl}, {VK_RCONTROL, ModRCtrl},
        {VK_LMENU, ModLAlt}, {VK_RMENU, ModRAlt}, {VK_LWIN, ModLWin}, {VK_RWIN, ModRWin},
    };
    for (const auto& b : vkBits) tables.Vk[b.Vk].ModifierBits = b.Bits;
    static const struct { uint16_t Sc; SidedMods Bits; } scBits[] = {
        {0x1D, ModLCtrl}, {0x11D, ModRCtrl}, {0x38, ModLAlt}, {0x138, ModRAlt},
        {0x2A, ModLShift}, {0x136, ModRShift}, {0x15B, ModLWin}, {0x15C, ModRWin},
    };
    for (const auto& b : scBits) tables.Sc[b.Sc].ModifierBits = b.Bits;
    tables.Vk[VK_CAPITAL].ToggleSetting = capsLock;
    tables.Vk[VK_NUMLOCK].ToggleSetting = numLock;
    tables.Vk[VK_SCROLL].ToggleSetting = scrollLock;
    std::fill(std::begin(tables.VkHotkeys), std::end(tables.VkHotkeys), HookCodeNone);
    std::fill(std::begin(tables.ScHotkeys), std::end(tables.ScHotkeys), HookCodeNone);
    std::fill(std::begin(tables.ReleaseMap), std::end(tables.ReleaseMap), HookCodeNone);
}

void CarryOverRunState(const HookTables& from, HookTables& to, HookState& state) {
    const auto carry = [](const HookKeyRecord& a, HookKeyRecord& b) {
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
    HookKeyRecord* prefix = state.CurrentPrefix;
    if (prefix >= from.Vk && prefix < from.Vk + 256) state.CurrentPrefix = &to.Vk[prefix - from.Vk];
    else if (prefix >= from.Sc && prefix < from.Sc + 512) state.CurrentPrefix = &to.Sc[prefix - from.Sc];
    else state.CurrentPrefix = nullptr;
}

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
        return !(a.Code & HookCodeKeyUp) && (b.Code & HookCodeKeyUp);
    });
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
        for (int s = 0; s < 256; ++s) {
            const NeutralMods neutral = SidedModsToNeutral(SidedMods(s));
            const bool modsMatch = e.Wildcard ? (neutral & e.Modifiers) == e.Modifiers : neutral == e.Modifiers;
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
            if (!leftVk) continue;
            const bool neutralKey = IsNeutralModifierVk(e.Vk);
            if (neutralKey || e.Vk == leftVk) {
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
    state.HotstringSkipVk = 0;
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

void ClearMouseHookState(HookTables* tables, HookState& state, bool resetRecords) {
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
