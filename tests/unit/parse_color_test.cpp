// Colour parameters: names, "Default" and hexadecimal RRGGBB, as the byte order the
// drawing calls take (blue, green, red from the high byte down).
#include <gtest/gtest.h>

#include "base/parse_color.h"

namespace {

struct ColorCase {
    const wchar_t* Text;
    uint32_t Expected;
};

TEST(ParseColor, NamesDefaultAndHex) {
    const ColorCase cases[] = {
        {L"Black", 0x000000},   {L"white", 0xFFFFFF},    {L"RED", 0x0000FF},      {L"Lime", 0x00FF00},
        {L"Navy", 0x800000},    {L"Fuchsia", 0xFF00FF},  {L"Default", DefaultColor}, {L"FF0000", 0x0000FF},
        {L"0x00FF00", 0x00FF00}, {L"123456", 0x563412},  {L"12Z456", 0x120000},   {L"", 0x000000},
        {L"0x", 0x000000},      {L"1234567", 0x674523},
    };
    for (const ColorCase& c : cases)
        EXPECT_EQ(ParseColor(c.Text), c.Expected) << testing::PrintToString(std::wstring(c.Text));
}

}  // namespace
