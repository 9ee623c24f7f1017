/*
 * Blends runs of RGBA texels into an RGB picture and multiplies runs of shading into it, all in
 * integer arithmetic. The two blending spans fetch a texel per pixel, by nearest index or as a
 * weighted mix of four neighbours, and hand it to the same blend step. The shading span shares the
 * weights and the filter but writes its product directly. The detection sets the flag by which the
 * software compositor picks these spans over its plain loops.
 */
#include "track/ground_mmx.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

int ground_mmx = 0;

namespace {

// 16-bit lanes as the MMX units hold them: a byte widened to byte * 257,
// the high half of an unsigned 16 x 16 product, and saturating sums.
inline uint32_t widen(uint8_t b)
{
    return uint32_t(b) * 257u;
}

// Both factors must be at most 65535: the largest product, 65535 * 65535 = 4294836225, still fits
// 32 bits.
inline uint32_t mul_high(uint32_t a, uint32_t b)
{
    return (a * b) >> 16;
}

inline uint32_t add_saturated(uint32_t a, uint32_t b)
{
    return std::min(a + b, 65535u);
}

struct weights {
    uint32_t w00, w10, w11, w01;
};

// The shifts round down, so the four weights add up to slightly less than 65536: at fu = fv = 0,
// w00 is 65534 and the others are 0.
inline weights bilinear_weights(uint32_t fu, uint32_t fv)
{
    return {((65535u - fu) * (65535u - fv)) >> 16, (fu * (65535u - fv)) >> 16, (fu * fv) >> 16,
            ((65535u - fu) * fv) >> 16};
}

// One filtered byte from the four texels' bytes.
inline uint32_t filter(const weights& w, uint8_t b00, uint8_t b10, uint8_t b11, uint8_t b01)
{
    uint32_t s = mul_high(widen(b00), w.w00);
    s = add_saturated(s, mul_high(widen(b10), w.w10));
    s = add_saturated(s, mul_high(widen(b11), w.w11));
    s = add_saturated(s, mul_high(widen(b01), w.w01));
    return s;
}

// Blends the texel (R, G, B, A) over the destination pixel.
inline void blend(uint8_t* d, const uint8_t* texel)
{
    const uint32_t a = texel[3];
    // Alpha 0 and 255 are shortcuts; the formula below would give the same bytes.
    if (a == 0)
        return;
    if (a == 255) {
        d[0] = texel[0];
        d[1] = texel[1];
        d[2] = texel[2];
        return;
    }
    // With alpha 128, a texel byte of 200 over a 100 gives 25800 + 12799 = 38599, and 38599 >> 8 =
    // 150.
    const uint32_t wa = widen(uint8_t(a));
    const uint32_t wb = widen(uint8_t(255 - a));
    for (int c = 0; c < 3; c++)
        d[c] = uint8_t(add_saturated(mul_high(widen(texel[c]), wa), mul_high(widen(d[c]), wb)) >> 8);
}

// Texel index of a 16.16 coordinate, clamped to the side; negative
// coordinates give 0.
inline int nearest_index(int coord, int side)
{
    if (coord < 0)
        return 0;
    return std::min(coord >> 16, side - 1);
}

}  // namespace

void ground_detect_mmx()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 23)))
        ground_mmx = 1;
#endif
}

void ground_span_blend_nearest(uint8_t* dest, int count, const uint8_t* image, int w, int h, int u, int v, int du,
                               int dv)
{
    for (int k = 0; k < count; k++, dest += 3, u += du, v += dv) {
        const int col = nearest_index(u, w);
        const int row = nearest_index(v, h);
        blend(dest, image + 4 * (row * w + col));
    }
}

void ground_span_blend_bilinear(uint8_t* dest, int count, const uint8_t* image, int w, int h, int u, int v, int du,
                                int dv)
{
    // A side of one texel has no neighbour to its right or below: the
    // neighbour is the texel itself.
    const int u_max = std::max((w << 16) - 65537, 0);
    const int v_max = std::max((h << 16) - 65537, 0);
    for (int k = 0; k < count; k++, dest += 3, u += du, v += dv) {
        // Half a texel is taken off because whole coordinates lie on texel edges while the filter
        // weighs between centres: 1.5 becomes 1.0, which is texel 1 alone. With w = 4 the upper
        // limit is 196607, texel 2 with fraction 65535, so the right neighbour is still texel 3.
        const int uc = std::clamp(u - 32768, 0, u_max);
        const int vc = std::clamp(v - 32768, 0, v_max);
        const int col = uc >> 16, row = vc >> 16;
        const int col1 = std::min(col + 1, w - 1), row1 = std::min(row + 1, h - 1);
        const weights wt = bilinear_weights(uint32_t(uc & 65535), uint32_t(vc & 65535));
        const uint8_t* t00 = image + 4 * (row * w + col);
        const uint8_t* t10 = image + 4 * (row * w + col1);
        const uint8_t* t11 = image + 4 * (row1 * w + col1);
        const uint8_t* t01 = image + 4 * (row1 * w + col);
        uint8_t texel[4];
        for (int c = 0; c < 4; c++)
            texel[c] = uint8_t(filter(wt, t00[c], t10[c], t11[c], t01[c]) >> 8);
        blend(dest, texel);
    }
}

void ground_span_modulate(uint8_t* dest, int count, const uint8_t* shading, int V, int u, int v, int du)
{
    const int row = v >> 16;
    const uint32_t fv = uint32_t(v & 65535);
    const uint8_t* line = shading + size_t(3) * size_t(row) * size_t(V);
    const size_t stride = size_t(3) * size_t(V);
    for (int k = 0; k < count; k++, dest += 3, u += du) {
        // Nothing is clamped here, unlike in the decal spans.
        const int col = u >> 16;
        const weights wt = bilinear_weights(uint32_t(u & 65535), fv);
        const uint8_t* s00 = line + 3 * col;
        const uint8_t* s10 = s00 + 3;
        const uint8_t* s01 = s00 + stride;
        const uint8_t* s11 = s01 + 3;
        for (int c = 0; c < 3; c++) {
            // The shift by 7 instead of 8 supplies the factor of two: shading 128 turns a 200 into
            // 201, and shading 255 on a 255 gives 511, which is cut to 255.
            const uint32_t f = filter(wt, s00[c], s10[c], s11[c], s01[c]);
            dest[c] = uint8_t(std::min(((f * widen(dest[c])) >> 16) >> 7, 255u));
        }
    }
}
