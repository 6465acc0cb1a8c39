/*
 * Turns a key-sequence text into an ordered list of steps; nothing is sent here. PlanKeySequence
 * hands the text to a Planner, whose Run walks it once: prefix characters gather in pending_,
 * plain characters go to Literal, and brace elements go through Brace to BraceKey. Ordinary key
 * presses end in PressKey, which asks Transition for the modifier changes and Emit for the key
 * itself. Emit keeps current_ in step with the events planned so far, so steps must be added in
 * sending order. SendMemory carries what was left down into the next call.
 */
#include "input/send_plan.h"

#include <cwctype>

#include "input/event_markers.h"
#include "input/key_names.h"

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The bound is checked before s[i] is read, so s may be null when n is 0; the test then just
// fails.
bool StartsNoCase(const wchar_t* s, size_t n, const wchar_t* word) {
    size_t i = 0;
    for (; word[i]; ++i)
        if (i >= n || std::towlower(s[i]) != std::towlower(word[i])) return false;
    return true;
}

bool EqualsNoCase(const wchar_t* s, size_t n, const wchar_t* word) {
    size_t i = 0;
    for (; word[i]; ++i)
        if (i >= n || std::towlower(s[i]) != std::towlower(word[i])) return false;
    // The whole text must be used up, so "Upper" does not equal "Up".
    return i == n;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Reads hexadecimal digits (an optional "0x" first); stops at the first other character.
uint32_t ReadHex(const wchar_t* s, size_t n, size_t* used = nullptr) {
    size_t i = 0;
    if (n >= 2 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) i = 2;
    uint32_t value = 0;
    size_t digits = 0;
    // Eight digits fill 32 bits, so stopping there keeps value from overflowing. The count leaves
    // out the "0x", which lets a caller tell a missing number from the number 0.
    for (; i < n && HexDigit(s[i]) >= 0 && digits < 8; ++i, ++digits) value = value * 16 + uint32_t(HexDigit(s[i]));
    if (used) *used = digits;
    return value;
}

// A repeat count as the commands read integers: optional sign, decimal digits; anything
// that is no number counts as 0 (so it sends nothing).
long long ReadCount(const wchar_t* s, size_t n) {
    size_t i = 0;
    while (i < n && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < n && (s[i] == L'-' || s[i] == L'+')) negative = s[i++] == L'-';
    long long value = 0;
    for (; i < n && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        value = value * 10 + (s[i] - L'0');
        if (value > 1000000000LL) value = 1000000000LL;  // far beyond anything that could be sent
    }
    // BraceKey sends nothing for a count below 1, so "-3" ends the same way as "0".
    return negative ? -value : value;
}

// Ties a modifier's state bit to the key that sets it, so that Transition tests and presses the
// same one.
struct ModKey {
    SidedMods Bit;
    uint8_t Vk;
};
constexpr ModKey LCtrlKey{ModLCtrl, VK_LCONTROL}, RCtrlKey{ModRCtrl, VK_RCONTROL}, LAltKey{ModLAlt, VK_LMENU},
    RAltKey{ModRAlt, VK_RMENU}, LShiftKey{ModLShift, VK_LSHIFT}, RShiftKey{ModRShift, VK_RSHIFT},
    LWinKey{ModLWin, VK_LWIN}, RWinKey{ModRWin, VK_RWIN};

// Serves a single send: Run sets up the modifier state the other methods rely on. The class holds
// references only, so the situation, memory and plan must outlive it.
class Planner {
public:
    Planner(const SendSituation& s, SendMemory& m, SendPlan& p) : sit_(s), mem_(m), plan_(p) {}

    void Run(const wchar_t* text, size_t n);

private:
    const SendSituation& sit_;
    SendMemory& mem_;
    SendPlan& plan_;
    SidedMods current_ = 0;     // the modifiers as they will be after the steps so far
    SidedMods persistent_ = 0;  // kept down for every key of this send
    SidedMods blindExtra_ = 0;  // blind mode: the user's modifiers that were down at the start
    SidedMods pending_ = 0;     // "^+!#" for the next key only
    bool blind_ = false;

    bool Play() const { return sit_.Mode == SendMode::Play; }
    bool ArrayMode() const { return sit_.Mode == SendMode::Input || sit_.Mode == SendMode::Play; }

    void Push(SendStep::Kind kind) {
        SendStep step;
        step.What = kind;
        plan_.Steps.push_back(step);
    }

    // One key event; with `delays`, the press duration between the two halves of a tap and
    // the key delay after it.
    void Emit(KeyEventType type, uint8_t vk, uint16_t sc, bool delays, uintptr_t marker) {
        // Either code may be missing and is looked up from the other. With neither there is no
        // key, so no step, delay or memory update follows.
        if (!vk && !sc) return;
        if (!vk) vk = VkOfScanCode(sc);
        if (!sc) sc = ScanCodeOfVk(vk);
        const SidedMods bits = KeyModifierBits(vk, sc, nullptr);
        auto event = [&](bool up) {
            SendStep step;
            step.What = SendStep::Kind::Key;
            step.Up = up;
            step.Vk = vk;
            step.Sc = sc;
            step.Marker = marker;
            plan_.Steps.push_back(step);
            // Tracked per event: a tapped modifier sets its bit going down and clears it going up,
            // so it ends as up even if it was down before the tap.
            if (bits) current_ = up ? SidedMods(current_ & ~bits) : SidedMods(current_ | bits);
        };
        // MaskMenuBeforeRelease reads this record, possibly in a later send. Events meant for a
        // target window leave it alone.
        if (!sit_.HasTarget) {
            mem_.LastEventType = type;
            mem_.LastEventVk = vk;
        }
        if (type != KeyEventType::Up) event(false);
        if (type == KeyEventType::DownAndUp) {
            if (delays) Push(SendStep::Kind::Hold);
            // An AltGr press brings its companion LControl; releasing RAlt takes it away.
        }
        if (type != KeyEventType::Down) event(true);
        if (delays) Push(SendStep::Kind::Delay);
    }

    void Tap(uint8_t vk, uintptr_t marker) { Emit(KeyEventType::DownAndUp, vk, 0, false, marker); }
    void Down(uint8_t vk, uintptr_t marker) { Emit(KeyEventType::Down, vk, 0, false, marker); }
    void UpKey(uint8_t vk, uintptr_t marker) { Emit(KeyEventType::Up, vk, 0, false, marker); }

    void Transition(uintptr_t marker, SidedMods want, bool disguiseDown, bool disguiseUp);
    void PressKey(uint8_t vk, uint16_t sc, long long repeat, KeyEventType type, SidedMods keyMods,
                  SidedMods keyAsModifier);
    void MaskMenuBeforeRelease(uint8_t vk);
    void TypeUnicode(long long repeat, wchar_t ch);
    void Literal(wchar_t ch, long long repeat, KeyEventType type);
    size_t Brace(const wchar_t* text, size_t n, size_t open, bool& raw);
    void BraceKey(const wchar_t* name, size_t nameLength, const wchar_t* rest, size_t restLength);
};

// Plans the modifier events that lead from current_ to want, in an order that avoids side effects
// such as an opened menu. The releasing and pressing tests read current_ afresh while Emit updates
// it, so a release already made early is not repeated by the later checks. Going from LShift to
// LCtrl, for instance, plans LShift up, LCtrl down and one Hold. If nothing changes, not even the
// Hold is added.
void Planner::Transition(uintptr_t marker, SidedMods want, bool disguiseDown, bool disguiseUp) {
    SidedMods have = current_;
    if (want == have) return;
    const bool altGr = sit_.AltGrLayout;
    const bool ctrlNow = have & ModCtrlEither;
    const bool altGrWanted = altGr && (want & ModRAlt);
    // On an AltGr layout a wanted RAlt counts as Control, because the system adds an LControl to
    // it.
    const bool noCtrlAfter = !(want & ModCtrlEither) && !altGrWanted;
    const bool bareNow = !(have & (ModCtrlEither | ModAltEither | ModShiftEither));
    // A Win release waits if another modifier is about to go down. From LWin to LCtrl the plan is
    // LCtrl down, then LWin up, and no extra Control tap is needed.
    const bool deferWin = bareNow && (!noCtrlAfter || (want & (ModAltEither | ModShiftEither)));
    bool earlyShift, deferAlt;
    // When Control is up now but wanted, Shift is released before it goes down and Alt after it,
    // so that Alt comes up with Control held. In the other cases Shift moves forward only when Alt
    // is to be newly pressed, which keeps the two from overlapping.
    if (ctrlNow || noCtrlAfter) {
        earlyShift = !(have & ModAltEither) && (want & ModAltEither);
        deferAlt = false;
    } else {
        earlyShift = true;
        deferAlt = true;
    }
    // Holding LControl around the press keeps a later lone release from opening a menu. With
    // Control down now or wanted afterwards this is unnecessary; for Win it is also left out when
    // Alt or Shift takes part.
    const bool disguiseAlt = disguiseDown && !ctrlNow && noCtrlAfter;
    const bool disguiseWin = disguiseAlt && !Play() && !((have | want) & (ModAltEither | ModShiftEither));
    auto releasing = [&](ModKey k) { return (current_ & k.Bit) && !(want & k.Bit); };
    auto pressing = [&](ModKey k) { return !(current_ & k.Bit) && (want & k.Bit); };
    auto disguisedPress = [&](ModKey k, bool disguise) {
        if (disguise) Down(VK_LCONTROL, marker);
        Down(k.Vk, marker);
        if (disguise) UpKey(VK_LCONTROL, marker);
    };

    // Win keys: a lone Win release would open the Start menu, so a Control tap comes first
    // when nothing else is down — or the release waits until the other modifiers are down.
    if (releasing(LWinKey)) {
        if (!deferWin) {
            if (bareNow && disguiseUp && !Play()) Tap(VK_LCONTROL, marker);
            UpKey(VK_LWIN, marker);
        }
    } else if (pressing(LWinKey)) {
        disguisedPress(LWinKey, disguiseWin);
    }
    if (releasing(RWinKey)) {
        if (!deferWin) {
            if (bareNow && !Play()) Tap(VK_LCONTROL, marker);
            UpKey(VK_RWIN, marker);
        }
    } else if (pressing(RWinKey)) {
        disguisedPress(RWinKey, disguiseWin);
    }
    if (earlyShift) {
        if (releasing(LShiftKey)) UpKey(VK_LSHIFT, marker);
        if (releasing(RShiftKey)) UpKey(VK_RSHIFT, marker);
    }
    if (releasing(LAltKey)) {
        if (!deferAlt) {
            if (!(current_ & ModCtrlEither) && disguiseUp) Tap(VK_LCONTROL, marker);
            UpKey(VK_LMENU, marker);
        }
    } else if (pressing(LAltKey)) {
        disguisedPress(LAltKey, disguiseAlt);
    }
    if (!altGr) {
        if (releasing(RAltKey)) {
            if (!deferAlt) {
                if (!(current_ & ModCtrlEither) && disguiseUp) Tap(VK_LCONTROL, marker);
                UpKey(VK_RMENU, marker);
            }
        } else if (pressing(RAltKey)) {
            disguisedPress(RAltKey, disguiseAlt);
        }
    } else {
        if (releasing(RAltKey)) {
            UpKey(VK_RMENU, marker);
            // If want has LCtrl, clearing the bit here makes the LCtrl check further down press
            // the key again.
            current_ &= SidedMods(~ModLCtrl);  // the system's companion LControl goes with it
        } else if (pressing(RAltKey)) {
            // RAlt brings its own LControl on such a layout, so one that is already down goes up
            // first. The companion is then recorded as down although no step presses it.
            if (current_ & ModLCtrl) UpKey(VK_LCONTROL, marker);
            Down(VK_RMENU, marker);
            current_ |= ModLCtrl;  // the companion LControl of AltGr
            want |= ModLCtrl;
        }
    }
    // The LControl of a wanted AltGr stays down even if want does not list it:
    // AddShiftStateModifiers asks for RAlt alone.
    if (releasing(LCtrlKey) && !altGrWanted) UpKey(VK_LCONTROL, marker);
    else if (pressing(LCtrlKey)) Down(VK_LCONTROL, marker);
    if (releasing(RCtrlKey)) UpKey(VK_RCONTROL, marker);
    else if (pressing(RCtrlKey)) Down(VK_RCONTROL, marker);
    if (releasing(LShiftKey)) UpKey(VK_LSHIFT, marker);
    else if (pressing(LShiftKey)) Down(VK_LSHIFT, marker);
    if (releasing(RShiftKey)) UpKey(VK_RSHIFT, marker);
    else if (pressing(RShiftKey)) Down(VK_RSHIFT, marker);
    if (deferWin) {
        if (releasing(LWinKey)) UpKey(VK_LWIN, marker);
        if (releasing(RWinKey)) UpKey(VK_RWIN, marker);
    }
    if (deferAlt) {
        if (releasing(LAltKey)) UpKey(VK_LMENU, marker);
        if (!altGr && releasing(RAltKey)) UpKey(VK_RMENU, marker);
    }
    Push(SendStep::Kind::Hold);
}

// Plans a key repeat times with the modifiers it needs. Transition runs before each round because
// the key may itself be a modifier and change current_. With nothing down at the start, "+a+b"
// presses LShift once for both letters, while "!a!b" presses and releases LAlt twice.
void Planner::PressKey(uint8_t vk, uint16_t sc, long long repeat, KeyEventType type, SidedMods keyMods,
                       SidedMods keyAsModifier) {
    const SidedMods required = SidedMods(keyMods | persistent_);
    for (long long i = 0; i < repeat; ++i) {
        Transition(ScriptEventMarker, required, false, true);
        Emit(type, vk, sc, true, InternalEventMarker);
    }
    // Alt and Win would turn the next characters into shortcuts: released at once unless the
    // send keeps them. Shift and Control stay for the next key and are restored at the end.
    const SidedMods stray = SidedMods(current_ & ModAltEither & ~persistent_ & ~keyAsModifier) |
                            SidedMods(current_ & ModWinEither & ~persistent_ & ~keyAsModifier);
    // If AltGr's LControl stayed in keep, Transition would drop its bit together with RAlt and
    // then press LControl anew.
    SidedMods keep = SidedMods(current_ & ~stray);
    // AltGr's companion LControl goes up with it unless the send wants a Control down.
    if (sit_.AltGrLayout && (stray & ModRAlt) && !((persistent_ | keyMods) & ModLCtrl)) keep &= SidedMods(~ModLCtrl);
    if (stray && repeat > 0) Transition(InternalEventMarker, keep, true, false);
}

// Taps the mask key before a Win or Alt release that would otherwise directly follow a press and
// open a menu. It does nothing if the last recorded event was not a press, in blind mode, or if
// the latest "{X down}" was this same key; "{LWin down}{LWin up}" therefore goes through unmasked.
void Planner::MaskMenuBeforeRelease(uint8_t vk) {
    if (mem_.LastEventType != KeyEventType::Down || blind_ || mem_.LastDownKey == vk) return;
    const bool winKey = vk == VK_LWIN || vk == VK_RWIN;
    const bool lastWin = mem_.LastEventVk == VK_LWIN || mem_.LastEventVk == VK_RWIN;
    const bool altKey = vk == VK_LMENU || (vk == VK_RMENU && !sit_.AltGrLayout) || vk == VK_MENU;
    const bool lastAlt = mem_.LastEventVk == VK_LMENU || mem_.LastEventVk == VK_RMENU || mem_.LastEventVk == VK_MENU;
    if ((winKey || (lastWin && !Play())) || (altKey && lastAlt))
        Emit(KeyEventType::DownAndUp, sit_.MenuMaskKey, 0, false, InternalEventMarker);
}

// Leaves current_ alone; a caller that wants certain modifiers around the characters must run
// Transition first, as the "U+" branch does.
void Planner::TypeUnicode(long long repeat, wchar_t ch) {
    for (long long i = 0; i < repeat; ++i) {
        SendStep step;
        step.What = SendStep::Kind::Unicode;
        step.Char = ch;
        step.Marker = ScriptEventMarker;
        plan_.Steps.push_back(step);
        Push(SendStep::Kind::Delay);
    }
}

// Types a character with the layout's key for it, or by code if there is none. The high byte of
// CharToKey's answer is the shift state: on a US layout "A" gives 0x0141, so key 0x41 with LShift
// added to the pending modifiers. A line feed is looked up as a carriage return to get a plain
// Enter. Both paths clear pending_, so a prefix acts on one character.
void Planner::Literal(wchar_t ch, long long repeat, KeyEventType type) {
    const int16_t key = sit_.CharToKey ? sit_.CharToKey(ch == L'\n' ? L'\r' : ch, sit_.Layout) : int16_t(-1);
    if (key == -1 || !(key & 0xFF)) {
        // Typing by code has no separate release, so "down" types the character and "up" does
        // nothing.
        if (type != KeyEventType::Up) TypeUnicode(repeat, ch);
        pending_ = 0;
        return;
    }
    SidedMods mods = pending_;
    AddShiftStateModifiers(uint8_t(uint16_t(key) >> 8), mods);
    PressKey(uint8_t(key & 0xFF), 0, repeat, type, mods, 0);
    pending_ = 0;
}

// Plans one "{name rest}" element. The forms are tried in turn: single character, key name, scan
// code, VK form, modifier token, ASC, U+; the first that fits ends the call. rest may be null if
// restLength is 0. pending_ is cleared on every way out, even when nothing is sent.
void Planner::BraceKey(const wchar_t* name, size_t nameLength, const wchar_t* rest, size_t restLength) {
    KeyEventType type = KeyEventType::DownAndUp;
    long long repeat = 1;
    bool temp = false;
    // "DownTemp" begins with "Down" too, so the prefix test catches both and temp tells them
    // apart.
    if (restLength && StartsNoCase(rest, restLength, L"Down")) {
        type = KeyEventType::Down;
        temp = StartsNoCase(rest, restLength, L"DownTemp");
    } else if (EqualsNoCase(rest, restLength, L"Up")) {
        type = KeyEventType::Up;
    } else if (restLength) {
        // "3" gives three presses; a word such as "abc" reads as 0 and drops the element.
        repeat = ReadCount(rest, restLength);
    }
    if (repeat < 1) {
        pending_ = 0;
        return;
    }

    uint8_t vk = 0;
    uint16_t sc = 0;
    if (nameLength == 1) {
        Literal(name[0], repeat, type);
        return;
    }
    // Names from the scan-code table are refused here and found by the next lookup, so "Del"
    // arrives as scan code 0x153 and keeps its extended bit.
    vk = LookupVkByName(name, nameLength, false, true, sit_.Layout, nullptr);
    if (!vk) {
        sc = LookupScByName(name, nameLength);
        if (sc) vk = VkOfScanCode(sc);
    }
    // Reads "VK41SC01E" as virtual key 0x41 and scan code 0x1E: the first number ends at the "S".
    // In "VKSC01E" no digit follows "VK", so only the scan code counts.
    if (!vk && !sc && nameLength > 2 && StartsNoCase(name, nameLength, L"VK")) {
        size_t digits = 0;
        vk = uint8_t(ReadHex(name + 2, nameLength - 2, &digits));
        for (size_t i = 2; i + 1 < nameLength; ++i)
            if ((name[i] == L'S' || name[i] == L's') && (name[i + 1] == L'C' || name[i + 1] == L'c')) {
                sc = uint16_t(ReadHex(name + i + 2, nameLength - i - 2));
                break;
            }
        if (!digits) vk = 0;
    }
    if (vk || sc) {
        // With a target window bits stays 0, so a modifier key is planned like any other key and
        // neither persistent_ nor the memory learns of it.
        const SidedMods bits = sit_.HasTarget ? SidedMods(0) : KeyModifierBits(vk ? vk : VkOfScanCode(sc), sc, nullptr);
        if (bits && type == KeyEventType::Up) MaskMenuBeforeRelease(vk);
        // Passing the bits of a key that is going down keeps PressKey from releasing it at once as
        // a stray Alt or Win.
        PressKey(vk, sc, repeat, type, pending_, type == KeyEventType::Down ? bits : SidedMods(0));
        pending_ = 0;
        if (!bits) return;
        if (type == KeyEventType::Down) {
            mem_.LastDownKey = vk;
            // A "DownTemp" key is kept for the rest of this send, but the next one will not find
            // it in ModsLeftDown.
            if (!temp) mem_.ModsLeftDown |= bits;
            persistent_ |= bits;
        } else if (type == KeyEventType::Up) {
            blindExtra_ &= SidedMods(~bits);
            mem_.ModsLeftDown &= SidedMods(~bits);
            if (vk == VK_RMENU && sit_.AltGrLayout) blindExtra_ &= SidedMods(~ModLCtrl);
            persistent_ = SidedMods(mem_.ModsLeftDown | blindExtra_);
        }
        return;
    }

    // A modifier token ("ShiftDown", "AltUp", ...).
    bool isUp = false;
    // ModifierTokenKey gets a working copy, since the old set is needed below for comparison: bits
    // new in keep join ModsLeftDown, and bits gone from it leave. If persistent_ is LCtrl from a
    // blind start and keep becomes LCtrl and LShift, only LShift is added.
    SidedMods keep = persistent_;
    vk = ModifierTokenKey(name, nameLength, true, keep, isUp);
    if (vk) {
        // Pending prefixes are not applied to a token, so "^{ShiftDown}" presses no Control.
        Transition(InternalEventMarker, persistent_, false, true);
        if (isUp && !sit_.HasTarget) MaskMenuBeforeRelease(vk);
        if (!isUp && !sit_.HasTarget) mem_.LastDownKey = vk;
        for (long long i = 0; i < repeat; ++i)
            Emit(isUp ? KeyEventType::Up : KeyEventType::Down, vk, 0, true, InternalEventMarker);
        // Kept down for the rest of this send and, like "{X down}", for later ones.
        mem_.ModsLeftDown = SidedMods((mem_.ModsLeftDown & keep) | (keep & ~persistent_));
        persistent_ = keep;
        pending_ = 0;
        return;
    }
    // rest is not null here: Brace passes null only with the one-character name "}", which has
    // already returned.
    const size_t contentLength = size_t(rest - name) + restLength;  // name, blanks and remainder
    // "ASC 5" has the minimum of five characters. The digits were also read as a count above, but
    // that count is not used here: the code is entered once.
    if (contentLength >= 5 && !sit_.HasTarget && StartsNoCase(name, nameLength, L"ASC") && nameLength == 3) {
        SendStep step;
        step.What = SendStep::Kind::AltNumpad;
        for (size_t i = 0; i < restLength && rest[i] >= L'0' && rest[i] <= L'9'; ++i) step.Text.push_back(rest[i]);
        // Alt comes down for the digits and goes up after them.
        Transition(ScriptEventMarker, SidedMods((current_ & (ModLAlt | ModWinEither)) | ModLAlt), false, true);
        step.Marker = ScriptEventMarker;
        plan_.Steps.push_back(step);
        // Alt goes up even if persistent_ contains it; the next Transition that wants it presses
        // it again.
        UpKey(VK_LMENU, ScriptEventMarker);
        Push(SendStep::Kind::Delay);
        pending_ = 0;
        return;
    }
    if (nameLength >= 3 && StartsNoCase(name, nameLength, L"U+")) {
        size_t digits = 0;
        const uint32_t code = ReadHex(name + 2, nameLength - 2, &digits);
        // A step holds one wchar_t, so 0 and codes above 0xFFFF send nothing.
        if (digits && code && code <= 0xFFFF && type != KeyEventType::Up) {
            Transition(ScriptEventMarker, SidedMods(pending_ | persistent_), false, true);
            TypeUnicode(repeat, wchar_t(code));
        }
        pending_ = 0;
        return;
    }
    pending_ = 0;  // an unknown key name sends nothing
}

// The brace element starting at `open` (the "{"). Returns the index after it.
size_t Planner::Brace(const wchar_t* text, size_t n, size_t open, bool& raw) {
    size_t i = open + 1;
    if (i < n && text[i] == L'}') {
        // "{}}" is the close-brace key; "{} down}" and "{} up}" press and release it.
        if (i + 1 < n && text[i + 1] == L'}') {
            BraceKey(L"}", 1, nullptr, 0);
            return i + 2;
        }
        size_t j = i + 1;
        while (j < n && IsBlank(text[j])) ++j;
        if (j > i + 1) {
            size_t close = j;
            while (close < n && text[close] != L'}') ++close;
            if (close < n && (EqualsNoCase(text + j, close - j, L"Down") || EqualsNoCase(text + j, close - j, L"Up"))) {
                BraceKey(L"}", 1, text + j, close - j);
                return close + 1;
            }
        }
        return i + 1;  // "{}" followed by anything else is ignored
    }
    size_t close = i;
    while (close < n && text[close] != L'}') ++close;
    // What follows the "{" is then read as ordinary text.
    if (close >= n) return open + 1;  // no closing brace: the "{" alone is dropped
    while (i < close && IsBlank(text[i])) ++i;
    // "{a  3}" splits into name "a" and rest "3", whatever the number of blanks between them.
    size_t nameEnd = i;
    while (nameEnd < close && !IsBlank(text[nameEnd])) ++nameEnd;
    size_t restStart = nameEnd;
    while (restStart < close && IsBlank(text[restStart])) ++restStart;
    const wchar_t* name = text + i;
    const size_t nameLength = nameEnd - i;
    if (EqualsNoCase(name, nameLength, L"Raw")) {
        // Nothing sets the flag back, so the remaining text is typed literally, braces and
        // prefixes included.
        raw = true;
        return close + 1;
    }
    // Only the beginning is compared, so "{Click 10 20}" and "{Click10 20}" both give the
    // arguments "10 20".
    if (StartsNoCase(name, close - i, L"Click")) {
        SendStep step;
        step.What = SendStep::Kind::Click;
        size_t args = i + 5;
        while (args < close && IsBlank(text[args])) ++args;
        step.Text.assign(text + args, close - args);
        step.Marker = ScriptEventMarker;
        // The click gets the pending and persistent modifiers like a key.
        Transition(ScriptEventMarker, SidedMods(pending_ | persistent_), false, true);
        plan_.Steps.push_back(step);
        pending_ = 0;
        return close + 1;
    }
    // An element of blanks alone sends nothing and leaves pending_ for what follows.
    if (!nameLength) return close + 1;
    BraceKey(name, nameLength, text + restStart, close - restStart);
    return close + 1;
}

// Walks the text once, after working out which modifiers belong to the send, and finally plans the
// way to the modifiers that should remain. In raw mode prefixes and braces have no meaning and
// reach Literal like other characters.
void Planner::Run(const wchar_t* text, size_t n) {
    current_ = sit_.Start;
    size_t i = 0;
    bool raw = sit_.Raw;
    if (!raw && StartsBlind(text, n)) {
        blind_ = true;
        // "{Blind}" is seven characters long.
        i = 7;
    }
    plan_.Blind = blind_;
    // Forgets remembered modifiers that are no longer down, and those the user is holding, so that
    // a later send does not treat the user's keys as its own.
    mem_.ModsLeftDown = SidedMods(sit_.Start & mem_.ModsLeftDown & ~sit_.HeldAndLogical);
    if (blind_) {
        persistent_ = sit_.Start;
        // Kept apart from ModsLeftDown because an "{X up}" rebuilds persistent_ from these two
        // sets.
        blindExtra_ = SidedMods(sit_.Start & ~mem_.ModsLeftDown);
    } else {
        persistent_ = mem_.ModsLeftDown;
    }
    while (i < n) {
        const wchar_t c = text[i];
        if (!raw) {
            SidedMods add = 0, unless = 0;
            switch (c) {
                case L'^': add = ModLCtrl; unless = ModCtrlEither; break;
                case L'+': add = ModLShift; unless = ModShiftEither; break;
                case L'!': add = ModLAlt; unless = ModAltEither; break;
                case L'#': add = ModLWin; unless = ModWinEither; break;
                default: break;
            }
            if (add) {
                // If either side is already kept down, the prefix adds nothing: after "{RShift
                // down}", "+a" uses RShift and presses no LShift.
                if (!(persistent_ & unless)) pending_ |= add;
                ++i;
                continue;
            }
            if (c == L'}') {
                ++i;
                continue;
            }
            if (c == L'{') {
                i = Brace(text, n, i, raw);
                continue;
            }
        }
        if (c == L'\r' && i + 1 < n && text[i + 1] == L'\n') {
            ++i;  // a CR LF pair is one Enter
            continue;
        }
        Literal(c, 1, KeyEventType::DownAndUp);
        ++i;
    }

    SidedMods final;
    if (ArrayMode()) {
        final = blind_ ? persistent_ : SidedMods((sit_.Held & ~sit_.HeldNotLogical) | persistent_);
    } else if (blind_) {
        // A modifier the user holds comes back only through Restore, and not if the text released
        // it. With LCtrl in Start, Held and Restore, plain "{Blind}a" ends with LCtrl down; once
        // "{LCtrl up}" has removed it from persistent_, both halves lack it and it stays up.
        final = SidedMods((persistent_ & ~sit_.Held) | (sit_.Restore & ~(sit_.Held & ~persistent_)));
    } else {
        final = SidedMods((sit_.Restore & ~sit_.HeldNotLogical) | persistent_);
    }
    Transition(InternalEventMarker, final, true, true);
    // Taken from current_ rather than final, since AltGr's companion LControl may be down without
    // being in final.
    plan_.FinalMods = current_;
}

}  // namespace

bool StartsBlind(const wchar_t* text, size_t length) { return StartsNoCase(text, length, L"{Blind}"); }

bool MentionsClick(const wchar_t* text, size_t length) {
    // "{Click" is six characters, so a shorter remainder cannot match.
    for (size_t i = 0; i + 6 <= length; ++i)
        if (text[i] == L'{' && StartsNoCase(text + i + 1, length - i - 1, L"Click")) return true;
    return false;
}

SendPlan PlanKeySequence(const wchar_t* text, size_t length, const SendSituation& situation, SendMemory& memory) {
    SendPlan plan;
    // An empty text leaves the memory as it was.
    if (!text || !length) return plan;
    Planner(situation, memory, plan).Run(text, length);
    return plan;
}

// With no modifiers down and a layout where "a" is an unshifted key, "+a" without delays or
// markers reads "LShift+ a+ a- LShift-".
std::wstring DescribePlan(const SendPlan& plan, bool withDelays, bool withMarkers) {
    std::wstring out;
    auto sep = [&] {
        if (!out.empty()) out += L' ';
    };
    for (const SendStep& step : plan.Steps) {
        wchar_t buffer[32];
        switch (step.What) {
            case SendStep::Kind::Key: {
                const wchar_t* name = nullptr;
                switch (step.Vk) {
                    case VK_LSHIFT: name = L"LShift"; break;
                    case VK_RSHIFT: name = L"RShift"; break;
                    case VK_LCONTROL: name = L"LCtrl"; break;
                    case VK_RCONTROL: name = L"RCtrl"; break;
                    case VK_CONTROL: name = L"Ctrl"; break;
                    case VK_SHIFT: name = L"Shift"; break;
                    case VK_MENU: name = L"Alt"; break;
                    case VK_LMENU: name = L"LAlt"; break;
                    case VK_RMENU: name = L"RAlt"; break;
                    case VK_LWIN: name = L"LWin"; break;
                    case VK_RWIN: name = L"RWin"; break;
                    case VK_RETURN: name = L"Enter"; break;
                    case VK_TAB: name = L"Tab"; break;
                    case VK_SPACE: name = L"Space"; break;
                    case VK_BACK: name = L"BS"; break;
                    default: break;
                }
                // Virtual keys of letters and digits equal their upper-case characters; adding 32
                // turns 0x41 into "a".
                if (name) swprintf(buffer, 32, L"%ls", name);
                else if ((step.Vk >= L'0' && step.Vk <= L'9') || (step.Vk >= L'A' && step.Vk <= L'Z'))
                    swprintf(buffer, 32, L"%lc", wchar_t(step.Vk + ((step.Vk >= L'A') ? 32 : 0)));
                else swprintf(buffer, 32, L"vk%02X", unsigned(step.Vk));
                sep();
                out += buffer;
                out += step.Up ? L'-' : L'+';
                if (withMarkers) out += step.Marker == ScriptEventMarker ? L"s" : step.Marker == InternalEventMarker ? L"i" : L"?";
                break;
            }
            case SendStep::Kind::Unicode:
                swprintf(buffer, 32, L"U+%04X", unsigned(step.Char));
                sep();
                out += buffer;
                break;
            case SendStep::Kind::AltNumpad:
                sep();
                // Appended directly, because the text may be longer than buffer.
                out += L"numpad(" + step.Text + L")";
                break;
            case SendStep::Kind::Click:
                sep();
                out += L"click(" + step.Text + L")";
                break;
            case SendStep::Kind::Hold:
            case SendStep::Kind::Delay:
                if (withDelays) {
                    sep();
                    out += step.What == SendStep::Kind::Hold ? L"h" : L"d";
                }
                break;
        }
    }
    return out;
}
