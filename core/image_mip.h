// Mip chains of in-memory pictures. A picture is bytes of 1, 3 or 4
// channels, rows top to bottom; the readers that feed textures append every
// smaller level directly after level 0, each half the size of the one before
// (integer halving, at least 1), down to the first level of one pixel.
#pragma once

// Flags of img_mip_step.
enum {
    IMG_MIP_MAX_ALPHA = 1,  // a smaller level's alpha is the maximum of its sources
};

// Pixels held by the whole chain of a width x height picture: the sum of
// width x height over every level bigger than one pixel, plus one. -1 when a
// side is negative or the chain would not fit an int number of bytes with
// the given channel count.
long long img_chain_pixels(int width, int height);

// Bytes of the chain for that many channels, or -1 as above (also when the
// byte count exceeds what one allocation may hold).
int img_chain_bytes(int width, int height, int channels);

// Writes the next level directly after the level at pixels.
void img_mip_step(unsigned char* pixels, int width, int height, int channels, int flags);

// Builds every level after level 0 in a block with room for the chain.
void img_mips(unsigned char* pixels, int width, int height, int channels, int flags);
void img_mips_rgb(unsigned char* pixels, int width, int height);
void img_mips_rgba(unsigned char* pixels, int width, int height);

// Copies an RGB chain into an RGBA block with room for the same chain, alpha
// 255 everywhere.
void img_widen_rgba(const unsigned char* rgb, unsigned char* rgba, int width, int height);
