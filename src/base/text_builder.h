#pragma once
// Bounded text assembly into a caller's buffer: messages are cut, never overrun.
#include <cstddef>

class TextBuilder {
public:
    TextBuilder(wchar_t* buffer, size_t capacity) : buf_(buffer), cap_(capacity) {
        if (cap_) buf_[0] = L'\0';
    }
    // Appends at most maxChars characters of text (all of it when maxChars is SIZE_MAX).
    TextBuilder& Append(const wchar_t* text, size_t maxChars = size_t(-1));
    TextBuilder& Append(wchar_t ch);
    TextBuilder& AppendUnsigned(unsigned long long value, int minDigits = 1);
    TextBuilder& AppendSigned(long long value);
    size_t Length() const { return len_; }
    size_t Room() const { return cap_ ? cap_ - 1 - len_ : 0; }
    const wchar_t* Text() const { return buf_; }

private:
    wchar_t* buf_;
    size_t cap_;
    size_t len_ = 0;
};
