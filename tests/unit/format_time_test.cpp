// FormatTime: the fixed forms exactly, the picture rewriting (quoting and the date/time
// split), options, and the locale forms compared with what the system renders for the
// same time, locale and flags.
#include "commands/format_time.h"

#include <gtest/gtest.h>

#include <string>

#include "exec/timestamps.h"

namespace {

SYSTEMTIME At(const wchar_t* stamp) {
    SYSTEMTIME time{};
    EXPECT_TRUE(ParseTimestamp(stamp, time)) << stamp;
    return time;
}

std::wstring SystemDate(LCID locale, DWORD flags, const SYSTEMTIME& time, const wchar_t* picture) {
    wchar_t buffer[FormatTimeBufferSize];
    const int n = GetDateFormatW(locale, flags, &time, picture, buffer, int(FormatTimeBufferSize));
    return n > 1 ? std::wstring(buffer, size_t(n - 1)) : std::wstring();
}

std::wstring SystemTime(LCID locale, DWORD flags, const SYSTEMTIME& time, const wchar_t* picture) {
    wchar_t buffer[FormatTimeBufferSize];
    const int n = GetTimeFormatW(locale, flags, &time, picture, buffer, int(FormatTimeBufferSize));
    return n > 1 ? std::wstring(buffer, size_t(n - 1)) : std::wstring();
}

// A fixed "current time" (a Tuesday afternoon) so results do not depend on the clock.
const SYSTEMTIME Now = [] {
    SYSTEMTIME t{};
    t.wYear = 2011;
    t.wMonth = 3;
    t.wDay = 15;
    t.wDayOfWeek = 2;
    t.wHour = 16;
    t.wMinute = 7;
    t.wSecond = 8;
    return t;
}();

TEST(FormatTime, fixed_forms_are_locale_independent) {
    const struct {
        const wchar_t *stamp, *format, *expected;
    } cases[] = {
        {L"20080209", L"YDay0", L"040"},
        {L"20080209", L"YDay", L"40"},
        {L"20081231", L"YDay", L"366"},
        {L"20080210", L"WDay", L"1"},  // a Sunday
        {L"20080209", L"WDay", L"7"},
        {L"20080209", L"yday0", L"040"},
        {L"20080209", L"  YDay0", L"040"},  // leading blanks of the format are skipped
        {L"20080209", L"YWeek", L"200806"},
        {L"20000101", L"YWeek", L"199952"},
        {L"20050101", L"YWeek", L"200453"},
        {L"20041231", L"YWeek", L"200453"},
        {L"20081229", L"YWeek", L"200901"},
        {L"20100103", L"YWeek", L"200953"},
        {L"20091231", L"YWeek", L"200953"},
        {L"20260101", L"YWeek", L"202601"},
        {L"20080209130545", L"yyyy-MM-dd HH:mm:ss", L"2008-02-09 13:05:45"},
        {L"20080209130545", L"yyyyMMddHHmmss", L"20080209130545"},
        {L"20080209130545", L"'Stamp:' yyyy", L"Stamp: 2008"},
        {L"20080209130545", L"d/M/yy H.m.s", L"9/2/08 13.5.45"},
        {L"20080209130545", L"HH'h'mm", L"13h05"},
        {L"20081301", L"yyyy", L""},  // an invalid time stamp gives nothing
    };
    for (const auto& c : cases) EXPECT_EQ(FormatTime(c.stamp, c.format, Now), c.expected) << c.stamp << L" " << c.format;
}

TEST(FormatTime, without_a_time_stamp_the_current_time_is_used) {
    EXPECT_EQ(FormatTime(L"", L"yyyyMMddHHmmss", Now), L"20110315160708");
    EXPECT_EQ(FormatTime(L"  ", L"YDay", Now), L"74");
    // Text that does not start with a digit is options only.
    EXPECT_EQ(FormatTime(L"R", L"yyyyMMdd", Now), L"20110315");
    EXPECT_EQ(FormatTime(L"L1033 WDay", L"WDay", Now), L"3");
}

TEST(FormatTime, empty_format_is_time_without_seconds_then_the_long_date) {
    const SYSTEMTIME t = At(L"20080209130545");
    const std::wstring time = SystemTime(LOCALE_USER_DEFAULT, TIME_NOSECONDS, t, nullptr);
    const std::wstring date = SystemDate(LOCALE_USER_DEFAULT, DATE_LONGDATE, t, nullptr);
    ASSERT_FALSE(time.empty());
    ASSERT_FALSE(date.empty());
    EXPECT_EQ(FormatTime(L"20080209130545", L"", Now), time + L" " + date);
    EXPECT_EQ(FormatTime(L"20080209130545 R", L"", Now), date + L" " + time);
    EXPECT_EQ(FormatTime(L"", L"", Now), SystemTime(LOCALE_USER_DEFAULT, TIME_NOSECONDS, Now, nullptr) + L" " +
                                             SystemDate(LOCALE_USER_DEFAULT, DATE_LONGDATE, Now, nullptr));
    // Flags given replace the defaults: T0 shows the seconds, D1 the short date.
    EXPECT_EQ(FormatTime(L"20080209130545 T0 D1", L"", Now),
              SystemTime(LOCALE_USER_DEFAULT, 0, t, nullptr) + L" " +
                  SystemDate(LOCALE_USER_DEFAULT, DATE_SHORTDATE, t, nullptr));
}

TEST(FormatTime, named_locale_forms) {
    const SYSTEMTIME t = At(L"20080209130545");
    EXPECT_EQ(FormatTime(L"20080209130545", L"ShortDate", Now), SystemDate(LOCALE_USER_DEFAULT, DATE_SHORTDATE, t, nullptr));
    EXPECT_EQ(FormatTime(L"20080209130545", L"longdate", Now), SystemDate(LOCALE_USER_DEFAULT, DATE_LONGDATE, t, nullptr));
    EXPECT_EQ(FormatTime(L"20080209130545", L"YearMonth", Now), SystemDate(LOCALE_USER_DEFAULT, DATE_YEARMONTH, t, nullptr));
    // The form replaces a short/long/year-month flag given as an option.
    EXPECT_EQ(FormatTime(L"20080209130545 D2", L"ShortDate", Now), SystemDate(LOCALE_USER_DEFAULT, DATE_SHORTDATE, t, nullptr));
    EXPECT_EQ(FormatTime(L"20080209130545", L"Time", Now), SystemTime(LOCALE_USER_DEFAULT, TIME_NOSECONDS, t, nullptr));
    EXPECT_EQ(FormatTime(L"20080209130545 T0", L"Time", Now), SystemTime(LOCALE_USER_DEFAULT, 0, t, nullptr));
    EXPECT_NE(FormatTime(L"20080209130545", L"ShortDate", Now), L"");
}

TEST(FormatTime, pictures_render_through_the_system_with_locale_and_flags) {
    const SYSTEMTIME t = At(L"20080209130545");
    EXPECT_EQ(FormatTime(L"20080209130545", L"dddd, MMMM d", Now),
              SystemDate(LOCALE_USER_DEFAULT, 0, t, L"dddd', 'MMMM' 'd"));
    EXPECT_EQ(FormatTime(L"20080209130545", L"h:mm tt", Now), SystemTime(LOCALE_USER_DEFAULT, 0, t, L"h':'mm' 'tt"));
    EXPECT_EQ(FormatTime(L"20080209130545 L1031", L"dddd d. MMMM", Now),
              SystemDate(1031, 0, t, L"dddd' 'd'. 'MMMM"));
    EXPECT_EQ(FormatTime(L"20080209130545 LSys", L"MMMM", Now), SystemDate(LOCALE_SYSTEM_DEFAULT, 0, t, L"MMMM"));
    // Date then time: each part through its own function, nothing between them.
    EXPECT_EQ(FormatTime(L"20080209130545", L"ddd h:mm tt", Now),
              SystemDate(LOCALE_USER_DEFAULT, 0, t, L"ddd' '") + SystemTime(LOCALE_USER_DEFAULT, 0, t, L"h':'mm' 'tt"));
    // Flags collected from the options go to the system as they are, even where it
    // refuses them for a picture.
    EXPECT_EQ(FormatTime(L"20080209130545 D2", L"dddd", Now), SystemDate(LOCALE_USER_DEFAULT, 2, t, L"dddd"));
}

TEST(FormatTime, format_length_limit) {
    // Short literal runs: some system versions cut long renderings or cannot take long
    // quoted runs, so the expectation is what the system makes of the same picture.
    std::wstring longest;
    while (longest.size() < MaxFormatTimeFormatLength) longest += L"d-";
    ASSERT_EQ(longest.size(), MaxFormatTimeFormatLength);
    const SYSTEMTIME t = At(L"20080209");
    const PicturePlan plan = PlanPicture(longest);
    ASSERT_TRUE(plan.Second.empty());
    const std::wstring rendered = FormatTime(L"20080209", longest, Now);
    EXPECT_EQ(rendered, SystemDate(LOCALE_USER_DEFAULT, 0, t, plan.First.c_str()));
    EXPECT_EQ(rendered.substr(0, 6), L"9-9-9-");
    EXPECT_EQ(FormatTime(L"20080209", longest + L"d", Now), L"");
}

TEST(FormatTimeOptions, letters_and_numbers) {
    FormatTimeOptions o = ParseFormatTimeOptions(L"D0x10 t4 L1033 r");
    EXPECT_EQ(o.DateFlags, 0x10u);
    EXPECT_EQ(o.TimeFlags, 4u);
    EXPECT_TRUE(o.DateFlagsGiven && o.TimeFlagsGiven && o.Reverse);
    EXPECT_EQ(o.Locale, 1033u);

    o = ParseFormatTimeOptions(L"d1\td2  lsys x99");
    EXPECT_EQ(o.DateFlags, 3u);
    EXPECT_FALSE(o.TimeFlagsGiven);
    EXPECT_EQ(o.Locale, LCID(LOCALE_SYSTEM_DEFAULT));

    o = ParseFormatTimeOptions(L"");
    EXPECT_EQ(o.Locale, LCID(LOCALE_USER_DEFAULT));
    EXPECT_FALSE(o.DateFlagsGiven || o.TimeFlagsGiven || o.Reverse);
}

TEST(PlanPicture, quotes_punctuation_and_splits_date_from_time) {
    const struct {
        const wchar_t* picture;
        const wchar_t *first, *second;
        bool firstIsDate;
    } cases[] = {
        {L"yyyy-MM-dd HH:mm", L"yyyy'-'MM'-'dd' '", L"HH':'mm", true},
        {L"HH:mm dddd", L"HH':'mm' '", L"dddd", false},
        {L"dd.MM.yyyy", L"dd'.'MM'.'yyyy", L"", true},
        {L"yyyy-", L"yyyy'-'", L"", true},
        {L"xyz", L"xyz", L"", true},  // no picture letters: rendered as a date
        {L"'Week' d", L"'Week 'd", L"", true},
        {L"d 'o''clock' h", L"d' o''clock '", L"h", true},
        {L"'hh' yyyy", L"'hh 'yyyy", L"", true},  // letters in literal text do not count
        {L"H'h'mm", L"H'h'mm", L"", false},
        {L"M-'x'", L"M'-x'", L"", true},
        {L"yyyy1 h2", L"yyyy1' '", L"h2", true},
        {L"h d m y", L"h' '", L"d' 'm' 'y", false},  // only the first switch splits
    };
    for (const auto& c : cases) {
        const PicturePlan plan = PlanPicture(c.picture);
        EXPECT_EQ(plan.First, c.first) << c.picture;
        EXPECT_EQ(plan.Second, c.second) << c.picture;
        EXPECT_EQ(plan.FirstIsDate, c.firstIsDate) << c.picture;
    }
}

TEST(DayOfYear, counts_leap_days) {
    EXPECT_EQ(DayOfYear(At(L"20080301")), 61);
    EXPECT_EQ(DayOfYear(At(L"20070301")), 60);
    EXPECT_EQ(DayOfYear(At(L"20000101")), 1);
}

}  // namespace
