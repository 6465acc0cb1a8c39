#pragma once
// The small text helpers every built-in variable's getter shares: the getter is called once
// without a buffer for the length (or a bound of it), then with a buffer of that room.
#include <cstddef>
#include <cstdint>

namespace builtin_vars {

// Copies text (and its terminator) when there is a buffer; the length either way.
size_t PutText(wchar_t* buffer, const wchar_t* text);
// For texts that are volatile or costly to make: without a buffer only the bound is
// returned (the text is not produced); with one the text is written.
size_t PutBounded(wchar_t* buffer, size_t bound, const wchar_t* text);
// Plain decimal, and decimal or hex under the thread's SetFormat integer letter.
size_t PutDecimal(wchar_t* buffer, int64_t value);
size_t PutFormatted(wchar_t* buffer, int64_t value);
// A number that becomes "0x" plus hex (lower-case for 'h', upper-case for 'H') under a
// hexadecimal SetFormat, decimal otherwise.
size_t PutHexAware(wchar_t* buffer, uint32_t value);
// Character `position` of the name as given, upper-cased ('\0' past its end).
wchar_t NameLetter(const wchar_t* name, size_t position);

}  // namespace builtin_vars
