#pragma once
// YYYYMMDDHH24MISS local time stamps: reading them into calendar times, writing them back,
// differences in seconds, and the date arithmetic of += and -= with a time unit.
//
// A time stamp is valid when the operating system can turn it into a file time; that one
// test stands for every range check (month 1-12, day within the month, year 1601 on, ...).
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

// Characters of the longest text FormatTimestamp writes ("30828..." has a 5-digit year),
// plus the terminator.
constexpr size_t TimestampBufferSize = 16;

// 100-nanosecond units per time unit letter of += and -=.
constexpr int64_t FileTimeUnitsPerSecond = 10000000;

// Year from the first 4 characters, then month, day, hour, minute, second from two each
// (month and day default to 1, the rest to 0, when the text ends before them). Each field
// reads its own characters alone as a decimal integer. The day of the week is filled in
// when the time is valid. Text beyond 14 characters is ignored; an empty text is invalid.
bool ParseTimestamp(std::wstring_view text, SYSTEMTIME& time);
// As ParseTimestamp, but an empty text means the current local time (whole seconds).
bool ParseTimestampOrNow(std::wstring_view text, SYSTEMTIME& time);

// The 100-nanosecond count of a calendar time; false when the system refuses it.
bool TimestampToFileTime(const SYSTEMTIME& time, uint64_t& fileTime);

// "%04d%02d%02d%02d%02d%02d" into buffer (at least TimestampBufferSize characters).
// Returns the length; 0 and an empty text when the file time has no calendar form.
size_t FormatTimestamp(uint64_t fileTime, wchar_t* buffer);
size_t FormatTimestamp(const SYSTEMTIME& time, wchar_t* buffer);

// (b - a) in whole seconds, truncated toward zero. Empty texts mean now; false when
// either text is invalid (the caller shows "failed" or empties its variable).
bool TimestampDifference(std::wstring_view a, std::wstring_view b, int64_t& seconds);

// The unit of += / -= when the third argument names one: 'S', 'M', 'H' or 'D' from its
// first character (any case); 0 when the argument is empty or names none, which means
// plain arithmetic.
wchar_t TimeUnitOf(std::wstring_view unitArg);

// var += amount, unit: the variable's contents (empty: now) moved by amount units. Writes
// the new time stamp into buffer (TimestampBufferSize) and returns its length; 0 means the
// variable must be emptied (invalid contents, or a result outside the calendar).
size_t AddToTimestamp(std::wstring_view contents, double amount, wchar_t unit, wchar_t* buffer);

// var -= other, unit: TimestampDifference(other, contents) in seconds divided (truncating)
// by the unit's length. false means the variable must be emptied.
bool SubtractTimestamps(std::wstring_view contents, std::wstring_view other, wchar_t unit, int64_t& result);
