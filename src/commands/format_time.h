#pragma once
// FormatTime, OutputVar [, YYYYMMDDHH24MISS Options, Format]: a time stamp as text, either
// one of the fixed forms (YWeek, YDay, WDay) or rendered by the system's locale-aware date
// and time formatting, with format pictures rewritten for it.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Characters of the result, and of each rewritten picture; a longer rendering is refused
// by the system and contributes nothing.
constexpr size_t FormatTimeBufferSize = 4010;
// A longer format empties the output variable.
constexpr size_t MaxFormatTimeFormatLength = 2000;

// The options that follow the time stamp (or stand alone): "D" and "T" followed by a
// number (decimal or 0x hexadecimal) OR flags for the date and time formatting, "LSys" or
// "L" and a number select the locale, "R" puts the date first in the default form.
struct FormatTimeOptions {
    DWORD DateFlags = 0;
    DWORD TimeFlags = 0;
    LCID Locale = LOCALE_USER_DEFAULT;
    bool DateFlagsGiven = false;
    bool TimeFlagsGiven = false;
    bool Reverse = false;
};
FormatTimeOptions ParseFormatTimeOptions(std::wstring_view options);

// A format picture split for the system: First is rendered by the date formatting when
// FirstIsDate, else by the time formatting; Second (possibly empty) by the other one.
// Runs of characters that are neither letters nor digits are quoted as literal text.
struct PicturePlan {
    std::wstring First;
    std::wstring Second;
    bool FirstIsDate = true;
};
PicturePlan PlanPicture(std::wstring_view picture);

// The ISO 8601 week-numbering year times 100 plus the week (1 to 53) of a valid date.
int IsoYearWeek(const SYSTEMTIME& date);
// Day of the year, 1 to 366.
int DayOfYear(const SYSTEMTIME& date);

// The command's result text; empty for a format over MaxFormatTimeFormatLength characters
// and for a time stamp the system refuses. `now` stands for the current local time when
// the argument gives no time stamp.
std::wstring FormatTime(std::wstring_view timeAndOptions, std::wstring_view format, const SYSTEMTIME& now);
// The same with the current local time.
std::wstring FormatTime(std::wstring_view timeAndOptions, std::wstring_view format);
