// The heads-up display's art and the points series a fresh install plays:
// the tachometer face (0 to 16000 rpm over the needle's 270 degrees, 8000
// straight up), the 3 x 3 atlas of gear digits (top row first), the pit
// board (its board in texture rows 0.1875 to 0.875), and one ".series" of
// events on the generated starter track.
#include "datagen.h"
#include "glyphs.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

void blend(datagen_picture* p, int x, int y, const unsigned char c[4], double coverage)
{
    if (x < 0 || y < 0 || x >= p->width || y >= p->height || coverage <= 0)
        return;
    unsigned char* d = p->at(x, y);
    double a = std::min(1.0, coverage) * c[3] / 255.0;
    for (int k = 0; k < 3; k++)
        d[k] = (unsigned char)std::lround(d[k] * (1 - a) + c[k] * a);
    d[3] = (unsigned char)std::lround(d[3] + (255 - d[3]) * a);
}

// A glyph with its cells sx x sy pixels, top-left at (x0, y0).
void draw_glyph(datagen_picture* p, char c, int x0, int y0, int sx, int sy, const unsigned char colour[4])
{
    const char* const* rows = glyph_rows(c);
    if (!rows)
        return;
    for (int gy = 0; gy < GLYPH_ROWS; gy++)
        for (int gx = 0; gx < GLYPH_COLUMNS; gx++)
            if (rows[gy][gx] == '#')
                for (int y = 0; y < sy; y++)
                    for (int x = 0; x < sx; x++)
                        blend(p, x0 + gx * sx + x, y0 + gy * sy + y, colour, 1.0);
}

// Text centred on (cx, cy), each glyph cell s pixels.
void draw_text(datagen_picture* p, const std::string& text, int cx, int cy, int s, const unsigned char colour[4])
{
    int advance = (GLYPH_COLUMNS + 1) * s;
    int width = int(text.size()) * advance - s;
    int x = cx - width / 2, y = cy - GLYPH_ROWS * s / 2;
    for (char c : text) {
        draw_glyph(p, c, x, y, s, s, colour);
        x += advance;
    }
}

// The needle's angle of an rpm, from straight up, clockwise.
double rpm_angle(double rpm)
{
    return (rpm * 0.000046875 - 0.375) * 2.0 * M_PI;
}

std::string tach_png()
{
    const int size = 256;
    const unsigned char clear[4] = {0, 0, 0, 0};
    datagen_picture p = datagen_picture_make(size, size, clear);
    const double c = size / 2.0;
    const unsigned char face[4] = {24, 24, 28, 215}, rim[4] = {200, 200, 205, 255}, red[4] = {210, 30, 20, 230},
                        white[4] = {240, 240, 240, 255};
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double dx = x + 0.5 - c, dy = c - (y + 0.5), r = std::hypot(dx, dy) / c;
            // Antialiased disc and rim.
            blend(&p, x, y, face, std::clamp((0.98 - r) * c, 0.0, 1.0));
            if (r > 0.9 && r < 0.98)
                blend(&p, x, y, rim, std::clamp((0.98 - r) * c, 0.0, 1.0) * std::clamp((r - 0.9) * c, 0.0, 1.0));
            // The red zone from 13000 rpm on.
            double a = std::atan2(dx, dy);
            if (r > 0.72 && r < 0.88 && a >= rpm_angle(13000) && a <= rpm_angle(16000))
                blend(&p, x, y, red, 1.0);
        }
    // Ticks every 500 rpm, long ones every 1000, numbers every 2000.
    for (int rpm = 0; rpm <= 16000; rpm += 500) {
        double a = rpm_angle(rpm), s = std::sin(a), k = std::cos(a);
        double inner = rpm % 1000 == 0 ? 0.7 : 0.78;
        for (double t = inner; t <= 0.88; t += 0.004)
            for (int w = -1; w <= 1; w++) {
                double px = c + t * c * s + w * k, py = c - t * c * k + w * s;
                blend(&p, int(px), int(py), white, 1.0);
            }
        if (rpm % 2000 == 0) {
            std::string label = std::to_string(rpm / 1000);
            draw_text(&p, label, int(c + 0.55 * c * s), int(c - 0.55 * c * k), 2, white);
        }
    }
    draw_text(&p, "x1000", int(c), int(c + 0.62 * c), 2, white);
    return datagen_png(p, false);
}

// Gear digits 1..9 in reading order, so gear g (0 = first) is cell g.
std::string shifter_png()
{
    const unsigned char clear[4] = {0, 0, 0, 0};
    datagen_picture p = datagen_picture_make(256, 256, clear);
    const unsigned char back[4] = {10, 10, 12, 200}, digit[4] = {255, 210, 40, 255};
    const double step = 256.0 / 3.0;
    for (int g = 0; g < 9; g++) {
        int col = g % 3, row = g / 3;
        int x0 = int(col * step), y0 = int(row * step), x1 = int((col + 1) * step), y1 = int((row + 1) * step);
        double cx = (x0 + x1) / 2.0, cy = (y0 + y1) / 2.0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                blend(&p, x, y, back, std::clamp(step * 0.42 - std::hypot(x + 0.5 - cx, y + 0.5 - cy), 0.0, 1.0));
        draw_text(&p, std::string(1, char('1' + g)), int(cx) + 1, int(cy), 8, digit);
    }
    return datagen_png(p, false);
}

// A white board with a dark frame in rows 0.1875..0.875; the rest clear.
std::string pitboard_png()
{
    const int size = 256;
    const unsigned char clear[4] = {0, 0, 0, 0};
    datagen_picture p = datagen_picture_make(size, size, clear);
    const int top = int(0.1875 * size), bottom = int(0.875 * size);
    const unsigned char frame[4] = {40, 40, 44, 255}, board[4] = {236, 236, 226, 255}, stripe[4] = {200, 40, 30, 255};
    for (int y = top; y < bottom; y++)
        for (int x = 0; x < size; x++) {
            bool edge = x < 6 || x >= size - 6 || y < top + 6 || y >= bottom - 6;
            blend(&p, x, y, edge ? frame : board, 1.0);
            // A red band down the left where the text is not.
            if (!edge && x >= 14 && x < 30)
                blend(&p, x, y, stripe, 1.0);
        }
    return datagen_png(p, false);
}

std::string points(const int* values, int count)
{
    std::string out;
    for (int i = 0; i < 40; i++) {
        out += std::to_string(i < count ? values[i] : 0);
        out += i % 20 == 19 ? "\n" : " ";
    }
    return out;
}

// Three motos on the starter loop against twelve robots; the third closes
// the overall.
std::string starter_series()
{
    static const int MOTO[] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8};
    static const int OVERALL[] = {50, 44, 40, 36, 32, 30, 28, 26, 24, 22, 20, 18, 16};
    static const int NONE[] = {0};
    std::string s = "\"Starter Cup\"\n12 Novice\n20 25 30 35 40 45 50 55 60 65 70 75\n3\n";
    const char* names[3] = {"\"Moto 1\"", "\"Moto 2\"", "\"Moto 3 - Final\""};
    for (int e = 0; e < 3; e++) {
        s += std::string(names[e]) + " starter 0 3\n";
        s += points(MOTO, 13);
        s += e == 2 ? points(OVERALL, 13) : points(NONE, 0);
    }
    return s;
}

}  // namespace

void datagen_hud(saf_writer* archive)
{
    datagen_add(archive, "tach.png", tach_png());
    datagen_add(archive, "shifter.png", shifter_png());
    datagen_add(archive, "pitboard.png", pitboard_png());
    datagen_add(archive, "starter_cup.series", starter_series());
}
