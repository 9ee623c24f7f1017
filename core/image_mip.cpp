/*
 * Computes the size of mip chains and fills them in place with averages of two or four pixels. A
 * caller sizes its block with img_chain_bytes, puts level 0 at the start and runs img_mips, which
 * repeats img_mip_step down to one pixel. The size functions and img_mips must halve sides by the
 * same rule, or levels would run past the block. Nothing here allocates or checks the room.
 */
#include "core/image_mip.h"

#include <climits>

// A 5 x 3 picture has levels 5 x 3, 2 x 1 and 1 x 1, so the result is 15 + 2 + 1 = 18. The sum
// fits in 64 bits for any int sides.
long long img_chain_pixels(int width, int height)
{
    if (width < 0 || height < 0)
        return -1;
    long long w = width, h = height, sum = 0;
    while (w * h > 1) {
        sum += w * h;
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
    }
    // The one is the last level, which the loop leaves out. A zero side skips the loop and also
    // gives 1, so callers must refuse empty pictures themselves.
    return sum + 1;
}

int img_chain_bytes(int width, int height, int channels)
{
    long long pixels = img_chain_pixels(width, height);
    if (pixels < 0 || channels <= 0)
        return -1;
    // Both factors stay below 2^33 here, so the product cannot overflow.
    if (pixels > INT_MAX)
        return -1;
    long long bytes = pixels * channels;
    return bytes > INT_MAX ? -1 : int(bytes);
}

namespace {

// Colour follows the visible pixels: each source weighs by its alpha, so
// fully transparent texels do not darken their neighbours.
void mip_rgba_quad(const unsigned char* p0, const unsigned char* p1, const unsigned char* p2, const unsigned char* p3,
                   unsigned char* out, int flags)
{
    unsigned a0 = p0[3], a1 = p1[3], a2 = p2[3], a3 = p3[3];
    unsigned t = a0 + a1 + a2 + a3;
    for (int c = 0; c < 3; c++) {
        // 1020 is four times 255: with all sources opaque the plain average gives the same result.
        // With t at 0 the weighted form would divide by zero. One opaque texel of 200 among three
        // clear black ones gives 200, not 50.
        if (t == 0 || t == 1020)
            out[c] = (unsigned char)((p0[c] + p1[c] + p2[c] + p3[c]) / 4);
        else
            out[c] = (unsigned char)((p0[c] * a0 + p1[c] * a1 + p2[c] * a2 + p3[c] * a3) / t);
    }
    // For alphas 255, 0, 0, 0 the maximum keeps 255 where the average gives 63, so thin shapes do
    // not fade in small levels.
    if (flags & IMG_MIP_MAX_ALPHA) {
        unsigned m = a0;
        if (a1 > m)
            m = a1;
        if (a2 > m)
            m = a2;
        if (a3 > m)
            m = a3;
        out[3] = (unsigned char)m;
    } else {
        out[3] = (unsigned char)(t / 4);
    }
}

void mip_rgba_pair(const unsigned char* p0, const unsigned char* p1, unsigned char* out, int flags)
{
    unsigned a0 = p0[3], a1 = p1[3];
    unsigned t = a0 + a1;
    for (int c = 0; c < 3; c++) {
        if (t == 0 || t == 510)
            out[c] = (unsigned char)((p0[c] + p1[c]) / 2);
        else
            out[c] = (unsigned char)((p0[c] * a0 + p1[c] * a1) / t);
    }
    if (flags & IMG_MIP_MAX_ALPHA)
        out[3] = (unsigned char)(a0 > a1 ? a0 : a1);
    else
        out[3] = (unsigned char)(t / 2);
}

}  // namespace

void img_mip_step(unsigned char* pixels, int width, int height, int channels, int flags)
{
    const long long stride = (long long)width * channels;
    unsigned char* out = pixels + stride * height;
    if (width > 1 && height > 1) {
        // An odd last column or row is not read: 5 x 3 becomes 2 x 1.
        int ow = width / 2, oh = height / 2;
        for (int y = 0; y < oh; y++) {
            const unsigned char* r0 = pixels + stride * (2 * y);
            const unsigned char* r1 = r0 + stride;
            for (int x = 0; x < ow; x++) {
                const unsigned char* p0 = r0 + 2 * x * channels;
                const unsigned char* p1 = p0 + channels;
                const unsigned char* p2 = r1 + 2 * x * channels;
                const unsigned char* p3 = p2 + channels;
                if (channels == 4) {
                    mip_rgba_quad(p0, p1, p2, p3, out, flags);
                } else {
                    for (int c = 0; c < channels; c++)
                        out[c] = (unsigned char)((p0[c] + p1[c] + p2[c] + p3[c]) / 4);
                }
                out += channels;
            }
        }
        return;
    }
    // One pixel wide or high: the level is a line whose pixels lie next to
    // each other in memory either way.
    long long n = (long long)width * height;
    // An odd last pixel is dropped, and a single pixel writes nothing.
    for (long long i = 0; i < n / 2; i++) {
        const unsigned char* p0 = pixels + 2 * i * channels;
        const unsigned char* p1 = p0 + channels;
        if (channels == 4) {
            mip_rgba_pair(p0, p1, out, flags);
        } else {
            for (int c = 0; c < channels; c++)
                out[c] = (unsigned char)((p0[c] + p1[c]) / 2);
        }
        out += channels;
    }
}

void img_mips(unsigned char* pixels, int width, int height, int channels, int flags)
{
    while ((long long)width * height > 1) {
        img_mip_step(pixels, width, height, channels, flags);
        // Must come before the halving, since the offset is the size of the level just used.
        pixels += (long long)width * height * channels;
        width = width / 2 > 1 ? width / 2 : 1;
        height = height / 2 > 1 ? height / 2 : 1;
    }
}

void img_mips_rgb(unsigned char* pixels, int width, int height)
{
    img_mips(pixels, width, height, 3, 0);
}

void img_mips_rgba(unsigned char* pixels, int width, int height)
{
    img_mips(pixels, width, height, 4, 0);
}

// The blocks must not overlap: the first pixel's alpha would overwrite the second pixel's red
// before it is read.
void img_widen_rgba(const unsigned char* rgb, unsigned char* rgba, int width, int height)
{
    long long n = img_chain_pixels(width, height);
    for (long long i = 0; i < n; i++) {
        rgba[4 * i] = rgb[3 * i];
        rgba[4 * i + 1] = rgb[3 * i + 1];
        rgba[4 * i + 2] = rgb[3 * i + 2];
        rgba[4 * i + 3] = 255;
    }
}
