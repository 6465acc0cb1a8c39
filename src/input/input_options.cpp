/*
 * Three independent left-to-right scans turn argument text into data. Each works on a pointer and
 * a length, so the text needs no terminator, and each skips what it does not recognise instead of
 * reporting it. Where an item spans several characters, the scan sets its index to the item's last
 * character and lets the loop step past it. ParseInputOptions and ParseMatchList return fresh
 * results, while ParseEndKeys only adds bits to the tables the caller passes in.
 */
#include "input/input_options.h"

#include <cwctype>

#include "input/key_names.h"
#include "values/number_text.h"

InputOptions ParseInputOptions(const wchar_t* text, size_t length) {
    InputOptions o;
    for (size_t i = 0; i < length; ++i) {
        switch (std::towupper(text[i])) {
            case L'B': o.BackspaceEdits = false; break;
            case L'C': o.CaseSensitive = true; break;
            case L'I': o.IgnoreOwnEvents = true; break;
            case L'M': o.ModifiedKeystrokes = true; break;
            case L'V': o.Visible = true; break;
            case L'*': o.MatchAnywhere = true; break;
            case L'L': {
                size_t end = i + 1;
                while (end < length && text[end] >= L'0' && text[end] <= L'9') ++end;
                // Only digits are taken, and a result above InputMaxLength is clamped: "L20000"
                // gives 16383.
                int64_t value = TextToInteger(std::wstring_view(text + i + 1, end - i - 1));
                if (value < 0) value = 0;
                o.MaxLength = value > int64_t(InputMaxLength) ? InputMaxLength : size_t(value);
                // In "L10V", end is 3, so i becomes 2 and the loop's increment lands on the "V".
                i = end - 1;
                break;
            }
            case L'T': {
                // Seconds, decimal with a fraction or "0x" hexadecimal.
                size_t end = i + 1;
                while (end < length && (std::iswxdigit(text[end]) || text[end] == L'.' || text[end] == L'x' ||
                                        text[end] == L'X'))
                    ++end;
                // A letter that is also an option ends the number (for example "T2B").
                while (end > i + 1 && std::iswalpha(text[end - 1]) &&
                       !(end - i - 1 > 2 && text[i + 1] == L'0' && (text[i + 2] == L'x' || text[i + 2] == L'X')))
                    --end;
                // "T0x1F" keeps its "F" because of the prefix, but a bare "T0x" is cut back to
                // "0".
                const double seconds = TextToFloat(std::wstring_view(text + i + 1, end - i - 1));
                o.TimeoutMs = seconds > 0 ? int64_t(seconds * 1000.0) : 0;
                i = end - 1;
                break;
            }
            default: break;
        }
    }
    return o;
}

std::vector<std::wstring> ParseMatchList(const wchar_t* text, size_t length) {
    std::vector<std::wstring> phrases;
    std::wstring phrase;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != L',') {
            phrase += text[i];
            continue;
        }
        // "a,,b,c" gives "a,b" and "c": the first comma of a pair is kept as text and the second
        // skipped, while a single comma ends the phrase.
        if (i + 1 < length && text[i + 1] == L',') {
            phrase += L',';
            ++i;
            continue;
        }
        if (!phrase.empty()) phrases.push_back(phrase);
        phrase.clear();
    }
    // The last phrase has no comma after it, so it is stored here.
    if (!phrase.empty()) phrases.push_back(phrase);
    return phrases;
}

void ParseEndKeys(const wchar_t* text, size_t length, HKL layout, EndKeys& keys) {
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == L'{') {
            size_t close = i + 1;
            // "{}}" names the closing brace: an empty pair of braces followed by "}".
            if (close < length && text[close] == L'}' && close + 1 < length && text[close + 1] == L'}') ++close;
            while (close < length && text[close] != L'}') ++close;
            if (close >= length) break;  // an unclosed brace names nothing
            const wchar_t* name = text + i + 1;
            // For "{}}" close is 2, so the name is the single character "}"; a lone "{}" has
            // length 0 and is skipped.
            const size_t nameLength = close - i - 1;
            if (nameLength) {
                if (const uint8_t vk = LookupVkByName(name, nameLength, true, true, layout, nullptr)) {
                    keys.ByVk[vk] |= EndKeyAny;
                } else if (const uint16_t sc = LookupScByName(name, nameLength)) {
                    if (sc < 512) keys.BySc[sc] = 1;
                }
            }
            i = close;
            continue;
        }
        const int16_t scan = CharVkForLayout(text[i], layout, nullptr);
        if (scan == -1) continue;
        const uint8_t vk = uint8_t(scan & 0xFF);
        if (std::iswalpha(text[i])) {
            keys.ByVk[vk] |= EndKeyAny;
        } else {
            // The bits are combined because two characters can share a key: on a US layout "1"
            // sets EndKeyWithoutShift and "!" sets EndKeyWithShift in the same entry, so listing
            // both covers both states.
            keys.ByVk[vk] |= (scan & 0x100) ? EndKeyWithShift : EndKeyWithoutShift;
        }
    }
}
