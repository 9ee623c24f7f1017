// The three font pictures. Each is a picture whose top-left pixel gives the
// marker colour: markers on a row's top line start its cells, markers in
// column 0 start the rows. The game's font loader reads the layout back
// from the markers, so cells can be as wide as each glyph needs.
#include "datagen.h"
#include "glyphs.h"

#include <string>

namespace {

const unsigned char MARKER[4] = {255, 0, 255, 255};
const unsigned char CLEAR[4] = {255, 255, 255, 0};
const unsigned char INK[4] = {255, 255, 255, 255};
const unsigned char DIGIT_INK[4] = {255, 255, 255, 255};
const unsigned char DIGIT_OUTLINE[4] = {0, 0, 0, 255};

// Text font: glyphs at three pixels per glyph pixel in cells 32 high.
const int TEXT_WIDTH = 512;
const int TEXT_CELL_HEIGHT = 32;
const int TEXT_SCALE = 3;
const int TEXT_INK_TOP = 6;
const int TEXT_PAD = 2;

void set(datagen_picture* p, int x, int y, const unsigned char c[4])
{
    for (int k = 0; k < 4; k++)
        p->at(x, y)[k] = c[k];
}

// The glyph's ink columns first..last, each glyph pixel a sx x sy block.
void draw_glyph(datagen_picture* p, char c, int x0, int y0, int sx, int sy, const unsigned char colour[4])
{
    const char* const* rows = glyph_rows(c);
    int first, last;
    glyph_ink_columns(c, &first, &last);
    for (int gy = 0; gy < GLYPH_ROWS; gy++)
        for (int gx = first; gx <= last && gx >= 0; gx++)
            if (rows[gy][gx] == '#')
                for (int y = 0; y < sy; y++)
                    for (int x = 0; x < sx; x++)
                        set(p, x0 + (gx - first) * sx + x, y0 + gy * sy + y, colour);
}

int ink_width(char c)
{
    int first, last;
    glyph_ink_columns(c, &first, &last);
    return first < 0 ? 1 : last - first + 1;
}

int next_power_of_two(int n)
{
    int p = 1;
    while (p < n)
        p *= 2;
    return p;
}

datagen_picture text_font()
{
    std::string chars;
    for (char c = '!'; c <= '~'; c++)
        chars.push_back(c);

    // Greedy rows; each full row's spare pixels are shared out over its
    // cells, since the last cell of a row runs to the right edge.
    std::vector<std::vector<int>> rows(1);
    std::vector<int> row_width(1, 0);
    for (char c : chars) {
        int w = ink_width(c) * TEXT_SCALE + 2 * TEXT_PAD;
        if (row_width.back() + w > TEXT_WIDTH) {
            rows.emplace_back();
            row_width.push_back(0);
        }
        rows.back().push_back(w);
        row_width.back() += w;
    }
    int height = next_power_of_two((int)rows.size() * TEXT_CELL_HEIGHT);
    datagen_picture p = datagen_picture_make(TEXT_WIDTH, height, CLEAR);

    size_t next_char = 0;
    for (size_t r = 0; r < rows.size(); r++) {
        int y0 = (int)r * TEXT_CELL_HEIGHT;
        bool last_row = r + 1 == rows.size();
        int spare = last_row ? 0 : TEXT_WIDTH - row_width[r];
        int n = (int)rows[r].size();
        int x = 0;
        for (int i = 0; i < n; i++) {
            int w = rows[r][i] + (last_row ? 0 : spare / n + (i < spare % n ? 1 : 0));
            set(&p, x, y0, MARKER);
            draw_glyph(&p, chars[next_char++], x + TEXT_PAD, y0 + TEXT_INK_TOP, TEXT_SCALE, TEXT_SCALE, INK);
            x += w;
        }
        // The last row ends in a cell no character reaches.
        if (last_row && x < TEXT_WIDTH)
            set(&p, x, y0, MARKER);
    }
    // Empty rows below keep the last row's cells at their height.
    for (int y = (int)rows.size() * TEXT_CELL_HEIGHT; y < height; y += TEXT_CELL_HEIGHT)
        set(&p, 0, y, MARKER);
    return p;
}

// Digits for number plates: white ink with a black rim, on clear. The plate
// maker turns white into the digit colour and black into the plate colour.
datagen_picture digit_font(int cell_width, int scale_x, int scale_y)
{
    const int cell_height = 64;
    const int rim = 3;
    datagen_picture p = datagen_picture_make(cell_width * 10, cell_height, CLEAR);
    int ink_w = GLYPH_COLUMNS * scale_x, ink_h = GLYPH_ROWS * scale_y;
    for (int d = 0; d < 10; d++) {
        int x0 = d * cell_width;
        int gx = x0 + (cell_width - ink_w) / 2, gy = (cell_height - ink_h) / 2 + 1;
        datagen_picture ink = datagen_picture_make(cell_width, cell_height, CLEAR);
        // Digits keep their full five columns so that every digit is as
        // wide as every other.
        const char* const* rows = glyph_rows((char)('0' + d));
        for (int y = 0; y < ink_h; y++)
            for (int x = 0; x < ink_w; x++)
                if (rows[y / scale_y][x / scale_x] == '#')
                    set(&ink, gx - x0 + x, gy + y, DIGIT_INK);
        for (int y = 1; y < cell_height; y++)
            for (int x = 0; x < cell_width; x++) {
                if (ink.at(x, y)[3]) {
                    set(&p, x0 + x, y, DIGIT_INK);
                    continue;
                }
                bool near = false;
                for (int dy = -rim; dy <= rim && !near; dy++)
                    for (int dx = -rim; dx <= rim && !near; dx++) {
                        int nx = x + dx, ny = y + dy;
                        if (dx * dx + dy * dy <= rim * rim && nx >= 0 && ny >= 0 && nx < cell_width &&
                            ny < cell_height && ink.at(nx, ny)[3])
                            near = true;
                    }
                if (near)
                    set(&p, x0 + x, y, DIGIT_OUTLINE);
            }
        set(&p, x0, 0, MARKER);
    }
    return p;
}

}  // namespace

void datagen_fonts(saf_writer* archive)
{
    datagen_add(archive, "font.png", datagen_png(text_font(), false));
    datagen_add(archive, "numbers.png", datagen_png(digit_font(40, 6, 6), false));
    datagen_add(archive, "numbers-condensed.png", datagen_png(digit_font(28, 4, 6), false));
}
