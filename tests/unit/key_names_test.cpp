// Key names and codes: the name tables in both directions, the VK and SC forms, the fixed
// scan-code pairs, modifier tokens and sets, display texts and the AltGr layout cache.
#include "input/key_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Looks the name up with the calling thread's keyboard layout; 0 means that no key was found.
// `allowVk` admits the "vkNN" form, `refuseSc` turns scan-code names away.
uint8_t Vk(const std::wstring& name, bool allowVk = true, bool refuseSc = false) {
    return LookupVkByName(name.c_str(), name.size(), allowVk, refuseSc, GetKeyboardLayout(0), nullptr);
}

// Gives 0 for a name that has no scan code of its own, such as "Esc".
uint16_t Sc(const std::wstring& name) { return LookupScByName(name.c_str(), name.size()); }

std::wstring Display(uint16_t sc, uint8_t vk) {
    wchar_t buffer[64];
    // No system name: the tables decide.
    KeyDisplayNameWith(sc, vk, buffer, 64, nullptr);
    return buffer;
}

std::wstring Mods(SidedMods mods) {
    // The longest text, with all eight modifiers, takes 46 characters and the terminator.
    wchar_t buffer[64];
    DescribeSidedMods(mods, buffer, 64);
    return buffer;
}

// Several names may lead to one key, as Esc and Escape do. Numpad names without a digit, such as
// NumpadDel and NumpadPgDn, give the same virtual keys as the navigation block.
TEST(KeyNames, names_give_their_virtual_keys_in_any_case) {
    const struct { const wchar_t* Name; uint8_t Vk; } cases[] = {
        {L"Esc", 0x1B}, {L"ESCAPE", 0x1B}, {L"escape", 0x1B}, {L"Enter", 0x0D}, {L"return", 0x0D},
        {L"BS", 0x08}, {L"Space", 0x20}, {L"Tab", 0x09}, {L"Numpad0", 0x60}, {L"numpad9", 0x69},
        {L"NumpadMult", 0x6A}, {L"NumpadDiv", 0x6F}, {L"NumpadDel", 0x2E}, {L"NumpadClear", 0x0C},
        {L"NumpadPgDn", 0x22}, {L"CtrlBreak", 0x03}, {L"Break", 0x13}, {L"AppsKey", 0x5D},
        {L"LControl", 0xA2}, {L"RCtrl", 0xA3}, {L"LAlt", 0xA4}, {L"RWin", 0x5C}, {L"Control", 0x11},
        {L"Alt", 0x12}, {L"Shift", 0x10}, {L"F1", 0x70}, {L"F12", 0x7B}, {L"F24", 0x87},
        {L"LButton", 0x01}, {L"XButton2", 0x06}, {L"WheelDown", 0x9E}, {L"WheelUp", 0x9F},
        {L"WheelLeft", 0x9C}, {L"WheelRight", 0x9D}, {L"Browser_Back", 0xA6}, {L"Launch_App2", 0xB7},
        {L"Numlock", 0x90}, {L"ScrollLock", 0x91}, {L"CapsLock", 0x14}, {L"Volume_Mute", 0xAD},
    };
    for (const auto& c : cases) EXPECT_EQ(Vk(c.Name), c.Vk) << std::wstring(c.Name);
}

// Row order matters: a key with several names is displayed by the one that comes first in the
// table, so moving "Esc" ahead of "Escape" would change what users see.
TEST(KeyNames, table_has_every_row_and_each_key_displays_by_its_first_name) {
    // Adding or removing a row means changing this count too.
    EXPECT_EQ(KeyNameTableSize, 109u);
    EXPECT_EQ(ScanNameTableSize, 13u);
    for (size_t i = 0; i < KeyNameTableSize; ++i) {
        const KeyNameRow& row = KeyNameTable[i];
        EXPECT_EQ(Vk(row.Name), row.Vk) << std::wstring(row.Name);
        // Finds the first row for the same key. The search ends at row i at the latest, because
        // that row matches itself.
        size_t first = 0;
        while (KeyNameTable[first].Vk != row.Vk) ++first;
        // Keys with a scan code ask the system first; with none given, the table answers.
        EXPECT_EQ(Display(0x7F, row.Vk), KeyNameTable[first].Name);
    }
    EXPECT_EQ(Display(0x7F, 0x1B), L"Escape");
    EXPECT_EQ(Display(0x7F, 0x0D), L"Enter");
    EXPECT_EQ(Display(0x7F, 0x08), L"Backspace");
    EXPECT_EQ(Display(0x7F, 0x11), L"Control");
    EXPECT_EQ(Display(0x7F, 0x13), L"Pause");
}

// Digits after "vk" and "sc" are hexadecimal. In "vk41sc01E" the virtual key comes from the first
// part. A name with only a scan code is turned into a virtual key, as SC11C gives Enter, unless
// the caller refuses that.
TEST(KeyNames, vk_and_sc_forms) {
    EXPECT_EQ(Vk(L"VK1B"), 0x1B);
    EXPECT_EQ(Vk(L"vk41"), 0x41);
    EXPECT_EQ(Vk(L"vk141"), 0x41);  // only the low 8 bits count
    EXPECT_EQ(Vk(L"vk41sc01E"), 0x41);
    EXPECT_EQ(Vk(L"VK1B", false), 0);
    EXPECT_EQ(Sc(L"SC11C"), 0x11C);
    EXPECT_EQ(Sc(L"sc01e"), 0x1E);
    EXPECT_EQ(VkOfScanCode(0x11C), VK_RETURN);
    EXPECT_EQ(Vk(L"SC11C"), VK_RETURN);
    EXPECT_EQ(Vk(L"SC11C", true, true), 0);  // scan-code names refused
    EXPECT_EQ(Sc(L""), 0);
    EXPECT_EQ(Sc(L"Esc"), 0);
    EXPECT_EQ(Vk(L""), 0);
    EXPECT_EQ(Vk(L"NoSuchKey"), 0);
}

// The 0x100 bit marks an extended key and tells these keys from their numpad twins: Up is 0x148,
// while 0x48 is the numpad key in the same position.
TEST(KeyNames, scan_code_names_and_their_keys) {
    const struct { const wchar_t* Name; uint16_t Sc; uint8_t Vk; } cases[] = {
        {L"NumpadEnter", 0x11C, VK_RETURN}, {L"Delete", 0x153, VK_DELETE}, {L"Del", 0x153, VK_DELETE},
        {L"Insert", 0x152, VK_INSERT}, {L"ins", 0x152, VK_INSERT}, {L"Up", 0x148, VK_UP},
        {L"Down", 0x150, VK_DOWN}, {L"Left", 0x14B, VK_LEFT}, {L"Right", 0x14D, VK_RIGHT},
        {L"Home", 0x147, VK_HOME}, {L"End", 0x14F, VK_END}, {L"PgUp", 0x149, VK_PRIOR},
        {L"PgDn", 0x151, VK_NEXT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sc(c.Name), c.Sc) << std::wstring(c.Name);
        EXPECT_EQ(Vk(c.Name), c.Vk) << std::wstring(c.Name);
        wchar_t buffer[32];
        ScDisplayName(c.Sc, buffer, 32);
        // The loop has no bound, so each scan code in `cases` has to be in ScanNameTable.
        size_t first = 0;
        while (ScanNameTable[first].Sc != c.Sc) ++first;
        EXPECT_EQ(std::wstring(buffer), ScanNameTable[first].Name);
    }
    // NumpadDel is the Delete key's virtual key, not Decimal's.
    EXPECT_EQ(Vk(L"NumpadDel"), VK_DELETE);
    wchar_t buffer[32];
    // A scan code without a name is shown as "SC" and three lower-case hexadecimal digits.
    ScDisplayName(0x7E, buffer, 32);
    EXPECT_EQ(std::wstring(buffer), L"SC07e");
}

// The two directions are not inverses. VK_NUMPAD7 gives 0x47, but 0x47 gives VK_HOME, the key
// without NumLock; the digit keys cannot be had back from the scan code alone.
TEST(KeyNames, fixed_scan_codes_both_ways) {
    const struct { uint8_t Vk; uint16_t Sc; } pairs[] = {
        {VK_LWIN, 0x15B}, {VK_RWIN, 0x15C}, {VK_NUMPAD0, 0x52}, {VK_NUMPAD7, 0x47}, {VK_NUMPAD9, 0x49},
        {VK_MULTIPLY, 0x37}, {VK_ADD, 0x4E}, {VK_SUBTRACT, 0x4A}, {VK_DECIMAL, 0x53}, {VK_DIVIDE, 0x135},
        {VK_NUMLOCK, 0x145}, {VK_LSHIFT, 0x2A}, {VK_RSHIFT, 0x136}, {VK_LCONTROL, 0x1D},
        {VK_RCONTROL, 0x11D}, {VK_LMENU, 0x38}, {VK_RMENU, 0x138},
    };
    for (const auto& p : pairs) EXPECT_EQ(ScanCodeOfVk(p.Vk), p.Sc) << int(p.Vk);
    const struct { uint16_t Sc; uint8_t Vk; } back[] = {
        {0x1D, VK_LCONTROL}, {0x2A, VK_LSHIFT}, {0x38, VK_LMENU}, {0x37, VK_MULTIPLY}, {0x4A, VK_SUBTRACT},
        {0x4E, VK_ADD}, {0x47, VK_HOME}, {0x48, VK_UP}, {0x49, VK_PRIOR}, {0x4B, VK_LEFT}, {0x4C, VK_CLEAR},
        {0x4D, VK_RIGHT}, {0x4F, VK_END}, {0x50, VK_DOWN}, {0x51, VK_NEXT}, {0x52, VK_INSERT},
        {0x53, VK_DELETE}, {0x11C, VK_RETURN}, {0x11D, VK_RCONTROL}, {0x136, VK_RSHIFT}, {0x138, VK_RMENU},
        {0x135, VK_DIVIDE}, {0x145, VK_NUMLOCK},
    };
    for (const auto& b : back) EXPECT_EQ(VkOfScanCode(b.Sc), b.Vk) << b.Sc;
    // Keys with two scan codes: the plain one first, the extended one on request.
    const uint16_t home = ScanCodeOfVk(VK_HOME);
    // The code may be 0 here, and then there is nothing to compare.
    if (home) {
        EXPECT_EQ(home, 0x47);
        EXPECT_EQ(ScanCodeOfVk(VK_HOME, true), 0x147);
    }
    const uint16_t enter = ScanCodeOfVk(VK_RETURN);
    if (enter) {
        EXPECT_EQ(ScanCodeOfVk(VK_RETURN, true), enter | 0x100);
    }
}

TEST(KeyNames, modifier_bits_of_keys_and_scan_codes) {
    // Starts as true so that the first check proves the call writes false.
    bool neutral = true;
    EXPECT_EQ(KeyModifierBits(VK_LWIN, 0, &neutral), ModLWin);
    EXPECT_FALSE(neutral);
    EXPECT_EQ(KeyModifierBits(VK_RMENU, 0, &neutral), ModRAlt);
    // VK_SHIFT does not say which side was pressed; the scan code 0x136 decides for the right one,
    // and `neutral` reports that the key itself was sideless.
    EXPECT_EQ(KeyModifierBits(VK_SHIFT, 0x136, &neutral), ModRShift);
    EXPECT_TRUE(neutral);
    EXPECT_EQ(KeyModifierBits(VK_SHIFT, 0x2A, &neutral), ModLShift);
    EXPECT_EQ(KeyModifierBits(VK_CONTROL, 0x11D, &neutral), ModRCtrl);
    // Without a scan code a sideless key counts as the left one.
    EXPECT_EQ(KeyModifierBits(VK_CONTROL, 0, &neutral), ModLCtrl);
    EXPECT_EQ(KeyModifierBits(VK_MENU, 0x138, &neutral), ModRAlt);
    // A key that is no modifier gives no bits and also clears `neutral`, which the call before had
    // set.
    EXPECT_EQ(KeyModifierBits('A', 0x1E, &neutral), 0);
    EXPECT_FALSE(neutral);
    // The expected bits are written as numbers, so this table also fixes the value of each
    // modifier bit.
    const struct { uint16_t Sc; SidedMods Bit; } scans[] = {
        {0x1D, 0x01}, {0x2A, 0x10}, {0x38, 0x04}, {0x11D, 0x02}, {0x136, 0x20}, {0x138, 0x08},
        {0x15B, 0x40}, {0x15C, 0x80}, {0x1E, 0},
    };
    for (const auto& s : scans) EXPECT_EQ(ScanCodeModifierBits(s.Sc), s.Bit) << s.Sc;
}

TEST(KeyNames, modifier_sets_describe_convert_and_fill_key_state) {
    EXPECT_EQ(Mods(ModLWin | ModRAlt), L"LWin RAlt ");
    EXPECT_EQ(Mods(0), L"");
    // The order is fixed, Win, Shift, Ctrl, Alt with left before right, and a blank follows each
    // name, the last one included.
    EXPECT_EQ(Mods(0xFF), L"LWin RWin LShift RShift LCtrl RCtrl LAlt RAlt ");
    EXPECT_EQ(SidedModsToNeutral(ModRWin | ModLCtrl), NeutralWin | NeutralCtrl);
    EXPECT_EQ(SidedModsToNeutral(ModRShift | ModLAlt), NeutralShift | NeutralAlt);
    BYTE state[256];
    // A filler that is neither 0 nor 0x80 makes it visible which entries are written: released
    // modifiers become 0, and 'A' keeps 0x55.
    for (BYTE& b : state) b = 0x55;
    SidedModsToKeyState(ModRShift | ModLCtrl, state);
    EXPECT_EQ(state[VK_RSHIFT], 0x80);
    EXPECT_EQ(state[VK_LSHIFT], 0);
    // The sideless entry is set when either side is down; 0x80 is the bit Windows uses for a key
    // that is down.
    EXPECT_EQ(state[VK_SHIFT], 0x80);
    EXPECT_EQ(state[VK_LCONTROL], 0x80);
    EXPECT_EQ(state[VK_CONTROL], 0x80);
    EXPECT_EQ(state[VK_MENU], 0);
    EXPECT_EQ(state[VK_LWIN], 0);
    EXPECT_EQ(state['A'], 0x55);  // others untouched
    wchar_t tiny[6];
    // "LWin " and its terminator fill the six places exactly. "RWin " no longer fits and is left
    // out whole; the result counts characters without the terminator.
    EXPECT_EQ(DescribeSidedMods(ModLWin | ModRWin, tiny, 6), 5u);  // cut at whole names
    EXPECT_EQ(std::wstring(tiny), L"LWin ");
}

TEST(KeyNames, layout_shift_states_become_modifiers) {
    SidedMods mods = 0;
    // In a shift state 1 is Shift, 2 is Ctrl and 4 is Alt. Ctrl and Alt together, 2 + 4 = 6,
    // become the right Alt key alone.
    AddShiftStateModifiers(0x06, mods);  // AltGr, as the at sign on a German layout
    EXPECT_EQ(mods, ModRAlt);
    mods = 0;
    AddShiftStateModifiers(0x07, mods);
    EXPECT_EQ(mods, ModRAlt | ModLShift);
    mods = ModRShift | ModRCtrl;
    // 3 asks for Shift and Ctrl. The right-hand keys already present satisfy both, so no left ones
    // are added.
    AddShiftStateModifiers(0x03, mods);  // present ones are kept, not doubled
    EXPECT_EQ(mods, ModRShift | ModRCtrl);
    mods = 0;
    AddShiftStateModifiers(0x04, mods);
    EXPECT_EQ(mods, ModLAlt);
    SidedMods needed = 0;
    EXPECT_EQ(CharVkForLayout(L'\n', GetKeyboardLayout(0), &needed), VK_RETURN);
    EXPECT_EQ(needed, 0);
    // An upper-case letter needs Shift on any Latin layout.
    needed = 0;
    const int16_t a = CharVkForLayout(L'A', GetKeyboardLayout(0), &needed);
    // -1 means that the current layout cannot type the letter, and the checks are skipped.
    // Otherwise the low byte is the virtual key.
    if (a != -1) {
        EXPECT_EQ(a & 0xFF, 'A');
        EXPECT_EQ(needed, ModLShift);
    }
    // A character no layout types gives no key.
    EXPECT_EQ(Vk(L"\x2603"), 0);
}

// `keep` and `up` carry over from call to call, so the order of the steps matters. Down tokens add
// a modifier, up tokens remove it, and the return value is the key, or 0 for a name that is no
// such token.
TEST(KeyNames, modifier_tokens_change_the_keep_down_set) {
    SidedMods keep = 0;
    bool up = true;
    EXPECT_EQ(ModifierTokenKey(L"altdown", 7, true, keep, up), VK_MENU);
    EXPECT_FALSE(up);
    EXPECT_EQ(keep, ModLAlt);
    keep = ModRAlt;
    ModifierTokenKey(L"ALTDOWN", 7, true, keep, up);
    EXPECT_EQ(keep, ModRAlt);  // an Alt is already there
    // AltUp clears the right Alt too, though AltDown would have added the left one.
    EXPECT_EQ(ModifierTokenKey(L"AltUp", 5, true, keep, up), VK_MENU);
    EXPECT_TRUE(up);
    EXPECT_EQ(keep, 0);
    EXPECT_EQ(ModifierTokenKey(L"ControlDown", 11, true, keep, up), VK_CONTROL);
    EXPECT_EQ(ModifierTokenKey(L"ShiftDown", 9, true, keep, up), VK_SHIFT);
    EXPECT_EQ(ModifierTokenKey(L"LWinDown", 8, true, keep, up), VK_LWIN);
    // With the third argument false the key is still returned, but `keep` stays as it is; hence no
    // ModRWin in the next check.
    EXPECT_EQ(ModifierTokenKey(L"RWinDown", 8, false, keep, up), VK_RWIN);  // no update
    EXPECT_EQ(keep, ModLCtrl | ModLShift | ModLWin);
    EXPECT_EQ(ModifierTokenKey(L"CtrlUp", 6, true, keep, up), VK_CONTROL);
    EXPECT_EQ(ModifierTokenKey(L"LWinUp", 6, true, keep, up), VK_LWIN);
    EXPECT_EQ(ModifierTokenKey(L"ShiftUp", 7, true, keep, up), VK_SHIFT);
    EXPECT_EQ(keep, 0);
    EXPECT_EQ(ModifierTokenKey(L"Enter", 5, true, keep, up), 0);
}

// An empty name means the left button. `Logical` changes only left and right, to 0x9A and 0x9B;
// the middle button is the same either way. Wheel names give 0 unless `Wheels` is set.
TEST(KeyNames, mouse_button_names) {
    const struct { const wchar_t* Name; bool Logical; bool Wheels; uint8_t Vk; } cases[] = {
        {L"", false, false, VK_LBUTTON}, {L"", true, false, 0x9A}, {L"left", false, false, VK_LBUTTON},
        {L"L", true, false, 0x9A}, {L"Right", false, false, VK_RBUTTON}, {L"r", true, false, 0x9B},
        {L"Middle", true, false, VK_MBUTTON}, {L"M", false, false, VK_MBUTTON}, {L"X1", false, false, VK_XBUTTON1},
        {L"x2", false, false, VK_XBUTTON2}, {L"WheelUp", false, true, 0x9F}, {L"WU", false, false, 0},
        {L"WD", false, true, 0x9E}, {L"WL", false, true, 0x9C}, {L"WheelRight", false, true, 0x9D},
        {L"Button", false, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MouseButtonVk(c.Name, wcslen(c.Name), c.Logical, c.Wheels), c.Vk) << std::wstring(c.Name);
}

TEST(KeyNames, display_text_falls_back_to_character_then_not_found) {
    EXPECT_EQ(Display(0x1E, 'A'), L"A");
    EXPECT_EQ(Display(0, 0), L"");
    EXPECT_EQ(Display(0x7F, 0xE8), L"not found");
    // The system's name wins when it has one; wheel keys never ask it.
    const auto fake = [](LONG lParam, wchar_t* buffer, int room) -> int {
        // "Num Ent" needs seven characters and a terminator.
        if (room < 8) return 0;
        // As in the Windows key-name call, the scan code sits from bit 16 up, with the extended
        // flag in bit 24, so the shift yields 0x11C for the numpad Enter key.
        wcscpy(buffer, (lParam >> 16) == 0x11C ? L"Num Ent" : L"");
        return int(wcslen(buffer));
    };
    wchar_t buffer[32];
    KeyDisplayNameWith(0x11C, VK_RETURN, buffer, 32, fake);
    EXPECT_EQ(std::wstring(buffer), L"Num Ent");
    // For the plain 0x1C the function gives an empty text, so the name comes from the table.
    KeyDisplayNameWith(0x1C, VK_RETURN, buffer, 32, fake);
    EXPECT_EQ(std::wstring(buffer), L"Enter");
    // The same scan code as the first call: if the function were asked, the result would be "Num
    // Ent".
    KeyDisplayNameWith(0x11C, VkWheelUp, buffer, 32, fake);
    EXPECT_EQ(std::wstring(buffer), L"WheelUp");
    wchar_t small[4];
    // Room for four places holds three characters of "Escape" and the terminator.
    KeyDisplayNameWith(0x7F, 0x1B, small, 4, nullptr);
    EXPECT_EQ(std::wstring(small), L"Esc");  // cut to the room
}

TEST(KeyNames, altgr_cache_records_once_and_the_eleventh_layout_takes_the_last_slot) {
    // The cache outlives a single test, and the slot counting below needs it empty.
    ForgetAltGrLayouts();
    // Made-up handles; the test needs only that they differ from each other.
    const auto layout = [](uintptr_t n) { return reinterpret_cast<HKL>(0x7F000000 + n); };
    EXPECT_EQ(AltGrLayoutStatus(AltGrYes, layout(1)), AltGrYes);
    EXPECT_EQ(AltGrLayoutStatus(AltGrNo, layout(1)), AltGrYes);  // only an unknown status is replaced
    // Fills the remaining nine of the ten slots.
    for (uintptr_t n = 2; n <= 10; ++n) EXPECT_EQ(AltGrLayoutStatus(AltGrNo, layout(n)), AltGrNo);
    EXPECT_EQ(AltGrLayoutStatus(AltGrYes, layout(11)), AltGrYes);
    EXPECT_EQ(AltGrLayoutStatus(AltGrYes, layout(9)), AltGrNo);   // still cached
    // The 10th was replaced by the 11th: asking for it again records afresh.
    EXPECT_EQ(AltGrLayoutStatus(AltGrYes, layout(10)), AltGrYes);
    // Recording layout 10 again took the last slot back from layout 11, so 11 is unknown once more
    // and takes the new status.
    EXPECT_EQ(AltGrLayoutStatus(AltGrNo, layout(11)), AltGrNo);
    ForgetAltGrLayouts();
}

}  // namespace
