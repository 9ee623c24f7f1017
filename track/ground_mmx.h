// The processor check of the software ground compositor and its fast spans:
// one horizontal run of pixels of a decal blended over the picture (nearest
// or bilinear fetch) and one run of the shading multiplied in. They work in
// 16-bit fractions with 16-bit saturating sums, as the MMX units do, and are
// used only where the processor reports MMX and the player did not turn them
// off with --nommx (the main program clears ground_mmx then).
//
// Spans take the destination's first RGB pixel, the pixel count, the image
// (RGBA texels, rows top to bottom) with its width and height, and texel
// coordinates u, v with their steps per pixel in 16.16 fixed point.
#pragma once

#include <cstdint>

extern int ground_mmx;

// Sets ground_mmx when the processor reports MMX (CPUID function 1, bit 23
// of EDX); never clears it.
void ground_detect_mmx();

void ground_span_blend_nearest(uint8_t* dest, int count, const uint8_t* image, int w, int h, int u, int v, int du,
                               int dv);
void ground_span_blend_bilinear(uint8_t* dest, int count, const uint8_t* image, int w, int h, int u, int v, int du,
                                int dv);

// Multiplies the run by twice the bilinear shading (V x V RGB at half
// intensity) at (u, v) in cells, v fixed for the run. The caller keeps the
// lower-right neighbour of every sample inside the grid.
void ground_span_modulate(uint8_t* dest, int count, const uint8_t* shading, int V, int u, int v, int du);
