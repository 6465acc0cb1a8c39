/*
 * Builds the table of hotstrings and recognises them in typed characters. CreateHotstring reads
 * the options and appends a record; MatchTypedChars adds typed characters to the caller's buffer
 * and returns the index of the first record that fits, with the case it was typed in;
 * HotstringReplacementText turns that record and case into the text to send. Records are only
 * appended here, so table order is matching order and an index keeps naming the same record.
 */
#include "hotkeys/hotstrings.h"

#include <cwctype>

#include "base/messages.h"
#include "core/error_report.h"

namespace {

std::vector<HotstringDef*> g_table;
volatile bool g_active = false;

// Advances `i` past an optional minus sign and the digits; with no digits the value is 0, so a
// bare "K" means a delay of 0.
int ReadNumber(const wchar_t* s, size_t n, size_t& i) {
    int value = 0;
    bool negative = false;
    if (i < n && s[i] == L'-') {
        negative = true;
        ++i;
    }
    while (i < n && s[i] >= L'0' && s[i] <= L'9') value = value * 10 + (s[i++] - L'0');
    return negative ? -value : value;
}

bool Lower(wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); }

}  // namespace

// Changes only the fields whose letters appear, so it can be run repeatedly on one record and the
// later call wins. Unknown characters, spaces included, are skipped.
void ParseHotstringOptions(const wchar_t* s, size_t n, HotstringDef& h) {
    size_t i = 0;
    while (i < n && s[i] != L':') {
        const wchar_t c = wchar_t(std::towupper(s[i++]));
        const bool off = i < n && s[i] == L'0';
        switch (c) {
            // Inverted against the other letters: "*" means no ending character is needed, and
            // "*0" brings the need back.
            case L'*': h.NeedsEndChar = off; break;
            case L'?': h.InWord = !off; break;
            case L'B': h.Backspace = !off; break;
            case L'O': h.DropEndChar = !off; break;
            case L'R': h.SendRaw = !off; break;
            case L'Z': h.ResetAfter = !off; break;
            case L'C':
                // Three forms: "C" demands the exact case, "C0" restores the default of ignoring
                // case and copying it to the replacement, "C1" ignores it and copies nothing. The
                // "1" is consumed here, the "0" after the switch.
                if (off) {
                    h.CaseSensitive = false;
                    h.MatchCase = true;
                } else if (i < n && s[i] == L'1') {
                    h.CaseSensitive = false;
                    h.MatchCase = false;
                    ++i;
                } else {
                    h.CaseSensitive = true;
                    h.MatchCase = false;
                }
                break;
            // ReadNumber has already consumed the digits, so `continue` bypasses the skip of a "0"
            // below. In "K0*" that skip would swallow the "*".
            case L'K': h.KeyDelay = ReadNumber(s, n, i); continue;
            case L'P': h.Priority = ReadNumber(s, n, i); continue;
            case L'S':
                if (i < n) {
                    const wchar_t m = wchar_t(std::towupper(s[i]));
                    if (m == L'E') h.SendMode = 0, ++i;
                    else if (m == L'P') h.SendMode = 2, ++i;
                    else if (m == L'I') h.SendMode = 3, ++i;
                }
                continue;
            default: break;
        }
        if (off) ++i;
    }
}

std::vector<HotstringDef*>& Hotstrings() { return g_table; }
bool HotstringsActive() { return g_active; }

ExecResult CreateHotstring(ScriptLabel* label, const wchar_t* options, size_t optionsLength, const wchar_t* abbreviation,
                           size_t abbreviationLength, const wchar_t* replacement, size_t replacementLength, bool forceRaw) {
    if (abbreviationLength > HotstringMaxAbbreviation) return ReportLoadError(Msg::HotstringTooLong, abbreviation);
    auto* h = new HotstringDef;
    h->Label = label;
    h->Abbreviation.assign(abbreviation, abbreviationLength);
    h->Replacement.assign(replacement ? replacement : L"", replacement ? replacementLength : 0);
    const HotkeySettings& settings = HotkeyConfig();
    h->Criteria = settings.Current;
    h->MaxThreads = uint8_t(settings.MaxThreadsPerHotkey);
    const std::wstring& defaults = settings.HotstringDefaultOptions;
    // Defaults go first so that the hotstring's own options override them: a default "C" followed
    // by an own "C0" ends up ignoring case.
    ParseHotstringOptions(defaults.c_str(), defaults.size(), *h);
    ParseHotstringOptions(options, optionsLength, *h);
    if (forceRaw) h->SendRaw = true;
    // With no replacement there is nothing to recase, so matching can skip the case analysis.
    if (h->Replacement.empty()) h->MatchCase = false;
    g_table.push_back(h);
    g_active = true;
    return ExecResult::Ok;
}

// Recomputes the flag of each record, so it serves for suspending and for resuming. A null
// `exempt` exempts nothing, and the table counts as active only while at least one record is not
// suspended.
void ApplyHotstringSuspension(bool suspended, bool (*exempt)(const HotstringDef&)) {
    bool any = false;
    for (HotstringDef* h : g_table) {
        h->Suspended = suspended && !(exempt && exempt(*h));
        any = any || !h->Suspended;
    }
    g_active = any;
}

void HotstringBackspace(HotstringBuffer& buffer) {
    if (buffer.Length) buffer.Chars[--buffer.Length] = 0;
}

// Compares backwards from the end of the buffer, so only text that has just been completed can
// match. On a match the buffer is cut back to fit what the window will hold; without one it keeps
// growing for the next key.
HotstringMatch MatchTypedChars(HotstringBuffer& buffer, const wchar_t* chars, size_t count, HWND window,
                               const std::vector<HotstringDef*>& table, const std::wstring& endChars,
                               bool (*criteriaHold)(const HotstringDef&)) {
    HotstringMatch match;
    if (window != buffer.Window) {
        buffer.Clear();
        buffer.Window = window;
    } else if (buffer.Length >= 88) {
        // Keep the newest characters: no abbreviation is longer than 40.
        const size_t keep = buffer.Length - 45;
        // At length 88 this moves characters 45 to 87 down to 0 to 42, leaving 43: enough for a
        // 40-character abbreviation, its ending character and the character before it.
        for (size_t i = 0; i < keep; ++i) buffer.Chars[i] = buffer.Chars[i + 45];
        buffer.Length = keep;
    }
    // Stops at 90 because the 91st element is kept for the terminator. Enter arrives as a carriage
    // return but the ending characters list a newline, hence the conversion.
    for (size_t i = 0; i < count && buffer.Length < 90; ++i) buffer.Chars[buffer.Length++] = chars[i] == L'\r' ? L'\n' : chars[i];
    buffer.Chars[buffer.Length] = 0;

    const wchar_t* b = buffer.Chars;
    const size_t n = buffer.Length;
    const bool endTyped = n && endChars.find(b[n - 1]) != std::wstring::npos;
    for (size_t index = 0; index < table.size(); ++index) {
        const HotstringDef& h = *table[index];
        if (h.Suspended) continue;
        const size_t a = h.Abbreviation.size();
        size_t end;  // one past the abbreviation's last character in the buffer
        if (h.NeedsEndChar) {
            // The buffer must hold the abbreviation plus one ending character: for "btw" and "btw
            // " n is 4, a is 3, and the comparison ends at index 3.
            if (n <= a || !endTyped) continue;
            end = n - 1;
        } else {
            if (n < a) continue;
            end = n;
        }
        bool same = true;
        for (size_t k = 0; k < a && same; ++k) {
            const wchar_t typed = b[end - 1 - k], wanted = h.Abbreviation[a - 1 - k];
            same = h.CaseSensitive ? typed == wanted : Lower(typed, wanted);
        }
        if (!same) continue;
        const size_t start = end - a;
        // Without option "?" the abbreviation may not continue a word: in "xbtw " it starts at 1
        // and the "x" before it rules it out.
        if (!h.InWord && start > 0 && std::iswalnum(b[start - 1])) continue;
        // Asked last, so the criteria are tested only for a hotstring whose text already matches.
        if (criteriaHold && !criteriaHold(h)) continue;

        match.Index = int(index);
        if (h.MatchCase) {
            int letters = 0;
            bool firstUpper = false, anyLower = false;
            for (size_t k = start; k < end; ++k) {
                const wchar_t c = b[k];
                // Characters without case, such as digits, do not count as letters.
                if (std::towupper(c) == std::towlower(c)) continue;
                if (letters++ == 0) firstUpper = std::iswupper(c);
                if (std::iswlower(c)) anyLower = true;
            }
            // "BTW" gives AllCaps, "Btw" FirstCap and "bTW" AsTyped. A single capital cannot tell
            // the first two apart and is taken as FirstCap.
            if (letters == 1) match.Case = firstUpper ? CaseMode::FirstCap : CaseMode::AsTyped;
            else if (letters > 1 && firstUpper) match.Case = anyLower ? CaseMode::FirstCap : CaseMode::AllCaps;
        }
        // The last typed character is held back when it would otherwise have to be erased or is
        // not wanted at all.
        match.Suppress = h.Backspace || h.DropEndChar;
        match.EndChar = h.NeedsEndChar ? wchar_t(b[n - 1] & 0xFF) : 0;
        if (!h.Replacement.empty()) {
            if (h.NeedsEndChar) {
                // The ending character stays as the only content, so the next abbreviation has it
                // as the character before it.
                buffer.Chars[0] = b[n - 1];
                buffer.Length = 1;
            } else {
                buffer.Length = 0;
            }
        } else if (h.Backspace) {
            // The abbreviation is being erased from the window, so the buffer returns to what
            // preceded it.
            buffer.Length = start;
        }
        if (h.ResetAfter) buffer.Length = 0;
        buffer.Chars[buffer.Length] = 0;
        return match;
    }
    return match;
}

std::wstring HotstringReplacementText(const HotstringDef& h, CaseMode mode, wchar_t endChar) {
    std::wstring text;
    if (h.Backspace) {
        size_t count = h.Abbreviation.size();
        // The key that completed the abbreviation was suppressed and never reached the window:
        // "btw" with option "*" needs 2 backspaces. With an ending character that is the
        // suppressed key, and all 3 are needed.
        if (!h.NeedsEndChar) {
            count = count ? count - 1 : 0;
            if (endChar && count) --count;
        }
        text.assign(count, L'\b');
    }
    if (!h.Replacement.empty()) {
        // A copy is recased, so the table's record keeps the replacement as written.
        std::wstring replacement = h.Replacement;
        if (mode == CaseMode::AllCaps)
            for (wchar_t& c : replacement) c = wchar_t(std::towupper(c));
        else if (mode == CaseMode::FirstCap && !replacement.empty())
            replacement[0] = wchar_t(std::towupper(replacement[0]));
        text += replacement;
        if (!h.DropEndChar && h.NeedsEndChar && endChar) {
            // The replacement is key-sequence text; the ending character is typed as itself.
            if (!h.SendRaw) text += L"{Raw}";
            text += endChar;
        }
    }
    return text;
}
