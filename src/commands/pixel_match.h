#pragma once
// The comparisons behind PixelSearch and ImageSearch, over pixels already read from the
// screen and the picture (0x00RRGGBB, rows top first): no system calls, so tables of cases
// can test them.
#include <cstdint>
#include <vector>

// Whether each of the pixel's three channels lies within the colour's channel ± variation
// (bounds clamped to 0..255); variation 0 asks for the same 24 bits.
bool PixelMatches(uint32_t pixel, uint32_t color, int variation);

// The first pixel (row by row from the top left) that matches; false when none does.
bool FindColorInPixels(const std::vector<uint32_t>& pixels, int width, int height, uint32_t color, int variation,
                       int& column, int& row);

struct ImagePattern {
    const std::vector<uint32_t>* Pixels = nullptr;
    int Width = 0, Height = 0;
    // An icon's mask (non-zero: the picture is transparent there), or none.
    const std::vector<uint32_t>* Mask = nullptr;
    bool HasTransColor = false;
    uint32_t TransColor = 0;  // 0x00RRGGBB
    int Variation = 0;
};

// The first start position (row by row from the top left) at which the whole picture fits
// and every picture pixel matches the screen pixel under it, or is transparent.
bool FindImageInPixels(const std::vector<uint32_t>& screen, int screenWidth, int screenHeight,
                       const ImagePattern& image, int& column, int& row);
