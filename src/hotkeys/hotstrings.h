#pragma once
// Hotstrings: the record made from a "::abbreviation::replacement" line and its options, the
// table of all of them, the recogniser that matches the characters typed against them (the
// buffer lives with the keyboard hook), and the replacement text sent when one fires. The
// recogniser and the replacement text are pure: unit tests feed them characters and windows.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/exec_result.h"
#include "hotkeys/hotkey_settings.h"

struct ScriptLabel;

constexpr size_t HotstringMaxAbbreviation = 40;

struct HotstringDef {
    ScriptLabel* Label = nullptr;
    std::wstring Abbreviation;
    std::wstring Replacement;  // empty: the hotstring runs its label
    HotkeyCriteria Criteria;
    int32_t Priority = 0;
    int32_t KeyDelay = 0;
    int32_t SendMode = 1;  // 0 Event, 1 Input, 2 Play, 3 Input falling back to Play
    uint8_t MaxThreads = 1;
    uint8_t Running = 0;
    bool Suspended = false;
    bool CaseSensitive = false;
    bool MatchCase = true;      // the replacement follows the case the abbreviation was typed in
    bool Backspace = true;
    bool DropEndChar = false;
    bool SendRaw = false;
    bool NeedsEndChar = true;
    bool InWord = false;
    bool ResetAfter = false;
};

// Reads option letters (up to a ":") into `h`: "*", "?", "B", "C", "C0", "C1", "Kn", "O",
// "Pn", "R", "SE", "SP", "SI", "Z"; a letter followed by "0" turns its option off.
void ParseHotstringOptions(const wchar_t* options, size_t length, HotstringDef& h);

// The loader's entry: a new hotstring with the #Hotstring defaults and its own options.
ExecResult CreateHotstring(ScriptLabel* label, const wchar_t* options, size_t optionsLength, const wchar_t* abbreviation,
                           size_t abbreviationLength, const wchar_t* replacement, size_t replacementLength, bool forceRaw);

std::vector<HotstringDef*>& Hotstrings();
bool HotstringsActive();
// While suspended, hotstrings whose label is not exempt stop firing.
void ApplyHotstringSuspension(bool suspended, bool (*exempt)(const HotstringDef&));

// ---- Recognition ----

struct HotstringBuffer {
    wchar_t Chars[91] = {};
    size_t Length = 0;
    HWND Window = nullptr;
    void Clear() {
        Length = 0;
        Chars[0] = 0;
    }
};

enum class CaseMode : uint8_t { AsTyped = 0, AllCaps = 1, FirstCap = 2 };

struct HotstringMatch {
    int Index = -1;  // none
    bool Suppress = false;
    CaseMode Case = CaseMode::AsTyped;
    wchar_t EndChar = 0;
};

// The characters one key typed in `window` go into the buffer (emptied when the window
// changed; the oldest 45 dropped when it is nearly full), then every hotstring is tried in
// order; `criteriaHold` answers each candidate's window criteria (null: always).
HotstringMatch MatchTypedChars(HotstringBuffer& buffer, const wchar_t* chars, size_t count, HWND window,
                               const std::vector<HotstringDef*>& table, const std::wstring& endChars,
                               bool (*criteriaHold)(const HotstringDef&) = nullptr);
// Backspace: the last character goes.
void HotstringBackspace(HotstringBuffer& buffer);

// The text sent when `h` fires (raw only with option R): backspaces, the replacement in the
// case the abbreviation was typed in, then the ending character unless it is omitted.
std::wstring HotstringReplacementText(const HotstringDef& h, CaseMode mode, wchar_t endChar);
