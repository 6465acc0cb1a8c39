// The hook's event decisions, driven by event sequences in a short text form:
//   "d:a" key-down of a, "u:a" its key-up; "@i" marks an event this program (or another
//   instance) sent, "@x" one injected by someone else; "t+N" lets N milliseconds pass.
// A hotkey written "name::AltTab" (or another Alt-Tab word) has that action instead of a label.
// Each event's outcome reads "EVENT p|s TYPE [!HOTKEY] [+SENT ...]": passed or suppressed,
// the key-history type, the hotkey posted, and the keys the hook sends before the event.
#include "hotkeys/hotkey_defs.h"
#include "input/hook_build.h"
#include "input/hook_decide.h"
#include "input/key_names.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::wstring KeyText(uint8_t vk) {
    wchar_t name[32];
    KeyDisplayNameWith(0, vk, name, 32, nullptr);
    return name;
}

class Harness {
public:
    explicit Harness(std::initializer_list<const wchar_t*> hotkeys, std::set<std::wstring> failing = {})
        : tables_(static_cast<HookTables*>(::operator new(sizeof(HookTables)))) {
        std::vector<HotkeyDef*> pointers;
        for (const wchar_t* written : hotkeys) {
            defs_.emplace_back();
            HotkeyDef& h = defs_.back();
            names_.emplace_back(written);
            std::wstring& full = names_.back();
            const size_t colons = full.find(L"::");
            if (colons != std::wstring::npos) {
                h.AltTabAction = AltTabActionOfWord(full.c_str() + colons + 2, full.size() - colons - 2);
                EXPECT_NE(h.AltTabAction, 0) << full;
                full.resize(colons);
            }
            const wchar_t* name = full.c_str();
            EXPECT_TRUE(ParseHotkeyName(name, &h, false, nullptr)) << std::wstring(name);
            h.Name = name;
            h.Id = uint16_t(defs_.size() - 1);
            if (h.Type == HotkeyType::Registered) h.Type = HotkeyType::KeyboardHook;
            AppendVariant(h, nullptr, NameHasPassThrough(name));
            if (failing.count(written)) failing_.insert(h.Id);
            pointers.push_back(&h);
        }
        InitHookTables(*tables_, &toggle_, &toggle_, &toggle_);
        BuildHookTablesFrom(*tables_, pointers.data(), int(pointers.size()), false);
        queries_.HotkeyCount = int(defs_.size());
        queries_.Context = this;
        queries_.WillFire = [](void* context, uint16_t& code, bool decided, bool& passThrough) {
            Harness& self = *static_cast<Harness*>(context);
            const int id = code & HookCodeIdMask;
            if (self.failing_.count(id)) return false;
            if (!decided) passThrough = (self.defs_[size_t(id)].PassThroughFlags & SomeVariantPassesThrough) != 0;
            return true;
        };
        queries_.PrefixInactive = [](void*, uint8_t, uint16_t, bool) { return false; };
    }
    ~Harness() { ::operator delete(tables_); }

    // Runs the events; returns their outcomes joined by " | ".
    std::wstring Run(const std::wstring& sequence) {
        std::wistringstream in(sequence);
        std::wstring token, result;
        while (in >> token) {
            if (token.rfind(L"t+", 0) == 0) {
                now_ += DWORD(std::stoul(token.substr(2)));
                continue;
            }
            HookEvent event = Parse(token);
            event.Tick = now_;
            const HookOutcome out = DecideHookEvent(*tables_, state_, event, queries_);
            std::wstring line = token + L" " + (out.Suppress ? L"s" : L"p");
            // The type is shown when it says more than the p or s before it.
            if (out.HistoryType != L' ' && !(out.Suppress && out.HistoryType == L's')) line += out.HistoryType;
            if (out.Fire != HookCodeNone) line += std::wstring(L" !") + names_[out.Fire];
            for (int i = 0; i < out.SendCount; ++i)
                line += std::wstring(L" +") + (out.Sends[i].Up ? L"u:" : L"d:") + KeyText(out.Sends[i].Vk) +
                        (out.Sends[i].Marker == ReplayEventMarker ? L"@r" : L"");
            if (!result.empty()) result += L" | ";
            result += line;
            if (out.ResetKeyboard) ClearKeyboardHookState(tables_, state_, 0, false);
            // The hook's own sends come back through it, marked, as the system delivers them.
            for (int i = 0; i < out.SendCount; ++i) {
                HookEvent echo;
                echo.Vk = out.Sends[i].Vk;
                echo.Sc = ScanCodeOfVk(echo.Vk);
                echo.Tick = now_;
                // The system reports a neutral modifier as its left or right key.
                if (echo.Vk == VK_MENU) echo.Vk = echo.Sc == 0x138 ? VK_RMENU : VK_LMENU;
                if (echo.Vk == VK_SHIFT) echo.Vk = echo.Sc == 0x136 ? VK_RSHIFT : VK_LSHIFT;
                if (echo.Vk == VK_CONTROL) echo.Vk = echo.Sc == 0x11D ? VK_RCONTROL : VK_LCONTROL;
                echo.Up = out.Sends[i].Up;
                echo.ExtraInfo = out.Sends[i].Marker;
                echo.Injected = out.Sends[i].Marker != ReplayEventMarker;
                (void)DecideHookEvent(*tables_, state_, echo, queries_);
            }
        }
        return result;
    }

    HookState& State() { return state_; }
    HookTables& Tables() { return *tables_; }
    HookQueries& Queries() { return queries_; }
    // 7 not forced, 1 forced on, 2 forced off (CapsLock, NumLock and ScrollLock alike).
    void ForceToggles(uint8_t value) { toggle_ = value; }

    static HookEvent Parse(const std::wstring& token) {
        HookEvent event;
        std::wstring key = token.substr(2);
        event.Up = token[0] == L'u';
        const size_t at = key.find(L'@');
        if (at != std::wstring::npos) {
            const wchar_t mark = key[at + 1];
            key = key.substr(0, at);
            event.Injected = true;
            if (mark == L'i') event.ExtraInfo = InternalEventMarker;
            if (mark == L's') event.ExtraInfo = ScriptEventMarker;
        }
        uint16_t sc = LookupScByName(key.c_str(), key.size());
        uint8_t vk = sc ? VkOfScanCode(sc) : LookupVkByName(key.c_str(), key.size(), true, true, GetKeyboardLayout(0), nullptr);
        if (!sc) sc = ScanCodeOfVk(vk);
        event.Vk = vk;
        event.Sc = sc;
        event.Mouse = IsMouseVk(vk);
        if (event.Mouse) event.Sc = 0;
        return event;
    }

private:
    std::deque<HotkeyDef> defs_;
    std::deque<std::wstring> names_;
    std::set<int> failing_;
    DWORD now_ = 1000;
    HookTables* tables_;
    HookState state_;
    HookQueries queries_;
    volatile uint8_t toggle_ = 7;
};

TEST(HookDecide, plain_hotkey_suppresses_its_down_and_the_matching_up) {
    Harness h({L"e"});
    EXPECT_EQ(h.Run(L"d:e u:e"), L"d:e sh !e | u:e s");
    EXPECT_EQ(h.Run(L"d:f u:f"), L"d:f p | u:f p");
}

TEST(HookDecide, tilde_passes_the_key_through_and_still_fires) {
    Harness h({L"~d"});
    EXPECT_EQ(h.Run(L"d:d u:d"), L"d:d ph !~d | u:d p");
}

TEST(HookDecide, modifier_hotkeys_fire_only_with_their_modifiers) {
    Harness h({L"^x", L"*#y"});
    EXPECT_EQ(h.Run(L"d:x u:x"), L"d:x p | u:x p");
    EXPECT_EQ(h.Run(L"d:LCtrl d:x u:x u:LCtrl"), L"d:LCtrl p | d:x sh !^x | u:x s | u:LCtrl p");
    // Ctrl+Shift+x is not ^x.
    EXPECT_EQ(h.Run(L"d:LCtrl d:LShift d:x u:x u:LShift u:LCtrl"),
              L"d:LCtrl p | d:LShift p | d:x p | u:x p | u:LShift p | u:LCtrl p");
    // The wildcard fires with extra modifiers; the Win key then gets the menu mask.
    EXPECT_EQ(h.Run(L"d:RWin d:LAlt d:y u:y u:LAlt u:RWin"),
              L"d:RWin p | d:LAlt p | d:y sh !*#y | u:y s | u:LAlt p +d:Control +u:Control | u:RWin p");
}

TEST(HookDecide, prefix_and_suffix_combination) {
    Harness h({L"a & b"});
    // The suffix alone passes; the prefix alone is typed on its release.
    EXPECT_EQ(h.Run(L"d:b u:b"), L"d:b p | u:b p");
    EXPECT_EQ(h.Run(L"d:a u:a"), L"d:a s | u:a s +d:A +u:A");
    EXPECT_EQ(h.Run(L"d:a d:b u:b u:a"), L"d:a s | d:b sh !a & b | u:b s | u:a s");
    // Auto-repeat of the prefix does not type it.
    EXPECT_EQ(h.Run(L"d:a d:a d:b u:b u:a"), L"d:a s | d:a s | d:b sh !a & b | u:b s | u:a s");
    EXPECT_EQ(h.State().CurrentPrefix, nullptr);
}

TEST(HookDecide, key_up_hotkey_fires_on_release) {
    Harness h({L"c Up"});
    EXPECT_EQ(h.Run(L"d:c u:c"), L"d:c s | u:c sh !c Up");
    Harness both({L"g", L"g Up"});
    EXPECT_EQ(both.Run(L"d:g u:g"), L"d:g sh !g | u:g sh !g Up");
}

TEST(HookDecide, win_combination_is_followed_by_the_menu_mask_key) {
    Harness h({L"LWin & f", L"#k"});
    EXPECT_EQ(h.Run(L"d:LWin d:f u:f u:LWin"), L"d:LWin p | d:f sh !LWin & f | u:f s | u:LWin p +d:Control +u:Control");
    EXPECT_EQ(h.Run(L"d:RWin d:k u:k u:RWin"), L"d:RWin p | d:k sh !#k | u:k s | u:RWin p +d:Control +u:Control");
    // Without a hotkey in between, Win goes up unmasked (the Start menu is wanted).
    EXPECT_EQ(h.Run(L"d:RWin u:RWin"), L"d:RWin p | u:RWin p");
}

TEST(HookDecide, capslock_as_prefix_keeps_its_toggle_state) {
    Harness h({L"CapsLock & z"});
    EXPECT_EQ(h.Run(L"d:CapsLock d:z u:z u:CapsLock"),
              L"d:CapsLock p | d:z sh !CapsLock & z | u:z s | u:CapsLock s +u:CapsLock@r +d:CapsLock +u:CapsLock");
    // Alone it works as CapsLock.
    EXPECT_EQ(h.Run(L"d:CapsLock u:CapsLock"), L"d:CapsLock p | u:CapsLock p");
}

TEST(HookDecide, mouse_buttons_and_wheel) {
    Harness h({L"LButton", L"WheelUp", L"^RButton"});
    EXPECT_EQ(h.Run(L"d:LButton u:LButton"), L"d:LButton sh !LButton | u:LButton s");
    EXPECT_EQ(h.Run(L"d:WheelUp d:WheelDown"), L"d:WheelUp sh !WheelUp | d:WheelDown p");
    EXPECT_EQ(h.Run(L"d:RButton u:RButton d:LCtrl d:RButton u:RButton u:LCtrl"),
              L"d:RButton p | u:RButton p | d:LCtrl p | d:RButton sh !^RButton | u:RButton s | u:LCtrl p");
    HookEvent event;
    ASSERT_TRUE(MouseEventFromMessage(WM_MOUSEWHEEL, DWORD(240) << 16, event));
    EXPECT_EQ(event.Vk, VkWheelUp);
    EXPECT_EQ(event.Sc, 2);
    ASSERT_TRUE(MouseEventFromMessage(WM_MOUSEWHEEL, DWORD(uint16_t(-119)) << 16, event));
    EXPECT_EQ(event.Vk, VkWheelDown);
    EXPECT_EQ(event.Sc, 0);
    ASSERT_TRUE(MouseEventFromMessage(WM_MOUSEHWHEEL, DWORD(uint16_t(-360)) << 16, event));
    EXPECT_EQ(event.Vk, VkWheelLeft);
    EXPECT_EQ(event.Sc, 3);
    ASSERT_TRUE(MouseEventFromMessage(WM_XBUTTONUP, DWORD(2) << 16, event));
    EXPECT_EQ(event.Vk, VK_XBUTTON2);
    EXPECT_TRUE(event.Up);
    EXPECT_FALSE(MouseEventFromMessage(WM_MOUSEMOVE, 0, event));
}

TEST(HookDecide, own_and_other_instances_events_are_ignored) {
    Harness h({L"e", L"^x"});
    EXPECT_EQ(h.Run(L"d:e@i u:e@i"), L"d:e@i pi | u:e@i pi");
    // A Ctrl the Send engine pressed only to give a key its modifier does not make ^x.
    EXPECT_EQ(h.Run(L"d:LCtrl@s d:x u:x u:LCtrl@s"), L"d:LCtrl@s pi | d:x p | u:x p | u:LCtrl@s pi");
    EXPECT_EQ(h.State().LogicalMods, 0);
    // Someone else's injected key is artificial but can fire.
    EXPECT_EQ(h.Run(L"d:e@x u:e@x"), L"d:e@x sh !e | u:e@x sa");
}

TEST(HookDecide, criteria_that_do_not_match_let_down_and_up_through) {
    Harness h({L"e", L"a & b"}, {L"e", L"a & b"});
    EXPECT_EQ(h.Run(L"d:e u:e"), L"d:e p# | u:e p");
    // The prefix was used with another key: it is not typed afterwards.
    EXPECT_EQ(h.Run(L"d:a d:b u:b u:a"), L"d:a s | d:b p# | u:b p | u:a s");
}

TEST(HookDecide, ctrl_alt_del_resets_the_logical_modifiers) {
    Harness h({L"^!x"});
    h.Run(L"d:LCtrl d:LAlt d:Delete");
    // The secure desktop swallowed the key-ups.
    EXPECT_EQ(h.State().LogicalMods, 0);
    EXPECT_EQ(h.State().PhysicalMods, 0);
}

TEST(HookDecide, after_every_key_is_released_nothing_is_left_down) {
    Harness h({L"a & b", L"^x", L"~d", L"c Up", L"LWin & f", L"CapsLock & z", L"LButton", L"+e", L"LCtrl & RAlt"});
    const wchar_t* keys[] = {L"a", L"b", L"x", L"d", L"c", L"f", L"z", L"e", L"LCtrl", L"RAlt", L"LShift",
                             L"LWin", L"CapsLock", L"LButton", L"q"};
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        std::vector<const wchar_t*> down;
        std::wstring sequence;
        for (int step = 0; step < 12; ++step) {
            const wchar_t* key = keys[random() % (sizeof keys / sizeof keys[0])];
            bool isDown = false;
            for (const wchar_t* k : down) isDown = isDown || k == key;
            if (isDown && random() % 2) {
                sequence += std::wstring(L" u:") + key;
                for (size_t i = 0; i < down.size(); ++i)
                    if (down[i] == key) down.erase(down.begin() + long(i));
            } else {
                sequence += std::wstring(L" d:") + key;
                if (!isDown) down.push_back(key);
            }
        }
        while (!down.empty()) {
            sequence += std::wstring(L" u:") + down.back();
            down.pop_back();
        }
        h.Run(sequence);
        ASSERT_EQ(h.State().LogicalMods, 0) << std::wstring(sequence);
        ASSERT_EQ(h.State().LogicalModsForHotkeys, 0) << std::wstring(sequence);
        ASSERT_EQ(h.State().PhysicalMods, 0) << std::wstring(sequence);
        ASSERT_EQ(h.State().CurrentPrefix, nullptr) << std::wstring(sequence);
        for (int vk = 0; vk < 256; ++vk) ASSERT_FALSE(h.Tables().Vk[vk].HeldDown) << vk << std::wstring(sequence);
    }
}

TEST(HookDecide, alt_tab_combination_holds_alt_until_the_prefix_is_released) {
    Harness h({L"a & b::AltTab", L"a & c::ShiftAltTab"});
    EXPECT_EQ(h.Run(L"d:a d:b u:b d:b u:b u:a"),
              L"d:a s | d:b sh +d:Alt +d:Tab +u:Tab | u:b s | d:b sh +d:Tab +u:Tab | u:b s | u:a s +u:Alt");
    EXPECT_EQ(h.State().LogicalMods, 0);
    EXPECT_EQ(h.Run(L"d:a d:c u:c u:a"), L"d:a s | d:c sh +d:Alt +d:Shift +d:Tab +u:Tab | u:c s | u:a s +u:Alt +u:Shift");
    EXPECT_EQ(h.State().LogicalMods, 0);
    // Control and Shift held by the user are lifted so that the system sees Alt+Tab.
    EXPECT_EQ(h.Run(L"d:LCtrl d:a d:b u:b u:a u:LCtrl"),
              L"d:LCtrl p | d:a s | d:b sh +d:Alt +u:LControl +d:Tab +u:Tab | u:b s | u:a s +u:Alt | u:LCtrl p");
}

TEST(HookDecide, alt_tab_menu_opens_steps_and_dismisses_the_switcher) {
    Harness h({L"MButton::AltTabMenu", L"WheelDown::AltTab", L"WheelUp::ShiftAltTab", L"XButton1::AltTabMenuDismiss"});
    // Not showing: stepping and dismissing have nothing to do and the events pass.
    EXPECT_EQ(h.Run(L"d:WheelDown d:XButton1 u:XButton1"), L"d:WheelDown p | d:XButton1 p | u:XButton1 p");
    EXPECT_EQ(h.Run(L"d:MButton u:MButton"), L"d:MButton sh +d:Alt +d:Tab +u:Tab | u:MButton s");
    EXPECT_TRUE(h.State().SwitcherShown);
    EXPECT_EQ(h.Run(L"d:WheelDown d:WheelUp"), L"d:WheelDown sh +d:Tab +u:Tab | d:WheelUp sh +d:Shift +d:Tab +u:Tab +u:Shift");
    EXPECT_EQ(h.Run(L"d:MButton u:MButton"), L"d:MButton sh +u:LAlt | u:MButton s");
    EXPECT_FALSE(h.State().SwitcherShown);
    EXPECT_EQ(h.State().LogicalMods, 0);
    // Dismissing works the same way once it shows.
    EXPECT_EQ(h.Run(L"d:MButton u:MButton d:XButton1"), L"d:MButton sh +d:Alt +d:Tab +u:Tab | u:MButton s | d:XButton1 sh +u:LAlt");
    EXPECT_EQ(h.State().LogicalMods, 0);
}

TEST(HookDecide, switcher_opened_by_the_user_is_stepped_and_escaped) {
    Harness h({L"WheelDown::AltTab"});
    EXPECT_EQ(h.Run(L"d:LAlt d:Tab u:Tab d:WheelDown"), L"d:LAlt p | d:Tab p | u:Tab p | d:WheelDown sh +d:Tab +u:Tab");
    EXPECT_TRUE(h.State().SwitcherShown);
    // Escape dismisses the system's switcher only when it belongs to the hook's thread.
    EXPECT_EQ(h.Run(L"d:Escape u:Escape"), L"d:Escape p | u:Escape p");
    h.Queries().SwitcherOnHookThread = [](void*) { return true; };
    EXPECT_EQ(h.Run(L"d:Escape"), L"d:Escape s +d:Escape +u:LAlt");
    EXPECT_FALSE(h.State().SwitcherShown);
    // Alt was down when the wheel hotkey fired: its release is masked as usual.
    EXPECT_EQ(h.Run(L"u:Escape u:LAlt"), L"u:Escape p | u:LAlt p +d:Control +u:Control");
    EXPECT_EQ(h.State().LogicalMods, 0);
}

TEST(HookDecide, shift_the_system_fakes_around_a_numpad_key_is_not_physical) {
    Harness h({});
    h.Queries().NumLockOn = true;
    // Shift held, Numpad7 pressed with NumLock on: the system wraps the Home it sends in a
    // Shift release and press of its own.
    h.Run(L"d:LShift t+300 u:LShift t+1 d:NumpadHome");
    EXPECT_EQ(h.State().PhysicalMods, ModLShift);
    h.Run(L"t+90 u:NumpadHome t+1 d:LShift");
    EXPECT_EQ(h.State().PhysicalMods, ModLShift);
    EXPECT_EQ(h.State().PhysicalKeys[VK_SHIFT], 0x80);
    h.Run(L"t+400 u:LShift");
    EXPECT_EQ(h.State().PhysicalMods, 0);
    // A Shift really released before the numpad key counts.
    h.Run(L"t+100 d:LShift t+300 u:LShift t+100 d:NumpadHome t+50 u:NumpadHome");
    EXPECT_EQ(h.State().PhysicalMods, 0);
}

TEST(HookDecide, forced_lock_keys_never_reach_the_system) {
    Harness h({});
    h.ForceToggles(2);  // AlwaysOff
    EXPECT_EQ(h.Run(L"d:CapsLock u:CapsLock d:ScrollLock u:ScrollLock"),
              L"d:CapsLock s | u:CapsLock s | d:ScrollLock s | u:ScrollLock s");
    // The program's own presses still pass: they are how it sets the state.
    EXPECT_EQ(h.Run(L"d:CapsLock@i u:CapsLock@i"), L"d:CapsLock@i pi | u:CapsLock@i pi");
    h.ForceToggles(7);
    EXPECT_EQ(h.Run(L"d:CapsLock u:CapsLock"), L"d:CapsLock p | u:CapsLock p");
}

TEST(HookDecide, suppressed_numlock_is_pressed_twice_more_to_keep_its_light_in_step) {
    Harness h({L"NumLock"});
    EXPECT_EQ(h.Run(L"d:NumLock u:NumLock"), L"d:NumLock sh !NumLock +u:Numlock +d:Numlock +u:Numlock +d:Numlock | u:NumLock s");
    Harness forced({});
    forced.ForceToggles(1);
    EXPECT_EQ(forced.Run(L"d:NumLock"), L"d:NumLock s +u:Numlock +d:Numlock +u:Numlock +d:Numlock");
}

TEST(HookDecide, win_goes_no_further_during_a_journal_playback) {
    Harness h({});
    h.Queries().PlaybackRunning = true;
    EXPECT_EQ(h.Run(L"d:LWin d:RWin@i d:x"), L"d:LWin s | d:RWin@i si | d:x p");
    EXPECT_EQ(h.State().LogicalMods, 0);
}

TEST(HookDecide, clicks_in_the_programs_own_menu_are_not_hotkeys) {
    Harness h({L"LButton", L"RButton Up"});
    h.Queries().MenuShown = true;
    EXPECT_EQ(h.Run(L"d:LButton u:LButton d:RButton u:RButton"), L"d:LButton p | u:LButton p | d:RButton p | u:RButton p");
    h.Queries().MenuShown = false;
    EXPECT_EQ(h.Run(L"d:LButton u:LButton"), L"d:LButton sh !LButton | u:LButton s");
}

}  // namespace
