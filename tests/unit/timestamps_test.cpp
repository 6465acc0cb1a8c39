// YYYYMMDDHH24MISS time stamps: which texts are valid, how short texts default, the
// difference in seconds and the date arithmetic of += and -= with a unit.
#include "exec/timestamps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Parsing and then formatting makes the defaults visible: whatever the text left out shows up in
// the 14 digits. The marker for a refused text can't be confused with a time stamp.
std::wstring Reformat(const wchar_t* text) {
    SYSTEMTIME time;
    if (!ParseTimestamp(text, time)) return L"invalid";
    wchar_t buffer[TimestampBufferSize];
    FormatTimestamp(time, buffer);
    return buffer;
}

// The returned length is checked against the buffer in both outcomes, so a refused addition must
// return 0 and also leave an empty, terminated string.
std::wstring Add(const wchar_t* contents, double amount, wchar_t unit) {
    wchar_t buffer[TimestampBufferSize];
    const size_t n = AddToTimestamp(contents, amount, unit, buffer);
    EXPECT_EQ(n, std::wstring(buffer).size());
    return n ? std::wstring(buffer) : L"(emptied)";
}

// The result is read only after success, since it is not initialized here.
std::wstring Subtract(const wchar_t* contents, const wchar_t* other, wchar_t unit) {
    int64_t result;
    if (!SubtractTimestamps(contents, other, unit, result)) return L"(emptied)";
    return std::to_wstring(result);
}

// The clock is read in local time and cut to a whole second. Going through a file time lets month
// and year ends take care of themselves.
std::wstring NowPlusDays(int days) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    now.wMilliseconds = 0;
    uint64_t fileTime;
    EXPECT_TRUE(TimestampToFileTime(now, fileTime));
    // The product is formed in 64 bits because one day is already 864,000,000,000 units. A
    // negative number of days also works, since unsigned addition wraps around to the earlier
    // time.
    fileTime += uint64_t(int64_t(days) * 86400 * FileTimeUnitsPerSecond);
    wchar_t buffer[TimestampBufferSize];
    FormatTimestamp(fileTime, buffer);
    return buffer;
}

// A missing month or day becomes 01 and a missing hour, minute or second becomes 0, but a field
// that is present must be valid. The three 29 February rows cover the century rule: 1900 is no
// leap year and 2000 is one. The year 1601 is the lower limit because file times start there.
TEST(ParseTimestamp, short_texts_default_and_the_system_decides_validity) {
    const struct {
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {L"2008", L"20080101000000"},
        {L"20080", L"invalid"},  // month "0"
        {L"200802", L"20080201000000"},
        {L"2008021", L"20080201000000"},  // day "1"
        {L"20080209", L"20080209000000"},
        {L"2008020913", L"20080209130000"},
        {L"2008020913054", L"20080209130504"},  // second "4"
        {L"20080209130545", L"20080209130545"},
        {L"20080209130545999", L"20080209130545"},  // beyond 14 characters: ignored
        {L"20080229", L"20080229000000"},
        {L"20070229", L"invalid"},
        {L"19000229", L"invalid"},
        {L"20000229", L"20000229000000"},
        {L"20080431", L"invalid"},
        {L"20081231", L"20081231000000"},
        {L"20081301", L"invalid"},
        {L"20080132", L"invalid"},
        {L"20080101240000", L"invalid"},
        {L"20080101006000", L"invalid"},
        {L"20080101000060", L"invalid"},
        {L"1601", L"16010101000000"},
        {L"1600", L"invalid"},
        {L"", L"invalid"},
        {L"abcd", L"invalid"},
        {L"2008x1", L"invalid"},  // each field alone: month "x1" reads as 0
        {L"20081x", L"20080101000000"},  // month "1x" reads as 1
    };
    for (const auto& c : cases) EXPECT_EQ(Reformat(c.text), c.expected) << c.text;
}

// The text carries no weekday, so it has to be worked out from the date. SYSTEMTIME counts from
// Sunday as 0. The same variable is parsed into twice, so a 6 left over from the first call would
// fail the second check.
TEST(ParseTimestamp, fills_in_the_day_of_the_week) {
    SYSTEMTIME time;
    ASSERT_TRUE(ParseTimestamp(L"20080209", time));
    EXPECT_EQ(time.wDayOfWeek, 6);  // a Saturday
    ASSERT_TRUE(ParseTimestamp(L"20080210", time));
    EXPECT_EQ(time.wDayOfWeek, 0);
}

// The largest 64-bit value is beyond what the system converts to a date, and the buffer starts as
// x so that an untouched buffer would be noticed. Zero is a real time, the first moment of 1601,
// and must not be taken for a missing one.
TEST(FormatTimestamp, is_empty_for_a_file_time_outside_the_calendar) {
    wchar_t buffer[TimestampBufferSize] = L"x";
    EXPECT_EQ(FormatTimestamp(~uint64_t(0), buffer), 0u);
    EXPECT_STREQ(buffer, L"");
    EXPECT_EQ(FormatTimestamp(uint64_t(0), buffer), 14u);
    EXPECT_STREQ(buffer, L"16010101000000");
}

TEST(TimestampDifference, counts_whole_seconds_from_a_to_b) {
    int64_t seconds = 0;
    ASSERT_TRUE(TimestampDifference(L"20000101", L"20000102", seconds));
    EXPECT_EQ(seconds, 86400);
    ASSERT_TRUE(TimestampDifference(L"20000102", L"20000101", seconds));
    EXPECT_EQ(seconds, -86400);
    // One second before midnight to one second after it, so the date change must not add anything.
    ASSERT_TRUE(TimestampDifference(L"20000101235959", L"20000102000001", seconds));
    EXPECT_EQ(seconds, 2);
    // A bad text on either side makes the call fail; both of these have month 13.
    EXPECT_FALSE(TimestampDifference(L"20001301", L"20000101", seconds));
    EXPECT_FALSE(TimestampDifference(L"20000101", L"200013", seconds));
}

TEST(TimestampDifference, empty_text_is_now) {
    // Starting at -1 exposes a call that reports success without storing a result.
    int64_t seconds = -1;
    ASSERT_TRUE(TimestampDifference(L"", L"", seconds));
    EXPECT_LE(seconds, 1);  // two readings of the clock
    EXPECT_GE(seconds, 0);
    // The clock is read here and again inside the call, and fractions of a second are dropped, so
    // the check allows two seconds either way.
    const std::wstring tomorrow = NowPlusDays(1);
    ASSERT_TRUE(TimestampDifference(L"", tomorrow, seconds));
    EXPECT_NEAR(double(seconds), 86400.0, 2.0);
}

// Only the first character counts, so whole words work as well as single letters. Leading spaces
// are not skipped, and an unknown or empty unit gives 0.
TEST(TimeUnitOf, takes_the_first_character_in_any_case) {
    EXPECT_EQ(TimeUnitOf(L"s"), L'S');
    EXPECT_EQ(TimeUnitOf(L"Seconds"), L'S');
    EXPECT_EQ(TimeUnitOf(L"minutes"), L'M');
    EXPECT_EQ(TimeUnitOf(L"H"), L'H');
    EXPECT_EQ(TimeUnitOf(L"days"), L'D');
    EXPECT_EQ(TimeUnitOf(L"x"), 0);
    EXPECT_EQ(TimeUnitOf(L" D"), 0);
    EXPECT_EQ(TimeUnitOf(L""), 0);
}

// Fractions are kept in the sum and dropped only when the time is written out. Adding 59.9 seconds
// therefore shows 59, and taking half a second from midnight shows 23:59:59 of the day before. An
// amount of 1e300 days fits no 64-bit count and has to be refused.
TEST(AddToTimestamp, moves_the_time_by_the_amount_in_units) {
    const struct {
        const wchar_t* contents;
        double amount;
        wchar_t unit;
        const wchar_t* expected;
    } cases[] = {
        {L"20000101", 1, L'D', L"20000102000000"},
        {L"20000101", -1, L'D', L"19991231000000"},
        {L"20000228", 1, L'D', L"20000229000000"},
        {L"20000101", 1.5, L'H', L"20000101013000"},
        {L"20000101", 90, L'M', L"20000101013000"},
        {L"20000101", 59.9, L'S', L"20000101000059"},  // 100-ns units truncated
        {L"20000101", -0.5, L'S', L"19991231235959"},
        {L"2000", 366, L'D', L"20010101000000"},
        {L"20001301", 1, L'D', L"(emptied)"},
        {L"xyz", 1, L'D', L"(emptied)"},
        {L"16010101", -1, L'S', L"(emptied)"},  // before the calendar
        {L"20000101", 1e300, L'D', L"(emptied)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Add(c.contents, c.amount, c.unit), c.expected) << c.contents << L" + " << c.amount << L" " << std::wstring(1, c.unit);
}

// The clock may move to the next second during the call, so the result may equal the reading taken
// before it or the one taken after.
TEST(AddToTimestamp, empty_contents_start_from_now) {
    const std::wstring before = NowPlusDays(1);
    const std::wstring result = Add(L"", 1, L'D');
    const std::wstring after = NowPlusDays(1);
    EXPECT_TRUE(result == before || result == after) << result;
}

// The difference is taken in seconds first and then divided. One day and 23:59:59 is 172799
// seconds, which over 86400 gives 1, while -129600 gives -1 and not -2. A bad text on either side
// gives no number.
TEST(SubtractTimestamps, divides_the_seconds_by_the_unit_truncating) {
    const struct {
        const wchar_t* contents;
        const wchar_t* other;
        wchar_t unit;
        const wchar_t* expected;
    } cases[] = {
        {L"20000102", L"20000101", L'D', L"1"},
        {L"20000102", L"20000101", L'H', L"24"},
        {L"20000102", L"20000101", L'M', L"1440"},
        {L"20000102", L"20000101", L'S', L"86400"},
        {L"20000102235959", L"20000101", L'D', L"1"},
        {L"20000101", L"20000102120000", L'D', L"-1"},  // -1.5 days toward zero
        {L"20010101", L"20000101", L'D', L"366"},
        {L"20001301", L"20000101", L'D', L"(emptied)"},
        {L"20000101", L"20001301", L'D', L"(emptied)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Subtract(c.contents, c.other, c.unit), c.expected) << c.contents << L" - " << c.other;
}

}  // namespace
