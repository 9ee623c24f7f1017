// Tracks. The starter track "starter" is a rolling meadow in a shallow bowl
// with one dirt loop about 3500 ft round: gentle bends, one hairpin of 60 ft
// radius, five table-top jumps on the straighter parts and eight timing gates.
// At the start the bed widens into a flat dirt pad across the course for a
// forty-piece gate, and funnels back into the bed over the sweeping bend to
// the first timing gate.
// Its shading is lit by the terrain's own relighting under the track's
// "lighting", so erosion and the editor relight it to the same values.
#include "datagen.h"
#include "tools/lib/scram_writer.h"
#include "track/terrain.h"
#include "track/terrain_deform.h"
#include "track/track_lighting.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const FOLDER = "starter/";
constexpr int LEVELS = 8;  // 513 x 513 vertices
constexpr int TILES = 1 << LEVELS;
constexpr int VERTS = 2 * TILES + 1;
constexpr double CELL = 4.0;  // feet: the terrain is 2048 ft square
constexpr double CENTRE = TILES * CELL;
// Height range: samples step by exactly 1/512 ft from an integer minimum.
constexpr float MIN_HEIGHT = 8.0f;
constexpr float HEIGHT_SPAN = 65535.0f / 512.0f;

constexpr int COURSE_SAMPLES = 2048;
constexpr double TRACK_HALF_WIDTH = 16.0;  // flat bed, feet from the centre line
constexpr double TRACK_BLEND = 40.0;       // banks down to the meadow beyond it
constexpr int GATES = 8;
constexpr float GATE_RADIUS = 30.0f;
// Where the front row's frames wait, feet along the centre line past gate 0,
// which is the finish line. The racing lines start a foot and a half ahead
// of them: a robot then finds the line of its own place nearer than any of
// its neighbours' (a line starting within 4 ft of it fits fully).
constexpr double START_DISTANCE = 58.5;
constexpr double LINES_AHEAD = 1.5;
// The pad, in feet along the centre line past gate 0: the bed widens to it
// beyond the finish line, holds the gate and four rows of riders behind it
// (the grid puts a row 10 ft behind the one before it), and narrows back to
// the bed from 10 ft past the gate. At 88 ft it reaches 10 ft beyond the
// outermost places, and the lines from those run into their lanes as the
// pad narrows, keeping as far from its edge. It is back to the bed's width
// well before the first timing gate, about 430 ft on from the grid: ended
// 100 ft sooner, it gave a full field more crashes and twice the spread at
// that gate.
constexpr double PAD_HALF_WIDTH = 88.0;
constexpr double PAD_FLARE_FROM = 8.0, PAD_FLARE_TO = 24.0;
constexpr double PAD_FUNNEL_FROM = 76.0;
constexpr double PAD_FUNNEL_TO = 356.0;

const double PI = 3.14159265358979323846;

double smoothstep(double u)
{
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

// The centre line, once round for t in 0..1.
void course_point(double t, double* x, double* z)
{
    double a = 2.0 * PI * t;
    *x = CENTRE + 600.0 * std::cos(a) + 110.0 * std::cos(2.0 * a + 0.6);
    *z = CENTRE + 440.0 * std::sin(a) + 80.0 * std::sin(3.0 * a + 0.3);
}

// The meadow: low rolling hills, rising into a rim near the terrain's edge.
double meadow(double x, double z)
{
    double h = 24.0 + 6.0 * std::sin(x / 310.0) * std::cos(z / 270.0) + 4.0 * std::sin((x + z) / 530.0 + 1.0);
    double edge = std::max(std::fabs(x - CENTRE), std::fabs(z - CENTRE));
    return h + 40.0 * smoothstep((edge - 880.0) / 144.0);
}

// Table tops: where on the lap (0..1), and how high.
struct jump {
    double t, height;
};
const jump JUMPS[] = {{0.175, 4.0}, {0.265, 5.0}, {0.47, 6.0}, {0.70, 4.5}, {0.775, 5.5}};
constexpr double JUMP_FACE = 36.0, JUMP_TABLE = 24.0, JUMP_LANDING = 50.0;

double jump_profile(double along)
{
    if (along <= 0.0 || along >= JUMP_FACE + JUMP_TABLE + JUMP_LANDING)
        return 0.0;
    if (along < JUMP_FACE)
        return smoothstep(along / JUMP_FACE);
    if (along < JUMP_FACE + JUMP_TABLE)
        return 1.0;
    return 1.0 - smoothstep((along - JUMP_FACE - JUMP_TABLE) / JUMP_LANDING);
}

struct course {
    double x[COURSE_SAMPLES], z[COURSE_SAMPLES];
    double s[COURSE_SAMPLES + 1];  // arc length at each sample; s[COURSE_SAMPLES] the lap
    double bed[COURSE_SAMPLES];    // height of the riding surface
};

void build_course(course* c)
{
    for (int i = 0; i < COURSE_SAMPLES; i++)
        course_point(double(i) / COURSE_SAMPLES, &c->x[i], &c->z[i]);
    c->s[0] = 0.0;
    for (int i = 0; i < COURSE_SAMPLES; i++) {
        int k = (i + 1) % COURSE_SAMPLES;
        c->s[i + 1] = c->s[i] + std::hypot(c->x[k] - c->x[i], c->z[k] - c->z[i]);
    }
    // The meadow under the line, averaged over about 140 ft so the bed rolls
    // more gently than the ground beside it.
    std::vector<double> ground(COURSE_SAMPLES);
    for (int i = 0; i < COURSE_SAMPLES; i++)
        ground[i] = meadow(c->x[i], c->z[i]);
    const int reach = 40;
    for (int i = 0; i < COURSE_SAMPLES; i++) {
        double sum = 0.0;
        for (int k = -reach; k <= reach; k++)
            sum += ground[(i + k + COURSE_SAMPLES) % COURSE_SAMPLES];
        c->bed[i] = sum / (2 * reach + 1);
    }
    double lap = c->s[COURSE_SAMPLES];
    for (const jump& j : JUMPS)
        for (int i = 0; i < COURSE_SAMPLES; i++)
            c->bed[i] += j.height * jump_profile(c->s[i] - j.t * lap);
}

// The nearest point of the centre line: how far, the bed height there and
// how far along the lap it lies.
struct nearest {
    double distance = 1e30;
    double bed = 0.0;
    double along = 0.0;
};

// For every point of a grid with `side` points `step` feet apart (first point
// at `offset`), the nearest point of the centre line.
std::vector<nearest> nearest_on_grid(const course& c, int side, double step, double offset)
{
    std::vector<nearest> out((size_t)side * side);
    double reach = PAD_HALF_WIDTH + TRACK_BLEND + 2.0 * step;
    for (int i = 0; i < COURSE_SAMPLES; i++) {
        int k = (i + 1) % COURSE_SAMPLES;
        double ax = c.x[i], az = c.z[i], dx = c.x[k] - ax, dz = c.z[k] - az;
        double len2 = dx * dx + dz * dz;
        int gx0 = std::max(0, int(std::floor((std::min(ax, ax + dx) - reach - offset) / step)));
        int gx1 = std::min(side - 1, int(std::ceil((std::max(ax, ax + dx) + reach - offset) / step)));
        int gz0 = std::max(0, int(std::floor((std::min(az, az + dz) - reach - offset) / step)));
        int gz1 = std::min(side - 1, int(std::ceil((std::max(az, az + dz) + reach - offset) / step)));
        for (int gz = gz0; gz <= gz1; gz++)
            for (int gx = gx0; gx <= gx1; gx++) {
                double px = offset + gx * step, pz = offset + gz * step;
                double u = std::clamp(((px - ax) * dx + (pz - az) * dz) / len2, 0.0, 1.0);
                double d = std::hypot(px - (ax + u * dx), pz - (az + u * dz));
                nearest& n = out[(size_t)gz * side + gx];
                if (d < n.distance) {
                    n.distance = d;
                    n.bed = c.bed[i] + u * (c.bed[k] - c.bed[i]);
                    n.along = c.s[i] + u * (c.s[i + 1] - c.s[i]);
                }
            }
    }
    return out;
}

// A 16-bit sample whose height comes out the same however a reader orders
// the float operations of min + s * (max - min) / 65535.
bool sample_decodes_exactly(int s)
{
    float max = MIN_HEIGHT + HEIGHT_SPAN;
    float exact = MIN_HEIGHT + float(s) / 512.0f;
    return MIN_HEIGHT + float(s) * (max - MIN_HEIGHT) / 65535.0f == exact &&
           MIN_HEIGHT + float(s) * ((max - MIN_HEIGHT) / 65535.0f) == exact;
}

unsigned short height_sample(double h)
{
    int s = std::clamp(int(std::lround((h - MIN_HEIGHT) * 512.0)), 0, 65535);
    // The nearest such sample: s, s + 1, s - 1, s + 2, ...
    for (int step = 0;; step++) {
        int c = s + ((step & 1) ? (step + 1) / 2 : -(step / 2));
        if (c >= 0 && c <= 65535 && sample_decodes_exactly(c))
            return (unsigned short)c;
    }
}

// Seamless value noise on a 128-pixel square: lattice values wrap around.
struct tile_noise {
    int period;
    std::vector<double> lattice;
    tile_noise(int cells, uint32_t seed) : period(cells), lattice((size_t)cells * cells)
    {
        for (double& v : lattice) {
            seed = seed * 1664525u + 1013904223u;
            v = double(seed >> 8) / double(1u << 24);
        }
    }
    double at(double x, double y) const
    {
        int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        double fx = smoothstep(x - x0), fy = smoothstep(y - y0);
        auto l = [&](int i, int j) {
            return lattice[(size_t)(((j % period) + period) % period) * period + ((i % period) + period) % period];
        };
        double top = l(x0, y0) + fx * (l(x0 + 1, y0) - l(x0, y0));
        double bottom = l(x0, y0 + 1) + fx * (l(x0 + 1, y0 + 1) - l(x0, y0 + 1));
        return top + fy * (bottom - top);
    }
};

datagen_picture ground_picture(const unsigned char base[3], int grain, uint32_t seed)
{
    const int side = 128;
    const unsigned char opaque[4] = {0, 0, 0, 255};
    datagen_picture p = datagen_picture_make(side, side, opaque);
    tile_noise coarse(8, seed), fine(32, seed * 7u + 1u);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            double n = 0.6 * coarse.at(x / 16.0, y / 16.0) + 0.4 * fine.at(x / 4.0, y / 4.0) - 0.5;
            for (int k = 0; k < 3; k++)
                p.at(x, y)[k] = (unsigned char)std::clamp(int(base[k] + n * grain * (k == 1 ? 1.2 : 1.0)), 0, 255);
        }
    return p;
}

std::string num(double v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

// Gate g stands where the centre line is at g / GATES of the lap, facing
// along it.
datagen_gate gate_at(int g)
{
    double t = double(g) / GATES;
    double x, z, x2, z2;
    course_point(t, &x, &z);
    course_point(t + 0.5 / COURSE_SAMPLES, &x2, &z2);
    double len = std::hypot(x2 - x, z2 - z);
    return {x, z, (x2 - x) / len, (z2 - z) / len, GATE_RADIUS};
}

// Riders start just past gate 0, the start and finish line: every lap runs
// round through gates 1 to 7 and closes at gate 0. Every gate cuts the
// racing lines into a segment.
std::vector<int> lap_list()
{
    std::vector<int> lap;
    for (int g = 1; g <= GATES; g++)
        lap.push_back(g % GATES);
    return lap;
}

std::string timing_gates(const std::vector<float>& heights, const std::string& starting_gate)
{
    std::string out = starting_gate + "checkpoints:\n";
    for (int g = 0; g < GATES; g++) {
        datagen_gate gate = gate_at(g);
        double x = gate.x, z = gate.z;
        int i = std::clamp(int(std::lround(x / CELL)), 0, VERTS - 1);
        int j = std::clamp(int(std::lround(z / CELL)), 0, VERTS - 1);
        double y = heights[(size_t)j * VERTS + i] + 4.0;
        out += num(GATE_RADIUS) + " [" + num(x) + " " + num(y) + " " + num(z) + "] [" + num(gate.dx) + " 0.000000 " +
               num(gate.dz) + "]\n";
    }
    std::string lap;
    for (int g : lap_list())
        lap += std::to_string(g) + " ";
    out += "firstlap:\n" + lap + "\nnormallap:\n" + lap + "\n";
    return out;
}

// The plain ground types come first, so the editor's "Tile" choice ranges
// over them; the transitions follow.
std::string tileinfo()
{
    return "texture @starter/dirt.png\n"
           "friction 1.1 1\n"
           "friction 0.95 120\n"
           "roll_resist 4 12 1\n"
           "roost count=12 r=110 g=80 b=55\n"
           "erode_depth 1\n"
           "addtile\n"
           "texture @starter/grass.png\n"
           "friction 0.8 1\n"
           "friction 0.7 120\n"
           "roll_resist 7 20 1\n"
           "roost splash=2 count=4 r=80 g=110 b=50\n"
           "erode_depth 0.5\n"
           "addtile\n"
           "texture @starter/sand.png\n"
           "friction 0.85 1\n"
           "friction 0.75 120\n"
           "roll_resist 9 26 1\n"
           "roost count=10 r=196 g=176 b=128\n"
           "erode_depth 1.25\n"
           "addtile\n";
}

// The track's light: a morning sun from low x and z. The lighting file
// gives the same numbers as text.
const float SUN[3] = {-0.5f, 0.8f, -0.35f};
const float SUN_COLOR[3] = {0.85f, 0.82f, 0.75f};
const float AMBIENT[3] = {0.45f, 0.46f, 0.5f};

std::string vector_text(const float v[3])
{
    char text[96];
    std::snprintf(text, sizeof text, "[%g %g %g]", v[0], v[1], v[2]);
    return text;
}

// Beyond what the shading depends on: the scene's own ambient, a light
// morning haze, and clip planes for a terrain 2048 ft across.
std::string lighting(const std::string& flares)
{
    return "sun_vector " + vector_text(SUN) + "\nsun_color " + vector_text(SUN_COLOR) + "\nambient " +
           vector_text(AMBIENT) +
           "\nglobal_ambient [0.25 0.25 0.28]\nfog [0.72 0.78 0.86] 0.00035\n"
           "near_plane 0.5\nfar_plane 6000\n" + flares;
}

// Shading as the game relights it: no shadows, the lighting above as the
// lighting reader leaves it (the sun vector normalised in floats).
void relight(const float* heights, int verts, unsigned char* shading)
{
    std::unique_ptr<terrain> t(new terrain);
    terrain_reset(t.get());
    std::vector<unsigned char> shadows((size_t)verts * verts, 0);
    t->levels = LEVELS;
    t->verts_per_side = verts;
    t->cell_size = float(CELL);
    t->heights = const_cast<float*>(heights);
    t->shading = shading;
    t->shadows = shadows.data();
    track_lighting_defaults();
    track_lighting_record& l = track_lighting;
    float len = std::sqrt(SUN[0] * SUN[0] + SUN[1] * SUN[1] + SUN[2] * SUN[2]);
    for (int k = 0; k < 3; k++) {
        l.sun_vector[k] = SUN[k] / len;
        l.sun_color[k] = SUN_COLOR[k];
        l.ambient[k] = AMBIENT[k];
    }
    terrain_relight(t.get(), 0, 0, verts - 1, verts - 1);
}

}  // namespace

double datagen_starter_half_width(double along)
{
    double pad = 0.0;
    if (along >= PAD_FLARE_FROM && along < PAD_FUNNEL_FROM)
        pad = smoothstep((along - PAD_FLARE_FROM) / (PAD_FLARE_TO - PAD_FLARE_FROM));
    else if (along >= PAD_FUNNEL_FROM)
        pad = 1.0 - smoothstep((along - PAD_FUNNEL_FROM) / (PAD_FUNNEL_TO - PAD_FUNNEL_FROM));
    return TRACK_HALF_WIDTH + (PAD_HALF_WIDTH - TRACK_HALF_WIDTH) * pad;
}

double datagen_starter_gate_offset(int k)
{
    return (0.5 * (STARTER_GATE_PIECES - 1) - k) * STARTER_GATE_PITCH;
}

void datagen_tracks(saf_writer* archive)
{
    std::unique_ptr<course> c(new course);
    build_course(c.get());

    // Heights: the meadow, with the course's bed pressed in and banked up.
    std::vector<nearest> near = nearest_on_grid(*c, VERTS, CELL, 0.0);
    std::vector<unsigned short> samples((size_t)VERTS * VERTS);
    std::vector<float> heights(samples.size());
    for (int j = 0; j < VERTS; j++)
        for (int i = 0; i < VERTS; i++) {
            size_t k = (size_t)j * VERTS + i;
            double ground = meadow(i * CELL, j * CELL);
            double half_width = datagen_starter_half_width(near[k].along);
            double on_course = 1.0 - smoothstep((near[k].distance - half_width) / TRACK_BLEND);
            samples[k] = height_sample(ground + (near[k].bed - ground) * on_course);
            heights[k] = MIN_HEIGHT + float(samples[k]) / 512.0f;
        }

    // Dirt on the course and the pad, grass elsewhere; tiles by their centres.
    std::vector<nearest> tiles = nearest_on_grid(*c, TILES, 2.0 * CELL, CELL);
    std::string tilemap(tiles.size(), '\1');
    for (size_t k = 0; k < tiles.size(); k++)
        if (tiles[k].distance <= datagen_starter_half_width(tiles[k].along) + 4.0)
            tilemap[k] = '\0';

    std::vector<unsigned char> shading((size_t)VERTS * VERTS * 3);
    relight(heights.data(), VERTS, shading.data());
    std::string ppm = "P6\n" + std::to_string(VERTS) + " " + std::to_string(VERTS) + "\n255\n";
    ppm.append(reinterpret_cast<const char*>(shading.data()), shading.size());

    const unsigned char dirt[3] = {128, 94, 62}, grass[3] = {78, 112, 52};
    std::string folder = FOLDER;
    datagen_add(archive, folder + "desc", "Starter Loop\n");
    datagen_add(archive, folder + "terrain.hf",
                std::to_string(LEVELS) + " " + num(CELL) + " " + num(MIN_HEIGHT) + " " + num(MIN_HEIGHT + HEIGHT_SPAN) +
                    "\n");
    datagen_add(archive, folder + "terrain.png", datagen_png_gray16(samples, VERTS, VERTS));
    // Stored gzipped (the file layer reads any track file so): smooth shading
    // packs to a small part of its size.
    datagen_add(archive, folder + "shadingx2.ppm.gz", gzip_encode(ppm));
    datagen_sky(archive, SUN);
    datagen_add(archive, folder + "lighting", lighting(datagen_flares(archive, folder, SUN)));
    // Types 0 dirt, 1 grass, 2 sand, 3 the dirt-grass edge, then the sand
    // patch's variant and its edges into the grass.
    std::string dressing_types = datagen_starter_transitions(&tilemap, TILES, 0, 1, 3);
    const unsigned char sand[3] = {204, 184, 136};
    datagen_picture grass_picture = ground_picture(grass, 50, 23u);
    datagen_picture sand_picture = ground_picture(sand, 40, 37u), sand_alt = ground_picture(sand, 48, 41u);
    std::string sand_types =
        datagen_starter_sand(archive, folder, &tilemap, TILES, 2.0 * CELL, grass_picture, sand_picture, sand_alt, 4);
    datagen_add(archive, folder + "tileinfo", tileinfo() + dressing_types + sand_types);
    datagen_add(archive, folder + "dirt.png", datagen_png(ground_picture(dirt, 60, 11u), true));
    datagen_add(archive, folder + "grass.png", datagen_png(grass_picture, true));
    datagen_add(archive, folder + "sand.png", datagen_png(sand_picture, true));
    datagen_add(archive, folder + "tilemap", tilemap);
    datagen_starter_dressing(archive, folder, dirt, grass, course_point);
    std::string starting_gate = datagen_starter_objects(archive, course_point, 2.0 * CENTRE, GATES, START_DISTANCE);
    datagen_add(archive, folder + "timing_gates", timing_gates(heights, starting_gate));

    datagen_course lines;
    lines.x.assign(c->x, c->x + COURSE_SAMPLES);
    lines.z.assign(c->z, c->z + COURSE_SAMPLES);
    double lap = c->s[COURSE_SAMPLES];
    for (int i = 0; i < COURSE_SAMPLES; i++) {
        bool on_jump = false;
        for (const jump& j : JUMPS)
            on_jump = on_jump || jump_profile(c->s[i] - j.t * lap) > 0.0;
        lines.jump.push_back(on_jump);
    }
    lines.heights = heights.data();
    lines.verts = VERTS;
    lines.cell = CELL;
    for (int g = 0; g < GATES; g++)
        lines.gates.push_back(gate_at(g));
    lines.first_lap = lines.normal_lap = lap_list();
    lines.start = START_DISTANCE + LINES_AHEAD;
    for (int k = 0; k < STARTER_GATE_PIECES; k++)
        lines.grid.push_back(datagen_starter_gate_offset(k));
    lines.funnel_from = PAD_FUNNEL_FROM;
    lines.funnel_to = PAD_FUNNEL_TO;
    datagen_track_lines(archive, folder, lines);
    datagen_paddock(archive);
}
