// The Send engine's plans: text in, key events out, with a fixed US layout (and a fixed
// AltGr layout) so the tables do not depend on the machine's keyboard.
#include "input/send_plan.h"

#include <gtest/gtest.h>

#include <string>

#include "input/event_markers.h"
#include "input/send_engine.h"

namespace {

// A US keyboard: letters, digits, the shifted digit row and the common punctuation.
int16_t UsKey(wchar_t ch, HKL) {
    if (ch >= L'a' && ch <= L'z') return int16_t(ch - 32);
    if (ch >= L'A' && ch <= L'Z') return int16_t(0x100 | ch);
    if (ch >= L'0' && ch <= L'9') return int16_t(ch);
    static const wchar_t shiftedDigits[] = L")!@#$%^&*(";
    for (int i = 0; i < 10; ++i)
        if (ch == shiftedDigits[i]) return int16_t(0x100 | (L'0' + i));
    switch (ch) {
        case L' ': return VK_SPACE;
        case L'\r': return VK_RETURN;
        case L'\t': return VK_TAB;
        case L'{': return int16_t(0x100 | VK_OEM_4);
        case L'}': return int16_t(0x100 | VK_OEM_6);
        case L'+': return int16_t(0x100 | VK_OEM_PLUS);
        case L'=': return VK_OEM_PLUS;
        case L'.': return VK_OEM_PERIOD;
        default: return -1;
    }
}

// A layout where "@" needs AltGr (Ctrl+Alt), like many European ones.
int16_t AltGrKey(wchar_t ch, HKL layout) {
    if (ch == L'@') return int16_t(0x600 | 'Q');
    return UsKey(ch, layout);
}

SendSituation Situation(SendMode mode = SendMode::Input, SidedMods start = 0) {
    SendSituation s;
    s.Mode = mode;
    s.CharToKey = UsKey;
    s.Start = start;
    return s;
}

std::wstring Plan(const wchar_t* text, const SendSituation& s, bool delays = false, bool markers = false) {
    SendMemory memory;
    return DescribePlan(PlanKeySequence(text, wcslen(text), s, memory), delays, markers);
}

struct PlanCase {
    const wchar_t* Text;
    const wchar_t* Events;
};

}  // namespace

TEST(SendPlan, texts_become_the_key_events_they_name) {
    const PlanCase cases[] = {
        {L"ab", L"a+ a- b+ b-"},
        {L"+a", L"LShift+ a+ a- LShift-"},
        {L"A", L"LShift+ a+ a- LShift-"},
        {L"Ab", L"LShift+ a+ a- LShift- b+ b-"},
        {L"AB", L"LShift+ a+ a- b+ b- LShift-"},
        {L"^a", L"LCtrl+ a+ a- LCtrl-"},
        {L"^+a", L"LCtrl+ LShift+ a+ a- LCtrl- LShift-"},
        {L"!a", L"LAlt+ a+ a- LAlt-"},
        {L"#e", L"LWin+ e+ e- LWin-"},
        {L"{a 3}", L"a+ a- a+ a- a+ a-"},
        {L"{a 0}", L""},
        {L"{a -2}", L""},
        {L"{a up}", L"a-"},
        {L"{a down}", L"a+"},
        {L"{Enter}{Tab 2}", L"Enter+ Enter- Tab+ Tab- Tab+ Tab-"},
        {L"{   b}", L"b+ b-"},
        {L"{}}", L"LShift+ vkDD+ vkDD- LShift-"},
        {L"{{}", L"LShift+ vkDB+ vkDB- LShift-"},
        {L"{} down}", L"LShift+ vkDD+ LShift-"},
        {L"{}x", L"x+ x-"},
        {L"a}b", L"a+ a- b+ b-"},
        {L"a{b", L"a+ a- b+ b-"},
        {L"{NoSuchKey}c", L"c+ c-"},
        {L"{vk41}", L"a+ a-"},
        {L"{vk41sc01e}", L"a+ a-"},
        {L"{U+263A}", L"U+263A"},
        {L"{U+263A 2}", L"U+263A U+263A"},
        {L"\x263A", L"U+263A"},
        {L"{\x263A 2}", L"U+263A U+263A"},
        {L"{\x263A up}", L""},
        {L"{Raw}{a}+", L"LShift+ vkDB+ vkDB- LShift- a+ a- LShift+ vkDD+ vkDD- vkBB+ vkBB- LShift-"},
        {L"{Click 10 20}", L"click(10 20)"},
        {L"^{Click}", L"LCtrl+ click() LCtrl-"},
        {L"{ASC 65}", L"LAlt+ numpad(65) LAlt-"},
        {L"1\r\n2", L"1+ 1- Enter+ Enter- 2+ 2-"},
    };
    for (const PlanCase& c : cases) EXPECT_EQ(Plan(c.Text, Situation()), c.Events) << "text: " << std::wstring(c.Text).size();
}

TEST(SendPlan, raw_text_types_the_special_characters_literally) {
    SendSituation s = Situation();
    s.Raw = true;
    EXPECT_EQ(Plan(L"{}+^!#", s),
              L"LShift+ vkDB+ vkDB- vkDD+ vkDD- vkBB+ vkBB- 6+ 6- 1+ 1- 3+ 3- LShift-");
    EXPECT_EQ(Plan(L"{Blind}", s), L"LShift+ vkDB+ vkDB- b+ b- LShift- l+ l- i+ i- n+ n- d+ d- LShift+ vkDD+ vkDD- LShift-");
}

TEST(SendPlan, modifiers_held_by_the_user_are_released_for_the_keys_and_given_back) {
    // Control physically held: a plain send lifts it for the key and presses it again after.
    SendSituation s = Situation(SendMode::Input, ModLCtrl);
    s.Held = s.HeldAndLogical = ModLCtrl;
    EXPECT_EQ(Plan(L"a", s), L"LCtrl- a+ a- LCtrl+");
    // Blind keeps it: the key arrives as Control+A.
    EXPECT_EQ(Plan(L"{Blind}a", s), L"a+ a-");
    // Event mode gives back what the user physically holds.
    SendSituation e = Situation(SendMode::Event, ModLCtrl);
    e.Held = e.HeldAndLogical = e.Restore = ModLCtrl;
    EXPECT_EQ(Plan(L"a", e), L"LCtrl- a+ a- LCtrl+");
    // A modifier the hook suppressed (physically down, logically up) is not pressed back.
    SendSituation h = Situation(SendMode::Event, 0);
    h.Held = h.HeldNotLogical = h.Restore = ModLWin;
    EXPECT_EQ(Plan(L"a", h), L"a+ a-");
}

TEST(SendPlan, a_modifier_pressed_in_one_send_stays_down_until_a_later_one_releases_it) {
    SendMemory memory;
    SendSituation s = Situation(SendMode::Event);
    const wchar_t* first = L"{Shift down}a";
    EXPECT_EQ(DescribePlan(PlanKeySequence(first, wcslen(first), s, memory), false, false), L"Shift+ a+ a-");
    EXPECT_EQ(memory.ModsLeftDown, ModLShift);
    // The next send starts with Shift down (as the system reports it) and keeps it.
    s.Start = ModLShift;
    const wchar_t* second = L"b{Shift up}c";
    EXPECT_EQ(DescribePlan(PlanKeySequence(second, wcslen(second), s, memory), false, false), L"b+ b- Shift- c+ c-");
    EXPECT_EQ(memory.ModsLeftDown, 0);
    // When the user released it meanwhile, it is forgotten.
    memory.ModsLeftDown = ModLShift;
    s.Start = 0;
    const wchar_t* third = L"d";
    EXPECT_EQ(DescribePlan(PlanKeySequence(third, wcslen(third), s, memory), false, false), L"d+ d-");
    EXPECT_EQ(memory.ModsLeftDown, 0);
}

TEST(SendPlan, modifier_tokens_and_the_menu_mask) {
    EXPECT_EQ(Plan(L"{ShiftDown}ab{ShiftUp}", Situation()), L"Shift+ a+ a- b+ b- Shift-");
    // A Win key this send pressed itself and releases at once is the script's own business.
    EXPECT_EQ(Plan(L"{LWin down}{LWin up}", Situation()), L"LWin+ LWin-");
    // A Win key left down by an earlier send and released right after another key-down:
    // the menu-mask key first, so the release cannot open the Start menu.
    SendMemory memory;
    SendSituation s = Situation();
    const wchar_t* first = L"{LWin down}";
    EXPECT_EQ(DescribePlan(PlanKeySequence(first, wcslen(first), s, memory), false, false), L"LWin+");
    s.Start = ModLWin;
    const wchar_t* second = L"{LShift down}{LWin up}";
    EXPECT_EQ(DescribePlan(PlanKeySequence(second, wcslen(second), s, memory), false, false),
              L"LShift+ Ctrl+ Ctrl- LWin-");
    // With a key between, no mask is needed.
    EXPECT_EQ(Plan(L"{Alt down}{Tab}{Alt up}", Situation()), L"Alt+ Tab+ Tab- Alt-");
}

TEST(SendPlan, altgr_characters_press_right_alt_alone) {
    SendSituation s = Situation();
    s.CharToKey = AltGrKey;
    s.AltGrLayout = true;
    EXPECT_EQ(Plan(L"@", s), L"RAlt+ q+ q- RAlt-");
    EXPECT_EQ(Plan(L"a@b", s), L"a+ a- RAlt+ q+ q- RAlt- b+ b-");
}

TEST(SendPlan, markers_tell_the_script_keys_from_the_program_helpers) {
    EXPECT_EQ(Plan(L"+a", Situation(), false, true), L"LShift+s a+i a-i LShift-i");
}

TEST(SendPlan, event_mode_plans_the_press_durations_and_key_delays) {
    EXPECT_EQ(Plan(L"ab", Situation(SendMode::Event), true), L"a+ h a- d b+ h b- d");
    EXPECT_EQ(Plan(L"{a down}", Situation(SendMode::Event), true), L"a+ d");
    EXPECT_EQ(Plan(L"+a", Situation(SendMode::Event), true), L"LShift+ h a+ h a- d LShift- h");
}

TEST(SendPlan, blind_prefix_and_click_detection) {
    EXPECT_TRUE(StartsBlind(L"{bLiNd}x", 8));
    EXPECT_FALSE(StartsBlind(L" {Blind}", 8));
    EXPECT_TRUE(MentionsClick(L"a{click}", 8));
    EXPECT_FALSE(MentionsClick(L"click", 5));
}

TEST(SendEngine, another_instances_keyboard_hook_is_told_by_its_mutex) {
    // Script tests running meanwhile in the same Wine server may hold the mutexes too, so
    // only the presence is asserted.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, L"ZRB Keybd");
    ASSERT_NE(mutex, nullptr);
    // This process has no hook of its own: the mutex is another instance's.
    EXPECT_TRUE(OtherInstanceHasKeyboardHook());
    CloseHandle(mutex);
}
