// The option texts of Click (and Send's {Click}) and of Input: click options as a table of
// texts and the position, button, count and kind they give; Input's option letters, its
// match list with doubled commas, and its end keys by virtual key, scan code and Shift.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/click_options.h"
#include "input/input_options.h"

namespace {

constexpr int32_t NG = CoordNotGiven;

// "x y button count kind relative" for comparison: NG as "-".
std::wstring Describe(const ClickOptions& o) {
    auto n = [](int32_t v) { return v == NG ? std::wstring(L"-") : std::to_wstring(v); };
    const wchar_t* kinds[] = {L"down", L"up", L"click"};
    wchar_t button[8];
    swprintf(button, 8, L"%02X", o.Button);
    return n(o.X) + L" " + n(o.Y) + L" " + button + L" " + std::to_wstring(o.Count) + L" " + kinds[int(o.Kind)] +
           (o.Relative ? L" rel" : L"");
}

TEST(ClickOptions, texts_give_position_button_count_and_kind) {
    const struct { const wchar_t* Text; const wchar_t* Expected; } cases[] = {
        {L"", L"- - 9A 1 click"},
        {L"100 200", L"100 200 9A 1 click"},
        {L"100, 200", L"100 200 9A 1 click"},
        {L"  ,100,200", L"100 200 9A 1 click"},
        {L"3", L"- - 9A 3 click"},                       // a single number is the count
        {L"100 200 0", L"100 200 9A 0 click"},           // count 0: the caller only moves
        {L"100 200 2", L"100 200 9A 2 click"},
        {L"Right", L"- - 9B 1 click"},                   // the secondary button
        {L"R 10 20", L"10 20 9B 1 click"},               // "R" is the button, not relative
        {L"left", L"- - 9A 1 click"},
        {L"Middle 5 6", L"5 6 04 1 click"},
        {L"X1", L"- - 05 1 click"},
        {L"X2", L"- - 06 1 click"},
        {L"WheelDown 3", L"- - 9E 3 click"},
        {L"WU", L"- - 9F 1 click"},
        {L"down", L"- - 9A 1 down"},
        {L"Up", L"- - 9A 1 up"},
        {L"U Right", L"- - 9B 1 up"},
        {L"10 10 Rel", L"10 10 9A 1 click rel"},
        {L"-5 -6 relative", L"-5 -6 9A 1 click rel"},
        {L"0x10 0x20", L"16 32 9A 1 click"},
        {L"Zebra 5 5", L"5 5 9A 1 click"},               // other words are ignored
        {L"1 2 3 4", L"1 2 9A 4 click"},                 // the last number is the count
    };
    for (const auto& c : cases) {
        const std::wstring text(c.Text);
        EXPECT_EQ(Describe(ParseClickOptions(text.c_str(), text.size())), c.Expected) << text;
    }
}

TEST(ClickOptions, numbers_of_the_mouse_commands) {
    const struct { const wchar_t* Text; int32_t Expected; } cases[] = {
        {L"", NG}, {L"  ", NG}, {L"12", 12}, {L" 12 ", 12}, {L"-3", -3}, {L"0x1F", 31}, {L"0X10", 16},
        {L"7abc", 7}, {L"99999999999", INT32_MAX},
    };
    for (const auto& c : cases) {
        const std::wstring text(c.Text);
        EXPECT_EQ(ParseMouseNumber(text.c_str(), text.size(), NG), c.Expected) << text;
    }
}

std::wstring DescribeInput(const InputOptions& o) {
    std::wstring s;
    if (!o.BackspaceEdits) s += L"B";
    if (o.CaseSensitive) s += L"C";
    if (o.IgnoreOwnEvents) s += L"I";
    if (o.ModifiedKeystrokes) s += L"M";
    if (o.Visible) s += L"V";
    if (o.MatchAnywhere) s += L"*";
    s += L" L" + std::to_wstring(o.MaxLength) + L" T" + std::to_wstring(o.TimeoutMs);
    return s;
}

TEST(InputOptions, letters_lengths_and_timeouts) {
    const struct { const wchar_t* Text; const wchar_t* Expected; } cases[] = {
        {L"", L" L16383 T0"},
        {L"V", L"V L16383 T0"},
        {L"bcimv*", L"BCIMV* L16383 T0"},
        {L"L5", L" L5 T0"},
        {L"L99999", L" L16383 T0"},   // the buffer's limit
        {L"T2", L" L16383 T2000"},
        {L"T0.5", L" L16383 T500"},
        {L"t1.25V", L"V L16383 T1250"},
        {L"T2B", L"B L16383 T2000"},  // a letter after the number is an option
        {L"T0x2", L" L16383 T2000"},
        {L"L3 T1 *", L"* L3 T1000"},
        {L"Q", L" L16383 T0"},        // unknown letters are ignored
    };
    for (const auto& c : cases) {
        const std::wstring text(c.Text);
        EXPECT_EQ(DescribeInput(ParseInputOptions(text.c_str(), text.size())), c.Expected) << text;
    }
}

TEST(InputOptions, match_list_splits_on_single_commas) {
    const struct { const wchar_t* Text; std::vector<std::wstring> Expected; } cases[] = {
        {L"", {}},
        {L"btw", {L"btw"}},
        {L"btw,by the way", {L"btw", L"by the way"}},
        {L"a,,b", {L"a,b"}},           // a doubled comma is a literal one
        {L",a,,,b,", {L"a,", L"b"}},
        {L"a,,,,b", {L"a,,b"}},
        {L",,,", {L","}},
        {L"x,,", {L"x,"}},
        {L",,", {L","}},
        {L"one,,two,three", {L"one,two", L"three"}},
    };
    for (const auto& c : cases) {
        const std::wstring text(c.Text);
        EXPECT_EQ(ParseMatchList(text.c_str(), text.size()), c.Expected) << text;
    }
}

TEST(InputOptions, end_keys_by_name_character_and_shift) {
    const HKL layout = GetKeyboardLayout(0);
    auto keys = [&](const wchar_t* text) {
        EndKeys k;
        ParseEndKeys(text, wcslen(text), layout, k);
        return k;
    };
    EndKeys k = keys(L"{Enter}{Esc}.a");
    EXPECT_EQ(k.ByVk[VK_RETURN], EndKeyAny);
    EXPECT_EQ(k.ByVk[VK_ESCAPE], EndKeyAny);
    EXPECT_EQ(k.ByVk['A'], EndKeyAny);                       // letters end in either case
    EXPECT_EQ(k.ByVk[VK_OEM_PERIOD], EndKeyWithoutShift);    // "." is the unshifted key
    k = keys(L"?");
    EXPECT_EQ(k.ByVk[VK_OEM_2], EndKeyWithShift);            // "?" is Shift with "/"
    k = keys(L"/?");
    EXPECT_EQ(k.ByVk[VK_OEM_2], EndKeyWithShift | EndKeyWithoutShift);
    k = keys(L"{vk41}{sc01D}");
    EXPECT_EQ(k.ByVk[0x41], EndKeyAny);
    EXPECT_NE(k.BySc[0x01D], 0);
    k = keys(L"{}}");
    EXPECT_EQ(k.ByVk[VK_OEM_6], EndKeyAny);                  // the closing brace's key, named
    k = keys(L"}");
    EXPECT_EQ(k.ByVk[VK_OEM_6], EndKeyWithShift);            // typed: only with Shift
    k = keys(L"{NoSuchKey}{");
    for (int i = 0; i < 256; ++i) EXPECT_EQ(k.ByVk[i], 0) << i;
}

}  // namespace
