// Text drawing and measuring with the text font, at the current modelview:
// one unit is one glyph height, glyph cells span y 0..1 from the pen. Texts
// may carry ANSI colour escapes (ESC "[" parameters "m"), tabs and line
// breaks.
#pragma once

// Flags of text_draw.
enum {
    TEXT_PALETTE_MASK = 0x0f,  // palette index in use
    TEXT_BOLD = 0x08,          // bright
    TEXT_CALLER_COLOR = 0x10,  // the caller's colour instead of the palette
    TEXT_SHADOW = 0x20,        // shadow pass
    TEXT_RAW_ESCAPES = 0x40,   // skip escape sequences without reading them
};

extern const float text_palette[16][3];

void text_draw(float r, float g, float b, float a, const char* text, int flags);

// Width of the text's last line in glyph heights.
float text_width(const char* text);

// One batch of glyph quads (four vertices, texture coordinates and colours
// and six indices each). text_draw sends its batches here unless the core's
// text_quads hook takes them.
void text_draw_quads(int quads, const float* vertices, const float* texcoords, const float* colors,
                     const unsigned* indices);

void text_draw_color(float r, float g, float b, float a, const char* text);
void text_draw_white(const char* text);
void text_draw_shadow(float r, float g, float b, float a, const char* text);
void text_draw_shadow_grey(const char* text);
void text_draw_centered(float r, float g, float b, float a, float x0, float x1, const char* text);
void text_draw_centered_shadow(float r, float g, float b, float a, float x0, float x1, const char* text);
void text_draw_right_shadow(float r, float g, float b, float a, float x, const char* text);

// Length of the escape sequence starting at text (which holds ESC): the
// bytes up to and including its final byte, or 0 when the text ends inside
// the sequence (which ends the text).
int text_escape_length(const char* text);

// The next byte of the text that is not part of an escape sequence, moving
// *p past it; -1 at the end of the text.
int text_next_byte(const char** p);
