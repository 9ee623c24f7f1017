// Image files of the game data: PPM ("P6", "P3"), PGM ("P5", "P2") and the
// game's own predictive format ("Z6" RGB, "Z7" RGBA). The readers that feed
// textures return the picture with its whole mip chain (core/image_mip.h);
// the grey reader gives level 0 only. Pixel blocks come from mem_alloc and
// belong to the caller, who releases them with free().
//
// Every reader returns 1, or 0 with its outputs untouched. A header whose
// sizes are negative, zero or too big for one block is a failed read, and so
// is one with a side above IMG_MAX_SIDE, or one declaring more than the
// stream could still deliver plus IMG_SHORT_BODY_BYTES (a body short by less
// is read and the rest filled).
#pragma once

// The longest side of any picture the game uses: the height, shading and
// shadow maps of the largest terrain (2^13 + 1 samples); no texture is
// larger.
const int IMG_MAX_SIDE = 8193;
// How much a picture's body may lack and still be read, its missing part
// filled; beyond that the header declares data that is not there.
const long long IMG_SHORT_BODY_BYTES = 1 << 20;

struct stream;

// The rest of a PPM after its magic word ("P6" or "P3"): an RGB chain.
int img_read_ppm(const char* magic, stream* s, unsigned char** pixels, int* width, int* height);

// The rest of a Z6 or Z7 picture after its magic word, as an image of the
// requested channel count (3 or 4) with its chain.
int img_read_predictive(const char* magic, stream* s, unsigned char** pixels, int* width, int* height, int channels);

// A whole PGM ("P5" or "P2"): one byte per pixel, level 0 only.
int img_read_pgm(stream* s, unsigned char** pixels, int* width, int* height);

// Reads the magic word and reads a PPM or a Z6/Z7 picture as RGB.
int img_read_rgb(stream* s, unsigned char** pixels, int* width, int* height);

// A PNG (widened to RGBA when it has no alpha) or a Z6/Z7 picture by path,
// as an RGBA chain.
int img_read_rgba(const char* path, unsigned char** pixels, int* width, int* height);
