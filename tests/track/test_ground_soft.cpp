// The software ground compositor without a GL context: the fast spans
// against a reference written from their 16-bit arithmetic, the plain spans
// against the fast ones, both on random inputs with images down to one
// texel, and the quads and pictures the rasteriser makes of tiles, decals
// and shading.
#include "grid_terrain.h"
#include "track/decal_grid.h"
#include "track/ground_mmx.h"
#include "track/ground_soft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// The fast spans' arithmetic spelt out: bytes widened to byte * 257, high
// halves of 16 x 16 products, sums saturating at 65535.
uint32_t hi(uint32_t a, uint32_t b)
{
    return uint32_t((uint64_t(a) * b) >> 16);
}
uint32_t sat(uint32_t a, uint32_t b)
{
    return a + b > 65535 ? 65535 : a + b;
}

void ref_blend(uint8_t* d, const uint8_t T[4])
{
    if (T[3] == 0)
        return;
    if (T[3] == 255) {
        std::memcpy(d, T, 3);
        return;
    }
    for (int c = 0; c < 3; c++)
        d[c] = uint8_t(sat(hi(T[c] * 257u, T[3] * 257u), hi(d[c] * 257u, (255 - T[3]) * 257u)) >> 8);
}

void ref_nearest(uint8_t* d, int count, const uint8_t* img, int w, int h, int u, int v, int du, int dv)
{
    for (int k = 0; k < count; k++, d += 3, u += du, v += dv) {
        int x = u < 0 ? 0 : std::min(u >> 16, w - 1);
        int y = v < 0 ? 0 : std::min(v >> 16, h - 1);
        ref_blend(d, img + 4 * (y * w + x));
    }
}

void ref_bilinear(uint8_t* d, int count, const uint8_t* img, int w, int h, int u, int v, int du, int dv)
{
    for (int k = 0; k < count; k++, d += 3, u += du, v += dv) {
        long long uc = std::clamp<long long>(u - 32768LL, 0, std::max((long long)w * 65536 - 65537, 0LL));
        long long vc = std::clamp<long long>(v - 32768LL, 0, std::max((long long)h * 65536 - 65537, 0LL));
        int x = int(uc >> 16), y = int(vc >> 16);
        uint32_t fu = uint32_t(uc & 65535), fv = uint32_t(vc & 65535);
        uint32_t w00 = ((65535 - fu) * (65535 - fv)) >> 16, w10 = (fu * (65535 - fv)) >> 16;
        uint32_t w11 = (fu * fv) >> 16, w01 = ((65535 - fu) * fv) >> 16;
        int x1 = std::min(x + 1, w - 1), y1 = std::min(y + 1, h - 1);
        uint8_t T[4];
        for (int c = 0; c < 4; c++) {
            uint32_t s = hi(img[4 * (y * w + x) + c] * 257u, w00);
            s = sat(s, hi(img[4 * (y * w + x1) + c] * 257u, w10));
            s = sat(s, hi(img[4 * (y1 * w + x1) + c] * 257u, w11));
            s = sat(s, hi(img[4 * (y1 * w + x) + c] * 257u, w01));
            T[c] = uint8_t(s >> 8);
        }
        ref_blend(d, T);
    }
}

void ref_modulate(uint8_t* d, int count, const uint8_t* sh, int V, int u, int v, int du)
{
    int row = v >> 16;
    uint32_t fv = uint32_t(v & 65535);
    for (int k = 0; k < count; k++, d += 3, u += du) {
        int col = u >> 16;
        uint32_t fu = uint32_t(u & 65535);
        uint32_t w00 = ((65535 - fu) * (65535 - fv)) >> 16, w10 = (fu * (65535 - fv)) >> 16;
        uint32_t w11 = (fu * fv) >> 16, w01 = ((65535 - fu) * fv) >> 16;
        for (int c = 0; c < 3; c++) {
            auto at = [&](int i, int j) { return uint32_t(sh[3 * (j * V + i) + c]) * 257u; };
            uint32_t F = hi(at(col, row), w00);
            F = sat(F, hi(at(col + 1, row), w10));
            F = sat(F, hi(at(col + 1, row + 1), w11));
            F = sat(F, hi(at(col, row + 1), w01));
            d[c] = uint8_t(std::min<uint32_t>((uint32_t((uint64_t(F) * (d[c] * 257u)) >> 16)) >> 7, 255));
        }
    }
}

struct random_case {
    int w, h, count, u, v, du, dv;
    std::vector<uint8_t> image, dest;
};

// Images of 1 to 16 texels a side (a level of one texel included often),
// coordinates that start a little outside and run across and beyond them.
random_case make_case(std::mt19937& rng)
{
    random_case c;
    static const int sides[] = {1, 1, 2, 3, 4, 8, 16};
    c.w = sides[rng() % 7];
    c.h = sides[rng() % 7];
    c.count = 1 + int(rng() % 40);
    c.image.resize(size_t(4) * c.w * c.h);
    for (uint8_t& b : c.image)
        b = uint8_t(rng());
    // Alpha 0 and 255 are the special cases of the blend: make them common.
    for (size_t k = 3; k < c.image.size(); k += 4) {
        int pick = int(rng() % 4);
        c.image[k] = pick == 0 ? 0 : pick == 1 ? 255 : c.image[k];
    }
    c.dest.resize(size_t(3) * c.count);
    for (uint8_t& b : c.dest)
        b = uint8_t(rng());
    std::uniform_int_distribution<int> start(-3 * 65536, (std::max(c.w, c.h) + 2) * 65536);
    std::uniform_int_distribution<int> step(-65536, 65536);
    c.u = start(rng);
    c.v = start(rng);
    c.du = step(rng);
    c.dv = step(rng);
    return c;
}

TEST(GroundSpans, FastSpansFollowTheirSixteenBitArithmetic)
{
    std::mt19937 rng(1234);
    for (int n = 0; n < 4000; n++) {
        random_case c = make_case(rng);
        SCOPED_TRACE(testing::Message() << "case " << n << ": " << c.w << "x" << c.h << " u=" << c.u << " v=" << c.v
                                        << " du=" << c.du << " dv=" << c.dv);
        for (int bilinear = 0; bilinear < 2; bilinear++) {
            std::vector<uint8_t> got = c.dest, want = c.dest;
            if (bilinear) {
                ground_span_blend_bilinear(got.data(), c.count, c.image.data(), c.w, c.h, c.u, c.v, c.du, c.dv);
                ref_bilinear(want.data(), c.count, c.image.data(), c.w, c.h, c.u, c.v, c.du, c.dv);
            } else {
                ground_span_blend_nearest(got.data(), c.count, c.image.data(), c.w, c.h, c.u, c.v, c.du, c.dv);
                ref_nearest(want.data(), c.count, c.image.data(), c.w, c.h, c.u, c.v, c.du, c.dv);
            }
            ASSERT_EQ(got, want) << (bilinear ? "bilinear" : "nearest");
        }
    }
}

TEST(GroundSpans, PlainSpansAgreeWithTheFastOnesWithinTheirRounding)
{
    std::mt19937 rng(99);
    for (int n = 0; n < 4000; n++) {
        random_case c = make_case(rng);
        SCOPED_TRACE(testing::Message() << "case " << n << ": " << c.w << "x" << c.h);
        std::vector<uint8_t> plain = c.dest, fast = c.dest;
        ground_plain_span_nearest(plain.data(), c.count, c.image.data(), c.w, c.h, c.u, c.v, c.du, c.dv);
        ground_span_blend_nearest(fast.data(), c.count, c.image.data(), c.w, c.h, c.u, c.v, c.du, c.dv);
        for (size_t k = 0; k < plain.size(); k++)
            ASSERT_LE(std::abs(plain[k] - fast[k]), 1) << "nearest byte " << k;
        plain = c.dest;
        fast = c.dest;
        ground_plain_span_bilinear(plain.data(), c.count, c.image.data(), c.w, c.h, c.u, c.v, c.du, c.dv);
        ground_span_blend_bilinear(fast.data(), c.count, c.image.data(), c.w, c.h, c.u, c.v, c.du, c.dv);
        // 8-bit against 16-bit fractions, and the plain path leaves a pixel
        // whose filtered alpha is below one step: a few steps apart.
        for (size_t k = 0; k < plain.size(); k++)
            ASSERT_LE(std::abs(plain[k] - fast[k]), 6) << "bilinear byte " << k;
    }
}

TEST(GroundSpans, ModulateFollowsItsArithmeticAndHalfShadingKeepsTheColour)
{
    std::mt19937 rng(7);
    const int V = 9;
    std::vector<uint8_t> shading(size_t(3) * V * V);
    for (uint8_t& b : shading)
        b = uint8_t(rng());
    for (int n = 0; n < 2000; n++) {
        // The run stays where every sample has its lower-right neighbour,
        // as the compositor keeps it.
        int count = 1 + int(rng() % 20);
        int du = int(rng() % uint32_t((V - 2) * 65536 / count));
        int u = int(rng() % uint32_t((V - 2) * 65536 - (count - 1) * du));
        int v = int(rng() % uint32_t((V - 1) * 65536 - 1));
        std::vector<uint8_t> got(size_t(3) * count), want;
        for (uint8_t& b : got)
            b = uint8_t(rng());
        want = got;
        ground_span_modulate(got.data(), count, shading.data(), V, u, v, du);
        ref_modulate(want.data(), count, shading.data(), V, u, v, du);
        ASSERT_EQ(got, want) << n;
    }
    // Half intensity everywhere: one step at most off the colour; full
    // intensity nearly doubles it, saturating.
    std::vector<uint8_t> half(size_t(3) * V * V, 128), full(size_t(3) * V * V, 255);
    uint8_t px[3] = {10, 100, 200};
    ground_span_modulate(px, 1, half.data(), V, 65536 + 5000, 65536, 0);
    EXPECT_NEAR(px[0], 10, 1);
    EXPECT_NEAR(px[1], 100, 1);
    EXPECT_NEAR(px[2], 200, 1);
    uint8_t bright[3] = {10, 100, 200};
    ground_span_modulate(bright, 1, full.data(), V, 65536, 65536, 0);
    EXPECT_NEAR(bright[0], 20, 1);
    EXPECT_NEAR(bright[1], 199, 1);
    EXPECT_EQ(bright[2], 255);
}

TEST(GroundSpans, BlendsOfTheSpecialAlphas)
{
    const uint8_t clear[4] = {255, 255, 255, 0}, solid[4] = {9, 8, 7, 255}, half[4] = {255, 255, 255, 128};
    struct span_case {
        const char* what;
        const uint8_t* texel;
        int fast, plain;  // expected red channel over black
    } cases[] = {
        {"alpha 0 leaves the pixel", clear, 0, 0},
        {"alpha 255 replaces it", solid, 9, 9},
        {"white at 128 over black", half, 128, 128},
    };
    for (const span_case& c : cases) {
        uint8_t fast[3] = {0, 0, 0}, plain[3] = {0, 0, 0};
        ground_span_blend_nearest(fast, 1, c.texel, 1, 1, 0, 0, 0, 0);
        ground_plain_span_nearest(plain, 1, c.texel, 1, 1, 0, 0, 0, 0);
        EXPECT_EQ(fast[0], c.fast) << c.what;
        EXPECT_EQ(plain[0], c.plain) << c.what;
    }
}

// A level of one texel a side: the bilinear neighbours would lie outside the
// image (w * 256 - 257 and (w << 16) - 65537 are negative); they are the
// texel itself, in every variant.
TEST(GroundSpans, OneTexelLevelsFetchOnlyTheirTexel)
{
    for (int w : {1, 2}) {
        std::vector<uint8_t> img(size_t(4) * w * 1);
        for (int k = 0; k < w; k++) {
            img[4 * k] = uint8_t(40 + 100 * k);
            img[4 * k + 1] = 50;
            img[4 * k + 2] = 60;
            img[4 * k + 3] = 255;
        }
        std::vector<uint8_t> fast(30, 0), plain(30, 0);
        ground_span_blend_bilinear(fast.data(), 10, img.data(), w, 1, -70000, 3 * 65536, 30000, 20000);
        ground_plain_span_bilinear(plain.data(), 10, img.data(), w, 1, -70000, 3 * 65536, 30000, 20000);
        for (int k = 0; k < 10; k++) {
            EXPECT_GE(fast[3 * k], 39) << w;
            EXPECT_LE(fast[3 * k], 141) << w;
            EXPECT_NEAR(plain[3 * k], fast[3 * k], 2) << w;
            EXPECT_NEAR(fast[3 * k + 2], 60, 1) << w;
        }
        if (w == 1) {
            EXPECT_NEAR(fast[0], 40, 1);
            EXPECT_EQ(plain[0], 40);
        }
    }
}

// A decal image of 2 x 2 texels: red, green / blue, white, all opaque.
const uint8_t QUAD_IMAGE[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

TEST(GroundSoftQuad, AxisAlignedQuadCoversItsPixelsAndIsClipped)
{
    for (int mmx : {0, 1}) {
        ground_mmx = mmx;
        const int R = 8;
        std::vector<uint8_t> dest(size_t(3) * R * R, 7);
        // Pixels 2..5 by 1..2, two texels over four pixels by two: magnified.
        ground_soft_quad(dest.data(), R, QUAD_IMAGE, 2, 2, {2, 1}, {2, 3}, {6, 3}, {6, 1}, {2, 1}, {0.5f, 0},
                         {0, 1.0f});
        for (int y = 0; y < R; y++)
            for (int x = 0; x < R; x++) {
                bool inside = x >= 2 && x <= 5 && y >= 1 && y <= 2;
                const uint8_t* p = &dest[3 * (y * R + x)];
                if (!inside)
                    EXPECT_EQ(p[0] + p[1] + p[2], 21) << x << "," << y << " mmx " << mmx;
                else
                    EXPECT_NE(p[0] + p[1] + p[2], 21) << x << "," << y << " mmx " << mmx;
            }
        // Top-left pixel near the red texel, bottom-right near white.
        EXPECT_GT(dest[3 * (1 * R + 2)], 200);
        EXPECT_GT(dest[3 * (2 * R + 5) + 2], 200);

        // Entirely outside: nothing drawn; partly outside: clipped, no
        // write beyond the picture (AddressSanitizer watches).
        std::vector<uint8_t> before = dest;
        ground_soft_quad(dest.data(), R, QUAD_IMAGE, 2, 2, {20, 20}, {20, 24}, {24, 24}, {24, 20}, {20, 20}, {0.5f, 0},
                         {0, 0.5f});
        EXPECT_EQ(dest, before);
        ground_soft_quad(dest.data(), R, QUAD_IMAGE, 2, 2, {-3, -3}, {-3, 11}, {11, 11}, {11, -3}, {-3, -3},
                         {2.0f / 14, 0}, {0, 2.0f / 14});
        for (size_t k = 0; k < dest.size(); k += 3)
            EXPECT_NE(dest[k] + dest[k + 1] + dest[k + 2], 21) << k;
    }
    ground_mmx = 0;
}

// The picture of an area of the small software terrain: tiles, a decal and
// the shading, in both span variants.
struct soft_fixture {
    grid_terrain g{7, 1.0f, TERRAIN_TEX_SOFT};
    std::vector<uint8_t> red, blue;
    soft_fixture()
    {
        terrain* t = g.t.get();
        // Two types: 4 x 4 red and 4 x 4 blue images with their chains.
        auto chain = [](uint8_t r, uint8_t g, uint8_t b) {
            std::vector<uint8_t> px;
            for (int side = 4; side >= 1; side /= 2)
                for (int k = 0; k < side * side; k++)
                    px.insert(px.end(), {r, g, b, 255});
            return px;
        };
        red = chain(200, 10, 10);
        blue = chain(10, 10, 200);
        t->tile_count = 2;
        t->tile_pixels[0] = red.data();
        t->tile_pixels[1] = blue.data();
        for (int k = 0; k < 2; k++)
            t->tile_width[k] = t->tile_height[k] = 4;
        int n = 1 << t->levels;
        for (int tz = 0; tz < n; tz++)
            for (int tx = 0; tx < n; tx++)
                g.tilemap[size_t(tz) * n + tx] = uint8_t(tx >= 2 ? 1 : 0);
        std::fill(g.shading.begin(), g.shading.end(), 128);
        t->tile_px = 16;
    }
};

TEST(GroundSoftCompose, TilesDecalsAndShadingMakeThePicture)
{
    for (int mmx : {0, 1}) {
        ground_mmx = mmx;
        soft_fixture f;
        terrain* t = f.g.t.get();
        const ground_soft_images own = {t->tile_pixels, t->tile_width, t->tile_height, nullptr, 1};
        ground_soft_compose_picture(t, 0, 0, 4, &own);
        const int R = 16;
        // Tiles 0, 1 red and 2, 3 blue: the left half red, the right blue;
        // half shading leaves the colours.
        for (int y = 0; y < R; y++)
            for (int x = 0; x < R; x++) {
                const uint8_t* p = &t->staging[3 * (y * R + x)];
                if (x < 8)
                    EXPECT_NEAR(p[0], 200, 2) << x << "," << y;
                else
                    EXPECT_NEAR(p[2], 200, 2) << x << "," << y;
            }
        EXPECT_EQ(t->ground_work, 16);

        // A tile type without an image stays black.
        t->tile_pixels[1] = nullptr;
        ground_soft_compose_picture(t, 0, 0, 4, &own);
        EXPECT_EQ(t->staging[3 * (5 * R + 12) + 2], 0);
    }
    ground_mmx = 0;
}

// The decal's own picture, as the software mode keeps it in the record.
const uint8_t* record_decal_image(const terrain* t, int index, int* width, int* height)
{
    const decal* d = static_cast<const decal*>(truv_array_at(&t->decal_list, index));
    *width = d->image_width;
    *height = d->image_height;
    return d->image;
}

// A decal whose texture failed to load stays in the list without a picture:
// it is counted but leaves the pixels alone, and a decal after it still
// draws.
TEST(GroundSoftCompose, ADecalWithoutItsPictureIsLeftOut)
{
    // 2 x 2 opaque white with its 1 x 1 level.
    std::vector<uint8_t> white(20, 255);
    for (int mmx : {0, 1}) {
        ground_mmx = mmx;
        soft_fixture f;
        terrain* t = f.g.t.get();
        const ground_soft_images images = {t->tile_pixels, t->tile_width, t->tile_height, record_decal_image, 1};
        ground_soft_compose_picture(t, 0, 0, 4, &images);
        const std::vector<uint8_t> bare(t->staging, t->staging + 3 * 16 * 16);

        decal missing = {};
        missing.x = missing.z = 2.0f;
        missing.size = missing.aspect = missing.cos_angle = 1.0f;
        missing.image_width = missing.image_height = 2;  // the size a failed load may leave behind
        truv_array_append(&t->decal_list, &missing);
        ground_decal_insert(t, 0);
        t->ground_work = 0;
        ground_soft_compose_picture(t, 0, 0, 4, &images);
        EXPECT_EQ(std::vector<uint8_t>(t->staging, t->staging + bare.size()), bare) << "mmx " << mmx;
        EXPECT_EQ(t->ground_work, 16 + 1);

        decal shown = missing;
        shown.x = shown.z = 6.0f;
        shown.image = white.data();
        truv_array_append(&t->decal_list, &shown);
        ground_decal_insert(t, 1);
        ground_soft_compose_picture(t, 0, 0, 4, &images);
        const uint8_t* under_missing = &t->staging[3 * (4 * 16 + 4)];
        const uint8_t* under_shown = &t->staging[3 * (12 * 16 + 12)];
        EXPECT_EQ(under_missing[0], bare[3 * (4 * 16 + 4)]) << "mmx " << mmx;
        EXPECT_GT(under_shown[1], 200) << "mmx " << mmx;
    }
    ground_mmx = 0;
}

}  // namespace

TEST(GroundMmx, DetectionSetsTheFlagFromTheProcessorAndNeverClearsIt)
{
    ground_mmx = 0;
    ground_detect_mmx();
#if defined(__x86_64__)
    EXPECT_EQ(ground_mmx, 1) << "every x86-64 processor has MMX";
#endif
    ground_mmx = 1;
    ground_detect_mmx();
    EXPECT_EQ(ground_mmx, 1);
    ground_mmx = 0;
}
