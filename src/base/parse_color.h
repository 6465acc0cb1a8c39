#pragma once
// Colour parameters (transparency, GUI, menu, splash and progress colours): one of the
// sixteen HTML basic colour names or "Default" (any case), else hexadecimal RRGGBB with an
// optional "0x", read up to the first character that is not a hexadecimal digit.
#include <cstdint>
#include <string_view>

constexpr uint32_t DefaultColor = 0xFF000000u;  // the system's own colour

// The colour as a COLORREF (blue, green, red from the high byte down; DefaultColor for
// "Default"). Callers pass the option's first word.
uint32_t ParseColor(std::wstring_view text);
