// Hotstring options, recognition over typed characters, and the replacement text.
#include "hotkeys/hotstrings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every MatchTypedChars call in this file gets this set. Blank, tab and newline belong to it, so
// in "x btw " the first blank ends the word "x" and the second one ends "btw" and fires it.
const std::wstring EndChars = L"-()[]{}:;'\"/\\,.?!\n \t";

// The returned hotstring is a copy. The tables below hold pointers, so the result has to be kept
// in a local that outlives the call to Type.
HotstringDef Make(const wchar_t* abbreviation, const wchar_t* options, const wchar_t* replacement = L"by the way") {
    HotstringDef h;
    h.Abbreviation = abbreviation;
    h.Replacement = replacement;
    ParseHotstringOptions(options, wcslen(options), h);
    // Runs after the options are parsed, so an empty replacement turns case matching off whatever
    // the option letters said.
    if (h.Replacement.empty()) h.MatchCase = false;
    return h;
}

// Types `keys` into `window` one character at a time ("\b" is Backspace; "|" switches to
// window 2); returns what fired as "index/case/end" per firing, joined by spaces.
std::wstring Type(std::vector<HotstringDef*> table, const wchar_t* keys, HotstringBuffer* keep = nullptr) {
    HotstringBuffer local;
    // With `keep` the caller can look at the buffer after typing; without it each call starts with
    // nothing typed.
    HotstringBuffer& buffer = keep ? *keep : local;
    HWND window = reinterpret_cast<HWND>(1);
    std::wstring fired;
    for (const wchar_t* k = keys; *k; ++k) {
        // The switch passes nothing to the matcher; it shows only with the next character. "bt|w "
        // therefore fires nothing, while "b|btw " fires because the whole abbreviation was typed
        // in window 2.
        if (*k == L'|') {
            window = reinterpret_cast<HWND>(2);
            continue;
        }
        if (*k == L'\b') {
            HotstringBackspace(buffer);
            continue;
        }
        const HotstringMatch m = MatchTypedChars(buffer, k, 1, window, table, EndChars);
        if (m.Index < 0) continue;
        if (!fired.empty()) fired += L' ';
        // "0/2/./s" reads as table entry 0, case 2, ended by a full stop, typed text suppressed.
        // An end character of 0 means that none was needed, and "p" that the typed character
        // passes through.
        fired += std::to_wstring(m.Index) + L"/" + std::to_wstring(int(m.Case)) + L"/" +
                 (m.EndChar ? std::wstring(1, m.EndChar) : std::wstring(L"0")) + (m.Suppress ? L"/s" : L"/p");
    }
    return fired;
}

}  // namespace

TEST(Hotstrings, options_letters_and_their_off_forms) {
    HotstringDef h = Make(L"x", L"*?B0C1K5OP3RSEZ");
    EXPECT_FALSE(h.NeedsEndChar);
    EXPECT_TRUE(h.InWord);
    EXPECT_FALSE(h.Backspace);
    EXPECT_FALSE(h.CaseSensitive);
    EXPECT_FALSE(h.MatchCase);
    EXPECT_EQ(h.KeyDelay, 5);
    EXPECT_TRUE(h.DropEndChar);
    EXPECT_EQ(h.Priority, 3);
    EXPECT_TRUE(h.SendRaw);
    EXPECT_EQ(h.SendMode, 0);
    EXPECT_TRUE(h.ResetAfter);
    // A 0 after the letter turns an option off again, and the letters work in either case.
    HotstringDef d = Make(L"x", L"*0c");
    EXPECT_TRUE(d.NeedsEndChar);
    EXPECT_TRUE(d.CaseSensitive);
    EXPECT_FALSE(d.MatchCase);
    EXPECT_EQ(Make(L"x", L"SP").SendMode, 2);
    EXPECT_EQ(Make(L"x", L"si").SendMode, 3);
    EXPECT_EQ(Make(L"x", L"").SendMode, 1);
    // Options apply from left to right, so C0 undoes the C before it.
    HotstringDef c0 = Make(L"x", L"CC0");
    EXPECT_FALSE(c0.CaseSensitive);
    EXPECT_TRUE(c0.MatchCase);
}

TEST(Hotstrings, typed_characters_fire_the_first_matching_hotstring) {
    HotstringDef btw = Make(L"btw", L""), star = Make(L"ok", L"*"), inword = Make(L"ing", L"?"),
                 cs = Make(L"Cs", L"C"), keep = Make(L"kp", L"B0"), omit = Make(L"om", L"O");
    // The position here is the index in the expected text, so a new hotstring goes at the end.
    // "xbtw " stays silent while "walking " fires, because only `inword` has the "?" option.
    std::vector<HotstringDef*> table{&btw, &star, &inword, &cs, &keep, &omit};
    struct Case {
        const wchar_t* Keys;
        const wchar_t* Fired;
    } cases[] = {
        {L"btw ", L"0/0/ /s"},
        {L"btw", L""},
        {L"Btw.", L"0/2/./s"},
        {L"BTW ", L"0/1/ /s"},
        {L"bTW ", L"0/0/ /s"},
        {L"xbtw ", L""},
        {L"x btw ", L"0/0/ /s"},
        {L"bte\bw ", L"0/0/ /s"},
        {L"bt|w ", L""},
        {L"b|btw ", L"0/0/ /s"},
        {L"ok", L"1/0/0/s"},
        {L"walking ", L"2/0/ /s"},
        {L"Cs ", L"3/0/ /s"},
        {L"cs ", L""},
        {L"kp ", L"4/0/ /p"},
        {L"om ", L"5/0/ /s"},
        {L"btw btw ", L"0/0/ /s 0/0/ /s"},
    };
    for (const Case& c : cases) EXPECT_EQ(Type(table, c.Keys), c.Fired) << std::wstring(c.Keys).size();
}

TEST(Hotstrings, suspended_hotstrings_do_not_fire) {
    HotstringDef btw = Make(L"btw", L"");
    btw.Suspended = true;
    EXPECT_EQ(Type({&btw}, L"btw "), L"");
}

TEST(Hotstrings, the_buffer_keeps_the_newest_characters) {
    HotstringDef btw = Make(L"btw", L"");
    HotstringBuffer buffer;
    // Together 205 characters, well past the limit of 90 checked below. The blank before "btw" is
    // needed, since after an "x" it would count as the inside of a word.
    std::wstring keys(200, L'x');
    keys += L" btw ";
    EXPECT_EQ(Type({&btw}, keys.c_str(), &buffer), L"0/0/ /s");
    EXPECT_LE(buffer.Length, 90u);
}

TEST(Hotstrings, replacement_text_backspaces_and_follows_the_typed_case) {
    HotstringDef btw = Make(L"btw", L"");
    // Three backspaces remove "btw". The blank was suppressed and never reached the window, so it
    // is not erased but added at the end.
    EXPECT_EQ(HotstringReplacementText(btw, CaseMode::AsTyped, L' '), L"\b\b\bby the way{Raw} ");
    EXPECT_EQ(HotstringReplacementText(btw, CaseMode::FirstCap, L' '), L"\b\b\bBy the way{Raw} ");
    EXPECT_EQ(HotstringReplacementText(btw, CaseMode::AllCaps, L'.'), L"\b\b\bBY THE WAY{Raw}.");
    HotstringDef star = Make(L"btw", L"*");
    // With "*" the final "w" fires the hotstring and is itself suppressed, so only two characters
    // are there to erase.
    EXPECT_EQ(HotstringReplacementText(star, CaseMode::AsTyped, 0), L"\b\bby the way");
    HotstringDef omit = Make(L"btw", L"O");
    EXPECT_EQ(HotstringReplacementText(omit, CaseMode::AsTyped, L' '), L"\b\b\bby the way");
    HotstringDef raw = Make(L"btw", L"R");
    // The R option makes the whole text raw already, so no {Raw} is put before the end character.
    EXPECT_EQ(HotstringReplacementText(raw, CaseMode::AsTyped, L' '), L"\b\b\bby the way ");
    HotstringDef keep = Make(L"btw", L"B0");
    EXPECT_EQ(HotstringReplacementText(keep, CaseMode::AsTyped, L' '), L"by the way{Raw} ");
}
