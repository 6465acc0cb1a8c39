// The pixel comparisons of PixelSearch and ImageSearch (see pixel_match.h).
#include "commands/pixel_match.h"

namespace {

// For 0x00FF8040, shift 0 gives 64, shift 8 gives 128 and shift 16 gives 255.
int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

}  // namespace

bool PixelMatches(uint32_t pixel, uint32_t color, int variation) {
    // Zero and negative variations both end here with an exact test. The top byte of each value is
    // masked off, so a difference there does not count.
    if (variation <= 0) return (pixel & 0xFFFFFF) == (color & 0xFFFFFF);
    for (int shift = 0; shift <= 16; shift += 8) {
        const int wanted = Channel(color, shift);
        // With 250 wanted and a variation of 10 the channel may be 240 to 255; with 5 wanted it
        // may be 0 to 15.
        const int low = wanted - variation < 0 ? 0 : wanted - variation;
        const int high = wanted + variation > 255 ? 255 : wanted + variation;
        const int actual = Channel(pixel, shift);
        if (actual < low || actual > high) return false;
    }
    return true;
}

bool FindColorInPixels(const std::vector<uint32_t>& pixels, int width, int height, uint32_t color, int variation,
                       int& column, int& row) {
    // The product is taken in size_t because two large int sizes could overflow. The check keeps
    // the index below inside the vector. On false, column and row stay as the caller left them.
    if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * size_t(height)) return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (PixelMatches(pixels[size_t(y) * size_t(width) + size_t(x)], color, variation)) {
                column = x;
                row = y;
                return true;
            }
    return false;
}

bool FindImageInPixels(const std::vector<uint32_t>& screen, int screenWidth, int screenHeight,
                       const ImagePattern& image, int& column, int& row) {
    const int iw = image.Width, ih = image.Height;
    if (!image.Pixels || iw <= 0 || ih <= 0 || iw > screenWidth || ih > screenHeight) return false;
    if (image.Pixels->size() < size_t(iw) * size_t(ih) || screen.size() < size_t(screenWidth) * size_t(screenHeight))
        return false;
    // A mask shorter than the picture's pixels is ignored as a whole, so the lookup by picture
    // index stays within it.
    const bool useMask = image.Mask && image.Mask->size() >= image.Pixels->size();
    const std::vector<uint32_t>& pic = *image.Pixels;
    // A screen 10 rows high and a picture 4 high give tops 0 to 6, so no picture row falls below
    // the screen.
    for (int top = 0; top + ih <= screenHeight; ++top) {
        for (int left = 0; left + iw <= screenWidth; ++left) {
            bool all = true;
            for (int y = 0; y < ih && all; ++y) {
                const size_t picRow = size_t(y) * size_t(iw);
                const size_t screenRow = size_t(top + y) * size_t(screenWidth) + size_t(left);
                for (int x = 0; x < iw; ++x) {
                    const uint32_t p = pic[picRow + size_t(x)];
                    if (PixelMatches(screen[screenRow + size_t(x)], p, image.Variation)) continue;
                    if (useMask && (*image.Mask)[picRow + size_t(x)]) continue;
                    if (image.HasTransColor && (p & 0xFFFFFF) == (image.TransColor & 0xFFFFFF)) continue;
                    all = false;
                    break;
                }
            }
            if (all) {
                column = left;
                row = top;
                return true;
            }
        }
    }
    return false;
}
