/*
 * Turns hotkey names into definitions and keeps them in a fixed table in order of creation.
 * SplitName cuts a name into modifiers, prefix and key without any keyboard lookup; LookUpKey then
 * resolves the pieces to virtual keys, scan codes or joystick buttons. CreateHotkey runs both
 * through ParseHotkeyName, adjusts the modifiers, notes whether a hook is required, attaches the
 * first variant and only then enters the hotkey in the table, so a failure leaves the table
 * unchanged. The lookup functions at the end find an existing hotkey by its split name, or a
 * variant by the criteria now in force.
 */
#include "hotkeys/hotkey_defs.h"
#include "base/chars.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <new>

#include "base/messages.h"
#include "core/arena.h"
#include "core/error_report.h"
#include "input/key_names.h"
#include "names/labels.h"
#include "values/error_level.h"
#include "values/script_var.h"


namespace {

// Filled without gaps, and nothing here removes an entry, so an index stays valid as the hotkey's
// Id.
HotkeyDef* g_table[MaxHotkeys];
int g_count = 0;
int g_joystickHotkeys = 0;

// SplitName ignores what follows this many characters.
constexpr size_t MaxNameChars = 255;
// Only this much of a key or prefix name is compared, so longer names that differ later count as
// equal.
constexpr size_t MaxCompareChars = 31;

struct AltTabWord {
    const wchar_t* Word;
    uint16_t Action;
};
// The order does not matter: the whole word must match, so "AltTab" cannot match the start of
// "AltTabMenu".
constexpr AltTabWord AltTabWords[] = {
    {L"AltTabMenuDismiss", AltTabMenuDismiss}, {L"AltTabAndMenu", AltTabAndMenu}, {L"AltTabMenu", AltTabMenu},
    {L"ShiftAltTab", ShiftAltTab},             {L"AltTab", AltTab},
};


// The text need not end at `length`; comparing the lengths first rules out a match on a mere
// beginning.
bool EqualsNoCase(const wchar_t* text, size_t length, const wchar_t* word) {
    return wcslen(word) == length && _wcsnicmp(text, word, length) == 0;
}

// The rest of the text is " Up" (any case): the symbol before it is the key itself.
bool RestIsUp(const wchar_t* rest, size_t length) { return EqualsNoCase(rest, length, L" Up"); }

// What a name comes to when hotkeys are compared.
struct NameKeys {
    // Modifiers holds those written without a side. "<" or ">" sends the next one to Sided
    // instead: "<^a" sets ModLCtrl there and nothing here.
    NeutralMods Modifiers = 0;
    SidedMods Sided = 0;
    bool Wildcard = false;
    bool KeyUp = false;
    bool PassThrough = false;        // "~" before the key
    bool PrefixPassThrough = false;  // "~" before a combination's prefix
    bool HookRequired = false; // "$"
    // Prefix and Key point into the text that was split, which must outlive this struct, and they
    // are not terminated at their lengths. A non-null Prefix marks a combination even if its
    // length is 0.
    const wchar_t* Prefix = nullptr;
    size_t PrefixLength = 0;
    const wchar_t* Key = nullptr;
    size_t KeyLength = 0;
};

// The modifier symbols at the start of `text`; returns where the key name begins.
size_t ParseModifierSymbols(const wchar_t* text, size_t length, NameKeys& keys) {
    size_t i = 0;
    bool left = false, right = false;
    // At least two characters must remain, so a final symbol is the key: "^+" is Ctrl with the key
    // "+". The second test does the same for "+ Up", where "+" is the key and not Shift.
    while (length - i >= 2 && !RestIsUp(text + i + 1, length - i - 1)) {
        const wchar_t c = text[i];
        SidedMods leftBit = 0, rightBit = 0;
        NeutralMods neutral = 0;
        switch (c) {
            // A side mark lasts until the next modifier symbol, and both may be given: "<>^a" sets
            // ModLCtrl and ModRCtrl.
            case L'<': left = true; ++i; continue;
            case L'>': right = true; ++i; continue;
            case L'!': neutral = NeutralAlt; leftBit = ModLAlt; rightBit = ModRAlt; break;
            case L'^': neutral = NeutralCtrl; leftBit = ModLCtrl; rightBit = ModRCtrl; break;
            case L'+': neutral = NeutralShift; leftBit = ModLShift; rightBit = ModRShift; break;
            case L'#': neutral = NeutralWin; leftBit = ModLWin; rightBit = ModRWin; break;
            case L'$': keys.HookRequired = true; ++i; continue;
            case L'*': keys.Wildcard = true; ++i; continue;
            case L'~': keys.PassThrough = true; ++i; continue;
            default: return i;
        }
        if (!left && !right) keys.Modifiers |= neutral;
        if (left) keys.Sided |= leftBit;
        if (right) keys.Sided |= rightBit;
        // The side applies to one modifier only: "<^!a" is left Ctrl with Alt of either side.
        left = right = false;
        ++i;
    }
    return i;
}

// Splits `text` into its parts without looking any key up.
void SplitName(const wchar_t* text, NameKeys& keys) {
    size_t length = wcslen(text);
    if (length > MaxNameChars) length = MaxNameChars;
    const wchar_t* amp = nullptr;
    // The first " & " divides the name. In "~a & b" it is found at 2: the prefix is "a", passed
    // through, and the rest starts at 5 with "b".
    for (size_t i = 0; i + 3 <= length; ++i)
        if (text[i] == L' ' && text[i + 1] == L'&' && text[i + 2] == L' ') { amp = text + i; break; }
    const wchar_t* suffix = text;
    size_t suffixLength = length;
    if (amp) {
        size_t start = 0;
        if (text[0] == L'~') {
            keys.PrefixPassThrough = true;
            start = 1;
            while (start < length && IsBlank(text[start])) ++start;
        }
        size_t end = size_t(amp - text);
        while (end > start && IsBlank(text[end - 1])) --end;
        keys.Prefix = text + start;
        // With nothing before the " & " the length is 0, and LookUpKey then rejects the name.
        keys.PrefixLength = end > start ? end - start : 0;
        suffix = amp + 3;
        suffixLength = length - size_t(suffix - text);
        while (suffixLength && IsBlank(*suffix)) { ++suffix; --suffixLength; }
    }
    // Symbols are read only from the part after " & ". In front of a prefix just a leading "~" is
    // understood; other symbols stay part of the prefix's name.
    const size_t keyStart = ParseModifierSymbols(suffix, suffixLength, keys);
    const wchar_t* key = suffix + keyStart;
    size_t keyLength = suffixLength - keyStart;
    // A final word "Up" after a space makes a key-up hotkey.
    if (keyLength > 3) {
        size_t end = keyLength;
        if (EqualsNoCase(key + end - 2, 2, L"Up") && IsBlank(key[end - 3])) {
            size_t cut = end - 3;
            while (cut && IsBlank(key[cut - 1])) --cut;
            // With only blanks before "Up" there would be no key left, so the text is kept whole.
            if (cut) {
                keys.KeyUp = true;
                keyLength = cut;
            }
        }
    }
    keys.Key = key;
    keys.KeyLength = keyLength;
}

// What a key name resolves to. The joystick fields have a meaning only when Joystick is set, and
// Needed holds the modifiers the layout wants for a single character.
struct ParsedKey {
    uint8_t Vk = 0;
    uint16_t Sc = 0;
    SidedMods Needed = 0;
    bool GivenAsVk = false;
    bool Joystick = false;
    uint8_t JoystickNumber = 0;
    uint16_t JoystickButton = 0;
};

// "2Joy7": joystick 2 (1 when omitted), button 7.
bool ParseJoystickName(const wchar_t* name, size_t length, ParsedKey& key) {
    // For "2Joy7" the digits give joystick 2, stored from zero as 1, and button 7 becomes the code
    // 12 + 7 - 1 = 18.
    size_t i = 0;
    unsigned joystick = 0;
    while (i < length && iswdigit(name[i])) joystick = joystick * 10 + unsigned(name[i++] - L'0');
    if (i == 0) joystick = 1;
    // Fewer than four characters cannot hold "Joy" and a digit.
    if (length - i < 4 || _wcsnicmp(name + i, L"Joy", 3) != 0) return false;
    i += 3;
    unsigned button = 0;
    const size_t digits = i;
    while (i < length && iswdigit(name[i])) button = button * 10 + unsigned(name[i++] - L'0');
    // The digits must reach the end of the name, so "Joy7x" fails, as do "Joy" without a number,
    // joysticks outside 1 to 16 and buttons outside 1 to 32.
    if (i != length || i == digits || joystick < 1 || joystick > 16 || button < 1 || button > 32) return false;
    key.Joystick = true;
    key.JoystickNumber = uint8_t(joystick - 1);
    key.JoystickButton = uint16_t(12 + button - 1);
    return true;
}

// The order of the attempts decides: a single character goes through the layout, then come "vk"
// codes, key names, scan codes and, last, joystick names. An empty name fails.
bool LookUpKey(const wchar_t* name, size_t length, ParsedKey& key) {
    if (!length) return false;
    // Zero asks for the calling thread's layout, so what a character resolves to depends on the
    // layout in use at the time.
    HKL layout = GetKeyboardLayout(0);
    if (length == 1) {
        SidedMods needed = 0;
        const int16_t result = CharVkForLayout(name[0], layout, &needed);
        if (result == -1) return false;
        key.Vk = uint8_t(result & 0xFF);
        // Letters ignore Shift: ^A is ^a.
        if (iswalpha(name[0]) && key.Vk >= 'A' && key.Vk <= 'Z') needed &= SidedMods(~ModShiftEither);
        key.Needed = needed;
        return key.Vk != 0;
    }
    if ((name[0] == L'v' || name[0] == L'V') && (name[1] == L'k' || name[1] == L'K')) {
        key.Vk = LookupVkByName(name, length, true, true, layout, nullptr);
        // Remembered because CreateHotkey does not force the hook for a doubled key that was named
        // by its code.
        key.GivenAsVk = true;
        // "vkNNscNNN" names both codes.
        for (size_t i = 2; i + 1 < length; ++i)
            if ((name[i] == L's' || name[i] == L'S') && (name[i + 1] == L'c' || name[i + 1] == L'C'))
                key.Sc = LookupScByName(name + i, length - i);
        return key.Vk != 0;
    }
    key.Vk = LookupVkByName(name, length, false, true, layout, nullptr);
    if (key.Vk) return true;
    key.Sc = LookupScByName(name, length);
    // A scan code above 0x1FF fails at once and is not tried as a joystick name.
    if (key.Sc) return key.Sc <= 0x1FF;
    return ParseJoystickName(name, length, key);
}

// Three ways out: ErrorLevel if the script asked for it, an error on the running line, or a
// message box when there is no line. The callers must still return the failure themselves.
void ReportProblem(ScriptLine* line, bool useErrorLevel, int errorLevel, const wchar_t* message) {
    if (useErrorLevel) {
        SetErrorLevelNumber(errorLevel);
        return;
    }
    if (line) (void)ReportLineError(line, message);  // the caller returns the failure
    else ShowErrorBox(message);
}

// _snwprintf leaves the buffer without a terminator when the text does not fit, so the last place
// is always set and a long name is cut.
void Format(wchar_t* out, size_t room, const wchar_t* format, const wchar_t* text) {
    _snwprintf(out, room, format, text);
    out[room - 1] = L'\0';
}

// These virtual keys come from two physical keys each, such as Enter on the main block and on the
// number pad. A registration cannot tell them apart, so CreateHotkey sends them to the hook.
bool IsSharedVk(uint8_t vk) {
    switch (vk) {
        case VK_RETURN: case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT:
        case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_INSERT: case VK_DELETE:
            return true;
        default:
            return false;
    }
}

// The sided bit of a sided modifier key, 0 otherwise.
SidedMods SidedBitOfVk(uint8_t vk) {
    switch (vk) {
        case VK_LCONTROL: return ModLCtrl;
        case VK_RCONTROL: return ModRCtrl;
        case VK_LMENU: return ModLAlt;
        case VK_RMENU: return ModRAlt;
        case VK_LSHIFT: return ModLShift;
        case VK_RSHIFT: return ModRShift;
        case VK_LWIN: return ModLWin;
        case VK_RWIN: return ModRWin;
        default: return 0;
    }
}

// The reverse of SidedBitOfVk. It takes exactly one bit; a combination falls through to 0.
uint8_t VkOfSidedBit(SidedMods bit) {
    switch (bit) {
        case ModLCtrl: return VK_LCONTROL;
        case ModRCtrl: return VK_RCONTROL;
        case ModLAlt: return VK_LMENU;
        case ModRAlt: return VK_RMENU;
        case ModLShift: return VK_LSHIFT;
        case ModRShift: return VK_RSHIFT;
        case ModLWin: return VK_LWIN;
        case ModRWin: return VK_RWIN;
        default: return 0;
    }
}

}  // namespace

int HotkeyCount() { return g_count; }
// An id outside the table gives null.
HotkeyDef* HotkeyAt(int id) { return id >= 0 && id < g_count ? g_table[id] : nullptr; }
int JoystickHotkeyCount() { return g_joystickHotkeys; }

// Returns 0 for a word that is no AltTab action.
uint16_t AltTabActionOfWord(const wchar_t* word, size_t length) {
    for (const AltTabWord& w : AltTabWords)
        if (EqualsNoCase(word, length, w.Word)) return w.Action;
    return 0;
}

bool HotkeyKeyIsModifier(const HotkeyDef& hotkey) {
    // For a joystick hotkey VirtualKey is the joystick's number and ScanCode its button, so
    // neither may be looked up as a key.
    if (hotkey.Type == HotkeyType::JoystickPoll) return false;
    if (hotkey.VirtualKey) return KeyModifierBits(hotkey.VirtualKey, hotkey.ScanCode, nullptr) != 0;
    return ScanCodeModifierBits(hotkey.ScanCode) != 0;
}

// With a null `hotkey` the name is only checked, and an unknown key returns false without a
// report. Otherwise both keys are resolved before the first field is written, so a bad name leaves
// the definition as it was.
bool ParseHotkeyName(const wchar_t* text, HotkeyDef* hotkey, bool useErrorLevel, ScriptLine* line) {
    NameKeys keys;
    SplitName(text, keys);
    const bool validating = hotkey == nullptr;
    wchar_t message[400];
    ParsedKey prefix;
    if (keys.Prefix) {
        // A joystick button cannot be a prefix and is reported like an unknown key.
        if (!LookUpKey(keys.Prefix, keys.PrefixLength, prefix) || prefix.Joystick) {
            if (validating) return false;
            Format(message, 400, line ? ThreadExitText(Msg::InvalidKeyName) : MessageText(Msg::InvalidKeyName), text);
            ReportProblem(line, useErrorLevel, 2, message);
            return false;
        }
        if (IsWheelVk(prefix.Vk)) {
            Format(message, 400, line ? ThreadExitText(Msg::NotAllowedAsPrefix) : MessageText(Msg::NotAllowedAsPrefix),
                   text);
            ReportProblem(line, useErrorLevel, 3, message);
            return false;
        }
    }
    ParsedKey key;
    if (!LookUpKey(keys.Key, keys.KeyLength, key)) {
        if (validating) return false;
        Format(message, 400, line ? ThreadExitText(Msg::InvalidKeyName) : MessageText(Msg::InvalidKeyName), text);
        ReportProblem(line, useErrorLevel, 2, message);
        return false;
    }
    if (validating) return true;

    if (keys.Prefix) {
        if (keys.PrefixPassThrough) {
            hotkey->PassThroughFlags |= PrefixPassesThrough;
            // A registered combination would be swallowed by the system, so letting the prefix
            // through takes the hook.
            hotkey->HookRequired = 1;
        }
        hotkey->PrefixVirtualKey = prefix.Vk;
        // The scan code is kept only without a virtual key, so the prefix is identified by one of
        // the two and never by both.
        if (!prefix.Vk) hotkey->PrefixScanCode = prefix.Sc;  // named by scan code
        if (IsMouseVk(prefix.Vk)) hotkey->Type = HotkeyType::MouseHook;
    }
    hotkey->Modifiers |= keys.Modifiers;
    hotkey->SidedModifiers |= keys.Sided;
    if (keys.HookRequired) hotkey->HookRequired = 1;
    if (keys.Wildcard) hotkey->Wildcard = 1;
    if (keys.KeyUp) hotkey->KeyUp = 1;
    // The joystick number and button code reuse the two key fields, and the early return skips the
    // keyboard steps, which would misread them.
    if (key.Joystick) {
        hotkey->Type = HotkeyType::JoystickPoll;
        hotkey->VirtualKey = key.JoystickNumber;
        hotkey->ScanCode = key.JoystickButton;
        return true;
    }
    if (IsMouseVk(key.Vk)) hotkey->Type = HotkeyType::MouseHook;
    hotkey->VirtualKey = key.Vk;
    hotkey->ScanCode = key.Sc;
    hotkey->GivenAsVk = key.GivenAsVk;
    // The modifiers the layout needs for the character: the left ones count as neutral.
    if (key.Needed & ModLShift) hotkey->Modifiers |= NeutralShift;
    // On a layout where "!" is Shift+1, for instance, the hotkey "!" becomes the key 1 with Shift
    // as a neutral modifier.
    if (key.Needed & ModLCtrl) hotkey->Modifiers |= NeutralCtrl;
    if (key.Needed & ModLAlt) hotkey->Modifiers |= NeutralAlt;
    if (key.Needed & ModLWin) hotkey->Modifiers |= NeutralWin;
    // Right-hand modifiers keep their side, which later makes CreateHotkey require the hook.
    hotkey->SidedModifiers |= SidedMods(key.Needed & (ModRShift | ModRCtrl | ModRAlt | ModRWin));
    return true;
}

// Reports only a "~" that belongs to the key itself: true for "a & ~b", false for "~a & b". No key
// is looked up, so an unknown name gets an answer too.
bool NameHasPassThrough(const wchar_t* name) {
    NameKeys keys;
    SplitName(name, keys);
    return keys.PassThrough;
}

// An explicit name wins over the label's. On failure the result is null, and neither the table nor
// the joystick count has changed.
HotkeyDef* CreateHotkey(uint16_t altTabAction, ScriptLabel* label, const wchar_t* name, bool passThrough,
                        bool useErrorLevel, ScriptLine* line) {
    if (g_count >= MaxHotkeys) {
        ReportProblem(line, useErrorLevel, 98, line ? ThreadExitText(Msg::MaxHotkeys) : MessageText(Msg::MaxHotkeys));
        return nullptr;
    }
    const wchar_t* givenName = name ? name : (label ? label->Name : L"");
    void* block = ScriptArena().Allocate(sizeof(HotkeyDef));
    if (!block) {
        ReportProblem(line, useErrorLevel, 99, line ? ThreadExitText(Msg::OutOfMemory) : MessageText(Msg::OutOfMemory));
        return nullptr;
    }
    HotkeyDef* hotkey = new (block) HotkeyDef();
    hotkey->AltTabAction = altTabAction;
    // Gives the block back, which works only while it is the arena's newest allocation; all uses
    // therefore come before the name is copied.
    const auto discard = [&]() {
        hotkey->~HotkeyDef();
        ScriptArena().GiveBackLast(block);
    };
    if (!ParseHotkeyName(givenName, hotkey, useErrorLevel, line)) {
        discard();
        return nullptr;
    }
    const bool joystick = hotkey->Type == HotkeyType::JoystickPoll;
    if (!joystick) {
        // A modifier key does not require itself (Ctrl::, or LCtrl & x with "^").
        bool neutral = false;
        const SidedMods own = hotkey->VirtualKey ? KeyModifierBits(hotkey->VirtualKey, hotkey->ScanCode, &neutral)
                                                 : ScanCodeModifierBits(hotkey->ScanCode);
        if (own) {
            const bool neutralKey = hotkey->VirtualKey == VK_SHIFT || hotkey->VirtualKey == VK_CONTROL ||
                                    hotkey->VirtualKey == VK_MENU;
            // A key without a side drops the neutral modifier, a sided one only its own bit, so a
            // left Ctrl key combined with ">^" still asks for the right Ctrl.
            if (neutralKey) hotkey->Modifiers &= NeutralMods(~SidedModsToNeutral(own));
            else hotkey->SidedModifiers &= SidedMods(~own);
        }
    }
    wchar_t message[400];
    // These two actions need a prefix key to be held. When none is named, a single sided modifier
    // takes that part: ">^" becomes the prefix VK_RCONTROL and leaves SidedModifiers.
    if ((altTabAction == AltTab || altTabAction == ShiftAltTab) && !hotkey->PrefixVirtualKey && !hotkey->PrefixScanCode) {
        // A neutral modifier stands for two physical keys, and the prefix has to be one.
        if (hotkey->Modifiers) {
            // At run time this one is followed by a blank line, not two spaces.
            wchar_t format[200];
            _snwprintf(format, 200, L"%s%s", MessageText(Msg::AltTabNeedsSide), line ? L"\n\nThe current thread will exit." : L"");
            format[199] = L'\0';
            Format(message, 400, format, givenName);
            ReportProblem(line, useErrorLevel, 4, message);
            discard();
            return nullptr;
        }
        const SidedMods sided = hotkey->SidedModifiers;
        // `sided & (sided - 1)` clears the lowest set bit, so anything left means more than one
        // modifier: 0101 gives 0100 and is refused, 0100 gives 0 and passes.
        if (!sided || (sided & (sided - 1))) {
            Format(message, 400, line ? ThreadExitText(Msg::AltTabNeedsOneModifier) : MessageText(Msg::AltTabNeedsOneModifier),
                   givenName);
            ReportProblem(line, useErrorLevel, 4, message);
            discard();
            return nullptr;
        }
        hotkey->PrefixVirtualKey = VkOfSidedBit(sided);
        hotkey->SidedModifiers = 0;
    }
    // Mouse and joystick hotkeys have been given their type by the parser; only the keyboard ones
    // still need this decision.
    if (hotkey->Type == HotkeyType::Registered) {
        const uint8_t vk = hotkey->VirtualKey;
        // RegisterHotKey takes a virtual key, so a key known only by its scan code has to use the
        // hook.
        bool required = !vk || vk == VK_CAPITAL || vk == VK_APPS || vk == VK_NUMLOCK || vk == VK_SCROLL ||
                        vk == VK_LSHIFT || vk == VK_RSHIFT || vk == VK_LCONTROL || vk == VK_RCONTROL ||
                        vk == VK_LMENU || vk == VK_RMENU;
        // A modifier key pressed alone needs the hook; with another modifier this test lets it
        // stay registered.
        if ((vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_LWIN || vk == VK_RWIN) &&
            !hotkey->Modifiers && !hotkey->SidedModifiers)
            required = true;
        // A registration cannot express a side, a key release, a custom prefix or extra modifiers.
        if (hotkey->SidedModifiers || hotkey->AltTabAction || hotkey->KeyUp || hotkey->PrefixVirtualKey ||
            hotkey->PrefixScanCode || HotkeyConfig().UseHook || hotkey->Wildcard ||
            (IsSharedVk(vk) && !hotkey->GivenAsVk) || hotkey->ScanCode)
            required = true;
        // Only the need is noted here; ApplyAllHotkeys changes the type when it sees the flag.
        if (required) hotkey->HookRequired = 1;
    }
    // With a prefix, the merged set holds just the prefix's own modifier bit, if it has one.
    // Without a prefix, neutral modifiers count for both sides: "^a" gives left and right Ctrl.
    if (hotkey->PrefixVirtualKey) hotkey->MergedSidedModifiers = SidedBitOfVk(hotkey->PrefixVirtualKey);
    else if (hotkey->PrefixScanCode) hotkey->MergedSidedModifiers = ScanCodeModifierBits(hotkey->PrefixScanCode);
    else hotkey->MergedSidedModifiers = SidedMods(hotkey->SidedModifiers | NeutralToBothSides(hotkey->Modifiers));

    // The copy must last as long as the hotkey, because FindHotkeyByKeys splits it again at each
    // search.
    hotkey->Name = ScriptArena().CopyText(givenName);
    if (!hotkey->Name || !AppendVariant(*hotkey, label, passThrough)) {
        if (useErrorLevel) SetErrorLevelNumber(99);
        else if (line) (void)ReportThreadError(line, Msg::OutOfMemory);
        // Only a hotkey that is still the newest allocation can be given back.
        ScriptArena().GiveBackLast(block);
        return nullptr;
    }
    // From here on nothing can fail, so the counts and the table are changed only now.
    if (joystick) ++g_joystickHotkeys;
    hotkey->Constructed = 1;
    hotkey->Id = uint16_t(g_count);
    g_table[g_count++] = hotkey;
    return hotkey;
}

// Variants are added at the tail, so the list keeps the order of creation and a search meets the
// oldest first. Null means that memory ran out and the hotkey is unchanged.
HotkeyVariant* AppendVariant(HotkeyDef& hotkey, ScriptLabel* label, bool passThrough) {
    void* block = ScriptArena().Allocate(sizeof(HotkeyVariant));
    if (!block) return nullptr;
    HotkeyVariant* variant = new (block) HotkeyVariant();
    const HotkeySettings& settings = HotkeyConfig();
    variant->Label = label;
    // A setting of 0 becomes 1, so that the limit never keeps the variant from running at all.
    variant->MaxThreads = settings.MaxThreadsPerHotkey ? settings.MaxThreadsPerHotkey : 1;
    variant->Buffered = settings.MaxThreadsBuffer;
    variant->Criteria = settings.Current.Type;
    // The pointers are shared, not copied, so the settings' strings must outlive the variant. Null
    // becomes an empty string, which lets FindVariantForCurrentCriteria compare without a null
    // test.
    variant->CriteriaTitle = settings.Current.Title ? settings.Current.Title : L"";
    variant->CriteriaText = settings.Current.Text ? settings.Current.Text : L"";
    variant->ExpressionIndex = settings.Current.ExpressionIndex;
    if (passThrough) {
        // One variant that passes the key through puts the whole hotkey on the hook, since a
        // registration would swallow the key for all of them.
        variant->PassThrough = 1;
        hotkey.PassThroughFlags |= SomeVariantPassesThrough;
        hotkey.HookRequired = 1;
    } else {
        // Both flags can end up set on one hotkey, which shows that its variants differ.
        hotkey.PassThroughFlags |= SomeVariantSuppresses;
    }
    if (hotkey.LastVariant) hotkey.LastVariant->Next = variant;
    else hotkey.FirstVariant = variant;
    hotkey.LastVariant = variant;
    return variant;
}

// Compares the split parts, not the text, so "^!a" finds "!^a". The marks "~" and "$" are ignored:
// "~a" finds "a", and `passThrough` tells the caller about the "~". No key is looked up, so two
// names for the same key remain different.
HotkeyDef* FindHotkeyByKeys(const wchar_t* name, bool* passThrough) {
    NameKeys sought;
    SplitName(name, sought);
    if (passThrough) *passThrough = sought.PassThrough;
    const auto same = [](const wchar_t* a, size_t aLength, const wchar_t* b, size_t bLength) {
        if (aLength > MaxCompareChars) aLength = MaxCompareChars;
        if (bLength > MaxCompareChars) bLength = MaxCompareChars;
        // Two empty parts are equal without a comparison, which also keeps the null pointers of
        // names without a prefix away from _wcsnicmp.
        return aLength == bLength && (!aLength || _wcsnicmp(a, b, aLength) == 0);
    };
    for (int i = 0; i < g_count; ++i) {
        NameKeys keys;
        SplitName(g_table[i]->Name, keys);
        if (keys.Modifiers == sought.Modifiers && keys.Sided == sought.Sided && keys.Wildcard == sought.Wildcard &&
            keys.KeyUp == sought.KeyUp && same(keys.Prefix, keys.PrefixLength, sought.Prefix, sought.PrefixLength) &&
            same(keys.Key, keys.KeyLength, sought.Key, sought.KeyLength))
            return g_table[i];
    }
    return nullptr;
}

// Finds the first variant made under the criteria now in force. Without criteria the type alone
// decides, an expression is told by its index, and window criteria must agree in title and text,
// including case.
HotkeyVariant* FindVariantForCurrentCriteria(const HotkeyDef& hotkey) {
    const HotkeyCriteria& current = HotkeyConfig().Current;
    for (HotkeyVariant* v = hotkey.FirstVariant; v; v = v->Next) {
        if (v->Criteria != current.Type) continue;
        if (current.Type == CriteriaType::None) return v;
        if (current.Type == CriteriaType::IfExpression) {
            if (v->ExpressionIndex == current.ExpressionIndex) return v;
            continue;
        }
        if (wcscmp(v->CriteriaTitle, current.Title ? current.Title : L"") == 0 &&
            wcscmp(v->CriteriaText, current.Text ? current.Text : L"") == 0)
            return v;
    }
    return nullptr;
}
