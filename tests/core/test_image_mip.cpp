// Mip chains: sizes, alpha-weighted colour and the one-pixel-wide levels.
#include "core/image_mip.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

TEST(ImageMip, ChainSizes)
{
    struct Case {
        int w, h;
        long long pixels;
    } cases[] = {
        {1, 1, 1},
        {4, 1, 7},
        {5, 3, 18},
        {2, 2, 5},
        {256, 64, 256 * 64 + 128 * 32 + 64 * 16 + 32 * 8 + 16 * 4 + 8 * 2 + 4 + 2 + 1},
        {1, 8, 15},
        {0, 0, 1},
        {-1, 4, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(img_chain_pixels(c.w, c.h), c.pixels) << c.w << "x" << c.h;
    EXPECT_EQ(img_chain_bytes(4, 1, 3), 21);
    EXPECT_EQ(img_chain_bytes(5, 3, 4), 72);
    // Sizes from a file that would overflow the byte count are refused.
    EXPECT_EQ(img_chain_bytes(65536, 65536, 4), -1);
    EXPECT_EQ(img_chain_bytes(INT_MAX, INT_MAX, 1), -1);
    EXPECT_EQ(img_chain_bytes(30000, 30000, 3), -1);
}

namespace {

std::vector<unsigned char> rgba_quad(std::initializer_list<unsigned char> px)
{
    std::vector<unsigned char> v(px);
    v.resize(5 * 4, 0xEE);  // room for the 1x1 level
    return v;
}

}  // namespace

TEST(ImageMip, AlphaWeightedColour)
{
    struct Case {
        std::vector<unsigned char> px;
        int flags;
        unsigned char out[4];
    } cases[] = {
        // All transparent: plain average of the colours.
        {rgba_quad({40, 0, 0, 0, 80, 0, 0, 0, 120, 4, 0, 0, 160, 8, 0, 0}), 0, {100, 3, 0, 0}},
        // One visible pixel: its colour, alpha averaged or the maximum.
        {rgba_quad({200, 100, 50, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0, {200, 100, 50, 63}},
        {rgba_quad({200, 100, 50, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), IMG_MIP_MAX_ALPHA, {200, 100, 50, 255}},
        // All opaque: plain average.
        {rgba_quad({1, 2, 3, 255, 2, 2, 3, 255, 3, 2, 3, 255, 4, 2, 3, 255}), 0, {2, 2, 3, 255}},
        // Weighted: (100*1 + 200*3) / 4 = 175.
        {rgba_quad({100, 0, 0, 1, 200, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}), 0, {175, 0, 0, 1}},
    };
    for (Case& c : cases) {
        img_mip_step(c.px.data(), 2, 2, 4, c.flags);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(c.px[16 + i], c.out[i]) << "flags " << c.flags << " channel " << i;
    }
}

TEST(ImageMip, LinesAndOddSides)
{
    // A 4x1 RGB line halves in pairs: 4x1, 2x1, 1x1.
    std::vector<unsigned char> line = {10, 0, 0, 20, 0, 0, 30, 0, 0, 50, 0, 0};
    line.resize(21, 0xEE);
    img_mips_rgb(line.data(), 4, 1);
    EXPECT_EQ(line[12], 15);
    EXPECT_EQ(line[15], 40);
    EXPECT_EQ(line[18], 27);

    // A column of two RGBA pixels uses the pair rule: one visible pixel keeps
    // its colour.
    std::vector<unsigned char> col = {9, 9, 9, 0, 100, 50, 25, 128, 0, 0, 0, 0};
    img_mip_step(col.data(), 1, 2, 4, 0);
    EXPECT_EQ(col[8], 100);
    EXPECT_EQ(col[11], 64);

    // 5x3 grey: the last column and row are dropped, 2x1 then 1x1.
    std::vector<unsigned char> g(18, 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 5; x++)
            g[y * 5 + x] = (unsigned char)(x * 10 + y * 100);
    img_mips(g.data(), 5, 3, 1, IMG_MIP_MAX_ALPHA);
    EXPECT_EQ(g[15], (0 + 10 + 100 + 110) / 4);
    EXPECT_EQ(g[16], (20 + 30 + 120 + 130) / 4);
    EXPECT_EQ(g[17], (g[15] + g[16]) / 2);
}

TEST(ImageMip, WidenKeepsTheWholeChain)
{
    std::vector<unsigned char> rgb(3 * 7), rgba(4 * 7);
    for (size_t i = 0; i < rgb.size(); i++)
        rgb[i] = (unsigned char)i;
    img_widen_rgba(rgb.data(), rgba.data(), 4, 1);
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(rgba[4 * i], 3 * i);
        EXPECT_EQ(rgba[4 * i + 2], 3 * i + 2);
        EXPECT_EQ(rgba[4 * i + 3], 255);
    }
}
