// Bitmap fonts. A font is a picture whose glyph cells are outlined inside the
// picture itself (pixels of the top-left pixel's colour mark where rows and
// cells start) plus the list of characters that take the cells in order. The
// text font is uploaded for drawing; the two digit fonts stay in memory for
// rendering number plates on the processor.
#pragma once

struct font_glyph {
    float left, top, right, bottom;  // texture coordinates, 0..1 from the top-left
};

struct font {
    unsigned texture;       // 0 when not uploaded (digit fonts) or failed
    unsigned char* pixels;  // RGBA with its mip chain; digit fonts only
    int width, height;
    font_glyph glyph[256];  // all 0 for bytes without a cell
    float advance[256];     // cell width / cell height; 2/3 without a cell
};

extern font font_text;
extern font font_digits;
extern font font_digits_condensed;

// Fills the record from the picture; on failure shows "Can't open font" and
// leaves the record empty. The pixels are kept (the caller uploads or frees).
void font_load(font* f, const char* path, const char* characters);

// The text font ("@font.png", uploaded) and the two digit fonts
// ("@numbers.png", "@numbers-condensed.png", kept in memory).
void font_load_all();

// Blends the text, centred, into level 0 of an RGBA picture with the digits
// font (the condensed one when the text would be too wide).
void text_render_to_image(unsigned char* pixels, int width, int height, float r, float g, float b, float a,
                          const char* text);

// An RGBA number plate with mipmaps: where the digit pictures are white the
// plate takes `fg`, where they are black `bg`, with a transparent frame.
unsigned tex_make_plate(const char* text, int width, int height, const unsigned char* fg, const unsigned char* bg);

// Releases the three fonts' pictures and empties their records (before
// font_load_all reads them again).
void font_free_all();
