// PNG pictures through libpng: textures with their mip chain and info text,
// 16-bit grey height maps, and the writers for height maps and screenshots.
// Files go through the stream layer, so "@" names and archives work.
#pragma once

// An RGB or RGBA picture with its mip chain and its info text: the text of
// every text chunk (before the image data, then after it) followed by the
// whole side file "<path>.info" when there is one; null when there is none.
// The text steers the chain: "[mip_max_alpha]" takes each smaller level's
// alpha as the maximum of its sources, "[mip_custom]" takes hand-made levels
// from the picture (level 0 on top, level 1 below it at the left, the rest
// stacked in the column right of level 1). Pixels and text belong to the
// caller (free()). 1, or 0 with the outputs untouched.
int img_read_png(const char* path, unsigned char** pixels, int* width, int* height, int* channels, char** info);

// Any PNG as one 16-bit grey sample per pixel, in the machine's byte order;
// 8-bit pictures come out as v * 257.
int img_read_png_gray16(const char* path, unsigned short** samples, int* width, int* height);

// 16-bit grey PNG from samples in the machine's byte order, rows top to
// bottom. 1, or 0 when the file could not be written (an existing file is
// then kept as it was).
int img_write_png_gray16(const char* path, const unsigned short* samples, int width, int height);

// 8-bit RGB PNG from rows stored bottom to top (as a frame buffer reads
// back), so the picture comes out upright. 1 or 0 as above.
int img_write_png_rgb(const char* path, const unsigned char* pixels, int width, int height);
