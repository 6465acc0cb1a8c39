#pragma once
// Number/text conversions of the variable model: deciding whether a text is an integer,
// a float or neither, reading 64-bit integers and doubles from text, and writing them
// back under the thread's integer and float formats.
//
// These run for nearly every arithmetic operand and every number shown to the script,
// so nothing here allocates, and nothing calls the C runtime's number routines: their
// results depend on the runtime build and locale (exponent digits, rounding of ties,
// accepted syntax), while scripts must see the same text everywhere. Conversions are
// exact: text to double is correctly rounded, double to text prints the exact binary
// value rounded half away from zero, as the system runtime does.
//
// Every function that reads text takes it either NUL-terminated or as a view with a
// length (what variables and tokens hold). In both forms the text ends at its length or
// at the first NUL, whichever comes first.
#include <cstddef>
#include <cstdint>
#include <string_view>

// What ClassifyNumber found. The values are the ones callers store and compare.
enum NumberClass : int {
    NotNumeric = 0,
    NumberInteger = 1,
    NumberFloat = 2,
};

// What ClassifyNumber accepts beyond an unsigned decimal or hexadecimal integer, as flags.
enum NumberSyntax : uint8_t {
    NumberPlain = 0,
    AllowNegative = 0x01,      // a leading "-"
    AllowEmpty = 0x02,         // blank text counts as an integer
    AllowPoint = 0x04,         // a decimal point, and so floats
    AllowTrailingText = 0x08,  // text after the number is ignored
};
constexpr NumberSyntax operator|(NumberSyntax a, NumberSyntax b) { return NumberSyntax(uint8_t(a) | uint8_t(b)); }
// The numbers of expressions and variables: a sign and a point.
constexpr NumberSyntax ScriptNumber = AllowNegative | AllowPoint;

// Is the text a number? Blanks (spaces, tabs) may surround it; a sign may lead ("-" only
// with AllowNegative); "0x"/"0X" plus a hex digit makes it hexadecimal (no point then).
// A float needs a point; its exponent ("e"/"E", optional sign, digits) needs the point
// and a digit before it, so 1.0e5 is a float and 1e5 is not numeric. Blank text counts
// as an integer with AllowEmpty. With AllowTrailingText, scanning stops at the first
// character that cannot belong to the number and the digits seen so far decide; a point
// where points are refused still makes the text not numeric.
NumberClass ClassifyNumber(const wchar_t* text, NumberSyntax syntax = ScriptNumber);
NumberClass ClassifyNumber(std::wstring_view text, NumberSyntax syntax = ScriptNumber);
// The same with the flags as separate truth values, for code written before the flags.
[[deprecated("name the flags: ClassifyNumber(text, AllowNegative | AllowPoint)")]]
inline NumberClass ClassifyNumber(std::wstring_view text, bool allowNegative, bool allowEmpty, bool allowDecimalPoint,
                                  bool allowTrailingText) {
    return ClassifyNumber(text, NumberSyntax((allowNegative ? AllowNegative : 0) | (allowEmpty ? AllowEmpty : 0) |
                                             (allowDecimalPoint ? AllowPoint : 0) |
                                             (allowTrailingText ? AllowTrailingText : 0)));
}

// A "pure integer": decimal or 0x-hexadecimal, no point, nothing else but blanks around it.
bool IsPureInteger(const wchar_t* text, bool allowNegative = true);
bool IsPureInteger(std::wstring_view text, bool allowNegative = true);
// A "pure number": a pure integer or a float.
bool IsPureNumber(const wchar_t* text, bool allowNegative = true);
bool IsPureNumber(std::wstring_view text, bool allowNegative = true);

// Spaces and tabs, one optional sign, then "0x"/"0X" followed by a hexadecimal digit.
bool IsHexNumber(const wchar_t* text);
bool IsHexNumber(std::wstring_view text);

// Leading white space (space, tab, CR, LF, VT, FF), an optional sign, then digits up to
// the first other character: base 16 after "0x" when IsHexNumber holds, else base 10.
// Values beyond the signed 64-bit range saturate at INT64_MAX / INT64_MIN (so the text
// 0xFFFFFFFFFFFFFFFF reads as INT64_MAX). No digits gives 0.
int64_t TextToInteger(const wchar_t* text);
int64_t TextToInteger(std::wstring_view text);

// Hexadecimal text (IsHexNumber) through TextToInteger; other text as a decimal float:
// leading white space, optional sign, digits, optional "." and digits, optional exponent
// ("e"/"E", optional sign, at least one digit), stopping at the first character that does
// not fit. Correctly rounded (ties to even); out of range gives infinity or zero with the
// text's sign. No digits gives 0.0; infinity and NaN are never read from text.
double TextToFloat(const wchar_t* text);
double TextToFloat(std::wstring_view text);

// Characters (terminator excluded) of the longest integer text: "-9223372036854775808".
constexpr size_t MaxIntegerTextLength = 20;

// Writes value under an integer format letter and returns the characters written
// (terminator excluded). 'h': a minus sign when negative, "0x", the magnitude in lower-case
// hex; 'H': "0x" and the 64-bit two's complement in upper-case hex (-1 is
// 0xFFFFFFFFFFFFFFFF); anything else: signed decimal. The text is cut to fit
// bufferSize - 1 characters and always terminated; bufferSize 0 writes nothing.
size_t FormatInteger(int64_t value, wchar_t integerFormat, wchar_t* buffer, size_t bufferSize);

// The thread's float format before any SetFormat.
inline constexpr wchar_t DefaultFloatFormat[] = L"%0.6f";
// The buffer size the variable model formats floats into.
constexpr size_t FloatTextBufferSize = 256;

// Applies a printf-style float format to value, writes the result cut to bufferSize - 1
// characters (always terminated; bufferSize 0 writes nothing) and returns its length.
// The format's first conversion takes the value: flags "-+ #0", a width, a precision, the
// length letters l L h w I64 I32 (ignored), and one of f F e E g G. Exponents have at least
// three digits (1.5e+003); infinity and NaN print as the system runtime prints them
// (1.#INF00, -1.#IND00, 1.#QNAN0, rounded like digits: "%0.2f" gives 1.#J). Every other
// conversion, and any conversion after the first, is copied as written; "%%" gives "%".
// A null format means DefaultFloatFormat.
size_t FormatFloat(double value, const wchar_t* format, wchar_t* buffer, size_t bufferSize);

// Room for the longest float format SetFormat can make: "%" + 29 characters + "." + "f"
// and the terminator.
constexpr size_t FloatFormatCapacity = 33;

// Turns the second argument of SetFormat Float into the format string FormatFloat takes.
// The setting must have fewer than 30 characters, and its integer value plus the integer
// after its point plus 2 must be at most 255; then the format is "%" + setting, plus "."
// when it has no point, plus "f" when it is a pure number (an empty one included), so
// "0.6" gives "%0.6f", "10" gives "%10.f" and "0.3e" gives "%0.3e". Returns false, leaving
// the output untouched, when the setting is refused or the format does not fit formatSize.
bool MakeFloatFormat(std::wstring_view setting, wchar_t* format, size_t formatSize);
