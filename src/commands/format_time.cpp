/*
 * Turns a timestamp, or the current time, into text by keyword, system format or a picture such as
 * "HH:mm dd". The first argument is split into an optional leading timestamp and option words,
 * which become flags and a locale. Week and day numbers are calculated here, while other output
 * comes from the system's date and time formatters. Since each of those knows only its own
 * elements, a picture is first quoted and cut into a date part and a time part, which are rendered
 * in turn and joined. Input that can't be used gives an empty string.
 */
#include "commands/format_time.h"
#include "base/chars.h"

#include <algorithm>

#include "exec/timestamps.h"
#include "values/number_text.h"

namespace {


inline wchar_t UpperAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - (L'a' - L'A')) : c; }

// The second text must already be in capitals, as only the first is converted; a small letter
// there would never match.
bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view upperB) {
    if (a.size() != upperB.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != upperB[i]) return false;
    return true;
}

std::wstring_view SkipBlanks(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return text.substr(i);
}

// Letters and digits are picture elements or stay as they are; everything else is quoted.
// The system's classification decides, as the formatting functions are the system's too.
inline bool IsLetterOrDigit(wchar_t c) { return IsCharAlphaNumericW(c) != FALSE; }

// NoGroup must stay 0, because PlanPicture tests groups as true or false.
enum PictureGroup { NoGroup = 0, DateGroup = 1, TimeGroup = 2 };

// Case matters here: "M" is the month and belongs to the date, "m" is the minute and belongs to
// the time.
PictureGroup GroupOf(wchar_t c) {
    switch (c) {
        case L'd': case L'M': case L'y': case L'g': return DateGroup;
        case L'h': case L'H': case L'm': case L's': case L't': return TimeGroup;
    }
    return NoGroup;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Weekday (0 Sunday) of 31 December of `year`, by the Gregorian cycle; what decides
// whether the ISO year has 53 weeks.
int WeekdayOfYearEnd(int year) { return (year + year / 4 - year / 100 + year / 400) % 7; }

// An ISO year has 53 weeks when it ends on a Thursday, or begins on one, meaning the year before
// ended on a Wednesday. For 2020 the sum is 2020 + 505 - 20 + 5 = 2510, remainder 4, a Thursday,
// so 53 weeks.
int IsoWeeksInYear(int year) {
    return 52 + (WeekdayOfYearEnd(year) == 4 || WeekdayOfYearEnd(year - 1) == 3 ? 1 : 0);
}

// Appends a rendering into the result buffer; a part the system refuses adds nothing.
void AppendDate(std::wstring& result, LCID locale, DWORD flags, const SYSTEMTIME& time, const wchar_t* picture) {
    wchar_t buffer[FormatTimeBufferSize];
    // The room shrinks by what the result already holds. It never falls below 1, because a size of
    // 0 makes the system return the length it needs without writing anything, and the append would
    // then read an unfilled buffer.
    const size_t room = FormatTimeBufferSize - std::min(result.size(), FormatTimeBufferSize - 1);
    const int n = GetDateFormatW(locale, flags, &time, picture, buffer, int(room));
    // The returned count includes the terminating null, and 0 means failure, so only values above
    // 1 carry text.
    if (n > 1) result.append(buffer, size_t(n - 1));
}

void AppendTime(std::wstring& result, LCID locale, DWORD flags, const SYSTEMTIME& time, const wchar_t* picture) {
    wchar_t buffer[FormatTimeBufferSize];
    const size_t room = FormatTimeBufferSize - std::min(result.size(), FormatTimeBufferSize - 1);
    const int n = GetTimeFormatW(locale, flags, &time, picture, buffer, int(room));
    if (n > 1) result.append(buffer, size_t(n - 1));
}

// Takes values from 0 up. The loop runs at least once, so 0 gives "0"; shorter numbers are filled
// with zeros, so 7 with three digits gives "007".
std::wstring DecimalText(int value, int minDigits) {
    std::wstring digits;
    unsigned v = unsigned(value);
    do {
        digits.insert(digits.begin(), wchar_t(L'0' + v % 10));
        v /= 10;
    } while (v);
    if (int(digits.size()) < minDigits) digits.insert(0, size_t(minDigits) - digits.size(), L'0');
    return digits;
}

}  // namespace

FormatTimeOptions ParseFormatTimeOptions(std::wstring_view options) {
    FormatTimeOptions result;
    size_t i = 0;
    while (i < options.size()) {
        while (i < options.size() && IsBlank(options[i])) ++i;
        const size_t start = i;
        while (i < options.size() && !IsBlank(options[i])) ++i;
        const std::wstring_view word = options.substr(start, i - start);
        // Blanks at the end leave an empty word, which must stop the loop before word[0] is read.
        if (word.empty()) break;
        const std::wstring_view rest = word.substr(1);
        switch (UpperAscii(word[0])) {
            case L'D':
                result.DateFlags |= DWORD(TextToInteger(rest));
                // The "given" marker is kept apart from the value, so that "D0" can switch off the
                // default flags although it adds none. Repeated words combine their bits.
                result.DateFlagsGiven = true;
                break;
            case L'T':
                result.TimeFlags |= DWORD(TextToInteger(rest));
                result.TimeFlagsGiven = true;
                break;
            case L'L':
                // "LSys" in any case selects the system locale; otherwise the text after "L" is
                // read as a locale number.
                if (rest.size() >= 3 && EqualsIgnoringCase(rest.substr(0, 3), L"SYS"))
                    result.Locale = LOCALE_SYSTEM_DEFAULT;
                else
                    result.Locale = LCID(TextToInteger(rest));
                break;
            case L'R':
                result.Reverse = true;
                break;
        }
    }
    return result;
}

// Puts quotes around punctuation and finds where the picture changes between date and time. "HH:mm
// dd" becomes HH':'mm' 'dd, cut before "dd": the first part goes to the time formatter, the second
// to the date formatter.
PicturePlan PlanPicture(std::wstring_view picture) {
    std::wstring out;
    out.reserve(picture.size() * 2 + 2);
    bool literal = false;    // inside the script's own quoted text
    bool autoQuote = false;  // inside a quote this rewriting opened
    PictureGroup firstGroup = NoGroup;
    size_t split = std::wstring::npos;
    const size_t n = picture.size();
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = picture[i];
        if (literal) {
            if (c == L'\'') {
                const bool atEnd = i + 1 >= n;
                const wchar_t next = atEnd ? 0 : picture[i + 1];
                // The script's quote is closed only at the end or before a letter or digit.
                // Closing it before punctuation would at once open another, and two adjacent
                // quotes would read as a quote character.
                if (atEnd || IsLetterOrDigit(next)) {
                    out += c;
                    literal = false;
                } else if (next == L'\'') {
                    // A doubled quote is the quote character inside the literal.
                    out += L"''";
                    ++i;
                } else {
                    // Punctuation follows: keep the quote open for it, as an automatic one.
                    literal = false;
                    autoQuote = true;
                }
            } else {
                out += c;
            }
            continue;
        }
        if (c == L'\'') {
            // Opening the script's literal inside an automatic quote reuses that quote.
            if (!autoQuote) out += c;
            autoQuote = false;
            literal = true;
            continue;
        }
        if (IsLetterOrDigit(c)) {
            if (autoQuote) {
                out += L'\'';
                autoQuote = false;
            }
            // Letters and digits outside both groups are copied but don't influence the split. It
            // is set once, at the first change of group, after any automatic quote was closed, so
            // that quote doesn't span the two parts.
            if (const PictureGroup group = GroupOf(c)) {
                if (!firstGroup)
                    firstGroup = group;
                else if (group != firstGroup && split == std::wstring::npos)
                    split = out.size();
            }
            out += c;
        } else {
            if (!autoQuote) {
                out += L'\'';
                autoQuote = true;
            }
            out += c;
        }
    }
    if (autoQuote) out += L'\'';

    PicturePlan plan;
    // A picture without date or time elements goes to the date formatter.
    plan.FirstIsDate = firstGroup != TimeGroup;
    if (split == std::wstring::npos) {
        plan.First = std::move(out);
    } else {
        plan.First = out.substr(0, split);
        plan.Second = out.substr(split);
    }
    return plan;
}

int DayOfYear(const SYSTEMTIME& date) {
    static constexpr int DaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int month = date.wMonth >= 1 && date.wMonth <= 12 ? date.wMonth : 1;
    // The leap day counts only from March on: 1 March 2024 is 59 + 1 + 1 = 61. A month outside 1
    // to 12 is treated as January, which keeps the table index in range.
    return DaysBeforeMonth[month - 1] + date.wDay + (month > 2 && IsLeapYear(date.wYear) ? 1 : 0);
}

int IsoYearWeek(const SYSTEMTIME& date) {
    int year = date.wYear;
    const int isoWeekday = date.wDayOfWeek == 0 ? 7 : date.wDayOfWeek;  // Monday 1 .. Sunday 7
    // 1 January 2021, a Friday, gives (1 - 5 + 10) / 7 = 0, so it belongs to the last week of
    // 2020, and the result is 202053. 31 December 2018, a Monday, gives (365 - 1 + 10) / 7 = 53,
    // but 2018 has 52 weeks, so it is 201901.
    int week = (DayOfYear(date) - isoWeekday + 10) / 7;
    if (week < 1) {
        --year;
        week = IsoWeeksInYear(year);
    } else if (week > IsoWeeksInYear(year)) {
        ++year;
        week = 1;
    }
    return year * 100 + week;
}

std::wstring FormatTime(std::wstring_view timeAndOptions, std::wstring_view format, const SYSTEMTIME& now) {
    if (format.size() > MaxFormatTimeFormatLength) return std::wstring();

    std::wstring_view arg = SkipBlanks(timeAndOptions);
    if (arg.size() > 255) arg = arg.substr(0, 255);
    SYSTEMTIME time = now;
    std::wstring_view optionText = arg;
    // Only a leading digit marks a timestamp. Otherwise the whole argument is read as options and
    // `now` is used.
    if (!arg.empty() && arg[0] >= L'0' && arg[0] <= L'9') {
        size_t end = 0;
        while (end < arg.size() && !IsBlank(arg[end])) ++end;
        if (!ParseTimestamp(arg.substr(0, end), time)) return std::wstring();
        optionText = SkipBlanks(arg.substr(end));
    }
    FormatTimeOptions options = ParseFormatTimeOptions(optionText);

    std::wstring result;
    const std::wstring_view picture = SkipBlanks(format);
    if (picture.empty()) {
        // These defaults are added only when there is no format, since the system refuses the long
        // date flag together with a picture.
        if (!options.DateFlagsGiven) options.DateFlags |= DATE_LONGDATE;
        if (!options.TimeFlagsGiven) options.TimeFlags |= TIME_NOSECONDS;
        if (options.Reverse) {
            AppendDate(result, options.Locale, options.DateFlags, time, nullptr);
            result += L' ';
            AppendTime(result, options.Locale, options.TimeFlags, time, nullptr);
        } else {
            AppendTime(result, options.Locale, options.TimeFlags, time, nullptr);
            result += L' ';
            AppendDate(result, options.Locale, options.DateFlags, time, nullptr);
        }
        return result;
    }
    if (EqualsIgnoringCase(picture, L"YWEEK")) {
        const int yearWeek = IsoYearWeek(time);
        // Undoes the year * 100 + week packing: 202053 becomes "2020" and "53".
        return DecimalText(yearWeek / 100, 4) + DecimalText(yearWeek % 100, 2);
    }
    if (EqualsIgnoringCase(picture, L"YDAY")) return DecimalText(DayOfYear(time), 1);
    if (EqualsIgnoringCase(picture, L"YDAY0")) return DecimalText(DayOfYear(time), 3);
    // SYSTEMTIME counts from Sunday as 0, the script from Sunday as 1.
    if (EqualsIgnoringCase(picture, L"WDAY")) return DecimalText(time.wDayOfWeek + 1, 1);

    DWORD dateForm = 0;
    if (EqualsIgnoringCase(picture, L"SHORTDATE"))
        dateForm = DATE_SHORTDATE;
    else if (EqualsIgnoringCase(picture, L"LONGDATE"))
        dateForm = DATE_LONGDATE;
    else if (EqualsIgnoringCase(picture, L"YEARMONTH"))
        dateForm = DATE_YEARMONTH;
    if (dateForm) {
        // The three forms exclude each other, so those from the options are cleared before the
        // keyword's own is set; other date flags are kept.
        const DWORD flags = (options.DateFlags & ~DWORD(DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH)) | dateForm;
        AppendDate(result, options.Locale, flags, time, nullptr);
        return result;
    }
    if (EqualsIgnoringCase(picture, L"TIME")) {
        AppendTime(result, options.Locale, options.TimeFlags | (options.TimeFlagsGiven ? 0 : TIME_NOSECONDS), time,
                   nullptr);
        return result;
    }

    const PicturePlan plan = PlanPicture(picture);
    // The rewritten picture must fit the format buffer like the text it renders.
    if (plan.First.size() + plan.Second.size() >= FormatTimeBufferSize) return result;
    auto render = [&](const std::wstring& part, bool asDate) {
        if (part.empty()) return;
        if (asDate)
            AppendDate(result, options.Locale, options.DateFlags, time, part.c_str());
        else
            AppendTime(result, options.Locale, options.TimeFlags, time, part.c_str());
    };
    render(plan.First, plan.FirstIsDate);
    // The second part is by construction of the other kind. It is empty when the picture never
    // changes group, and `render` then skips it.
    render(plan.Second, !plan.FirstIsDate);
    return result;
}

std::wstring FormatTime(std::wstring_view timeAndOptions, std::wstring_view format) {
    // The clock is read once, so all parts of the result show the same moment.
    SYSTEMTIME now;
    GetLocalTime(&now);
    return FormatTime(timeAndOptions, format, now);
}
