#include "values/number_text.h"
#include "base/chars.h"

#include <cstring>

namespace {

// ---------------------------------------------------------------------------------------
// Characters

// The C white-space set, fixed here so the runtime's locale tables cannot widen it.
inline bool IsWhite(wchar_t c) { return c == L' ' || (c >= 9 && c <= 13); }
inline bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
inline int HexDigitValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}
inline bool IsHexDigit(wchar_t c) { return HexDigitValue(c) >= 0; }

// Where a text ends. Both forms also stop at a NUL so that a view and the same text read
// up to its terminator always agree.
struct NulEnd {
    bool At(const wchar_t* p) const { return *p == 0; }
};
struct ViewEnd {
    const wchar_t* end;
    bool At(const wchar_t* p) const { return p == end || *p == 0; }
};
inline ViewEnd EndOf(std::wstring_view text) { return ViewEnd{text.data() + text.size()}; }

// ---------------------------------------------------------------------------------------
// Classification and integers

template <class End>
NumberClass Classify(const wchar_t* p, End end, bool allowNegative, bool allowEmpty,
                     bool allowPoint, bool allowTrailing) {
    while (!end.At(p) && IsBlank(*p)) ++p;
    if (end.At(p)) return allowEmpty ? NumberInteger : NotNumeric;
    if (*p == L'-') {
        if (!allowNegative) return NotNumeric;
        ++p;
    } else if (*p == L'+') {
        ++p;
    }
    bool hex = false;
    if (!end.At(p) && *p == L'0' && !end.At(p + 1) && (p[1] == L'x' || p[1] == L'X') &&
        !end.At(p + 2) && IsHexDigit(p[2])) {
        hex = true;
        p += 2;
    }
    bool digits = false, point = false;
    for (; !end.At(p); ++p) {
        const wchar_t c = *p;
        if (IsBlank(c)) break;
        if (c == L'.') {
            if (!allowPoint || point || hex) return NotNumeric;
            point = true;
            continue;
        }
        if (hex ? IsHexDigit(c) : IsDigit(c)) {
            digits = true;
            continue;
        }
        if (allowTrailing) return digits ? (point ? NumberFloat : NumberInteger) : NotNumeric;
        // An exponent is only recognised after a point and a digit, so 1e5 stays text.
        if ((c == L'e' || c == L'E') && point && digits) {
            const wchar_t* q = p + 1;
            if (!end.At(q) && (*q == L'+' || *q == L'-')) ++q;
            if (end.At(q) || !IsDigit(*q)) return NotNumeric;
            p = q;  // the loop steps over that digit
            continue;
        }
        return NotNumeric;
    }
    if (!end.At(p) && !allowTrailing) {
        while (!end.At(p) && IsBlank(*p)) ++p;
        if (!end.At(p)) return NotNumeric;
    }
    if (!digits) return NotNumeric;
    return point ? NumberFloat : NumberInteger;
}

// The first hexadecimal digit after "0x" when the text is hexadecimal by IsHexNumber.
template <class End>
const wchar_t* HexDigitsStart(const wchar_t* p, End end) {
    while (!end.At(p) && IsBlank(*p)) ++p;
    if (!end.At(p) && (*p == L'+' || *p == L'-')) ++p;
    if (end.At(p) || *p != L'0') return nullptr;
    ++p;
    if (end.At(p) || (*p != L'x' && *p != L'X')) return nullptr;
    ++p;
    if (end.At(p) || !IsHexDigit(*p)) return nullptr;
    return p;
}

inline int64_t SaturateSigned(uint64_t magnitude, bool overflow, bool negative) {
    if (negative) {
        if (overflow || magnitude > (uint64_t(1) << 63)) return INT64_MIN;
        return int64_t(0 - magnitude);
    }
    if (overflow || magnitude > uint64_t(INT64_MAX)) return INT64_MAX;
    return int64_t(magnitude);
}

template <class End>
int64_t ParseInteger(const wchar_t* p, End end) {
    const wchar_t* hexDigits = HexDigitsStart(p, end);
    while (!end.At(p) && IsWhite(*p)) ++p;
    bool negative = false;
    if (!end.At(p) && (*p == L'+' || *p == L'-')) {
        negative = *p == L'-';
        ++p;
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    if (hexDigits) {
        for (p = hexDigits; !end.At(p); ++p) {
            const int v = HexDigitValue(*p);
            if (v < 0) break;
            if (magnitude >> 60) overflow = true;
            magnitude = (magnitude << 4) | unsigned(v);
        }
    } else {
        constexpr uint64_t Tenth = UINT64_MAX / 10;  // 1844674407370955161, remainder 5
        for (; !end.At(p) && IsDigit(*p); ++p) {
            const unsigned d = unsigned(*p - L'0');
            if (magnitude >= Tenth && (magnitude > Tenth || d > 5)) overflow = true;
            if (!overflow) magnitude = magnitude * 10 + d;
        }
    }
    return SaturateSigned(magnitude, overflow, negative);
}

// ---------------------------------------------------------------------------------------
// Wide arithmetic shared by reading and writing floats

// hi:lo divided by d; hi must be below d (short division), so the quotient fits 32 bits.
inline uint32_t Div64By32(uint32_t hi, uint32_t lo, uint32_t d, uint32_t* remainder) {
#if defined(__i386__) || defined(__x86_64__)
    uint32_t q, r;
    __asm__("divl %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    *remainder = r;
    return q;
#else
    const uint64_t n = (uint64_t(hi) << 32) | lo;
    *remainder = uint32_t(n % d);
    return uint32_t(n / d);
#endif
}

constexpr uint32_t Pow10U32[10] = {1,      10,      100,      1000,      10000,
                                   100000, 1000000, 10000000, 100000000, 1000000000};
constexpr uint32_t Pow5U32[14] = {1,       5,        25,        125,       625,
                                  3125,    15625,    78125,     390625,    1953125,
                                  9765625, 48828125, 244140625, 1220703125};

// An unsigned integer of fixed capacity, little-endian 32-bit limbs, kept without high
// zero limbs. The largest value needed is about 2^2700 (an 800-digit mantissa scaled by
// a power of five); the capacity leaves room and growth beyond it is dropped rather than
// written out of bounds.
struct BigNum {
    static constexpr int Capacity = 100;
    uint32_t limb[Capacity];
    int count = 0;

    void Set(uint64_t v) {
        count = 0;
        if (v) limb[count++] = uint32_t(v);
        if (v >> 32) limb[count++] = uint32_t(v >> 32);
    }
    void MulAdd(uint32_t factor, uint32_t addend) {
        uint64_t carry = addend;
        for (int i = 0; i < count; ++i) {
            const uint64_t t = uint64_t(limb[i]) * factor + carry;
            limb[i] = uint32_t(t);
            carry = t >> 32;
        }
        if (carry && count < Capacity) limb[count++] = uint32_t(carry);
    }
    void MulPow5(int64_t e) {
        for (; e >= 13; e -= 13) MulAdd(Pow5U32[13], 0);
        if (e > 0) MulAdd(Pow5U32[e], 0);
    }
    // Divides in place; returns the remainder.
    uint32_t DivSmall(uint32_t d) {
        uint32_t r = 0;
        for (int i = count - 1; i >= 0; --i) limb[i] = Div64By32(r, limb[i], d, &r);
        while (count && !limb[count - 1]) --count;
        return r;
    }
    // Divides by 5^e in steps; true when anything was left over (the quotient is inexact).
    bool DivPow5(int64_t e) {
        bool inexact = false;
        for (; e >= 13; e -= 13) inexact |= DivSmall(Pow5U32[13]) != 0;
        if (e > 0) inexact |= DivSmall(Pow5U32[e]) != 0;
        return inexact;
    }
    void ShiftLeft(int bits) {
        if (!count || bits <= 0) return;
        const int words = bits / 32, rest = bits % 32;
        int top = count + words + (rest ? 1 : 0);
        if (top > Capacity) top = Capacity;
        for (int i = top - 1; i >= 0; --i) {
            const int src = i - words;
            uint32_t v = 0;
            if (src >= 0 && src < count) v = limb[src] << rest;
            if (rest && src - 1 >= 0 && src - 1 < count) v |= limb[src - 1] >> (32 - rest);
            limb[i] = v;
        }
        count = top;
        while (count && !limb[count - 1]) --count;
    }
    int BitLength() const {
        if (!count) return 0;
        return 32 * (count - 1) + (32 - __builtin_clz(limb[count - 1]));
    }
    bool AnyBitBelow(int bits) const {
        const int words = bits / 32;
        for (int i = 0; i < words && i < count; ++i)
            if (limb[i]) return true;
        const int rest = bits % 32;
        return rest && words < count && (limb[words] & ((uint32_t(1) << rest) - 1));
    }
    // 64 bits starting at bit `from` (bits above the number read as zero).
    uint64_t BitsFrom(int from) const {
        uint64_t v = 0;
        for (int b = 0; b < 64; b += 32) {
            const int at = from + b, word = at / 32, shift = at % 32;
            uint64_t part = 0;
            if (word < count) part = limb[word] >> shift;
            if (shift && word + 1 < count) part |= uint64_t(limb[word + 1]) << (32 - shift);
            v |= (part & 0xFFFFFFFFu) << b;
        }
        return v;
    }
};

// ---------------------------------------------------------------------------------------
// Text to double

inline double DoubleFromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
constexpr uint64_t InfinityBits = uint64_t(0x7FF) << 52;

// The double nearest to (q + a little when sticky) * 2^exp2, ties to even. q is not zero.
uint64_t RoundToDoubleBits(uint64_t q, bool sticky, int64_t exp2) {
    const int lz = __builtin_clzll(q);
    q <<= lz;
    exp2 -= lz;
    int64_t lead = exp2 + 63;  // exponent of the leading bit
    if (lead > 1023) return InfinityBits;
    if (lead < -1075) return 0;  // below half the smallest subnormal
    // Bits of q dropped: 11 for a normal number, more in the subnormal range.
    const int drop = lead >= -1022 ? 11 : int(11 + (-1022 - lead));
    uint64_t mantissa, rest, half;
    if (drop >= 64) {
        mantissa = 0;
        rest = q;
        half = uint64_t(1) << 63;
    } else {
        mantissa = q >> drop;
        rest = q & ((uint64_t(1) << drop) - 1);
        half = uint64_t(1) << (drop - 1);
    }
    if (rest > half || (rest == half && (sticky || (mantissa & 1)))) ++mantissa;
    if (lead >= -1022) {
        if (mantissa >> 53) {
            mantissa >>= 1;
            if (++lead > 1023) return InfinityBits;
        }
        return (uint64_t(lead + 1023) << 52) | (mantissa & ((uint64_t(1) << 52) - 1));
    }
    // Subnormal: exponent field 0; a carry into bit 52 lands on the smallest normal.
    return mantissa;
}

uint64_t BigToDoubleBits(const BigNum& x, bool sticky, int64_t exp2) {
    const int bits = x.BitLength();
    if (bits <= 64) return RoundToDoubleBits(x.BitsFrom(0), sticky, exp2);
    const int shift = bits - 64;
    return RoundToDoubleBits(x.BitsFrom(shift), sticky || x.AnyBitBelow(shift), exp2 + shift);
}

// The significant digits of a decimal text. Beyond 800 digits only whether anything
// non-zero followed matters: a halfway point between two doubles never has more than
// 768 significant digits, so the rounding decision cannot change.
struct DecimalMantissa {
    static constexpr int MaxDigits = 800;
    char digit[MaxDigits + 1];
    int count = 0;
    int64_t exp10 = 0;  // value = digits * 10^exp10
    bool sticky = false;

    void IntegerDigit(wchar_t c) {
        if (!count && c == L'0') return;
        if (count < MaxDigits) {
            digit[count++] = char(c);
        } else {
            ++exp10;
            sticky |= c != L'0';
        }
    }
    void FractionDigit(wchar_t c) {
        if (!count && c == L'0') {
            --exp10;
            return;
        }
        if (count < MaxDigits) {
            digit[count++] = char(c);
            --exp10;
        } else {
            sticky |= c != L'0';
        }
    }

    uint64_t ToDoubleBits(int64_t exponent) {
        if (!count) return 0;
        if (sticky) {
            digit[count++] = '1';  // stands for the non-zero digits dropped after it
            --exp10;
        } else {
            while (digit[count - 1] == '0') {
                --count;
                ++exp10;
            }
        }
        const int64_t e = exp10 + exponent;
        const int64_t lead = count - 1 + e;  // decimal exponent of the leading digit
        if (lead > 309) return InfinityBits;
        if (lead < -325) return 0;
        BigNum x;
        x.count = 0;
        int at = 0, chunk = count % 9 ? count % 9 : 9;
        while (at < count) {
            uint32_t v = 0;
            for (int i = 0; i < chunk; ++i) v = v * 10 + uint32_t(digit[at + i] - '0');
            if (x.count)
                x.MulAdd(Pow10U32[chunk], v);
            else
                x.Set(v);
            at += chunk;
            chunk = 9;
        }
        if (e >= 0) {
            x.MulPow5(e);  // and the factor 2^e goes into the exponent
            return BigToDoubleBits(x, false, e);
        }
        // digits / 10^k = digits * 2^s / 5^k * 2^(-s-k): shift first so that the quotient
        // keeps at least 65 bits. The bit count of 5^k is over-estimated, never under.
        const int64_t k = -e;
        const int64_t fiveBits = (k * 2321928095LL) / 1000000000LL + 1;
        int64_t s = fiveBits + 66 - x.BitLength();
        if (s < 0) s = 0;
        x.ShiftLeft(int(s));
        const bool inexact = x.DivPow5(k);
        return BigToDoubleBits(x, inexact, -s - k);
    }
};

template <class End>
double ParseFloat(const wchar_t* p, End end) {
    if (HexDigitsStart(p, end)) return double(ParseInteger(p, end));
    while (!end.At(p) && IsWhite(*p)) ++p;
    bool negative = false;
    if (!end.At(p) && (*p == L'+' || *p == L'-')) {
        negative = *p == L'-';
        ++p;
    }
    DecimalMantissa m;
    bool anyDigit = false;
    for (; !end.At(p) && IsDigit(*p); ++p) {
        anyDigit = true;
        m.IntegerDigit(*p);
    }
    if (!end.At(p) && *p == L'.') {
        for (++p; !end.At(p) && IsDigit(*p); ++p) {
            anyDigit = true;
            m.FractionDigit(*p);
        }
    }
    if (!anyDigit) return 0.0;
    int64_t exponent = 0;
    if (!end.At(p) && (*p == L'e' || *p == L'E')) {
        const wchar_t* q = p + 1;
        bool expNegative = false;
        if (!end.At(q) && (*q == L'+' || *q == L'-')) {
            expNegative = *q == L'-';
            ++q;
        }
        // Far beyond any double's range; stops the count from overflowing.
        constexpr int64_t ExponentCap = 1000000000;
        for (; !end.At(q) && IsDigit(*q); ++q)
            if (exponent < ExponentCap) exponent = exponent * 10 + (*q - L'0');
        if (expNegative) exponent = -exponent;
    }
    uint64_t bits = m.ToDoubleBits(exponent);
    if (negative) bits |= uint64_t(1) << 63;
    return DoubleFromBits(bits);
}

// ---------------------------------------------------------------------------------------
// Double to text

// Text written into a caller's buffer, cut at its room.
struct BoundedOut {
    wchar_t* buf;
    size_t room;  // characters, the terminator excluded
    size_t len = 0;

    bool Full() const { return len >= room; }
    void Put(wchar_t c) {
        if (len < room) buf[len++] = c;
    }
    void Repeat(wchar_t c, size_t n) {
        while (n && len < room) {
            buf[len++] = c;
            --n;
        }
    }
    void Chars(const char* s, size_t n) {
        for (size_t i = 0; i < n && len < room; ++i) buf[len++] = wchar_t(static_cast<unsigned char>(s[i]));
    }
};

// The exact decimal expansion of a double's magnitude, produced on demand: d[0] is a
// zero kept in front so that rounding can always carry into it, the integer digits
// follow (d[0..intLen-1]), then the fraction digits. Every binary fraction ends in
// decimal too, after at most 1074 digits, so the whole expansion fits.
struct DigitSeq {
    static constexpr int Capacity = 1120;
    static constexpr int FractionLimbs = 35;  // 1074 fraction bits, rounded up to limbs
    char d[Capacity];
    int len = 1;
    int intLen = 1;
    bool done = true;  // no further non-zero digit exists
    // Fraction still to expand, as a fixed-point number of fracCount limbs (the binary
    // point above the top limb); limbs below fracLow are zero.
    uint32_t frac[FractionLimbs];
    int fracLow = 0, fracCount = 0;

    void AppendUnsigned(uint64_t v) {
        char tmp[20];
        int n = 0;
        do {
            tmp[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        while (n) d[len++] = tmp[--n];
    }

    void AppendBig(BigNum& x) {
        // Nine digits at a time, lowest first; at most 309 digits.
        uint32_t chunks[40];
        int n = 0;
        while (x.count && n < 40) chunks[n++] = x.DivSmall(Pow10U32[9]);
        if (!n) return;
        AppendUnsigned(chunks[n - 1]);
        for (int i = n - 2; i >= 0; --i) {
            uint32_t v = chunks[i];
            for (int j = 8; j >= 0; --j) {
                d[len + j] = char('0' + v % 10);
                v /= 10;
            }
            len += 9;
        }
    }

    // value = m * 2^e2, m below 2^53.
    void InitFinite(uint64_t m, int e2) {
        d[0] = '0';
        len = intLen = 1;
        done = true;
        fracCount = fracLow = 0;
        if (!m) return;
        if (e2 >= 0) {
            if (e2 <= 11) {
                AppendUnsigned(m << e2);
            } else {
                BigNum x;
                x.Set(m);
                x.ShiftLeft(e2);
                AppendBig(x);
            }
            intLen = len;
            return;
        }
        const int k = -e2;  // fraction bits
        const uint64_t whole = k < 64 ? m >> k : 0;
        const uint64_t fraction = k < 64 ? m & ((uint64_t(1) << k) - 1) : m;
        if (whole) AppendUnsigned(whole);
        intLen = len;
        if (!fraction) return;
        fracCount = (k + 31) / 32;
        const int shift = 32 * fracCount - k;
        for (int i = 0; i < fracCount; ++i) frac[i] = 0;
        const uint64_t low = fraction << shift;
        frac[0] = uint32_t(low);
        if (fracCount > 1) frac[1] = uint32_t(low >> 32);
        if (fracCount > 2 && shift) frac[2] = uint32_t(fraction >> (64 - shift));
        fracLow = 0;
        while (!frac[fracLow]) ++fracLow;
        done = false;
    }

    // Infinity and NaN as the system runtime shows them: "1#INF" and so on, read as digits.
    void InitWord(const char* word) {
        d[0] = '0';
        len = 1;
        while (*word) d[len++] = *word++;
        intLen = 2;
        done = true;
    }

    // Nine more fraction digits.
    void Generate() {
        uint32_t carry = 0;
        for (int i = fracLow; i < fracCount; ++i) {
            const uint64_t t = uint64_t(frac[i]) * Pow10U32[9] + carry;
            frac[i] = uint32_t(t);
            carry = uint32_t(t >> 32);
        }
        for (int j = 8; j >= 0; --j) {
            d[len + j] = char('0' + carry % 10);
            carry /= 10;
        }
        len += 9;
        while (fracLow < fracCount && !frac[fracLow]) ++fracLow;
        if (fracLow == fracCount) done = true;
    }
    bool CanGrow() const { return !done && len + 9 <= Capacity; }

    char At(int i) {
        while (i >= len && CanGrow()) Generate();
        return i < len ? d[i] : '0';
    }

    // Index of the first non-zero digit, or -1 for zero.
    int FirstNonZero() {
        for (int i = 0;; ++i) {
            while (i >= len && CanGrow()) Generate();
            if (i >= len) return -1;
            if (d[i] != '0') return i;
        }
    }

    // Keeps the digits before index r, rounded half away from zero on the digit at r.
    // Letters of the infinity and NaN words round like digits (the runtime's "1.#J").
    void RoundAt(int r) {
        const char next = At(r);
        if (r < len) len = r;
        done = true;
        if (next < '5') return;
        int i = r - 1;
        while (i > 0 && d[i] == '9') d[i--] = '0';
        ++d[i];
    }
};

struct Conversion {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    size_t width = 0;
    int precision = -1;  // -1: none given
    wchar_t letter = 0;  // 0 when the format ended inside the conversion
};

// The pieces of one formatted number: sign, integer digits, point, fraction digits and
// the zeros after them, exponent. Widths are applied when the pieces are written.
struct NumberPieces {
    char sign = 0;
    const char* intDigits = "0";
    int intCount = 1;
    bool point = false;
    const char* fracDigits = "";
    int fracCount = 0;
    size_t fracZeros = 0;
    char exponent[8];
    int expCount = 0;
};

// Fraction digits [from, from + wanted) as stored digits plus implied trailing zeros.
void SetFraction(DigitSeq& seq, int from, int wanted, NumberPieces& out) {
    int stored = seq.len - from;
    if (stored > wanted) stored = wanted;
    if (stored < 0) stored = 0;
    out.fracDigits = seq.d + from;
    out.fracCount = stored;
    out.fracZeros = size_t(wanted - stored);
}

void SetIntegerPart(DigitSeq& seq, NumberPieces& out) {
    int first = 0;
    while (first < seq.intLen - 1 && seq.d[first] == '0') ++first;
    out.intDigits = seq.d + first;
    out.intCount = seq.intLen - first;
}

void SetExponent(int x, bool upper, NumberPieces& out) {
    // At least three digits, as the system runtime writes them.
    char* e = out.exponent;
    e[0] = upper ? 'E' : 'e';
    e[1] = x < 0 ? '-' : '+';
    unsigned v = unsigned(x < 0 ? -x : x);
    e[2] = char('0' + v / 100 % 10);
    e[3] = char('0' + v / 10 % 10);
    e[4] = char('0' + v % 10);
    out.expCount = 5;
}

void FixedPieces(DigitSeq& seq, int precision, bool alt, NumberPieces& out) {
    seq.RoundAt(seq.intLen + precision);
    SetIntegerPart(seq, out);
    SetFraction(seq, seq.intLen, precision, out);
    out.point = precision > 0 || alt;
}

// The first significant digit after rounding to `significant` digits, or -1 for zero.
int RoundSignificant(DigitSeq& seq, int significant) {
    int first = seq.FirstNonZero();
    if (first < 0) return -1;
    seq.RoundAt(first + significant);
    if (first > 0 && seq.d[first - 1] != '0') --first;  // 9.99 became 10.0
    return first;
}

void ExponentPieces(DigitSeq& seq, int first, int precision, bool alt, bool upper,
                    NumberPieces& out) {
    int x = 0;
    if (first >= 0) {
        x = seq.intLen - 1 - first;
        out.intDigits = seq.d + first;
        out.intCount = 1;
        SetFraction(seq, first + 1, precision, out);
    } else {
        out.fracZeros = size_t(precision);
    }
    out.point = precision > 0 || alt;
    SetExponent(x, upper, out);
}

void GeneralPieces(DigitSeq& seq, int precision, bool alt, bool upper, NumberPieces& out) {
    if (precision == 0) precision = 1;
    const int first = RoundSignificant(seq, precision);
    const int x = first >= 0 ? seq.intLen - 1 - first : 0;
    if (x < precision && x >= -4) {
        const int fraction = precision - 1 - x;
        SetIntegerPart(seq, out);
        SetFraction(seq, seq.intLen, fraction, out);
        out.point = fraction > 0 || alt;
    } else {
        ExponentPieces(seq, first, precision - 1, alt, upper, out);
    }
    if (!alt) {
        out.fracZeros = 0;
        while (out.fracCount && out.fracDigits[out.fracCount - 1] == '0') --out.fracCount;
        out.point = out.fracCount > 0;
    }
}

void WriteNumber(double value, const Conversion& c, BoundedOut& out) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = bits >> 63;
    const int biased = int((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
    const bool finite = biased != 0x7FF;

    DigitSeq seq;
    if (!finite)
        seq.InitWord(!fraction ? "1#INF" : negative ? "1#IND" : "1#QNAN");
    else if (!biased)
        seq.InitFinite(fraction, -1074);
    else
        seq.InitFinite(fraction | (uint64_t(1) << 52), biased - 1075);

    NumberPieces p;
    p.sign = negative ? '-' : c.plus ? '+' : c.space ? ' ' : 0;
    const int precision = c.precision < 0 ? 6 : c.precision;
    const bool upper = c.letter == L'E' || c.letter == L'G';
    // The runtime never adds a lone point to infinity or NaN.
    const bool altPoint = c.alt && finite;
    switch (c.letter) {
    case L'f':
    case L'F':
        FixedPieces(seq, precision, altPoint, p);
        break;
    case L'e':
    case L'E':
        ExponentPieces(seq, RoundSignificant(seq, precision + 1), precision, altPoint, upper, p);
        break;
    default:
        GeneralPieces(seq, precision, c.alt, upper, p);
        break;
    }

    const size_t total = (p.sign ? 1 : 0) + size_t(p.intCount) + (p.point ? 1 : 0) +
                         size_t(p.fracCount) + p.fracZeros + size_t(p.expCount);
    const size_t pad = c.width > total ? c.width - total : 0;
    if (!c.left && !c.zero) out.Repeat(L' ', pad);
    if (p.sign) out.Put(wchar_t(p.sign));
    if (!c.left && c.zero) out.Repeat(L'0', pad);
    out.Chars(p.intDigits, size_t(p.intCount));
    if (p.point) out.Put(L'.');
    out.Chars(p.fracDigits, size_t(p.fracCount));
    out.Repeat(L'0', p.fracZeros);
    out.Chars(p.exponent, size_t(p.expCount));
    if (c.left) out.Repeat(L' ', pad);
}

// Reads a conversion after its "%"; returns the position after its letter.
const wchar_t* ReadConversion(const wchar_t* p, Conversion& c) {
    for (;; ++p) {
        if (*p == L'-') c.left = true;
        else if (*p == L'+') c.plus = true;
        else if (*p == L' ') c.space = true;
        else if (*p == L'#') c.alt = true;
        else if (*p == L'0') c.zero = true;
        else break;
    }
    // Widths and precisions past any buffer only cost time; cap them.
    constexpr int Cap = 1000000;
    for (; IsDigit(*p); ++p)
        if (c.width < size_t(Cap)) c.width = c.width * 10 + size_t(*p - L'0');
    if (*p == L'.') {
        c.precision = 0;
        for (++p; IsDigit(*p); ++p)
            if (c.precision < Cap) c.precision = c.precision * 10 + (*p - L'0');
    }
    for (;;) {
        if (*p == L'l' || *p == L'L' || *p == L'h' || *p == L'w') {
            ++p;
        } else if (*p == L'I') {
            ++p;
            if ((p[0] == L'6' && p[1] == L'4') || (p[0] == L'3' && p[1] == L'2')) p += 2;
        } else {
            break;
        }
    }
    if (!*p) return p;
    c.letter = *p;
    return p + 1;
}

inline bool IsFloatLetter(wchar_t c) {
    return c == L'f' || c == L'F' || c == L'e' || c == L'E' || c == L'g' || c == L'G';
}

}  // namespace

// ---------------------------------------------------------------------------------------

NumberClass ClassifyNumber(const wchar_t* text, NumberSyntax syntax) {
    if (!text) return (syntax & AllowEmpty) ? NumberInteger : NotNumeric;
    return Classify(text, NulEnd{}, syntax & AllowNegative, syntax & AllowEmpty, syntax & AllowPoint,
                    syntax & AllowTrailingText);
}

NumberClass ClassifyNumber(std::wstring_view text, NumberSyntax syntax) {
    return Classify(text.data(), EndOf(text), syntax & AllowNegative, syntax & AllowEmpty, syntax & AllowPoint,
                    syntax & AllowTrailingText);
}

namespace {

constexpr NumberSyntax SignIf(bool allowNegative) { return allowNegative ? AllowNegative : NumberPlain; }

}  // namespace

bool IsPureInteger(const wchar_t* text, bool allowNegative) {
    return ClassifyNumber(text, SignIf(allowNegative)) == NumberInteger;
}
bool IsPureInteger(std::wstring_view text, bool allowNegative) {
    return ClassifyNumber(text, SignIf(allowNegative)) == NumberInteger;
}
bool IsPureNumber(const wchar_t* text, bool allowNegative) {
    return ClassifyNumber(text, SignIf(allowNegative) | AllowPoint) != NotNumeric;
}
bool IsPureNumber(std::wstring_view text, bool allowNegative) {
    return ClassifyNumber(text, SignIf(allowNegative) | AllowPoint) != NotNumeric;
}

bool IsHexNumber(const wchar_t* text) { return text && HexDigitsStart(text, NulEnd{}); }
bool IsHexNumber(std::wstring_view text) { return HexDigitsStart(text.data(), EndOf(text)); }

int64_t TextToInteger(const wchar_t* text) { return text ? ParseInteger(text, NulEnd{}) : 0; }
int64_t TextToInteger(std::wstring_view text) { return ParseInteger(text.data(), EndOf(text)); }

double TextToFloat(const wchar_t* text) { return text ? ParseFloat(text, NulEnd{}) : 0.0; }
double TextToFloat(std::wstring_view text) { return ParseFloat(text.data(), EndOf(text)); }

size_t FormatInteger(int64_t value, wchar_t integerFormat, wchar_t* buffer, size_t bufferSize) {
    if (!buffer || !bufferSize) return 0;
    wchar_t tmp[24];
    int at = 24;
    const bool hex = integerFormat == L'h' || integerFormat == L'H';
    // Upper-case hex shows the two's complement; the other forms show a sign and magnitude.
    const bool minus = value < 0 && integerFormat != L'H';
    uint64_t magnitude = minus ? 0 - uint64_t(value) : uint64_t(value);
    if (hex) {
        const char* digits = integerFormat == L'H' ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            tmp[--at] = wchar_t(digits[magnitude & 15]);
            magnitude >>= 4;
        } while (magnitude);
        tmp[--at] = L'x';
        tmp[--at] = L'0';
    } else {
        // 64-bit division is a library call on this target: peel nine digits at a time
        // with 32-bit steps until the rest fits 32 bits.
        while (magnitude >> 32) {
            const uint32_t hi = uint32_t(magnitude >> 32), lo = uint32_t(magnitude);
            const uint32_t qHi = hi / Pow10U32[9];
            uint32_t r;
            const uint32_t qLo = Div64By32(hi % Pow10U32[9], lo, Pow10U32[9], &r);
            magnitude = (uint64_t(qHi) << 32) | qLo;
            for (int i = 0; i < 9; ++i) {
                tmp[--at] = wchar_t(L'0' + r % 10);
                r /= 10;
            }
        }
        uint32_t v = uint32_t(magnitude);
        do {
            tmp[--at] = wchar_t(L'0' + v % 10);
            v /= 10;
        } while (v);
    }
    if (minus) tmp[--at] = L'-';
    size_t n = size_t(24 - at);
    if (n > bufferSize - 1) n = bufferSize - 1;
    for (size_t i = 0; i < n; ++i) buffer[i] = tmp[at + int(i)];
    buffer[n] = L'\0';
    return n;
}

size_t FormatFloat(double value, const wchar_t* format, wchar_t* buffer, size_t bufferSize) {
    if (!buffer || !bufferSize) return 0;
    if (!format) format = DefaultFloatFormat;
    BoundedOut out{buffer, bufferSize - 1};
    bool valueUsed = false;
    for (const wchar_t* p = format; *p && !out.Full();) {
        if (*p != L'%') {
            out.Put(*p++);
            continue;
        }
        if (p[1] == L'%') {
            out.Put(L'%');
            p += 2;
            continue;
        }
        Conversion c;
        const wchar_t* after = ReadConversion(p + 1, c);
        if (!valueUsed && IsFloatLetter(c.letter)) {
            WriteNumber(value, c, out);
            valueUsed = true;
        } else {
            // There is only one value, and only floating conversions can show it.
            for (; p < after; ++p) out.Put(*p);
        }
        p = after;
    }
    buffer[out.len] = L'\0';
    return out.len;
}

bool MakeFloatFormat(std::wstring_view setting, wchar_t* format, size_t formatSize) {
    size_t n = 0;
    while (n < setting.size() && setting[n]) ++n;
    setting = setting.substr(0, n);
    if (setting.size() >= 30) return false;
    const int64_t whole = TextToInteger(setting);
    const size_t point = setting.find(L'.');
    const int64_t afterPoint = point == std::wstring_view::npos ? 0 : TextToInteger(setting.substr(point + 1));
    int64_t sum;
    if (__builtin_add_overflow(whole, afterPoint, &sum)) {
        if (whole > 0) return false;  // far too wide; a hugely negative sum passes the test
    } else if (sum > 255 - 2) {
        return false;
    }
    const bool addPoint = point == std::wstring_view::npos;
    const bool addF = ClassifyNumber(setting, ScriptNumber | AllowEmpty) != NotNumeric;
    const size_t need = 1 + setting.size() + (addPoint ? 1 : 0) + (addF ? 1 : 0) + 1;
    if (!format || formatSize < need) return false;
    size_t at = 0;
    format[at++] = L'%';
    for (wchar_t c : setting) format[at++] = c;
    if (addPoint) format[at++] = L'.';
    if (addF) format[at++] = L'f';
    format[at] = L'\0';
    return true;
}
