/*
 * Appends text and numbers to a fixed buffer, dropping what does not fit; every path ends in the
 * first Append, which keeps the bounds.
 */
#include "base/text_builder.h"

TextBuilder& TextBuilder::Append(const wchar_t* text, size_t maxChars) {
    if (!text) return *this;
    // One place stays free for the terminator: a capacity of 4 holds 3 characters.
    while (*text && maxChars && len_ + 1 < cap_) {
        buf_[len_++] = *text++;
        --maxChars;
    }
    if (cap_) buf_[len_] = L'\0';
    return *this;
}

TextBuilder& TextBuilder::Append(wchar_t ch) {
    wchar_t one[2] = {ch, L'\0'};
    return Append(one, 1);
}

TextBuilder& TextBuilder::AppendUnsigned(unsigned long long value, int minDigits) {
    wchar_t digits[24];
    int n = 0;
    // Runs at least once, so 0 gives "0"; digits come out lowest first.
    do {
        digits[n++] = wchar_t(L'0' + value % 10);
        value /= 10;
    } while (value && n < 24);
    while (n < minDigits && n < 24) digits[n++] = L'0';
    wchar_t text[25];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = L'\0';
    return Append(text);
}

TextBuilder& TextBuilder::AppendSigned(long long value) {
    if (value < 0) {
        Append(L'-');
        // Subtracting as unsigned also handles the lowest long long, whose magnitude a long long
        // cannot hold.
        return AppendUnsigned(0ULL - (unsigned long long)value);
    }
    return AppendUnsigned((unsigned long long)value);
}
