// The date and time variables. The calendar ones share one snapshot of the local time so
// that parts read one after another (A_Hour, A_Min, A_Sec in one expression) describe the
// same moment.
#include "app/time_vars.h"

#include <windows.h>

#include <cwchar>

#include "exec/timestamps.h"
#include "values/builtin_var_text.h"
#include "values/builtin_vars.h"
#include "values/number_text.h"

namespace builtin_vars {

namespace {

// Upper bounds for the sizing call: date parts and names can change between it and the
// writing call.
constexpr size_t DatePartBound = 6;
constexpr size_t DateNameRoom = 64;

struct TimeSnapshot {
    SYSTEMTIME Local{};
    DWORD TakenAt = 0;
    bool Taken = false;
};

const SYSTEMTIME& Snapshot(bool forceRefresh) {
    static TimeSnapshot snapshot;
    const DWORD now = ::GetTickCount();
    if (forceRefresh || !snapshot.Taken || now - snapshot.TakenAt > 50) {
        GetLocalTime(&snapshot.Local);
        snapshot.TakenAt = now;
        snapshot.Taken = true;
    }
    return snapshot.Local;
}

// Zero-padded to `width` digits (wider values keep all their digits).
size_t PutPadded(wchar_t* buffer, unsigned value, unsigned width) {
    wchar_t digits[12];
    size_t count = 0;
    do {
        digits[count++] = wchar_t(L'0' + value % 10);
        value /= 10;
    } while (value && count < 10);
    while (count < width && count < 10) digits[count++] = L'0';
    for (size_t i = 0; i < count; ++i) buffer[i] = digits[count - 1 - i];
    buffer[count] = L'\0';
    return count;
}

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DayOfYear(const SYSTEMTIME& time) {
    static constexpr unsigned DaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const unsigned month = (time.wMonth >= 1 && time.wMonth <= 12) ? time.wMonth : 1;
    return DaysBefore[month - 1] + time.wDay + (month > 2 && IsLeapYear(time.wYear) ? 1 : 0);
}

// Weekday with Monday 1 to Sunday 7, as ISO weeks count.
unsigned IsoWeekday(unsigned dayOfWeekFromSunday) { return dayOfWeekFromSunday == 0 ? 7 : dayOfWeekFromSunday; }

// Weeks in an ISO year: 53 when it starts on a Thursday, or on a Wednesday in a leap year.
unsigned IsoWeeksInYear(unsigned year) {
    // Weekday (0 = Sunday) of January 1st, by Zeller-style arithmetic on the Gregorian calendar.
    const unsigned y = year - 1;
    const unsigned jan1 = (1 + 5 * (y % 4) + 4 * (y % 100) + 6 * (y % 400)) % 7;
    return (jan1 == 4 || (jan1 == 3 && IsLeapYear(year))) ? 53 : 52;
}

}  // namespace

// A_YYYY/A_Year, A_MM/A_Mon, A_DD/A_MDay, A_Hour, A_Min, A_Sec: by letters 2 and 3.
size_t GetDatePart(wchar_t* buffer, const wchar_t* name) {
    if (!buffer) return DatePartBound;
    const SYSTEMTIME& now = Snapshot(false);
    switch (NameLetter(name, 2)) {
    case L'Y': return PutPadded(buffer, now.wYear, 1);
    case L'H': return PutPadded(buffer, now.wHour, 2);
    case L'S': return PutPadded(buffer, now.wSecond, 2);
    case L'D': return PutPadded(buffer, now.wDay, 2);
    case L'M':
        switch (NameLetter(name, 3)) {
        case L'I': return PutPadded(buffer, now.wMinute, 2);
        case L'D': return PutPadded(buffer, now.wDay, 2);
        default: return PutPadded(buffer, now.wMonth, 2);  // A_MM, A_Mon
        }
    default:
        buffer[0] = L'\0';
        return 0;
    }
}

size_t GetMSec(wchar_t* buffer, const wchar_t*) {
    if (!buffer) return DatePartBound;
    return PutPadded(buffer, Snapshot(true).wMilliseconds, 3);
}

size_t GetWDay(wchar_t* buffer, const wchar_t*) {
    if (!buffer) return DatePartBound;
    return PutPadded(buffer, Snapshot(false).wDayOfWeek + 1u, 1);
}

size_t GetYDay(wchar_t* buffer, const wchar_t*) {
    if (!buffer) return DatePartBound;
    return PutPadded(buffer, DayOfYear(Snapshot(false)), 1);
}

size_t GetYWeek(wchar_t* buffer, const wchar_t*) {
    if (!buffer) return DatePartBound;
    const SYSTEMTIME& now = Snapshot(false);
    unsigned year = now.wYear;
    const int ordinal = int(DayOfYear(now));
    int week = (ordinal - int(IsoWeekday(now.wDayOfWeek)) + 10) / 7;
    if (week < 1) {
        --year;
        week = int(IsoWeeksInYear(year));
    } else if (week > int(IsoWeeksInYear(year))) {
        ++year;
        week = 1;
    }
    const size_t length = PutPadded(buffer, year, 4);
    return length + PutPadded(buffer + length, unsigned(week), 2);
}

// A_MMMM, A_MMM, A_DDDD, A_DDD: the name is its own date format picture.
size_t GetDateName(wchar_t* buffer, const wchar_t* name) {
    if (!buffer) return DateNameRoom - 1;
    const wchar_t* picture = L"MMMM";
    const bool day = NameLetter(name, 2) == L'D';
    const bool abbreviated = NameLetter(name, 5) == L'\0';
    if (day) picture = abbreviated ? L"ddd" : L"dddd";
    else picture = abbreviated ? L"MMM" : L"MMMM";
    wchar_t text[DateNameRoom];
    const SYSTEMTIME& now = Snapshot(false);
    if (GetDateFormatW(LOCALE_USER_DEFAULT, 0, &now, picture, text, int(DateNameRoom)) <= 0) text[0] = L'\0';
    return PutText(buffer, text);
}

// A_Now, A_NowUTC: by letter 5.
size_t GetNow(wchar_t* buffer, const wchar_t* name) {
    if (!buffer) return TimestampBufferSize - 1;
    SYSTEMTIME time;
    if (NameLetter(name, 5) == L'U') GetSystemTime(&time);
    else time = Snapshot(false);
    wchar_t text[TimestampBufferSize];
    FormatTimestamp(time, text);
    return PutText(buffer, text);
}

size_t GetTickCount(wchar_t* buffer, const wchar_t*) {
    // The 32-bit counter that every other interval of the program is measured with.
    return PutFormatted(buffer, int64_t(::GetTickCount()));
}

// Without the input hooks there is no count of physical input of its own, so
// A_TimeIdlePhysical reads the system's count as A_TimeIdle does.
size_t GetTimeIdle(wchar_t* buffer, const wchar_t*) {
    using LastInputFn = BOOL(WINAPI*)(PLASTINPUTINFO);
    static const LastInputFn lastInput = reinterpret_cast<LastInputFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32"), "GetLastInputInfo")));
    if (!buffer) return MaxIntegerTextLength;
    LASTINPUTINFO info{};
    info.cbSize = sizeof(info);
    if (!lastInput || !lastInput(&info)) return PutText(buffer, L"");
    return PutFormatted(buffer, int64_t(DWORD(::GetTickCount() - info.dwTime)));
}

}  // namespace builtin_vars

namespace {

using namespace builtin_vars;

// The rows this module registers.
constexpr BuiltInVarRow Rows[] = {
    {L"A_DD",               GetDatePart},
    {L"A_DDD",              GetDateName},
    {L"A_DDDD",             GetDateName},
    {L"A_Hour",             GetDatePart},
    {L"A_MDay",             GetDatePart},
    {L"A_Min",              GetDatePart},
    {L"A_MM",               GetDatePart},
    {L"A_MMM",              GetDateName},
    {L"A_MMMM",             GetDateName},
    {L"A_Mon",              GetDatePart},
    {L"A_MSec",             GetMSec},
    {L"A_Now",              GetNow},
    {L"A_NowUTC",           GetNow},
    {L"A_Sec",              GetDatePart},
    {L"A_TickCount",        GetTickCount},
    {L"A_TimeIdle",         GetTimeIdle},
    {L"A_TimeIdlePhysical", GetTimeIdle},
    {L"A_WDay",             GetWDay},
    {L"A_YDay",             GetYDay},
    {L"A_Year",             GetDatePart},
    {L"A_YWeek",            GetYWeek},
    {L"A_YYYY",             GetDatePart},
};

}  // namespace

void RegisterTimeVariables() { RegisterBuiltInVars(Rows); }
