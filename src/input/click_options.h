#pragma once
// The options of Click and of Send's {Click ...}: numbers are the position and the count,
// a button name the button, and words starting with D, U or R down only, up only and a
// relative position. No system calls: unit tests feed it tables.
#include <cstddef>
#include <cstdint>

constexpr int32_t CoordNotGiven = INT32_MIN;

enum class ClickKind : uint8_t { Down = 0, Up = 1, DownAndUp = 2 };

struct ClickOptions {
    int32_t X = CoordNotGiven;
    int32_t Y = CoordNotGiven;
    uint8_t Button = 0x9A;  // the primary button
    int32_t Count = 1;
    ClickKind Kind = ClickKind::DownAndUp;
    bool Relative = false;
};

ClickOptions ParseClickOptions(const wchar_t* text, size_t length);

// A coordinate, count or speed argument: "0x" hexadecimal, else decimal; empty is not given.
int32_t ParseMouseNumber(const wchar_t* text, size_t length, int32_t ifEmpty);
