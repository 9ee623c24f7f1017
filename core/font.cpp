/*
 * Cuts glyph cells out of marked pictures and turns text into number-plate textures. font_load
 * fills a record; font_load_all then uploads the text font and frees its pixels, while the digit
 * fonts keep theirs because text_render_to_image reads them on the processor. tex_make_plate runs
 * that routine on a blank picture, recolours the result, builds the mipmaps and uploads them. The
 * records are globals: load them before making plates, and call font_free_all before loading
 * again, since font_load clears a record without freeing its old pixels.
 */
#include "core/font.h"

#include "core/image.h"
#include "core/image_mip.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/tex_upload.h"
#include "core/text.h"

#include <cstdlib>
#include <cstring>
#include <vector>

font font_text;
font font_digits;
font font_digits_condensed;

namespace {

const char* const DIGITS = "0123456789";

void font_clear(font* f)
{
    // Nulls the pixel pointer without freeing it, so an owner must release the pixels first.
    std::memset(f, 0, sizeof *f);
    for (float& a : f->advance)
        a = 2.0f / 3.0f;
}

// Transparent white: what marker texels and the plate's rim become.
void clear_texel(unsigned char* p)
{
    p[0] = p[1] = p[2] = 255;
    p[3] = 0;
}

bool same_pixel(const unsigned char* a, const unsigned char* b)
{
    return std::memcmp(a, b, 4) == 0;
}

struct text_extent {
    int width, height;
};

// Cell width in pixels of a byte, as the plate rendering steps.
int cell_pixels(const font* f, unsigned char c)
{
    const font_glyph& g = f->glyph[c];
    // Each edge is truncated on its own, so neighbouring cells, which share an edge value, meet
    // without a gap or overlap.
    return (int)(g.right * f->width) - (int)(g.left * f->width);
}

text_extent measure_pixels(const font* f, const char* text)
{
    // Widths add up along the text, while the height is that of the tallest cell.
    text_extent e = {0, 0};
    for (int byte; (byte = text_next_byte(&text)) >= 0;) {
        unsigned char c = (unsigned char)byte;
        e.width += cell_pixels(f, c);
        const font_glyph& g = f->glyph[c];
        int h = (int)(g.bottom * f->height) - (int)(g.top * f->height);
        if (h > e.height)
            e.height = h;
    }
    return e;
}

}  // namespace

void font_load(font* f, const char* path, const char* characters)
{
    font_clear(f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    if (!img_read_rgba(path, &pixels, &w, &h) || w <= 0 || h <= 0) {
        msg_printf("Can't open font '%.512s'", path);
        return;
    }
    // A copy, because the top-left texel is itself a marker and is cleared below while other
    // texels are still compared with this colour.
    unsigned char edge[4];
    std::memcpy(edge, pixels, 4);
    auto at = [&](int x, int y) { return pixels + ((size_t)y * w + x) * 4; };

    // Row 0 and column 0 count as starts whatever their colour, so there is at least one row and
    // each row has at least one cell; the character loop relies on that.
    std::vector<int> rows;
    for (int y = 0; y < h; y++)
        if (y == 0 || same_pixel(at(0, y), edge))
            rows.push_back(y);
    std::vector<std::vector<int>> cells(rows.size());
    for (size_t r = 0; r < rows.size(); r++)
        for (int x = 0; x < w; x++)
            if (x == 0 || same_pixel(at(x, rows[r]), edge))
                cells[r].push_back(x);

    size_t row = 0, cell = 0;
    for (const unsigned char* c = (const unsigned char*)characters; *c; c++) {
        // When a row's cells run out the next row follows: after a row of 3 cells, the fourth
        // character takes the first cell of the next. Past the last row the cells are used again
        // from the top.
        if (cell >= cells[row].size()) {
            cell = 0;
            row = (row + 1) % rows.size();
        }
        int x0 = cells[row][cell];
        // A cell reaches to the next marker, or to the picture's edge for the last one in its row.
        int x1 = cell + 1 < cells[row].size() ? cells[row][cell + 1] : w;
        int y0 = rows[row];
        int y1 = row + 1 < rows.size() ? rows[row + 1] : h;
        f->glyph[*c] = {(float)x0 / w, (float)y0 / h, (float)x1 / w, (float)y1 / h};
        f->advance[*c] = (float)(x1 - x0) / (float)(y1 - y0);
        cell++;
    }
    // The space takes the width of '-', whether that came from a cell or is the 2/3 default.
    f->advance[' '] = f->advance['-'];

    // The markers are layout, not ink.
    for (size_t r = 0; r < rows.size(); r++)
        for (int x : cells[r]) {
            unsigned char* p = at(x, rows[r]);
            if (same_pixel(p, edge) || x == 0)
                clear_texel(p);
        }
    clear_texel(at(0, 0));
    // Runs after the markers are cleared, so that their colour is not averaged into the smaller
    // levels.
    img_mips_rgba(pixels, w, h);
    f->pixels = pixels;
    f->width = w;
    f->height = h;
}

void font_load_all()
{
    font_load(&font_text, "@font.png",
              "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
              "abcdefghijklmnopqrstuvwxyz{|}~");
    if (font_text.pixels) {
        font_text.texture = tex_upload(font_text.pixels, font_text.width, font_text.height, 4);
        std::free(font_text.pixels);
        font_text.pixels = nullptr;
    }
    font_load(&font_digits, "@numbers.png", DIGITS);
    font_load(&font_digits_condensed, "@numbers-condensed.png", DIGITS);
}

void text_render_to_image(unsigned char* pixels, int width, int height, float r, float g, float b, float a,
                          const char* text)
{
    const font* f = &font_digits;
    if (!f->pixels)
        return;
    text_extent e = measure_pixels(f, text);
    // The normal digits may overrun the plate by an eighth before the condensed ones step in: at
    // width 64 the limit is 72, so 73 pixels switch. What still does not fit is clipped below.
    if (e.width > 9 * width / 8 && font_digits_condensed.pixels) {
        f = &font_digits_condensed;
        e = measure_pixels(f, text);
    }
    // Negative when the text is wider than the picture; the bounds tests in the loops then cut
    // both sides.
    int pen_x = width / 2 - e.width / 2;
    int pen_y = height / 2 - e.height / 2;
    const float rgb[3] = {r, g, b};
    for (const unsigned char* p = (const unsigned char*)text; *p; p++) {
        const font_glyph& gl = f->glyph[*p];
        int cw = cell_pixels(f, *p);
        int sx0 = (int)(gl.left * f->width);
        int sy0 = (int)(gl.top * f->height);
        for (int y = 0; y < e.height; y++) {
            int dy = pen_y + y, sy = sy0 + y;
            if (dy < 0 || dy >= height || sy < 0 || sy >= f->height)
                continue;
            for (int x = 0; x < cw; x++) {
                int dx = pen_x + x, sx = sx0 + x;
                if (dx < 0 || dx >= width || sx < 0 || sx >= f->width)
                    continue;
                const unsigned char* src = f->pixels + ((size_t)sy * f->width + sx) * 4;
                unsigned char* dst = pixels + ((size_t)dy * width + dx) * 4;
                float alpha = src[3] / 255.0f * a;
                for (int k = 0; k < 3; k++) {
                    float c = src[k] / 255.0f * rgb[k];
                    dst[k] = (unsigned char)((dst[k] / 255.0f * (1.0f - alpha) + c * alpha) * 255.0f);
                }
                dst[3] = (unsigned char)((alpha * alpha + dst[3] / 255.0f * (1.0f - alpha)) * 255.0f);
            }
        }
        pen_x += cw;
    }
}

unsigned tex_make_plate(const char* text, int width, int height, const unsigned char* fg, const unsigned char* bg)
{
    int bytes = img_chain_bytes(width, height, 4);
    if (bytes <= 0 || width <= 0 || height <= 0)
        return 0;
    unsigned char* block = static_cast<unsigned char*>(mem_alloc(bytes));
    size_t level0 = (size_t)width * height;
    // Starts as transparent white, so texels the text does not touch get the fg colour below but
    // stay transparent.
    for (size_t i = 0; i < level0; i++)
        clear_texel(block + i * 4);
    text_render_to_image(block, width, height, 1.0f, 1.0f, 1.0f, 1.0f, text);
    for (size_t i = 0; i < level0; i++) {
        unsigned char* p = block + i * 4;
        for (int k = 0; k < 3; k++) {
            float v = p[k] / 255.0f;
            // Blends from bg at 0 to fg at 255, per channel: with bg 40, fg 200 and a value of 51,
            // v is 0.2 and the result 72. Alpha is left as rendered.
            p[k] = (unsigned char)(bg[k] + (fg[k] - bg[k]) * v);
        }
    }
    // Follows the recolouring, so the smaller levels average the final plate colours.
    img_mips(block, width, height, 4, 0);

    // A clear rim on every level keeps clamped sampling from smearing the
    // plate's edge colour across the model.
    unsigned char* level = block;
    // Levels lie back to back, and the walk ends once either side halves to 0: 128x32 goes down to
    // 4x1 and stops. Levels one or two texels high or wide become wholly clear.
    for (int n = width, m = height; n * m > 0; level += (size_t)n * m * 4, n /= 2, m /= 2) {
        auto clear = [&](int x, int y) { clear_texel(level + ((size_t)y * n + x) * 4); };
        for (int x = 0; x < n; x++) {
            clear(x, 0);
            clear(x, m - 1);
        }
        for (int y = 0; y < m; y++) {
            clear(0, y);
            clear(n - 1, y);
        }
    }
    unsigned tex = tex_upload_ex(block, width, height, 4, 0);
    std::free(block);
    return tex;
}

void font_free_all()
{
    for (font* f : {&font_text, &font_digits, &font_digits_condensed}) {
        // The text font's pointer is already null after a normal load, which free accepts.
        std::free(f->pixels);
        font_clear(f);
    }
}
