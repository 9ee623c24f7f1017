#include "core/tex_upload.h"

#include "core/gl_caps.h"
#include "core/image_mip.h"
#include "core/mem.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <climits>
#include <cstdlib>
#include <cstring>

int tex_memory_bytes = 0;

namespace {

int quantise(int v)
{
    return 7 * v / 255;
}

bool is_pow2(int s)
{
    return (s & (s - 1)) == 0;
}

int pow2_at_least(int s)
{
    long long p = 1;
    while (p < s)
        p <<= 1;
    return p > 0x40000000 ? -1 : int(p);
}

int half(int s)
{
    return s / 2 > 1 ? s / 2 : 1;
}

// Skips up to skip top levels while both sides exceed 128.
const unsigned char* drop_levels(const unsigned char* pixels, int* width, int* height, int channels, int skip)
{
    for (int i = 0; i<skip&& * width> 128 && *height > 128; i++) {
        pixels += (long long)*width * *height * channels;
        *width = half(*width);
        *height = half(*height);
    }
    return pixels;
}

// A new chain with power-of-two sides: level 0 by nearest sampling of the
// given level 0, the rest computed. Null when it would be too big.
unsigned char* fit_chain(const unsigned char* pixels, int w, int h, int channels, int* nw, int* nh)
{
    int W = pow2_at_least(w), H = pow2_at_least(h);
    int bytes = W < 0 || H < 0 ? -1 : img_chain_bytes(W, H, channels);
    if (bytes < 0)
        return nullptr;
    unsigned char* out = static_cast<unsigned char*>(mem_alloc(bytes));
    for (int y = 0; y < H; y++) {
        long long sy = (long long)y * h / H;
        for (int x = 0; x < W; x++) {
            long long sx = (long long)x * w / W;
            std::memcpy(out + ((long long)y * W + x) * channels, pixels + (sy * w + sx) * channels, size_t(channels));
        }
    }
    img_mips(out, W, H, channels, 0);
    *nw = W;
    *nh = H;
    return out;
}

}  // namespace

void tex_edge_colour(const unsigned char* rgb, int width, int height, float colour[4])
{
    int bins[512] = {};
    auto count = [&](int x, int y) {
        const unsigned char* p = rgb + ((long long)y * width + x) * 3;
        bins[quantise(p[0]) * 64 + quantise(p[1]) * 8 + quantise(p[2])]++;
    };
    for (int x = 0; x < width; x++) {
        count(x, 0);
        count(x, height - 1);
    }
    for (int y = 0; y < height; y++) {
        count(0, y);
        count(width - 1, y);
    }
    // Blue outermost, red innermost; the first strictly bigger count wins,
    // so ties go to the bin met first.
    int best = -1, br = 0, bg = 0, bb = 0;
    for (int b = 0; b < 8; b++)
        for (int g = 0; g < 8; g++)
            for (int r = 0; r < 8; r++)
                if (bins[r * 64 + g * 8 + b] > best) {
                    best = bins[r * 64 + g * 8 + b];
                    br = r;
                    bg = g;
                    bb = b;
                }
    colour[0] = br / 7.0f;
    colour[1] = bg / 7.0f;
    colour[2] = bb / 7.0f;
    colour[3] = 0.0f;
}

texture_id tex_upload_ex(const unsigned char* pixels, int width, int height, int channels, unsigned flags)
{
    const bool compress = (flags & TEX_COMPRESS) && g_gl_caps.major_version > 1;
    const GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    const GLenum internal = !compress ? format : channels == 4 ? GL_COMPRESSED_RGBA_ARB : GL_COMPRESSED_RGB_ARB;

    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & TEX_REPEAT_S) ? GL_REPEAT : GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & TEX_REPEAT_T) ? GL_REPEAT : GL_CLAMP);
    // Old errors must not read as a refusal of the edge clamp below.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
    }
    if (!(flags & TEX_REPEAT_S))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    if (!(flags & TEX_REPEAT_T))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const bool edge_clamp = glGetError() == GL_NO_ERROR;

    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLenum min_filter;
    if (edge_clamp)
        min_filter = (flags & TEX_NO_MIPMAP) ? GL_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    else  // nearest sampling keeps the border colour out of the edge texels
        min_filter = (flags & TEX_NO_MIPMAP) ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLfloat(min_filter));

    float border[4] = {0, 0, 0, 0};
    if (channels == 3 && width > 0 && height > 0)
        tex_edge_colour(pixels, width, height, border);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);

    // A picture with an empty side has nothing to upload; sending its
    // levels as 1 pixel wide would read past the block.
    // Picture rows are packed tight; OpenGL would otherwise pad each row of
    // an RGB level to four bytes and read the narrow levels askew.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    int w = width, h = height;
    const unsigned char* p = pixels;
    for (int level = 0; width > 0 && height > 0; level++) {
        int lw = w > 1 ? w : 1, lh = h > 1 ? h : 1;
        glTexImage2D(GL_TEXTURE_2D, level, GLint(internal), lw, lh, 0, format, GL_UNSIGNED_BYTE, p);
        int raw = lw * lh * channels;
        int bytes = raw;
        if (compress) {
            GLint size = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
            bytes = size > 0 ? size : raw;
        }
        // A statistic for the log, zeroed only by a race start: uploads
        // without one (the editor, a long session) stop at the largest
        // count rather than wrap.
        tex_memory_bytes = bytes > INT_MAX - tex_memory_bytes ? INT_MAX : tex_memory_bytes + bytes;
        if (flags & TEX_NO_MIPMAP)
            break;
        p += raw;
        w >>= 1;
        h >>= 1;
        if (w <= 0 && h <= 0)
            break;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture_id(id);
}

texture_id tex_upload(const unsigned char* pixels, int width, int height, int channels)
{
    return tex_upload_ex(pixels, width, height, channels, 0);
}

texture_id tex_upload_nomip(const unsigned char* pixels, int width, int height, int channels)
{
    return tex_upload_ex(pixels, width, height, channels, TEX_NO_MIPMAP);
}

unsigned char* img_fit_pow2(unsigned char* pixels, int* width, int* height, int channels, int skip)
{
    int w = *width, h = *height;
    const unsigned char* level = drop_levels(pixels, &w, &h, channels, skip);
    unsigned char* out;
    if (!is_pow2(w) || !is_pow2(h)) {
        out = fit_chain(level, w, h, channels, &w, &h);
    } else if (level != pixels) {
        out = static_cast<unsigned char*>(mem_alloc(img_chain_bytes(w, h, channels)));
        std::memcpy(out, level, size_t(img_chain_bytes(w, h, channels)));
    } else {
        return pixels;
    }
    std::free(pixels);
    if (out) {
        *width = w;
        *height = h;
    }
    return out;
}

texture_id tex_upload_fit(const unsigned char* pixels, int width, int height, int channels, int skip, unsigned flags)
{
    if (!is_pow2(width) || !is_pow2(height)) {
        int w, h;
        unsigned char* fitted = fit_chain(pixels, width, height, channels, &w, &h);
        if (!fitted)
            return 0;
        texture_id id = tex_upload_fit(fitted, w, h, channels, skip, flags);
        std::free(fitted);
        return id;
    }
    const unsigned char* level = drop_levels(pixels, &width, &height, channels, skip);
    return tex_upload_ex(level, width, height, channels, flags);
}
