#pragma once
// The character classes and ASCII case folding the language defines for itself. Names,
// option words and command words compare ASCII letters without case; anything beyond ASCII
// keeps its case here (the locale-aware comparisons live with the text functions).

// A space or a tab: what separates words on a script line.
constexpr bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

constexpr wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c + (L'a' - L'A')) : c; }
constexpr wchar_t AsciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - (L'a' - L'A')) : c; }
