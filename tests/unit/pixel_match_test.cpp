// The pixel comparisons of PixelSearch and ImageSearch: variation per channel, the order of
// the search, and the transparent parts of a picture.
#include <gtest/gtest.h>

#include "commands/pixel_match.h"

TEST(PixelMatch, VariationBoundsEachChannelAndClampsAtTheEnds) {
    struct Case {
        uint32_t Pixel, Color;
        int Variation;
        bool Matches;
    } cases[] = {
        {0x102030, 0x102030, 0, true},
        {0x102031, 0x102030, 0, false},
        {0xFF102030, 0x102030, 0, true},  // the top byte is not a colour
        {0x152535, 0x102030, 5, true},
        {0x162535, 0x102030, 5, false},   // red 6 off
        {0x0B1B2B, 0x102030, 5, true},
        {0x000000, 0x030303, 10, true},   // the lower bound stops at 0
        {0xFFFFFF, 0xF8F8F8, 10, true},   // and the upper at 255
        {0x00FF00, 0xFF00FF, 255, true},  // 255 matches anything
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelMatches(c.Pixel, c.Color, c.Variation), c.Matches)
            << std::hex << c.Pixel << " vs " << c.Color << " variation " << std::dec << c.Variation;
}

TEST(PixelMatch, ColourSearchGoesRowByRowFromTheTopLeft) {
    // 3 wide, 2 high: the colour at (2,0) and (0,1): row order finds (2,0) first.
    const std::vector<uint32_t> pixels = {1, 2, 7, 7, 5, 6};
    int column = -1, row = -1;
    ASSERT_TRUE(FindColorInPixels(pixels, 3, 2, 7, 0, column, row));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 0);
    EXPECT_FALSE(FindColorInPixels(pixels, 3, 2, 9, 0, column, row));
    EXPECT_FALSE(FindColorInPixels(pixels, 4, 2, 7, 0, column, row));  // too few pixels for the size
}

TEST(PixelMatch, ImageSearchWithTransparentColourAndMask) {
    // A 4x3 screen with the picture {8, 9} at (1,1) and a decoy {8, 0} at (2,0).
    const std::vector<uint32_t> screen = {0, 0, 8, 0,
                                          0, 8, 9, 0,
                                          0, 0, 0, 0};
    const std::vector<uint32_t> picture = {8, 9};
    ImagePattern pattern;
    pattern.Pixels = &picture;
    pattern.Width = 2;
    pattern.Height = 1;
    int column = -1, row = -1;
    ASSERT_TRUE(FindImageInPixels(screen, 4, 3, pattern, column, row));
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);

    // With 9 transparent the decoy at (2,0) matches first.
    pattern.HasTransColor = true;
    pattern.TransColor = 9;
    ASSERT_TRUE(FindImageInPixels(screen, 4, 3, pattern, column, row));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 0);

    // An icon's mask marks its second pixel transparent instead.
    pattern.HasTransColor = false;
    const std::vector<uint32_t> mask = {0, 0xFFFFFF};
    pattern.Mask = &mask;
    ASSERT_TRUE(FindImageInPixels(screen, 4, 3, pattern, column, row));
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 0);

    // A picture larger than the rectangle is never found.
    pattern.Width = 5;
    EXPECT_FALSE(FindImageInPixels(screen, 4, 3, pattern, column, row));
}
