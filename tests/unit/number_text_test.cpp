// Number/text conversions: what counts as a number, reading integers and floats (signs,
// hex, saturation, exact rounding), and writing them under the integer and float formats
// (hex forms, printf-style float formats, the runtime's forms for infinity and NaN).
#include "values/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// Tests compare doubles by their bits where == would hide a difference: 0.0 == -0.0 is true
// although the sign bits differ. Copying with memcpy reads the representation without breaking the
// aliasing rules, which a pointer cast would do.
uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}
// The inverse of Bits. It lets a test build a NaN with a chosen sign, or turn any 64 random bits
// into a double, subnormals included.
double FromBits(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// Formats into a buffer of the usual size and also checks that the returned length is where the
// terminator stands, so every table row that goes through here tests both. Text longer than
// FloatTextBufferSize - 1 comes back cut, and a null format is passed on as it is.
std::wstring Float(double value, const wchar_t* format) {
    wchar_t buf[FloatTextBufferSize];
    const size_t n = FormatFloat(value, format, buf, FloatTextBufferSize);
    EXPECT_EQ(n, std::wcslen(buf));
    return std::wstring(buf, n);
}

// The extra element is for the terminator, so MaxIntegerTextLength counts characters only. As in
// Float, the returned length is checked against the text itself.
std::wstring Integer(int64_t value, wchar_t format) {
    wchar_t buf[MaxIntegerTextLength + 1];
    const size_t n = FormatInteger(value, format, buf, MaxIntegerTextLength + 1);
    EXPECT_EQ(n, std::wcslen(buf));
    return std::wstring(buf, n);
}

// ---- ClassifyNumber ----

struct ClassifyCase {
    const wchar_t* text;
    // The flags stand in the order of the columns below: Y, N, Y, N means negatives allowed, empty
    // text refused, a point allowed, trailing text refused.
    bool negative, empty, point, trailing;
    NumberClass expected;
};

// Defaults of most callers: negatives and points allowed, empty and trailing text refused.
constexpr bool Y = true, N = false;

// Many texts appear in several rows with different flags, because the class depends on both. "1e5"
// is refused under the usual flags, but is an integer once trailing text is allowed: the scan
// stops after 1 and leaves e5 as the trailing part.
TEST(ClassifyNumber, follows_the_number_rules) {
    const ClassifyCase cases[] = {
        {L"0", Y, N, Y, N, NumberInteger},
        {L"007", Y, N, Y, N, NumberInteger},
        {L"-12", Y, N, Y, N, NumberInteger},
        {L"+12", Y, N, Y, N, NumberInteger},
        {L" \t12 \t", Y, N, Y, N, NumberInteger},
        {L"12 3", Y, N, Y, N, NotNumeric},
        {L"- 5", Y, N, Y, N, NotNumeric},
        {L"5-", Y, N, Y, N, NotNumeric},
        {L"--5", Y, N, Y, N, NotNumeric},
        {L"1,000", Y, N, Y, N, NotNumeric},
        {L"\n5", Y, N, Y, N, NotNumeric},  // only spaces and tabs are blanks
        {L"5\r", Y, N, Y, N, NotNumeric},
        {L"\x0661", Y, N, Y, N, NotNumeric},  // digits are ASCII only
        // hexadecimal
        {L"0x1F", Y, N, Y, N, NumberInteger},
        {L"0XaBcD", Y, N, Y, N, NumberInteger},
        {L"-0x1", Y, N, Y, N, NumberInteger},
        {L"0x1e5", Y, N, Y, N, NumberInteger},  // e is a hex digit, not an exponent
        {L"0x", Y, N, Y, N, NotNumeric},
        {L"0xg", Y, N, Y, N, NotNumeric},
        {L"0x1.5", Y, N, Y, N, NotNumeric},
        {L"00x1", Y, N, Y, N, NotNumeric},
        {L"0x1g", Y, N, Y, N, NotNumeric},
        // floats and exponents
        {L"1.5", Y, N, Y, N, NumberFloat},
        {L"1.", Y, N, Y, N, NumberFloat},
        {L".5", Y, N, Y, N, NumberFloat},
        {L"-.5", Y, N, Y, N, NumberFloat},
        {L"1.2.3", Y, N, Y, N, NotNumeric},
        {L"1.5e3", Y, N, Y, N, NumberFloat},
        {L"1.0e+5", Y, N, Y, N, NumberFloat},
        {L"1.0E-5", Y, N, Y, N, NumberFloat},
        {L"1.e5", Y, N, Y, N, NumberFloat},
        {L" 1.5e3 ", Y, N, Y, N, NumberFloat},
        {L"1e5", Y, N, Y, N, NotNumeric},  // an exponent needs a point
        {L".e5", Y, N, Y, N, NotNumeric},
        {L"1.0e", Y, N, Y, N, NotNumeric},
        {L"1.0e+", Y, N, Y, N, NotNumeric},
        {L"1.0ex", Y, N, Y, N, NotNumeric},
        {L"1.5e3.0", Y, N, Y, N, NotNumeric},
        // lone signs and points, empty text
        {L"-", Y, N, Y, N, NotNumeric},
        {L"+", Y, N, Y, N, NotNumeric},
        {L".", Y, N, Y, N, NotNumeric},
        {L"-.", Y, N, Y, N, NotNumeric},
        {L"", Y, N, Y, N, NotNumeric},
        {L"", Y, Y, Y, N, NumberInteger},
        {L" \t ", Y, Y, Y, N, NumberInteger},
        {L"-", Y, Y, Y, N, NotNumeric},
        // refused negatives and points
        {L"-5", N, N, Y, N, NotNumeric},
        {L"+5", N, N, Y, N, NumberInteger},
        {L"-0x5", N, N, Y, N, NotNumeric},
        {L"1.5", Y, N, N, N, NotNumeric},
        {L"15", Y, N, N, N, NumberInteger},
        // trailing text
        {L"12abc", Y, N, Y, N, NotNumeric},
        {L"12abc", Y, N, Y, Y, NumberInteger},
        {L"12.5abc", Y, N, Y, Y, NumberFloat},
        {L"12 abc", Y, N, Y, Y, NumberInteger},
        {L"1e5", Y, N, Y, Y, NumberInteger},
        {L"abc", Y, N, Y, Y, NotNumeric},
        {L"-x", Y, N, Y, Y, NotNumeric},
        {L"0x1Fz", Y, N, Y, Y, NumberInteger},
        {L"12.5", Y, N, N, Y, NotNumeric},  // a refused point is never trailing text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\" neg " << c.negative << " empty "
                                        << c.empty << " point " << c.point << " trailing " << c.trailing);
        // Builds the flag set from the four columns; Y, N, Y, N becomes AllowNegative |
        // AllowPoint. Each conditional mixes a flag with plain 0, so the combined value is
        // converted back to NumberSyntax explicitly.
        const NumberSyntax syntax = NumberSyntax((c.negative ? AllowNegative : 0) | (c.empty ? AllowEmpty : 0) |
                                                 (c.point ? AllowPoint : 0) | (c.trailing ? AllowTrailingText : 0));
        EXPECT_EQ(ClassifyNumber(c.text, syntax), c.expected);
        // The pointer form finds its end at the terminator and the view form at its length; both
        // must give the same class for every row.
        EXPECT_EQ(ClassifyNumber(std::wstring_view(c.text), syntax), c.expected);
    }
}

TEST(ClassifyNumber, the_old_truth_value_form_means_the_same_flags) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    EXPECT_EQ(ClassifyNumber(L"-1.5", true, false, true, false), ClassifyNumber(L"-1.5", ScriptNumber));
    EXPECT_EQ(ClassifyNumber(L"-1.5", false, false, true, false), NotNumeric);
    // A text of blanks only counts as empty, and allowed empty text is classed as an integer, even
    // with points refused.
    EXPECT_EQ(ClassifyNumber(L" ", true, true, false, false), NumberInteger);
    EXPECT_EQ(ClassifyNumber(L"7up", true, false, true, true), NumberInteger);
#pragma GCC diagnostic pop
}

TEST(ClassifyNumber, very_long_digit_strings_stay_numbers) {
    // Far more digits than any integer or double can hold. The class must come from the syntax
    // alone, so no value may be computed and no length limit may apply on the way.
    const std::wstring digits(5000, L'9');
    EXPECT_EQ(ClassifyNumber(digits), NumberInteger);
    EXPECT_EQ(ClassifyNumber((digits + L"." + digits).c_str()), NumberFloat);
    // The one wrong character is the last of 5001, so the scan has to run to the end before it can
    // refuse the text.
    EXPECT_EQ(ClassifyNumber((digits + L"x").c_str()), NotNumeric);
}

TEST(ClassifyNumber, a_view_ends_at_its_length_or_at_a_nul) {
    const wchar_t text[] = L"12.5e";
    // The same array is cut at three lengths: "12" is an integer, "12.5" a float, and "12.5e" is
    // refused because the exponent has no digits. Reading past the length of the first view would
    // turn it into a float or refuse it.
    EXPECT_EQ(ClassifyNumber(std::wstring_view(text, 2), ScriptNumber), NumberInteger);
    EXPECT_EQ(ClassifyNumber(std::wstring_view(text, 4), ScriptNumber), NumberFloat);
    EXPECT_EQ(ClassifyNumber(std::wstring_view(text, 5), ScriptNumber), NotNumeric);
    // The view covers all five elements, but the nul after 12 ends the number. If x and y were
    // seen, they would be trailing text, which is refused here.
    const wchar_t withNul[] = {L'1', L'2', L'\0', L'x', L'y'};
    EXPECT_EQ(ClassifyNumber(std::wstring_view(withNul, 5), ScriptNumber), NumberInteger);
    // A default view has a null data pointer and length 0, so the length has to be tested before
    // any character is read.
    EXPECT_EQ(ClassifyNumber(std::wstring_view(), ScriptNumber | AllowEmpty), NumberInteger);
    EXPECT_EQ(ClassifyNumber(std::wstring_view(), ScriptNumber), NotNumeric);
}

TEST(PureNumberTests, integer_and_number_forms) {
    EXPECT_TRUE(IsPureInteger(L"42"));
    EXPECT_TRUE(IsPureInteger(L"-0x2A"));
    // The second argument says whether a minus sign is accepted; left out, it is accepted, as the
    // "-0x2A" line above shows.
    EXPECT_FALSE(IsPureInteger(L"-42", false));
    EXPECT_FALSE(IsPureInteger(L"4.2"));
    EXPECT_FALSE(IsPureInteger(L""));
    EXPECT_TRUE(IsPureNumber(L"4.2"));
    EXPECT_TRUE(IsPureNumber(L"-1.0e-3"));
    EXPECT_FALSE(IsPureNumber(L"-1.0", false));
    // An exponent counts only after a point, so "1e3" is refused while "-1.0e-3" above is
    // accepted.
    EXPECT_FALSE(IsPureNumber(L"1e3"));
    EXPECT_FALSE(IsPureNumber(std::wstring_view(L"")));
}

// ---- IsHexNumber ----

TEST(IsHexNumber, needs_0x_and_a_hex_digit_after_blanks_and_one_sign) {
    // Only the prefix and one digit decide: "0x1zz" passes although zz is no part of the number. A
    // line feed is not a skipped blank here, which is why TextToInteger reads "\n0x10" as decimal
    // below.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"0x1", true},   {L" \t-0XaB", true}, {L"+0x0", true}, {L"0x1zz", true},
        {L"0x", false},   {L"0xg", false},     {L"x1", false},  {L"00x1", false},
        {L"--0x1", false}, {L"\n0x1", false},  {L"1", false},   {L"", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << text << "\"");
        EXPECT_EQ(IsHexNumber(text), expected);
        EXPECT_EQ(IsHexNumber(std::wstring_view(text)), expected);
    }
}

// ---- TextToInteger ----

TEST(TextToInteger, reads_decimal_and_hex_with_signs_and_saturation) {
    // Reading is lenient where ClassifyNumber is strict: it takes the longest number at the start
    // and gives 0 when there is none. Values out of range stop at the limit on the side of their
    // sign. This holds for hex too, so 0x8000000000000000 is INT64_MAX and not the bit pattern of
    // INT64_MIN.
    const std::pair<const wchar_t*, int64_t> cases[] = {
        {L"0", 0},
        {L"007", 7},
        {L"-007", -7},
        {L"+42", 42},
        {L" \t\r\n42", 42},
        {L"42abc", 42},
        {L"12 34", 12},
        {L"1.9", 1},
        {L"1e5", 1},
        {L"abc", 0},
        {L"", 0},
        {L"-", 0},
        {L"- 5", 0},
        {L"0x1F", 31},
        {L"-0x1f", -31},
        {L" +0X10", 16},
        {L"0x10zz", 16},
        {L"0x", 0},
        {L"0xz", 0},
        {L"\n0x10", 0},  // not hexadecimal by IsHexNumber: the decimal 0 stops at x
        {L"0x7FFFFFFFFFFFFFFF", INT64_MAX},
        {L"0x8000000000000000", INT64_MAX},
        {L"0xFFFFFFFFFFFFFFFF", INT64_MAX},
        {L"0x1FFFFFFFFFFFFFFFF", INT64_MAX},
        {L"0x10000000000000000", INT64_MAX},  // 2^64: must not wrap to 0
        {L"-0x10000000000000001", INT64_MIN},
        {L"36893488147419103232", INT64_MAX},  // 2^65 in decimal
        {L"-0x8000000000000000", INT64_MIN},
        {L"-0x8000000000000001", INT64_MIN},
        {L"9223372036854775807", INT64_MAX},
        {L"9223372036854775808", INT64_MAX},
        {L"18446744073709551615", INT64_MAX},
        {L"18446744073709551616", INT64_MAX},
        {L"-9223372036854775808", INT64_MIN},
        {L"-9223372036854775809", INT64_MIN},
        {L"-99999999999999999999999999", INT64_MIN},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << text << "\"");
        EXPECT_EQ(TextToInteger(text), expected);
        EXPECT_EQ(TextToInteger(std::wstring_view(text)), expected);
    }
}

TEST(TextToInteger, long_digit_strings) {
    // Leading zeros add length but no value. An overflow test that counted digits instead of
    // looking at the value would saturate here instead of giving 123.
    EXPECT_EQ(TextToInteger((std::wstring(1000, L'0') + L"123").c_str()), 123);
    EXPECT_EQ(TextToInteger(std::wstring(1000, L'7')), INT64_MAX);
    // Saturation has to hold for the rest of the digits. If the running value went on being
    // multiplied after passing the limit, it could wrap back into range within the 1000 digits.
    EXPECT_EQ(TextToInteger((L"-" + std::wstring(1000, L'7')).c_str()), INT64_MIN);
    EXPECT_EQ(TextToInteger((L"0x" + std::wstring(1000, L'0') + L"ff").c_str()), 255);
}

TEST(TextToInteger, a_view_stops_at_its_length) {
    const wchar_t text[] = L"12345";
    EXPECT_EQ(TextToInteger(std::wstring_view(text, 3)), 123);
    // The view ends after "0x1", so the result is 1; reading on to the terminator would give 31.
    EXPECT_EQ(TextToInteger(std::wstring_view(L"0x1F", 3)), 1);
    EXPECT_EQ(TextToInteger(std::wstring_view(L"-0x1F", 3)), 0);  // "-0x" is not hexadecimal
}

TEST(TextToInteger, round_trips_every_integer_format) {
    // The fixed seed produces the same values in every run, so a failure can be repeated.
    std::mt19937_64 rng(2024);
    wchar_t buf[MaxIntegerTextLength + 1];
    for (int i = 0; i < 20000; ++i) {
        int64_t v = int64_t(rng());
        // Random 64-bit values nearly all have 18 or 19 digits. Shifting every fourth one right by
        // 0 to 63 bits brings in short numbers; the shift keeps the sign, so negative values
        // shrink towards -1.
        if (i % 4 == 1) v >>= rng() % 64;  // small magnitudes too
        FormatInteger(v, L'd', buf, MaxIntegerTextLength + 1);
        ASSERT_EQ(TextToInteger(buf), v) << buf;
        FormatInteger(v, L'h', buf, MaxIntegerTextLength + 1);
        ASSERT_EQ(TextToInteger(buf), v) << buf;
        // The H form writes the two's complement bits without a sign: -1 becomes
        // 0xFFFFFFFFFFFFFFFF, which reads back saturated as INT64_MAX. Only values from 0 up can
        // make the round trip.
        if (v >= 0) {
            FormatInteger(v, L'H', buf, MaxIntegerTextLength + 1);
            ASSERT_EQ(TextToInteger(buf), v) << buf;
        }
    }
}

// ---- TextToFloat ----

TEST(TextToFloat, reads_the_decimal_syntax) {
    // The longest valid start is read and the rest ignored. An exponent without digits is dropped
    // whole, so "1.0e+" is 1. In "2.5e1.5" the exponent ends at the second point, which gives 2.5
    // * 10 = 25. The words inf and nan are not numbers here and give 0.
    const std::pair<const wchar_t*, double> cases[] = {
        {L"0", 0.0},
        {L"1.5", 1.5},
        {L"007.50", 7.5},
        {L".5", 0.5},
        {L"5.", 5.0},
        {L"-.5", -0.5},
        {L"+2.25", 2.25},
        {L" \t\n12.5abc", 12.5},
        {L"1e5", 100000.0},  // not numeric by ClassifyNumber, but read all the same
        {L"1.0e+5", 100000.0},
        {L"1.0E-2", 0.01},
        {L"1.0e", 1.0},
        {L"1.0e+", 1.0},
        {L"1.0ex", 1.0},
        {L"2.5e1.5", 25.0},
        {L"12 34", 12.0},
        {L"0x10", 16.0},
        {L"-0x10", -16.0},
        {L"0x1.8", 1.0},  // hex goes through TextToInteger
        {L"0xFFFFFFFFFFFFFFFF", 9223372036854775807.0},
        {L"abc", 0.0},
        {L"", 0.0},
        {L".", 0.0},
        {L"-", 0.0},
        {L"e5", 0.0},
        {L"inf", 0.0},
        {L"nan", 0.0},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << text << "\"");
        // Comparing bits also catches a zero with the wrong sign: texts without a number, even a
        // lone "-", must give +0.0.
        EXPECT_EQ(Bits(TextToFloat(text)), Bits(expected));
        EXPECT_EQ(Bits(TextToFloat(std::wstring_view(text))), Bits(expected));
    }
}

TEST(TextToFloat, keeps_the_sign_of_zero_and_of_out_of_range_values) {
    // The sign has to be applied to the double and not to an integer on the way, since an integer
    // has no negative zero.
    EXPECT_TRUE(std::signbit(TextToFloat(L"-0")));
    EXPECT_TRUE(std::signbit(TextToFloat(L"-0.000")));
    EXPECT_FALSE(std::signbit(TextToFloat(L"0.0")));
    EXPECT_EQ(TextToFloat(L"1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(TextToFloat(L"-1.0e400"), -std::numeric_limits<double>::infinity());
    // The exponent has 20 digits and does not fit 64 bits. Its reader must stop growing at some
    // limit, because a wrapped exponent could turn this infinity into an ordinary number.
    EXPECT_EQ(TextToFloat(L"1.0e99999999999999999999"), std::numeric_limits<double>::infinity());
    // 1e-400 lies far below half the smallest subnormal, so it rounds to zero, and the next line
    // checks that the minus survives.
    EXPECT_EQ(Bits(TextToFloat(L"1e-400")), Bits(0.0));
    EXPECT_EQ(Bits(TextToFloat(L"-1e-400")), Bits(-0.0));
    EXPECT_EQ(Bits(TextToFloat(L"1.0e-99999999999999999999")), Bits(0.0));
}

TEST(TextToFloat, rounds_correctly_at_the_hard_cases) {
    // The expected values are given as bits because a wrong rounding shows only in the last one.
    // For example 9007199254740993 is 2^53 + 1, halfway between 2^53 (...0000) and 2^53 + 2
    // (...0001), and the even pattern ...0000 wins. 9007199254740995 lies between ...0001 and
    // ...0002, so there the even choice goes up.
    const std::pair<const wchar_t*, uint64_t> cases[] = {
        {L"0.1", 0x3FB999999999999AULL},
        {L"1e23", 0x44B52D02C7E14AF6ULL},
        {L"9007199254740993", 0x4340000000000000ULL},  // tie: to even, down
        {L"9007199254740995", 0x4340000000000002ULL},  // tie: to even, up
        {L"9007199254740993.000000000000000000001", 0x4340000000000001ULL},
        {L"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFULL},  // largest subnormal
        {L"2.2250738585072012e-308", 0x0010000000000000ULL},  // smallest normal
        {L"4.9406564584124654e-324", 0x0000000000000001ULL},
        {L"2.4703282292062327e-324", 0x0000000000000000ULL},  // just below half the smallest
        {L"2.4703282292062328e-324", 0x0000000000000001ULL},  // just above
        {L"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFFULL},
        {L"1.7976931348623158e308", 0x7FEFFFFFFFFFFFFFULL},
        {L"1.7976931348623159e308", 0x7FF0000000000000ULL},  // rounds past the largest
        {L"8.589973e9", 0x42000004B0400000ULL},
        {L"3.0540412E5", 0x4112A3F07AE147AEULL},
        {L"7.038531e-26", 0x3AB5C87FB0000000ULL},
        // 1 + 2^-53 exactly is a tie (to even, down); a unit in the last digit decides.
        {L"1.00000000000000011102230246251565404236316680908203125", 0x3FF0000000000000ULL},
        {L"1.00000000000000011102230246251565404236316680908203126", 0x3FF0000000000001ULL},
    };
    for (const auto& [text, bits] : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << text << "\"");
        EXPECT_EQ(Bits(TextToFloat(text)), bits);
    }
}

TEST(TextToFloat, very_long_digit_strings_round_by_all_their_digits) {
    // 1 followed by 1000 zeros, scaled back down.
    EXPECT_EQ(TextToFloat((L"1" + std::wstring(1000, L'0') + L"e-1000").c_str()), 1.0);
    // Leading zeros after the point are not significant digits.
    EXPECT_EQ(TextToFloat((L"0." + std::wstring(400, L'0') + L"1e401").c_str()), 1.0);
    // The halfway point between 2^53 and 2^53+2, then a non-zero digit 1000 places later:
    // only that far digit decides that the value rounds up.
    const std::wstring half = L"9007199254740993." + std::wstring(1000, L'0');
    // The zeros add nothing, so this is still an exact tie and goes to the even neighbour.
    EXPECT_EQ(Bits(TextToFloat(half.c_str())), 0x4340000000000000ULL);
    // The deciding 1 comes after more than a thousand other digits. A reader that keeps a limited
    // number of digits must still remember that a dropped one was not zero; otherwise this text
    // would round like the line above.
    EXPECT_EQ(Bits(TextToFloat((half + L"1").c_str())), 0x4340000000000001ULL);
    // More than 800 integer digits: the dropped ones still scale the value.
    EXPECT_EQ(TextToFloat((L"1" + std::wstring(300, L'0')).c_str()), 1e300);
    // 1 followed by 900 zeros is 10^900, beyond the range of a double, but the exponent brings it
    // to 10^(900 - 600) = 10^300. Digits and exponent have to be combined before anything is
    // converted, or the result would be infinity.
    EXPECT_EQ(TextToFloat((L"1" + std::wstring(900, L'0') + L"e-600").c_str()), 1e300);
}

// Seventeen significant digits are enough to tell any two doubles apart, so correct rounding in
// both directions must return the very same bits. This checks FormatFloat and TextToFloat against
// each other.
TEST(TextToFloat, round_trips_seventeen_significant_digits) {
    std::mt19937_64 rng(99);
    wchar_t buf[FloatTextBufferSize];
    for (int i = 0; i < 20000; ++i) {
        // Random bits, unlike random values from an interval, spread over all exponents, so very
        // large, very small and subnormal numbers all occur.
        const double v = FromBits(rng());
        // Infinities and NaNs are written in forms such as 1.#INF, which do not read back as the
        // same value.
        if (!std::isfinite(v)) continue;
        FormatFloat(v, L"%.17g", buf, FloatTextBufferSize);
        ASSERT_EQ(Bits(TextToFloat(buf)), Bits(v)) << buf;
        // One digit before the point and 16 after it again make 17. This form always has an
        // exponent, while %.17g has one only for large or small values.
        FormatFloat(v, L"%.16e", buf, FloatTextBufferSize);
        ASSERT_EQ(Bits(TextToFloat(buf)), Bits(v)) << buf;
    }
}

// ---- FormatInteger ----

TEST(FormatInteger, decimal_and_both_hex_forms) {
    // The h form writes a sign and the magnitude in lower case; the H form writes the raw 64 bits
    // in upper case. So -1 is -0x1 in one and sixteen F digits in the other. INT64_MIN is the edge
    // case for d and h: its magnitude 2^63 does not fit int64_t, so it has to be held unsigned.
    const struct {
        int64_t value;
        wchar_t format;
        const wchar_t* expected;
    } cases[] = {
        {0, L'd', L"0"},
        {-1, L'd', L"-1"},
        {4294967295LL, L'd', L"4294967295"},
        {4294967296LL, L'd', L"4294967296"},
        {1000000000000000000LL, L'd', L"1000000000000000000"},
        {INT64_MAX, L'd', L"9223372036854775807"},
        {INT64_MIN, L'd', L"-9223372036854775808"},
        {5, L'D', L"5"},
        {5, L'\0', L"5"},
        {-1, L'H', L"0xFFFFFFFFFFFFFFFF"},
        {-1, L'h', L"-0x1"},
        {255, L'h', L"0xff"},
        {255, L'H', L"0xFF"},
        {0, L'h', L"0x0"},
        {0, L'H', L"0x0"},
        {INT64_MIN, L'h', L"-0x8000000000000000"},
        {INT64_MIN, L'H', L"0x8000000000000000"},
        {INT64_MAX, L'h', L"0x7fffffffffffffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.value << " format " << char(c.format));
        EXPECT_EQ(Integer(c.value, c.format), c.expected);
    }
}

TEST(FormatInteger, cuts_to_the_buffer_and_never_writes_past_it) {
    wchar_t buf[8];
    // The filler shows which elements were written: whatever lies past the given capacity must
    // still be # afterwards.
    std::wmemset(buf, L'#', 8);
    // A capacity of 4 includes the terminator, so three characters remain, taken from the front:
    // "-12". The return value is the number of characters written and not the length of the full
    // text.
    EXPECT_EQ(FormatInteger(-1234567, L'd', buf, 4), 3u);
    EXPECT_EQ(std::wstring(buf), L"-12");
    EXPECT_EQ(buf[4], L'#');
    // One element holds only the terminator; with capacity 0 below, not even that may be written.
    EXPECT_EQ(FormatInteger(42, L'd', buf, 1), 0u);
    EXPECT_EQ(buf[0], L'\0');
    buf[0] = L'#';
    EXPECT_EQ(FormatInteger(42, L'd', buf, 0), 0u);
    EXPECT_EQ(buf[0], L'#');
}

// ---- FormatFloat ----

struct FloatCase {
    double value;
    const wchar_t* format;
    const wchar_t* expected;
};

TEST(FormatFloat, fixed_notation) {
    // Rounding works on the exact binary value. 0.125 is stored exactly, so two decimals are a
    // true tie and give 0.13, where rounding to even would give 0.12. A carry can lengthen the
    // number: 99.96 with one decimal becomes 100.0. A point without digits after it means
    // precision 0, so %.f gives 3 for 2.5.
    const FloatCase cases[] = {
        {0.5, DefaultFloatFormat, L"0.500000"},
        {3.14159265, L"%0.6f", L"3.141593"},
        {-2.0, L"%0.6f", L"-2.000000"},
        {-0.0, L"%0.6f", L"-0.000000"},
        {1234567.0, L"%0.2f", L"1234567.00"},
        {1e23, L"%0.6f", L"99999999999999991611392.000000"},
        {0.1, L"%.20f", L"0.10000000000000000555"},
        {2.675, L"%0.2f", L"2.67"},  // really 2.67499999...
        {0.125, L"%0.2f", L"0.13"},  // exact ties round away from zero
        {0.375, L"%0.2f", L"0.38"},
        {-0.125, L"%0.2f", L"-0.13"},
        {0.5, L"%.0f", L"1"},
        {2.5, L"%0.0f", L"3"},
        {9.9999994999999995, L"%0.6f", L"9.999999"},
        {9.9999996, L"%0.6f", L"10.000000"},
        {99.96, L"%0.1f", L"100.0"},
        {1e-5, L"%0.6f", L"0.000010"},
        {5e-324, L"%0.6f", L"0.000000"},
        {2.5, L"%.f", L"3"},
        {2.0, L"%10.f", L"         2"},
        {3.14159, L"%10.2f", L"      3.14"},
        {3.14159, L"%-10.2f|", L"3.14      |"},
        {-3.14159, L"%010.2f", L"-000003.14"},
        {3.14159, L"%-010.2f|", L"3.14      |"},  // left justification wins over zeros
        {2.0, L"%+.1f", L"+2.0"},
        {2.0, L"% .1f", L" 2.0"},
        {-2.0, L"% .1f", L"-2.0"},
        {2.0, L"%#.0f", L"2."},
        {2.0, L"%0.6lf", L"2.000000"},
        {2.0, L"%F", L"2.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " value " << c.value);
        EXPECT_EQ(Float(c.value, c.format), c.expected);
    }
}

TEST(FormatFloat, exponent_and_general_notation) {
    // The exponent always has at least three digits. For g the precision counts significant
    // digits, 6 by default, and the exponent form is used when the exponent is below -4 or not
    // below the precision. That is decided after rounding: 999999.5 rounds to 1000000, whose
    // exponent is 6, so it prints as 1e+006. Trailing zeros are dropped unless # is given.
    const FloatCase cases[] = {
        {1234.5, L"%0.3e", L"1.235e+003"},
        {1234.5, L"%0.3E", L"1.235E+003"},
        {1e-5, L"%0.3e", L"1.000e-005"},
        {0.0, L"%0.3e", L"0.000e+000"},
        {-0.0, L"%e", L"-0.000000e+000"},
        {9.9996, L"%.3e", L"1.000e+001"},
        {1e300, L"%.2e", L"1.00e+300"},
        {5e-324, L"%e", L"4.940656e-324"},
        {2.0, L"%.0e", L"2e+000"},
        {2.0, L"%#.0e", L"2.e+000"},
        {1e6, L"%g", L"1e+006"},
        {123456.0, L"%g", L"123456"},
        {1234567.0, L"%g", L"1.23457e+006"},
        {100.0, L"%g", L"100"},
        {0.0001, L"%g", L"0.0001"},
        {0.00001, L"%g", L"1e-005"},
        {0.0, L"%g", L"0"},
        {-0.0, L"%g", L"-0"},
        {1.0, L"%#g", L"1.00000"},
        {0.0, L"%#g", L"0.00000"},
        {1e-10, L"%G", L"1E-010"},
        {0.5, L"%.0g", L"0.5"},
        {999999.5, L"%g", L"1e+006"},
        {0.000123456, L"%.3g", L"0.000123"},
        {123.456, L"%10.4g|", L"     123.5|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " value " << c.value);
        EXPECT_EQ(Float(c.value, c.format), c.expected);
    }
}

TEST(FormatFloat, infinity_and_nan_in_the_runtime_forms) {
    const double inf = std::numeric_limits<double>::infinity();
    const double negativeNan = FromBits(0xFFF8000000000000ULL);  // what 0/0 yields
    // The two NaNs differ only in the sign bit, and that bit picks the text: IND with a minus
    // sign, or QNAN without one.
    const double positiveNan = FromBits(0x7FF8000000000000ULL);
    const FloatCase cases[] = {
        {inf, L"%0.6f", L"1.#INF00"},
        {-inf, L"%0.6f", L"-1.#INF00"},
        {negativeNan, L"%0.6f", L"-1.#IND00"},
        {positiveNan, L"%0.6f", L"1.#QNAN0"},
        {inf, L"%0.2f", L"1.#J"},  // the letters round like digits
        {inf, L"%0.3f", L"1.#IO"},
        {inf, L"%0.1f", L"1.$"},
        {inf, L"%0.0f", L"1"},
        {inf, L"%#.0f", L"1"},
        {positiveNan, L"%0.2f", L"1.#R"},
        {inf, L"%0.3e", L"1.#IOe+000"},
        {inf, L"%g", L"1.#INF"},
        {negativeNan, L"%g", L"-1.#IND"},
        {inf, L"%.3g", L"1.#J"},
        {inf, L"%010.2f", L"0000001.#J"},
        {inf, L"%+f", L"+1.#INF00"},
    };
    for (const auto& c : cases) {
        // The bits tell the two NaNs apart in a failure message, which the printed value might
        // not.
        SCOPED_TRACE(testing::Message() << "format " << c.format << " bits " << std::hex << Bits(c.value));
        EXPECT_EQ(Float(c.value, c.format), c.expected);
    }
}

TEST(FormatFloat, text_around_the_conversion_and_other_conversions) {
    // The first float conversion takes the value and any later one is copied as text. Conversions
    // of other kinds are copied too, since there is no argument for them; %*f would need a second
    // one for its width. Formats that end inside a conversion come out unchanged, and a null
    // format means the default one.
    const FloatCase cases[] = {
        {1.5, L"x=%0.2f!", L"x=1.50!"},
        {50.0, L"%0.1f%%", L"50.0%"},
        {1.0, L"%0.2f %0.2f", L"1.00 %0.2f"},  // there is only one value
        {1.0, L"%d", L"%d"},
        {1.0, L"%s|%f", L"%s|1.000000"},
        {1.0, L"%*f", L"%*f"},
        {1.0, L"abc", L"abc"},
        {1.0, L"", L""},
        {1.0, L"%", L"%"},
        {1.0, L"%0.", L"%0."},
        {1.0, nullptr, L"1.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << (c.format ? c.format : L"(none)"));
        EXPECT_EQ(Float(c.value, c.format), c.expected);
    }
}

TEST(FormatFloat, largest_values_print_every_digit) {
    // (2^53 - 1) * 2^971, every one of its 309 digits.
    const wchar_t* const exactMax =
        L"1797693134862315708145274237317043567980705675258449965989174768031572"
        L"6078002853876058955863276687817154045895351438246423432132688946418276"
        L"8467546703537516986049910576551282076245490090389328944075868508455133"
        L"9423045832369032229481658085593321233482747978262041447231687381771809"
        L"19299881250404026184124858368";
    // The 309 digits and the terminator need 310 elements. Float's own buffer would cut this text,
    // so the test calls FormatFloat directly.
    wchar_t big[400];
    EXPECT_EQ(FormatFloat(1.7976931348623157e308, L"%.0f", big, 400), 309u);
    EXPECT_EQ(std::wstring(big), exactMax);
    // "0." and 255 decimals make 257 characters, more than the buffer holds, so the returned
    // length must be that of the cut text.
    const std::wstring tiny = Float(5e-324, L"%.255f");  // cut at the buffer
    EXPECT_EQ(tiny.size(), FloatTextBufferSize - 1);
    EXPECT_EQ(tiny.substr(0, 2), L"0.");
}

TEST(FormatFloat, cuts_to_the_buffer_and_never_writes_past_it) {
    // The four extra elements are guards: they belong to the array, so a write past the stated
    // capacity shows as a changed # and not as undefined behaviour.
    wchar_t buf[FloatTextBufferSize + 4];
    std::wmemset(buf, L'#', FloatTextBufferSize + 4);
    EXPECT_EQ(FormatFloat(3.14159, L"%0.6f", buf, 5), 4u);
    EXPECT_EQ(std::wstring(buf), L"3.14");
    EXPECT_EQ(buf[5], L'#');
    // Widths and precisions far past the buffer.
    std::wmemset(buf, L'#', FloatTextBufferSize + 4);
    // Reading and adding a width and precision this large must not overflow, and the work should
    // end with the buffer. Only the length and the guard are checked here.
    EXPECT_EQ(FormatFloat(1.0, L"%999999999.999999999f", buf, FloatTextBufferSize), FloatTextBufferSize - 1);
    EXPECT_EQ(buf[FloatTextBufferSize], L'#');
    std::wmemset(buf, L'#', FloatTextBufferSize + 4);
    EXPECT_EQ(FormatFloat(1.0, L"%.100000f", buf, FloatTextBufferSize), FloatTextBufferSize - 1);
    EXPECT_EQ(std::wstring(buf).substr(0, 4), L"1.00");
    EXPECT_EQ(buf[FloatTextBufferSize], L'#');
    // Left justified, the number comes first and the padding to 300 is what gets cut. The first 12
    // characters are therefore the number without the last digit of its exponent.
    EXPECT_EQ(FormatFloat(1.0, L"%-300e", buf, FloatTextBufferSize), FloatTextBufferSize - 1);
    EXPECT_EQ(std::wstring(buf).substr(0, 12), L"1.000000e+00");
    buf[0] = L'#';
    EXPECT_EQ(FormatFloat(1.0, L"%f", buf, 0), 0u);
    EXPECT_EQ(buf[0], L'#');
}

// ---- MakeFloatFormat ----

TEST(MakeFloatFormat, builds_the_format_from_the_setting) {
    // A percent sign goes in front, a point is added when the setting has none, and f is appended
    // unless the setting ends in a letter of its own. So "10" becomes "%10.f", a width of 10 with
    // no decimals. Width + precision + 2 may be at most 255: "253" gives 253 + 0 + 2, just
    // allowed.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"0.6", L"%0.6f"},
        {L"0.2", L"%0.2f"},
        {L"10", L"%10.f"},
        {L"", L"%.f"},
        {L"0.3e", L"%0.3e"},
        {L"0.3E", L"%0.3E"},
        {L"0.3g", L"%0.3g"},
        {L"-10.2", L"%-10.2f"},
        {L"0.253", L"%0.253f"},  // 0 + 253 + 2 = 255: the limit
        {L"253", L"%253.f"},
        {L"00000000000000000000000000010", L"%00000000000000000000000000010.f"},  // 29 characters
    };
    for (const auto& [setting, expected] : cases) {
        SCOPED_TRACE(testing::Message() << "setting \"" << setting << "\"");
        wchar_t format[FloatFormatCapacity];
        // A refusal leaves the uninitialized buffer unwritten, so the test must stop here before
        // the next line reads it.
        ASSERT_TRUE(MakeFloatFormat(setting, format, FloatFormatCapacity));
        EXPECT_EQ(std::wstring(format), expected);
    }
}

TEST(MakeFloatFormat, refuses_settings_that_would_overflow_the_float_buffer) {
    // The first two rows are one over the limit: 0 + 254 + 2 = 256 and 254 + 0 + 2 = 256. The row
    // of zeros ends in a harmless width of 10 and is refused for its length alone. In the last row
    // the width is huge, and reading it must not wrap round to a small number that would pass.
    const wchar_t* refused[] = {
        L"0.254",
        L"254",
        L"10.250",
        L"000000000000000000000000000010",  // 30 characters
        L"99999999999999999999.99999999",
    };
    for (const wchar_t* setting : refused) {
        SCOPED_TRACE(testing::Message() << "setting \"" << setting << "\"");
        // The starting text shows that a refusal writes nothing, so a caller that ignores the
        // setting still has its earlier format.
        wchar_t format[FloatFormatCapacity] = L"keep";
        EXPECT_FALSE(MakeFloatFormat(setting, format, FloatFormatCapacity));
        EXPECT_EQ(std::wstring(format), L"keep");
    }
    wchar_t small[5] = L"keep";
    // Five characters and the terminator make 6. The result is refused whole and never cut,
    // because a format missing its last letter would have no conversion.
    EXPECT_FALSE(MakeFloatFormat(L"0.6", small, 5));  // "%0.6f" needs 6
    EXPECT_EQ(std::wstring(small), L"keep");
}

TEST(MakeFloatFormat, its_formats_drive_format_float) {
    wchar_t format[FloatFormatCapacity];
    ASSERT_TRUE(MakeFloatFormat(L"0.2", format, FloatFormatCapacity));
    EXPECT_EQ(Float(1.0 / 3.0, format), L"0.33");
    // Without a point the setting is a width only: 2.5 is rounded to 3 and right-justified in six
    // columns.
    ASSERT_TRUE(MakeFloatFormat(L"6", format, FloatFormatCapacity));
    EXPECT_EQ(Float(2.5, format), L"     3");
    ASSERT_TRUE(MakeFloatFormat(L"0.3e", format, FloatFormatCapacity));
    EXPECT_EQ(Float(1234.5678, format), L"1.235e+003");
    // The widest accepted setting fills the float buffer exactly for a one-digit value.
    ASSERT_TRUE(MakeFloatFormat(L"0.253", format, FloatFormatCapacity));
    // One digit, the point and 253 decimals make 255 characters, which leaves just the terminator.
    // A value with more digits before the point would be cut by FormatFloat.
    EXPECT_EQ(Float(1.0, format), L"1." + std::wstring(253, L'0'));
    ASSERT_TRUE(MakeFloatFormat(L"253", format, FloatFormatCapacity));
    // Here the width sets the length: 252 spaces and one digit are 253 characters.
    EXPECT_EQ(Float(1.0, format), std::wstring(252, L' ') + L"1");
}

}  // namespace
