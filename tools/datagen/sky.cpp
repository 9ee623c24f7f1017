// The sky and the pictures around it: the five sky box faces (north, east,
// south, west, up) with clouds and the sun, the sky's reflection texture,
// the title picture of the loading screen and the lens-flare elements.
#include "datagen.h"
#include "glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

const int SKY_SIDE = 128;
// The sun's disc and its glow, in radians from its centre.
const double SUN_RADIUS = 0.045;
const double SUN_GLOW = 0.5;

// Corners of each face in box units, in the order the scene gives them
// texture (0, 0), (0, 1), (1, 1), (1, 0).
const double FACES[5][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
};
const char* const FACE_NAMES[5] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm"};

uint32_t hash2(int x, int y, uint32_t seed)
{
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double lattice(int x, int y, uint32_t seed)
{
    return (hash2(x, y, seed) & 0xffff) / 65535.0;
}

double smooth(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

// Value noise 0..1 over the plane.
double noise(double x, double y, uint32_t seed)
{
    int ix = (int)std::floor(x), iy = (int)std::floor(y);
    double fx = smooth(x - ix), fy = smooth(y - iy);
    double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

double clouds(double x, double y)
{
    double sum = 0.0, amp = 0.5, f = 1.0;
    for (int octave = 0; octave < 4; octave++) {
        sum += amp * noise(x * f, y * f, 7u + octave);
        amp *= 0.5;
        f *= 2.0;
    }
    return sum / 0.9375;
}

double mix(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The colour of the sky in the unit direction d, 0..1 per channel.
void sky_colour(const double d[3], const double sun[3], double out[3])
{
    const double zenith[3] = {0.26, 0.47, 0.84}, horizon[3] = {0.74, 0.81, 0.9}, haze[3] = {0.66, 0.72, 0.76};
    const double ground[3] = {0.44, 0.5, 0.4};
    double e = d[1];
    if (e >= 0.0) {
        double t = std::pow(e, 0.45);
        for (int k = 0; k < 3; k++)
            out[k] = mix(horizon[k], zenith[k], t);
        if (e > 0.02) {
            // Clouds on a flat layer high above: bigger and thinner toward
            // the horizon, gone at the horizon itself.
            double c = clouds(d[0] / e * 1.6 + 11.0, d[2] / e * 1.6 - 5.0);
            double cover = std::clamp((c - 0.52) * 3.5, 0.0, 1.0) * std::clamp(e * 6.0, 0.0, 1.0);
            const double cloud[3] = {0.93, 0.93, 0.95};
            for (int k = 0; k < 3; k++)
                out[k] = mix(out[k], cloud[k] - 0.12 * (1.0 - c), cover * 0.85);
        }
    } else {
        double t = std::clamp(-e * 2.5, 0.0, 1.0);
        for (int k = 0; k < 3; k++)
            out[k] = mix(haze[k], ground[k], t);
    }
    double cosine = d[0] * sun[0] + d[1] * sun[1] + d[2] * sun[2];
    double angle = std::acos(std::clamp(cosine, -1.0, 1.0));
    if (angle < SUN_RADIUS) {
        for (int k = 0; k < 3; k++)
            out[k] = 1.0;
        return;
    }
    double glow = std::exp(-(angle - SUN_RADIUS) / (SUN_GLOW * 0.25)) * 0.6;
    const double warm[3] = {1.0, 0.95, 0.8};
    for (int k = 0; k < 3; k++)
        out[k] = std::min(1.0, out[k] + (warm[k] - out[k] * 0.5) * glow);
}

unsigned char byte(double v)
{
    return (unsigned char)std::lround(std::clamp(v, 0.0, 1.0) * 255.0);
}

std::string ppm(int width, int height, const std::string& rgb)
{
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + rgb;
}

std::string sky_face(int face, const double sun[3])
{
    const double(*c)[3] = FACES[face];
    std::string rgb;
    rgb.reserve((size_t)SKY_SIDE * SKY_SIDE * 3);
    for (int j = 0; j < SKY_SIDE; j++)
        for (int i = 0; i < SKY_SIDE; i++) {
            double u = (i + 0.5) / SKY_SIDE, v = (j + 0.5) / SKY_SIDE;
            double d[3];
            for (int k = 0; k < 3; k++)
                d[k] = c[0][k] + (c[3][k] - c[0][k]) * u + (c[1][k] - c[0][k]) * v;
            double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (double& x : d)
                x /= n;
            double col[3];
            sky_colour(d, sun, col);
            for (double x : col)
                rgb.push_back((char)byte(x));
        }
    return ppm(SKY_SIDE, SKY_SIDE, rgb);
}

// What the shiny parts reflect, looked up by the reflected direction's
// sphere coordinates: dim, so that adding it brightens without washing out.
std::string sky_env(const double sun[3])
{
    const int side = 64;
    std::string rgb;
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) {
            double x = (i + 0.5) / side * 2.0 - 1.0, y = 1.0 - (j + 0.5) / side * 2.0;
            double r2 = x * x + y * y;
            double z = r2 < 1.0 ? std::sqrt(1.0 - r2) : 0.0;
            double d[3] = {x, y, z};
            double col[3];
            sky_colour(d, sun, col);
            for (double c : col)
                rgb.push_back((char)byte(c * 0.35));
        }
    return ppm(side, side, rgb);
}

// The title: a morning sky over a meadow with a dirt hill, the name in
// big orange letters with a dark outline. No plain greys, so the build
// label over it stands out.
std::string title_png()
{
    const int w = 512, h = 256;
    const unsigned char clear[4] = {0, 0, 0, 255};
    datagen_picture p = datagen_picture_make(w, h, clear);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char* px = p.at(x, y);
            double fy = (double)y / h, fx = (double)x / w;
            double hill = 0.62 - 0.22 * std::exp(-std::pow((fx - 0.68) / 0.16, 2.0)) +
                          0.03 * std::sin(fx * 9.0 + 1.0);
            double col[3];
            if (fy < hill) {
                double t = fy / hill;
                const double top[3] = {0.2, 0.42, 0.82}, low[3] = {0.6, 0.76, 0.95};
                for (int k = 0; k < 3; k++)
                    col[k] = mix(top[k], low[k], t);
            } else if (fy < hill + 0.04 && std::exp(-std::pow((fx - 0.68) / 0.16, 2.0)) > 0.25) {
                const double dirt[3] = {0.55, 0.36, 0.2};
                for (int k = 0; k < 3; k++)
                    col[k] = dirt[k];
            } else {
                double t = std::clamp((fy - hill) * 3.0, 0.0, 1.0);
                const double near[3] = {0.2, 0.45, 0.12}, far[3] = {0.36, 0.58, 0.22};
                for (int k = 0; k < 3; k++)
                    col[k] = mix(far[k], near[k], t) * (0.9 + 0.1 * noise(x * 0.3, y * 0.3, 3u));
            }
            px[0] = byte(col[0]);
            px[1] = byte(col[1]);
            px[2] = byte(col[2]);
        }
    const char* name = "QORVATH";
    // Small enough to fit the middle two thirds that a 4:3 window shows.
    const int cell = 6, gap = 2;  // pixels per glyph dot, and between letters in dots
    int letters = 7, width = letters * (GLYPH_COLUMNS + gap) - gap;
    int x0 = (w - width * cell) / 2, y0 = 48;
    auto ink = [&](int gx, int gy) {
        if (gy < 0 || gy >= GLYPH_ROWS)
            return false;
        int letter = gx / (GLYPH_COLUMNS + gap), column = gx % (GLYPH_COLUMNS + gap);
        if (gx < 0 || letter >= letters || column >= GLYPH_COLUMNS)
            return false;
        const char* const* rows = glyph_rows(name[letter]);
        return rows && rows[gy][column] == '#';
    };
    for (int y = y0 - 4; y < y0 + GLYPH_ROWS * cell + 4; y++)
        for (int x = x0 - 4; x < x0 + width * cell + 4; x++) {
            int gx = (x - x0 + cell * 8) / cell - 8, gy = (y - y0 + cell * 8) / cell - 8;
            bool inside = ink(gx, gy);
            bool edge = false;
            for (int dy = -4; dy <= 4 && !inside && !edge; dy += 4)
                for (int dx = -4; dx <= 4 && !edge; dx += 4)
                    edge = ink((x + dx - x0 + cell * 8) / cell - 8, (y + dy - y0 + cell * 8) / cell - 8);
            unsigned char* px = p.at(x, y);
            if (inside) {
                double t = (double)(y - y0) / (GLYPH_ROWS * cell);
                px[0] = 250;
                px[1] = byte(mix(0.72, 0.42, t));
                px[2] = 30;
            } else if (edge) {
                px[0] = 40;
                px[1] = 20;
                px[2] = 10;
            }
        }
    return datagen_png(p, true);
}

// A white flare element whose alpha is the shape, 0..1 by the distance r
// from its centre (0..1 at the edge).
template <typename Shape>
std::string flare_png(Shape shape)
{
    const int side = 64;
    const unsigned char clear[4] = {255, 255, 255, 0};
    datagen_picture p = datagen_picture_make(side, side, clear);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            double dx = (x + 0.5) / side * 2.0 - 1.0, dy = (y + 0.5) / side * 2.0 - 1.0;
            p.at(x, y)[3] = byte(shape(std::sqrt(dx * dx + dy * dy), std::atan2(dy, dx)));
        }
    return datagen_png(p, false);
}

}  // namespace

void datagen_sky(saf_writer* archive, const float sun_vector[3])
{
    double sun[3] = {sun_vector[0], sun_vector[1], sun_vector[2]};
    double n = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
    for (double& s : sun)
        s /= n;
    for (int f = 0; f < 5; f++)
        datagen_add(archive, FACE_NAMES[f], sky_face(f, sun));
    datagen_add(archive, "sky-env.ppm", sky_env(sun));
    datagen_add(archive, "title.png", title_png());
}

std::string datagen_flares(saf_writer* archive, const std::string& folder, const float sun_vector[3])
{
    datagen_add(archive, folder + "flare_glow.png",
                flare_png([](double r, double) { return std::pow(std::max(0.0, 1.0 - r), 2.2); }));
    datagen_add(archive, folder + "flare_ring.png", flare_png([](double r, double) {
                    return std::exp(-std::pow((r - 0.8) / 0.08, 2.0)) * 0.9;
                }));
    // A soft-edged hexagon, as an aperture's blades make it.
    datagen_add(archive, folder + "flare_disc.png", flare_png([](double r, double a) {
                    double sector = std::fmod(a + M_PI * 2.0, M_PI / 3.0) - M_PI / 6.0;
                    double edge = std::cos(M_PI / 6.0) / std::cos(sector);
                    return std::clamp((0.9 * edge - r) * 12.0, 0.0, 1.0) * 0.55;
                }));
    struct element {
        double p, q, r, g, b, size;
        const char* texture;
    };
    // Along the line from the sun through the screen's centre: the glow on
    // the sun, then discs and rings spread out beyond the centre.
    const element elements[] = {
        {0, 1.0, 1.0, 0.95, 0.85, 0.45, "flare_glow.png"}, {0, 0.55, 0.45, 0.55, 0.9, 0.07, "flare_disc.png"},
        {0, 0.25, 0.5, 0.85, 0.5, 0.04, "flare_disc.png"}, {0, -0.3, 0.9, 0.5, 0.35, 0.12, "flare_ring.png"},
        {0, -0.6, 0.45, 0.5, 1.0, 0.06, "flare_disc.png"}, {0, -1.0, 0.7, 0.8, 1.0, 0.22, "flare_ring.png"},
    };
    std::string lines;
    char line[256];
    for (const element& e : elements) {
        std::snprintf(line, sizeof line, "flare_element [%g %g] [%g %g %g] %g @%s%s\n", e.p, e.q, e.r, e.g, e.b,
                      e.size, folder.c_str(), e.texture);
        lines += line;
    }
    std::snprintf(line, sizeof line, "flare_vector [%g %g %g]\n", sun_vector[0], sun_vector[1], sun_vector[2]);
    return lines + line;
}
