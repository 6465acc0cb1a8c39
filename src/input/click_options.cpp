/*
 * Turns the text of a click into a ClickOptions record, and single mouse arguments into numbers.
 * ParseClickOptions splits at spaces, tabs and commas and tries each token as a number, then as a
 * button name, then by its first letter; what fits none is ignored. Both parsers share ReadNumber
 * and the clamp to 32 bits.
 */
#include "input/click_options.h"

#include <cwchar>

#include "input/key_names.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L' ' || c == L'\t' || c == L','; }

// A token that is a number as a whole: optional sign, then "0x" hex digits or decimal digits.
bool ReadNumber(const wchar_t* text, size_t length, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    if (i >= length) return false;
    int base = 10;
    // Needs a digit after the prefix: "0x" alone stays decimal and fails at the "x".
    if (length - i > 2 && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X')) {
        base = 16;
        i += 2;
    }
    int64_t v = 0;
    for (; i < length; ++i) {
        const wchar_t c = text[i];
        int digit;
        if (c >= L'0' && c <= L'9') digit = c - L'0';
        else if (base == 16 && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
        else if (base == 16 && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
        else return false;
        // Far beyond any screen: held where the 32-bit value cannot wrap.
        if (v < (int64_t(1) << 40)) v = v * base + digit;
    }
    value = negative ? -v : v;
    return true;
}

int32_t Clamp32(int64_t v) {
    if (v < INT32_MIN + 1) return INT32_MIN + 1;  // the minimum itself means "not given"
    if (v > INT32_MAX) return INT32_MAX;
    return int32_t(v);
}

}  // namespace

ClickOptions ParseClickOptions(const wchar_t* text, size_t length) {
    ClickOptions o;
    if (!text) return o;
    size_t i = 0;
    int numbers = 0;
    while (i < length) {
        while (i < length && IsSeparator(text[i])) ++i;
        if (i >= length) break;
        const size_t start = i;
        while (i < length && !IsSeparator(text[i])) ++i;
        const wchar_t* token = text + start;
        const size_t tokenLength = i - start;
        int64_t number;
        if (ReadNumber(token, tokenLength, number)) {
            // Numbers count by position, whatever words stand between them: "10 D 20 2" is X 10, Y
            // 20, Count 2. Numbers after the third overwrite the count.
            if (numbers == 0) o.X = Clamp32(number);
            else if (numbers == 1) o.Y = Clamp32(number);
            else o.Count = Clamp32(number);
            ++numbers;
            continue;
        }
        // Must come before the first-letter test, or a button name starting with R would set
        // Relative.
        if (const uint8_t button = MouseButtonVk(token, tokenLength, true, true)) {
            o.Button = button;
            continue;
        }
        wchar_t first = token[0];
        if (first >= L'a' && first <= L'z') first = wchar_t(first - L'a' + L'A');
        if (first == L'D') o.Kind = ClickKind::Down;
        else if (first == L'U') o.Kind = ClickKind::Up;
        else if (first == L'R') o.Relative = true;
    }
    // A lone number is a count, not a position: "2" was stored as X and moves to Count here.
    if (o.X != CoordNotGiven && o.Y == CoordNotGiven) {
        o.Count = o.X;
        o.X = CoordNotGiven;
    }
    return o;
}

// Blanks around the number are trimmed first, so text of blanks alone also gives `ifEmpty`.
int32_t ParseMouseNumber(const wchar_t* text, size_t length, int32_t ifEmpty) {
    while (length && (text[0] == L' ' || text[0] == L'\t')) ++text, --length;
    while (length && (text[length - 1] == L' ' || text[length - 1] == L'\t')) --length;
    if (length == 0) return ifEmpty;
    int64_t value = 0;
    // "0x10" gives 16 here; "12.7" fails and falls through to 12, and text without leading digits
    // to 0.
    if (ReadNumber(text, length, value)) return Clamp32(value);
    // Text that is not a whole number reads as far as its digits go, as numbers do elsewhere.
    return Clamp32(int64_t(wcstoll(text, nullptr, 10)));
}
