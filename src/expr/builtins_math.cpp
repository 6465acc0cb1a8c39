// The math built-ins. Operands are read as floats (hexadecimal integers allowed, an object
// counts as 0) except where integers keep their exactness (Mod, Abs).
#include <cmath>
#include <cstdint>

#include "expr/builtin_functions.h"
#include "expr/token_helpers.h"

namespace {

// Truncation toward zero after a nudge of 0.2 away from zero: a value meant to be whole
// but held as 11.999999999999998 must not lose a unit. Out-of-range values saturate.
int64_t NudgedInteger(double value) {
    if (std::isnan(value)) return 0;
    value += value > 0 ? 0.2 : -0.2;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(value);
}

double RoundHalfAwayFromZero(double value) {
    return value >= 0.0 ? std::floor(value + 0.5) : std::ceil(value - 0.5);
}

}  // namespace

void BuiltInRound(ExprToken& result, ExprToken* params[], int paramCount) {
    wchar_t* scratch = ScratchOf(result);
    const double value = TokenToFloat(*params[0]);
    const int64_t places = paramCount > 1 ? TokenToInteger(*params[1]) : 0;

    double rounded = value;
    if (places == 0) {
        rounded = RoundHalfAwayFromZero(value);
    } else {
        const double clamped = places > 400 ? 400.0 : places < -400 ? -400.0 : double(places);
        const double multiplier = std::pow(10.0, clamped);
        const double scaled = value * multiplier;
        if (multiplier == 0.0) {
            rounded = 0.0;  // rounding to more places left of the point than a double has
        } else if (std::isfinite(scaled)) {
            rounded = RoundHalfAwayFromZero(scaled) / multiplier;
        }  // beyond the double's precision rounding changes nothing
    }
    if (places <= 0) return ResultInteger(result, NudgedInteger(rounded));

    // "%0.<places>f"; more decimals than the scratch buffer holds would be cut anyway.
    wchar_t format[16] = L"%0.";
    size_t n = 3;
    const int shown = places > 250 ? 250 : int(places);
    if (shown >= 100) format[n++] = wchar_t(L'0' + shown / 100);
    if (shown >= 10) format[n++] = wchar_t(L'0' + shown / 10 % 10);
    format[n++] = wchar_t(L'0' + shown % 10);
    format[n++] = L'f';
    format[n] = L'\0';
    FormatFloat(rounded, format, scratch, ScratchBufferChars);
    ResultText(result, scratch);
}

void BuiltInFloorCeil(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    const bool ceiling = CalledName(result)[0] == L'C' || CalledName(result)[0] == L'c';
    const double value = TokenToFloat(*params[0]);
    ResultInteger(result, NudgedInteger(ceiling ? std::ceil(value) : std::floor(value)));
}

void BuiltInAbs(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    ExprToken& param = *params[0];
    switch (TokenNumericKind(param)) {
    case NumberInteger: {
        const int64_t value = TokenToInteger(param);
        // Negated with wrap-around: the smallest integer has no positive counterpart.
        return ResultInteger(result, value < 0 ? int64_t(0 - uint64_t(value)) : value);
    }
    case NumberFloat:
        return ResultFloat(result, std::fabs(TokenToFloat(param)));
    default:
        return ResultEmpty(result);
    }
}

void BuiltInMod(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    ExprToken& dividend = *params[0];
    ExprToken& divisor = *params[1];
    const NumberClass left = TokenNumericKind(dividend);
    const NumberClass right = TokenNumericKind(divisor);
    if (left == NotNumeric || right == NotNumeric) return ResultEmpty(result);
    if (left == NumberInteger && right == NumberInteger) {
        const int64_t a = TokenToInteger(dividend);
        const int64_t b = TokenToInteger(divisor);
        if (b == 0) return ResultEmpty(result);
        // The processor traps on the smallest integer divided by -1; the remainder is 0.
        return ResultInteger(result, b == -1 ? 0 : a % b);
    }
    const double b = TokenToFloat(divisor);
    if (b == 0.0) return ResultEmpty(result);
    ResultFloat(result, std::fmod(TokenToFloat(dividend), b));
}

void BuiltInSin(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    ResultFloat(result, std::sin(TokenToFloat(*params[0])));
}

void BuiltInCos(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    ResultFloat(result, std::cos(TokenToFloat(*params[0])));
}

void BuiltInTan(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    ResultFloat(result, std::tan(TokenToFloat(*params[0])));
}

void BuiltInASinACos(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    const wchar_t second = CalledName(result)[1];
    const double value = TokenToFloat(*params[0]);
    if (value > 1.0 || value < -1.0) return ResultEmpty(result);
    ResultFloat(result, (second == L'S' || second == L's') ? std::asin(value) : std::acos(value));
}

void BuiltInATan(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    ResultFloat(result, std::atan(TokenToFloat(*params[0])));
}

void BuiltInExp(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    ResultFloat(result, std::exp(TokenToFloat(*params[0])));
}

void BuiltInSqrtLogLn(ExprToken& result, ExprToken* params[], int paramCount) {
    (void)paramCount;
    const wchar_t second = CalledName(result)[1];
    const double value = TokenToFloat(*params[0]);
    if (value < 0.0) return ResultEmpty(result);
    if (second == L'Q' || second == L'q') return ResultFloat(result, std::sqrt(value));
    if (second == L'O' || second == L'o') return ResultFloat(result, std::log10(value));
    ResultFloat(result, std::log(value));
}
