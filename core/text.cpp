/*
 * Turns a byte string into textured quads with fixed-function OpenGL. text_draw walks the string
 * once, moving a pen and letting colour escapes change its local flags, and adds a quad per glyph
 * to one shared static batch, which goes to the hook or to text_draw_quads when full and at the
 * end of the text. The aligned variants first measure with text_width, which skips escapes and
 * applies tabs and line breaks by the same rules, so both passes must stay in step. Shadow
 * variants draw the text twice, shadow first, so the real text blends over it.
 */
#include "core/text.h"

#include "core/core_hooks.h"
#include "core/font.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

// Entries 8 to 15 are the bright row, so the TEXT_BOLD bit (8) doubles as part of the index: red
// is 1, and bold red is 1 | 8 = 9.
const float text_palette[16][3] = {
    {0, 0, 0},     {0.75f, 0, 0},     {0, 0.75f, 0},     {0.75f, 0.75f, 0},
    {0, 0, 0.75f}, {0.75f, 0, 0.75f}, {0, 0.75f, 0.75f}, {0.75f, 0.75f, 0.75f},
    {0, 0, 0},     {1, 0, 0},         {0, 1, 0},         {1, 1, 0},
    {0, 0, 1},     {1, 0, 1},         {0, 1, 1},         {1, 1, 1},
};

namespace {

const int TEXT_BATCH_QUADS = 256;
const int TEXT_MAX_PARAMETERS = 64;
const char ESC = 27;

bool is_final_byte(unsigned char c)
{
    return c >= '@' && c <= '~';
}

// Moves to the next multiple of eight space widths, strictly past x. With a space of 0.5 the stops
// are 4 apart: x = 5 gives 8, and x = 4 also gives 8.
float tab_stop(float x)
{
    float stop = 8.0f * font_text.advance[' '];
    // Also catches a NaN width; without this a zero-width space would divide by zero.
    if (!(stop > 0.0f))
        return x;
    return (std::floor(x / stop) + 1.0f) * stop;
}

bool is_blank(const char* text)
{
    for (const char* p = text; *p; p++)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            return false;
    return true;
}

// Applies an "ESC [ ... m" sequence to the drawing flags.
void apply_sgr(const char* seq, int length, int* flags)
{
    // seq[0] is ESC, seq[1] '[', seq[length - 1] the final byte.
    if (seq[length - 1] != 'm')
        return;
    int params[TEXT_MAX_PARAMETERS];
    int count = 0;
    int value = 0;
    bool any = false;
    for (int i = 2; i < length - 1; i++) {
        char c = seq[i];
        if (c >= '0' && c <= '9') {
            // Stops long digit runs from overflowing: the largest value reachable is 99999 * 10 +
            // 9 = 999999.
            if (value < 100000)
                value = value * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            // An empty parameter counts as 0, so "ESC[;1m" resets and then sets bold. Parameters
            // beyond the array are dropped.
            if (count < TEXT_MAX_PARAMETERS)
                params[count++] = value;
            value = 0;
            any = true;
        }
    }
    if (any && count < TEXT_MAX_PARAMETERS)
        params[count++] = value;
    // "ESC[m" has no parameters and acts as a reset.
    if (count == 0) {
        *flags = TEXT_CALLER_COLOR;
        return;
    }
    // Parameters apply left to right: from the caller's colour, "1;31" first adds bold, then swaps
    // the caller flag for index 1 while keeping bold, giving palette entry 9.
    for (int i = 0; i < count; i++) {
        int n = params[i];
        if (n == 0)
            *flags = TEXT_CALLER_COLOR;
        else if (n == 1)
            *flags |= TEXT_BOLD;
        else if (n == 22)
            *flags &= ~TEXT_BOLD;
        else if (n >= 30 && n <= 37 && !(*flags & TEXT_SHADOW))
            *flags = (*flags & TEXT_BOLD) | (n - 30);
        else if (n >= 40 && n <= 47 && (*flags & TEXT_SHADOW))
            *flags = (*flags & TEXT_BOLD) | (n - 40);
    }
}

// Alpha comes from the caller in both branches, so escapes cannot change a text's opacity.
void quad_color(float r, float g, float b, float a, int flags, float* out)
{
    if (flags & TEXT_CALLER_COLOR) {
        out[0] = r;
        out[1] = g;
        out[2] = b;
        if (flags & TEXT_BOLD)
            for (int k = 0; k < 3; k++)
                out[k] = out[k] + 0.25f > 1.0f ? 1.0f : out[k] + 0.25f;
    } else {
        const float* p = text_palette[flags & TEXT_PALETTE_MASK];
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
    }
    out[3] = a;
}

struct quad_batch {
    float vertices[TEXT_BATCH_QUADS * 4 * 3];
    float texcoords[TEXT_BATCH_QUADS * 4 * 2];
    float colors[TEXT_BATCH_QUADS * 4 * 4];
    unsigned indices[TEXT_BATCH_QUADS * 6];
    int count;
};

void batch_flush(quad_batch* b)
{
    // An empty batch is never sent. The sink must finish with the arrays before it returns, as the
    // next glyphs overwrite them.
    if (b->count > 0) {
        auto sink = g_core_hooks.text_quads ? g_core_hooks.text_quads : text_draw_quads;
        sink(b->count, b->vertices, b->texcoords, b->colors, b->indices);
    }
    b->count = 0;
}

void batch_add(quad_batch* b, float x, float y, float w, const font_glyph& g, const float* color)
{
    int q = b->count;
    // Top-left, top-right, bottom-left, bottom-right.
    const float xs[4] = {x, x + w, x, x + w};
    const float ys[4] = {y + 1.0f, y + 1.0f, y, y};
    const float us[4] = {g.left, g.right, g.left, g.right};
    const float vs[4] = {g.top, g.top, g.bottom, g.bottom};
    for (int k = 0; k < 4; k++) {
        float* v = &b->vertices[(q * 4 + k) * 3];
        v[0] = xs[k];
        v[1] = ys[k];
        v[2] = 0.0f;
        b->texcoords[(q * 4 + k) * 2] = us[k];
        b->texcoords[(q * 4 + k) * 2 + 1] = vs[k];
        std::memcpy(&b->colors[(q * 4 + k) * 4], color, 4 * sizeof(float));
    }
    // Two triangles sharing the diagonal from bottom-left to top-right, both counter-clockwise
    // with y up. Quad 2 starts at vertex 8, giving 10, 9, 8, 10, 11, 9.
    const unsigned order[6] = {2, 1, 0, 2, 3, 1};
    for (int k = 0; k < 6; k++)
        b->indices[q * 6 + k] = (unsigned)(q * 4) + order[k];
    // Flushing as soon as the batch fills guarantees a free slot on the next entry.
    if (++b->count == TEXT_BATCH_QUADS)
        batch_flush(b);
}

// Shared by all text drawing, so a sink must not call text_draw while it is reading a batch.
quad_batch g_batch;

void shadow(float a, const char* text)
{
    glPushMatrix();
    glTranslatef(1.0f / 16.0f, -1.0f / 16.0f, 0.0f);
    text_draw(0.0f, 0.0f, 0.0f, a / 2.0f, text, TEXT_CALLER_COLOR | TEXT_SHADOW);
    glPopMatrix();
}

}  // namespace

int text_escape_length(const char* text)
{
    // '[' is itself in the final byte range, so it has to be stepped over before the search.
    // "ESC[1;31m" gives 7; a two-byte sequence such as "ESC c" gives 2.
    int i = 1;
    if (text[i] == '[')
        i++;
    for (; text[i]; i++)
        if (is_final_byte((unsigned char)text[i]))
            return i + 1;
    return 0;
}

// The blend, texture and environment state set here is left in place on return. flags is a local
// copy, so colours chosen by escapes last until the end of this call.
void text_draw(float r, float g, float b, float a, const char* text, int flags)
{
    if (!text || !*text || is_blank(text) || !font_text.texture)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, font_text.texture);

    quad_batch* batch = &g_batch;
    batch->count = 0;
    float x = 0.0f, y = 0.0f;
    float color[4];
    quad_color(r, g, b, a, flags, color);
    for (const char* p = text; *p;) {
        if (*p == ESC) {
            int length = text_escape_length(p);
            // An unfinished sequence ends the text, but the glyphs before it still reach the final
            // flush.
            if (!length)
                break;
            if (!(flags & TEXT_RAW_ESCAPES) && p[1] == '[') {
                apply_sgr(p, length, &flags);
                // Colours are copied into the batch per vertex, so a change affects later glyphs
                // without needing a flush.
                quad_color(r, g, b, a, flags, color);
            }
            p += length;
            continue;
        }
        // The unsigned cast keeps bytes above 127 from becoming negative table indices.
        unsigned char c = (unsigned char)*p++;
        if (c == ' ') {
            x += font_text.advance[' '];
        } else if (c == '\r') {
            x = 0.0f;
        } else if (c == '\n') {
            x = 0.0f;
            y -= 1.0f;
        } else if (c == '\t') {
            x = tab_stop(x);
        } else {
            batch_add(batch, x, y, font_text.advance[c], font_text.glyph[c], color);
            x += font_text.advance[c];
        }
    }
    batch_flush(batch);
}

int text_next_byte(const char** p)
{
    while (**p == ESC) {
        int length = text_escape_length(*p);
        // *p stays on the unfinished sequence, so further calls keep returning -1.
        if (!length)
            return -1;
        *p += length;
    }
    if (!**p)
        return -1;
    // Unsigned, so that byte 255 is not mistaken for the -1 that marks the end.
    return (unsigned char)*(*p)++;
}

float text_width(const char* text)
{
    float x = 0.0f;
    // Both '\n' and '\r' restart the count, so a text ending in a line break measures 0.
    for (int c; (c = text_next_byte(&text)) >= 0;) {
        if (c == '\t')
            x = tab_stop(x);
        else if (c == '\n' || c == '\r')
            x = 0.0f;
        else
            x += font_text.advance[c];
    }
    return x;
}

void text_draw_quads(int quads, const float* vertices, const float* texcoords, const float* colors,
                     const unsigned* indices)
{
    // These are client memory pointers, so no buffer object may be bound to the array or element
    // targets. glDrawElements has read the arrays by the time it returns, which lets the batch be
    // reused.
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
    glColorPointer(4, GL_FLOAT, 0, colors);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDrawElements(GL_TRIANGLES, 6 * quads, GL_UNSIGNED_INT, indices);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

void text_draw_color(float r, float g, float b, float a, const char* text)
{
    text_draw(r, g, b, a, text, TEXT_CALLER_COLOR);
}

void text_draw_white(const char* text)
{
    text_draw(1.0f, 1.0f, 1.0f, 1.0f, text, TEXT_CALLER_COLOR);
}

void text_draw_shadow(float r, float g, float b, float a, const char* text)
{
    shadow(a, text);
    text_draw(r, g, b, a, text, TEXT_CALLER_COLOR);
}

void text_draw_shadow_grey(const char* text)
{
    shadow(0.5f, text);
    text_draw(0.75f, 0.75f, 0.75f, 1.0f, text, TEXT_CALLER_COLOR);
}

void text_draw_centered(float r, float g, float b, float a, float x0, float x1, const char* text)
{
    glPushMatrix();
    // With x0 = 2, x1 = 10 and width 3 the text starts at 4.5 and ends at 7.5. Text wider than the
    // span overhangs both ends equally. It must not be null, as text_width reads it first.
    glTranslatef(x0 + ((x1 - x0) - text_width(text)) / 2.0f, 0.0f, 0.0f);
    text_draw(r, g, b, a, text, TEXT_CALLER_COLOR);
    glPopMatrix();
}

void text_draw_centered_shadow(float r, float g, float b, float a, float x0, float x1, const char* text)
{
    glPushMatrix();
    glTranslatef(x0 + ((x1 - x0) - text_width(text)) / 2.0f, 0.0f, 0.0f);
    // The shadow offset nests inside the centring one and is popped before the main text is drawn.
    shadow(a, text);
    text_draw(r, g, b, a, text, TEXT_CALLER_COLOR);
    glPopMatrix();
}

void text_draw_right_shadow(float r, float g, float b, float a, float x, const char* text)
{
    glPushMatrix();
    // The pen ends at x: width 3 with x = 10 starts at 7. The shadow reaches 1/16 further right.
    glTranslatef(x - text_width(text), 0.0f, 0.0f);
    shadow(a, text);
    text_draw(r, g, b, a, text, TEXT_CALLER_COLOR);
    glPopMatrix();
}
