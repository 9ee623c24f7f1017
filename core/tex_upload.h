// Upload of a picture with its mip chain (core/image_mip.h) as an OpenGL
// texture: wrap modes, filters, border colour, optional compression, and
// the power-of-two fitting and level dropping of the texture detail setting.
#pragma once

// The OpenGL texture name; 0 = none.
typedef int texture_id;

// Upload flags.
enum : unsigned {
    TEX_REPEAT_S = 1,   // repeat horizontally, else clamp to the edge
    TEX_REPEAT_T = 2,   // repeat vertically, else clamp to the edge
    TEX_COMPRESS = 4,   // compressed internal format (OpenGL 2 and later only)
    TEX_NO_MIPMAP = 8,  // level 0 only, no mipmap filtering
};

// Bytes uploaded since the race set-up last zeroed it; stops at INT_MAX.
extern int tex_memory_bytes;

// A new texture from pixels with their chain (level 0 alone with
// TEX_NO_MIPMAP), 3 or 4 channels; the texture is left unbound. The pixels
// stay the caller's.
texture_id tex_upload_ex(const unsigned char* pixels, int width, int height, int channels, unsigned flags);
texture_id tex_upload(const unsigned char* pixels, int width, int height, int channels);
texture_id tex_upload_nomip(const unsigned char* pixels, int width, int height, int channels);

// Drops up to skip top levels (while both sides exceed 128), then fits the
// rest to power-of-two sides. Returns the given block when nothing changed;
// otherwise a new block, and the given one is released. Null (the given block
// released) when the fitted chain would be too big for one block.
unsigned char* img_fit_pow2(unsigned char* pixels, int* width, int* height, int channels, int skip);

// Fits to power-of-two sides first, then drops up to skip top levels and
// uploads. The caller's block is neither kept nor released. 0 when the
// fitted chain would be too big.
texture_id tex_upload_fit(const unsigned char* pixels, int width, int height, int channels, int skip, unsigned flags);

// The most frequent colour of the edge of an RGB picture (level 0), as the
// border colour: each channel in sevenths, alpha 0.
void tex_edge_colour(const unsigned char* rgb, int width, int height, float colour[4]);
