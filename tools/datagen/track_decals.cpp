// The starter track's ground dressing: a transition ground type where the
// dirt gives way to the grass; a sand patch in the infield with a variant of
// its ground and every grass-sand edge tile, for the editor's tile painting
// to join; and a few decals with their normal and specular layers (a start
// line across the course at the first gate, the finish line, turned with it
// where the bed has not yet widened to the start pad; a puddle on the course
// that lies across a border of the decal grid; an arrow on the grass beside
// the course; a trail of tyre marks and a puddle on the sand).
#include "datagen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int SIDE = 64;  // decal pictures

double smooth(double u)
{
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

unsigned char byte(double v)
{
    return (unsigned char)std::clamp(int(std::lround(v)), 0, 255);
}

// A picture from a function of (x, y) in 0..1 giving RGBA in 0..255.
template <typename F>
std::string picture(int w, int h, F f)
{
    const unsigned char none[4] = {0, 0, 0, 0};
    datagen_picture p = datagen_picture_make(w, h, none);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double rgba[4];
            f((x + 0.5) / w, (y + 0.5) / h, rgba);
            for (int k = 0; k < 4; k++)
                p.at(x, y)[k] = byte(rgba[k]);
        }
    return datagen_png(p, false);
}

// The dirt at the low-z edge of the tile running into the grass at its
// high-z edge, with a ragged border: corners (low z) dirt, (high z) grass.
std::string transition_texture(const unsigned char dirt[3], const unsigned char grass[3])
{
    return picture(128, 128, [&](double x, double y, double* out) {
        double edge = 0.5 + 0.12 * std::sin(x * 2.0 * 3.14159265358979 * 2.0) + 0.05 * std::sin(x * 37.0);
        double g = smooth((y - edge) / 0.18 + 0.5);
        double grain = 8.0 * std::sin(x * 91.0 + y * 57.0) * std::sin(x * 23.0 - y * 71.0);
        for (int k = 0; k < 3; k++)
            out[k] = dirt[k] + (grass[k] - dirt[k]) * g + grain;
        out[3] = 255;
    });
}

// The three layers of one decal from its shape: alpha, colour, height bump
// and shine.
struct decal_art {
    const char* name;
    double (*alpha)(double x, double y);
    void (*colour)(double x, double y, double* rgb);
    double shine, exponent;  // specular strength and exponent (0..1 of 128)
};

double start_line_alpha(double x, double y)
{
    (void)x;
    return 255.0 * smooth((0.5 - std::fabs(y - 0.5)) / 0.08);
}
void start_line_colour(double x, double y, double* rgb)
{
    bool white = (int(x * 12.0) + int(y * 2.0)) % 2 == 0;
    rgb[0] = rgb[1] = rgb[2] = white ? 235 : 30;
}

double puddle_alpha(double x, double y)
{
    double r = std::hypot(x - 0.5, y - 0.5) * 2.0;
    r += 0.08 * std::sin(std::atan2(y - 0.5, x - 0.5) * 5.0);
    return 230.0 * smooth((0.92 - r) / 0.25);
}
void puddle_colour(double x, double y, double* rgb)
{
    double r = std::hypot(x - 0.5, y - 0.5);
    rgb[0] = 70 - 30 * (0.5 - r);
    rgb[1] = 55 - 20 * (0.5 - r);
    rgb[2] = 40;
}

double arrow_alpha(double x, double y)
{
    // Pointing toward low y: a head over the top third and a shaft below.
    bool head = y < 0.45 && std::fabs(x - 0.5) < (y - 0.05) * 1.0;
    bool shaft = y >= 0.45 && y < 0.95 && std::fabs(x - 0.5) < 0.14;
    return head || shaft ? 255.0 : 0.0;
}
void arrow_colour(double, double y, double* rgb)
{
    rgb[0] = 240;
    rgb[1] = 200 - 40 * y;
    rgb[2] = 40;
}

// Two ribbed bands along the picture's y, as a tyre leaves in sand.
double tyre_mark_alpha(double x, double y)
{
    double across = std::fabs(x - 0.5);
    double band = smooth((0.16 - std::fabs(across - 0.25)) / 0.05);
    double ribs = 0.75 + 0.25 * std::sin(y * 2.0 * 3.14159265358979 * 6.0);
    return 200.0 * band * ribs * smooth((0.5 - std::fabs(y - 0.5)) / 0.1);
}
void tyre_mark_colour(double, double, double* rgb)
{
    rgb[0] = 120;
    rgb[1] = 100;
    rgb[2] = 70;
}

const decal_art ARTS[] = {
    {"startline", start_line_alpha, start_line_colour, 0.3, 0.2},
    {"puddle", puddle_alpha, puddle_colour, 0.9, 0.6},
    {"arrow", arrow_alpha, arrow_colour, 0.5, 0.3},
    {"tyremark", tyre_mark_alpha, tyre_mark_colour, 0.1, 0.1},
};

// Whether the tile-map corner (cx, cz), `tile` feet apart, lies in the sand
// patch: a wobbly disc.
bool in_sand(int cx, int cz, double tile)
{
    double dx = cx * tile - STARTER_SAND_X, dz = cz * tile - STARTER_SAND_Z;
    double a = std::atan2(dz, dx);
    double r = STARTER_SAND_RADIUS * (1.0 + 0.14 * std::sin(3.0 * a + 0.4) + 0.07 * std::sin(5.0 * a + 1.9));
    return dx * dx + dz * dz < r * r;
}

// The mask characters of a corner mask: bits 8, 4, 2, 1 in that order.
std::string mask_text(int mask)
{
    std::string out;
    for (int bit = 8; bit >= 1; bit /= 2)
        out += (mask & bit) ? '1' : '0';
    return out;
}

// A grass tile showing sand at the corners of `mask`. The border wanders
// by a pattern that repeats once per tile in both directions, so the
// edges of neighbouring transition tiles meet, and the grass and sand
// pixels are those of the plain pictures, so they meet the plain tiles.
std::string grass_sand_texture(const datagen_picture& grass, const datagen_picture& sand, int mask)
{
    const double two_pi = 2.0 * 3.14159265358979;
    double c_nxnz = (mask & 8) ? 1.0 : 0.0, c_pxnz = (mask & 4) ? 1.0 : 0.0;
    double c_nxpz = (mask & 2) ? 1.0 : 0.0, c_pxpz = (mask & 1) ? 1.0 : 0.0;
    const unsigned char opaque[4] = {0, 0, 0, 255};
    datagen_picture p = datagen_picture_make(grass.width, grass.height, opaque);
    datagen_picture& g = const_cast<datagen_picture&>(grass);
    datagen_picture& s = const_cast<datagen_picture&>(sand);
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++) {
            double u = (x + 0.5) / p.width, v = (y + 0.5) / p.height;
            double low_z = c_nxnz + (c_pxnz - c_nxnz) * u, high_z = c_nxpz + (c_pxpz - c_nxpz) * u;
            double share = low_z + (high_z - low_z) * v;
            double wander =
                0.09 * std::sin(two_pi * (2.0 * u + v)) + 0.05 * std::sin(two_pi * (3.0 * v - 2.0 * u) + 1.3);
            double w = smooth((share - 0.5 + wander) / 0.16 + 0.5);
            for (int k = 0; k < 3; k++)
                p.at(x, y)[k] = byte(g.at(x, y)[k] + (s.at(x, y)[k] - g.at(x, y)[k]) * w);
        }
    return datagen_png(p, true);
}

void add_decal_art(saf_writer* archive, const std::string& folder, const decal_art& art)
{
    datagen_add(archive, folder + art.name + ".png", picture(SIDE, SIDE, [&](double x, double y, double* out) {
                    art.colour(x, y, out);
                    out[3] = art.alpha(x, y);
                }));
    // Normals in red (x) and green (the picture's other axis), up in blue:
    // the edges of the alpha shape stand a little proud.
    const double e = 1.0 / SIDE;
    datagen_add(archive, folder + art.name + "_tnorm.png", picture(SIDE, SIDE, [&](double x, double y, double* out) {
                    double sx = (art.alpha(x + e, y) - art.alpha(x - e, y)) / 255.0;
                    double sy = (art.alpha(x, y + e) - art.alpha(x, y - e)) / 255.0;
                    double len = std::sqrt(sx * sx + sy * sy + 4.0);
                    out[0] = 128.0 - 127.0 * sx / len;
                    out[1] = 128.0 - 127.0 * sy / len;
                    out[2] = 128.0 + 127.0 * 2.0 / len;
                    out[3] = art.alpha(x, y);
                }));
    datagen_add(archive, folder + art.name + "_tspec.png", picture(SIDE, SIDE, [&](double x, double y, double* out) {
                    out[0] = 255.0 * art.shine;
                    out[1] = 255.0 * art.exponent;
                    out[2] = 255.0;
                    out[3] = art.alpha(x, y);
                }));
}

std::string num(double v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

}  // namespace

std::string datagen_starter_transitions(std::string* tilemap, int tiles, int dirt, int grass, int transition)
{
    // Grass tiles with dirt on their low-z side and grass on their high-z
    // side take the transition type.
    std::string before = *tilemap;
    for (int tz = 1; tz + 1 < tiles; tz++)
        for (int tx = 0; tx < tiles; tx++) {
            size_t k = (size_t)tz * tiles + tx;
            if (before[k] == char(grass) && before[k - tiles] == char(dirt) && before[k + tiles] == char(grass))
                (*tilemap)[k] = char(transition);
        }
    return "texture @starter/dirt-grass-0011.png\n"
           "friction 0.95 1\n"
           "friction 0.82 120\n"
           "roll_resist 5 16 1\n"
           "roost count=8 r=95 g=95 b=52\n"
           "erode_depth 0.75\n"
           "addtile\n";
}

std::string datagen_starter_sand(saf_writer* archive, const std::string& folder, std::string* tilemap, int tiles,
                                 double tile, const datagen_picture& grass, const datagen_picture& sand,
                                 const datagen_picture& sand_variant, int first_type)
{
    const int grass_type = 1, sand_type = 2;
    datagen_add(archive, folder + "sand-alt1.png", datagen_png(sand_variant, true));
    std::string types = "texture @starter/sand-alt1.png\n"
                        "friction 0.85 1\n"
                        "friction 0.75 120\n"
                        "roll_resist 9 26 1\n"
                        "roost count=10 r=190 g=170 b=124\n"
                        "erode_depth 1.25\n"
                        "addtile\n";
    for (int mask = 1; mask < 15; mask++) {
        std::string name = "grass-sand-" + mask_text(mask) + ".png";
        datagen_add(archive, folder + name, grass_sand_texture(grass, sand, mask));
        types += "texture @starter/" + name +
                 "\n"
                 "friction 0.82 1\n"
                 "friction 0.72 120\n"
                 "roll_resist 8 23 1\n"
                 "roost splash=2 count=6 r=150 g=150 b=96\n"
                 "erode_depth 0.9\n"
                 "addtile\n";
    }
    for (int tz = 0; tz < tiles; tz++)
        for (int tx = 0; tx < tiles; tx++) {
            int mask = (in_sand(tx, tz, tile) ? 8 : 0) | (in_sand(tx + 1, tz, tile) ? 4 : 0) |
                       (in_sand(tx, tz + 1, tile) ? 2 : 0) | (in_sand(tx + 1, tz + 1, tile) ? 1 : 0);
            char& entry = (*tilemap)[(size_t)tz * tiles + tx];
            if (mask == 0 || entry != char(grass_type))
                continue;
            if (mask == 15)  // the variant on a fixed scatter of about one tile in three
                entry = char(((tx * 7 + tz * 13) % 3 == 0) ? first_type : sand_type);
            else
                entry = char(first_type + mask);
        }
    return types;
}

void datagen_starter_dressing(saf_writer* archive, const std::string& folder, const unsigned char dirt[3],
                              const unsigned char grass[3], starter_course_point course)
{
    datagen_add(archive, folder + "dirt-grass-0011.png", transition_texture(dirt, grass));
    for (const decal_art& art : ARTS)
        add_decal_art(archive, folder, art);

    // The start line across the course at the first gate, turned with the
    // course there (the picture's width across the course).
    double x, z, x2, z2;
    course(0.0, &x, &z);
    course(0.001, &x2, &z2);
    double heading = std::atan2(x2 - x, z2 - z);
    // The puddle where the course crosses z = 1024 ft just before the line:
    // the border of two rows of the decal grid (256 ft each).
    double px = x, pz = z;
    for (double t = 0.0; t > -0.05; t -= 0.0001) {
        course(t, &px, &pz);
        if (pz <= 1024.0)
            break;
    }
    // The arrow on the grass outside the first bend, 44 ft clear of the
    // riding surface (the start pad narrowing there), pointing along it.
    double ax, az, ax2, az2;
    course(0.06, &ax, &az);
    course(0.061, &ax2, &az2);
    double along = std::atan2(ax2 - ax, az2 - az);
    double ox = std::cos(along), oz = -std::sin(along);
    double out = datagen_starter_half_width(datagen_course_along(course, 0.06)) + 44.0;

    std::string decals;
    decals += "[" + num(x) + " " + num(z) + "] " + num(heading) + " 6.000000 6.000000 @starter/startline.png\n";
    decals += "[" + num(px) + " " + num(pz + 3.0) + "] 0.400000 22.000000 1.300000 @starter/puddle.png\n";
    decals += "[" + num(ax + out * ox) + " " + num(az + out * oz) + "] " + num(along + 3.14159265358979) +
              " 30.000000 0.600000 @starter/arrow.png\n";
    // On the sand: a trail of tyre marks curving across the patch, then a
    // puddle over its end, so the editor finds a run of like decals with a
    // different one after it.
    for (int k = 0; k < 5; k++) {
        double a = -0.9 + 0.35 * k;
        double mx = STARTER_SAND_X + 34.0 * std::cos(a), mz = STARTER_SAND_Z + 34.0 * std::sin(a);
        // Along the arc: the mark's direction (sin, cos) is the tangent.
        double heading = std::atan2(-std::sin(a), std::cos(a));
        decals += "[" + num(mx) + " " + num(mz) + "] " + num(heading) + " 5.000000 1.600000 @starter/tyremark.png\n";
    }
    decals += "[" + num(STARTER_SAND_X + 34.0 * std::cos(0.85)) + " " + num(STARTER_SAND_Z + 34.0 * std::sin(0.85)) +
              "] 1.100000 9.000000 1.000000 @starter/puddle.png\n";
    datagen_add(archive, folder + "decals", decals);
}
