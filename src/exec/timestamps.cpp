#include "exec/timestamps.h"

#include <cmath>

namespace {

// A field read from its own characters alone, the way the C runtime reads a short
// integer: leading white space, an optional sign, then digits up to the first other one.
int FieldValue(std::wstring_view text, size_t start, size_t count) {
    if (start >= text.size()) return 0;
    std::wstring_view field = text.substr(start, count);
    size_t i = 0;
    while (i < field.size() && (field[i] == L' ' || (field[i] >= L'\t' && field[i] <= L'\r'))) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == L'-' || field[i] == L'+')) negative = field[i++] == L'-';
    int value = 0;
    for (; i < field.size() && field[i] >= L'0' && field[i] <= L'9'; ++i) value = value * 10 + (field[i] - L'0');
    return negative ? -value : value;
}

uint64_t FromFileTime(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

FILETIME ToFileTime(uint64_t value) {
    FILETIME ft;
    ft.dwLowDateTime = DWORD(value);
    ft.dwHighDateTime = DWORD(value >> 32);
    return ft;
}

// Doubles beyond the 64-bit range would make the conversion undefined; saturating them
// pushes the result outside the calendar, where it is refused anyway.
int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(value);
}

// Windows refuses a day beyond the month's length (30 February); some compatible
// implementations of the call check only for 31, so the month's length is checked here
// too, which keeps the answer the same everywhere.
bool DayFitsMonth(const SYSTEMTIME& time) {
    static constexpr WORD DaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (time.wMonth < 1 || time.wMonth > 12) return true;  // left to the system
    const int year = time.wYear;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return time.wDay <= DaysInMonth[time.wMonth - 1] - (time.wMonth == 2 && !leap ? 1 : 0);
}

}  // namespace

bool TimestampToFileTime(const SYSTEMTIME& time, uint64_t& fileTime) {
    FILETIME ft;
    if (!DayFitsMonth(time) || !SystemTimeToFileTime(&time, &ft)) return false;
    fileTime = FromFileTime(ft);
    return true;
}

bool ParseTimestamp(std::wstring_view text, SYSTEMTIME& time) {
    time = SYSTEMTIME{};
    if (text.size() > 14) text = text.substr(0, 14);
    // The fields are WORDs: a negative or oversized field wraps to a value the system
    // refuses, which is the answer wanted.
    time.wYear = WORD(FieldValue(text, 0, 4));
    time.wMonth = text.size() <= 4 ? 1 : WORD(FieldValue(text, 4, 2));
    time.wDay = text.size() <= 6 ? 1 : WORD(FieldValue(text, 6, 2));
    time.wHour = WORD(FieldValue(text, 8, 2));
    time.wMinute = WORD(FieldValue(text, 10, 2));
    time.wSecond = WORD(FieldValue(text, 12, 2));
    uint64_t fileTime;
    if (!TimestampToFileTime(time, fileTime)) return false;
    // The round trip through the file time is what yields the day of the week.
    FILETIME ft = ToFileTime(fileTime);
    SYSTEMTIME full;
    if (FileTimeToSystemTime(&ft, &full)) time.wDayOfWeek = full.wDayOfWeek;
    return true;
}

bool ParseTimestampOrNow(std::wstring_view text, SYSTEMTIME& time) {
    if (!text.empty()) return ParseTimestamp(text, time);
    // Milliseconds are dropped so that "now" equals the time stamp of now (A_Now).
    GetLocalTime(&time);
    time.wMilliseconds = 0;
    return true;
}

size_t FormatTimestamp(const SYSTEMTIME& time, wchar_t* buffer) {
    // "%04d%02d%02d%02d%02d%02d": every field is a WORD, so the widest text is
    // 5 + 5 * 5 characters; anything beyond the buffer is refused rather than cut.
    const unsigned fields[6] = {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
    wchar_t text[40];
    size_t n = 0;
    for (int i = 0; i < 6; ++i) {
        wchar_t digits[8];
        size_t count = 0;
        unsigned v = fields[i];
        do {
            digits[count++] = wchar_t(L'0' + v % 10);
            v /= 10;
        } while (v);
        for (size_t width = i == 0 ? 4 : 2; count < width;) digits[count++] = L'0';
        while (count) text[n++] = digits[--count];
    }
    if (n >= TimestampBufferSize) {
        buffer[0] = L'\0';
        return 0;
    }
    for (size_t i = 0; i < n; ++i) buffer[i] = text[i];
    buffer[n] = L'\0';
    return n;
}

size_t FormatTimestamp(uint64_t fileTime, wchar_t* buffer) {
    FILETIME ft = ToFileTime(fileTime);
    SYSTEMTIME time;
    if (!FileTimeToSystemTime(&ft, &time)) {
        buffer[0] = L'\0';
        return 0;
    }
    return FormatTimestamp(time, buffer);
}

bool TimestampDifference(std::wstring_view a, std::wstring_view b, int64_t& seconds) {
    SYSTEMTIME ta, tb;
    uint64_t fa, fb;
    if (!ParseTimestampOrNow(a, ta) || !ParseTimestampOrNow(b, tb)) return false;
    if (!TimestampToFileTime(ta, fa) || !TimestampToFileTime(tb, fb)) return false;
    // Both are below 2^63, so the signed difference cannot overflow; C++ division
    // truncates toward zero as wanted.
    seconds = (int64_t(fb) - int64_t(fa)) / FileTimeUnitsPerSecond;
    return true;
}

wchar_t TimeUnitOf(std::wstring_view unitArg) {
    if (unitArg.empty()) return 0;
    switch (unitArg[0]) {
        case L'S': case L's': return L'S';
        case L'M': case L'm': return L'M';
        case L'H': case L'h': return L'H';
        case L'D': case L'd': return L'D';
    }
    return 0;
}

namespace {

int64_t SecondsPerUnit(wchar_t unit) {
    switch (unit) {
        case L'M': return 60;
        case L'H': return 3600;
        case L'D': return 86400;
    }
    return 1;
}

}  // namespace

size_t AddToTimestamp(std::wstring_view contents, double amount, wchar_t unit, wchar_t* buffer) {
    buffer[0] = L'\0';
    SYSTEMTIME time;
    uint64_t fileTime;
    if (!ParseTimestampOrNow(contents, time) || !TimestampToFileTime(time, fileTime)) return 0;
    const double units = double(FileTimeUnitsPerSecond * SecondsPerUnit(unit));
    // Unsigned addition wraps instead of overflowing; a wrapped result is outside the
    // calendar and formats as nothing.
    fileTime += uint64_t(TruncateToInt64(amount * units));
    return FormatTimestamp(fileTime, buffer);
}

bool SubtractTimestamps(std::wstring_view contents, std::wstring_view other, wchar_t unit, int64_t& result) {
    int64_t seconds;
    if (!TimestampDifference(other, contents, seconds)) return false;
    result = seconds / SecondsPerUnit(unit);
    return true;
}
