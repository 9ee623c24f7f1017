// What a track holds besides its terrain: for the starter track the starting
// gate, the statues (hay bales sharing one collision shape, a shed, a tree
// without collisions, and a few more round the infield's sand patch), the
// trackside boards (and two at the sand), the flagger figures, the
// trackside cameras and the map; and the paddock, a small flat practice
// field that holds only what a track cannot do without.
#include "bike/bike_info.h"
#include "datagen.h"
#include "mesh.h"
#include "tools/lib/scram_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const FOLDER = "starter/";
const double PI = 3.14159265358979323846;

std::string num(double v)
{
    char text[48];
    std::snprintf(text, sizeof text, "%f", v);
    return text;
}

std::string point(double x, double y, double z)
{
    return "[" + num(x) + " " + num(y) + " " + num(z) + "]";
}

// A place beside the course: t along the lap (0..1), `side` feet away from
// the centre line, positive away from the middle of the terrain.
struct spot {
    double x, z;    // the place
    double dx, dz;  // the riding direction there (unit)
    double ox, oz;  // unit vector away from the middle
};

spot beside(datagen_course_point course, double centre, double t, double side)
{
    double x, z, x2, z2;
    course(t, &x, &z);
    course(t + 1.0 / 4096.0, &x2, &z2);
    double len = std::hypot(x2 - x, z2 - z);
    spot s;
    s.dx = (x2 - x) / len;
    s.dz = (z2 - z) / len;
    s.ox = s.dz;
    s.oz = -s.dx;
    if (s.ox * (x - centre) + s.oz * (z - centre) < 0) {
        s.ox = -s.ox;
        s.oz = -s.oz;
    }
    s.x = x + side * s.ox;
    s.z = z + side * s.oz;
    return s;
}

// A place beside the riding surface (the bed, or the pad at the start):
// `clear` feet beyond its edge, `along` feet along the lap.
spot beside_surface(datagen_course_point course, double centre, double along, double clear)
{
    return beside(course, centre, datagen_course_t(course, along), datagen_starter_half_width(along) + clear);
}

// A heading that faces (dx, dz): on flat ground heading h faces (sin h, cos h).
double heading_of(double dx, double dz)
{
    return std::atan2(dx, dz);
}

std::string shape_text(const std::vector<std::vector<float>>& spheres)
{
    std::string out = std::to_string(spheres.size()) + "\n";
    for (const std::vector<float>& s : spheres) {
        char line[256];
        std::snprintf(line, sizeof line, "%g %g %g %g %g %g %g\n", s[0], s[1], s[2], s[3], s[4], s[5], s[6]);
        out += line;
    }
    return out;
}

const mesh_uv WHOLE = {0.0f, 0.0f, 1.0f, 1.0f};

// A picture filled with `base` and a darker frame `border` pixels wide, with
// horizontal stripes of `stripe` every `period` rows (period 0: none).
std::string panel_png(int w, int h, const unsigned char base[4], int border, const unsigned char stripe[4], int period)
{
    datagen_picture p = datagen_picture_make(w, h, base);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char* px = p.at(x, y);
            if (period > 0 && (y / (period / 2)) % 2 == 1)
                std::copy(stripe, stripe + 4, px);
            if (x < border || y < border || x >= w - border || y >= h - border)
                for (int k = 0; k < 3; k++)
                    px[k] = (unsigned char)(px[k] / 2);
        }
    return datagen_png(p, false);
}

// The starting gate: one piece is a striped plate 3.5 ft wide and 3 ft long
// lying flat on the ground, hinged at the end away from the riders; the
// piece's origin is the hinge and its +z runs toward the riders. Until the
// drop the race holds each piece turned up about the hinge by 3 pi / 16, so
// the plate rises toward its rider and its free edge stands in front of the
// front wheel; at the drop it falls back flat and the field rides over it.
void starting_gate(saf_writer* archive)
{
    mesh m;
    mesh_set_material(&m, 24.0f, 0.4f, 0.4f, 0.4f);
    mesh_box(&m, {-1.85f, 0.0f, -0.15f}, {1.85f, 0.15f, 0.15f}, WHOLE);  // hinge bar
    mesh_box(&m, {-1.75f, 0.04f, 0.15f}, {1.75f, 0.12f, 3.0f}, WHOLE);   // plate
    mesh_add_model(archive, std::string(FOLDER) + "startgate.zm", mesh_write_zm({&m}, {0, 0, 0}, 0));
    const unsigned char orange[4] = {230, 120, 20, 255}, white[4] = {240, 240, 240, 255};
    datagen_add(archive, std::string(FOLDER) + "startgate.png", panel_png(64, 64, orange, 3, white, 16));
    // Under the plate, hard, their tops just below the ground while it lies
    // flat, so nothing of a bike catches on a fallen piece; turned up, the
    // row nearest the rider stands about axle high before the front wheel.
    std::vector<std::vector<float>> spheres;
    for (float z : {0.5f, 1.2f, 1.9f, 2.6f})
        for (int k = -1; k <= 1; k++)
            spheres.push_back({1.2f * k, -0.52f, z, 0.5f, 0.5f, 40000.0f, 400.0f});
    datagen_add(archive, std::string(FOLDER) + "startgate.shp", shape_text(spheres));
}

// The statues' art: a round hay bale, a shed and a tree.
void statue_art(saf_writer* archive)
{
    std::string f = FOLDER;
    // The bale and the tree are round and seen from across the track: their
    // lower levels go round in fewer steps, the bale's from 64 ft, the big
    // tree's from 128 ft.
    struct bale_level {
        int suffix, sides;
    };
    for (const bale_level& l : {bale_level{0, 16}, bale_level{6, 12}, bale_level{7, 8}}) {
        mesh bale;
        mesh_set_material(&bale, 4.0f, 0.1f, 0.1f, 0.05f);
        mesh_tube(&bale, {-2.0f, 2.0f, 0.0f}, {2.0f, 2.0f, 0.0f}, 2.0f, 2.0f, l.sides, WHOLE);
        mesh_add_model(archive, mesh_level_name(f + "haybale.zm", l.suffix), mesh_write_zm({&bale}, {0, 0, 0}, 0));
    }
    const unsigned char straw[4] = {214, 180, 92, 255}, dark_straw[4] = {180, 146, 70, 255};
    datagen_add(archive, f + "haybale.png", panel_png(64, 64, straw, 0, dark_straw, 8));
    datagen_add(archive, f + "haybale.shp",
                shape_text({{-1.2f, 2.0f, 0.0f, 2.0f, 0.6f, 8000.0f, 300.0f},
                            {1.2f, 2.0f, 0.0f, 2.0f, 0.6f, 8000.0f, 300.0f}}));

    mesh shed;
    mesh_set_material(&shed, 8.0f, 0.2f, 0.2f, 0.2f);
    mesh_box(&shed, {-8.0f, 0.0f, -6.0f}, {8.0f, 9.0f, 6.0f}, WHOLE);
    mesh_box(&shed, {-8.5f, 9.0f, -6.5f}, {8.5f, 10.0f, 6.5f}, WHOLE);
    mesh_add_model(archive, f + "shed.zm", mesh_write_zm({&shed}, {0, 0, 0}, 0));
    const unsigned char red[4] = {150, 40, 30, 255}, plank[4] = {120, 32, 24, 255};
    datagen_add(archive, f + "shed.png", panel_png(64, 64, red, 2, plank, 6));
    std::vector<std::vector<float>> walls;
    for (int i = -1; i <= 1; i++)
        for (int k = -1; k <= 1; k += 2)
            walls.push_back({6.0f * i, 3.0f, 4.5f * k, 3.5f, 0.7f, 50000.0f, 500.0f});
    datagen_add(archive, f + "shed.shp", shape_text(walls));

    struct tree_level {
        int suffix, trunk, slices, stacks;
    };
    for (const tree_level& l : {tree_level{0, 8, 12, 8}, tree_level{7, 6, 8, 6}, tree_level{8, 4, 6, 4}}) {
        mesh tree;
        mesh_set_material(&tree, 2.0f, 0.05f, 0.05f, 0.05f);
        mesh_tube(&tree, {0.0f, 0.0f, 0.0f}, {0.0f, 8.0f, 0.0f}, 0.8f, 0.5f, l.trunk, {0.0f, 0.0f, 0.25f, 1.0f});
        mesh_ellipsoid(&tree, {0.0f, 14.0f, 0.0f}, {7.0f, 0, 0}, {0, 8.0f, 0}, {0, 0, 7.0f}, l.slices, l.stacks,
                       {0.25f, 0.0f, 1.0f, 1.0f});
        mesh_add_model(archive, mesh_level_name(f + "tree.zm", l.suffix), mesh_write_zm({&tree}, {0, 0, 0}, 0));
    }
    datagen_picture leaves = datagen_picture_make(64, 64, straw);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            unsigned char* px = leaves.at(x, y);
            bool bark = x < 16;
            int grain = ((x * 7 + y * 13) % 11) * 3;
            px[0] = (unsigned char)(bark ? 90 + grain : 40 + grain);
            px[1] = (unsigned char)(bark ? 62 + grain : 96 + grain);
            px[2] = (unsigned char)(bark ? 40 : 30);
        }
    datagen_add(archive, f + "tree.png", datagen_png(leaves, true));
}

// A flagger figure on a clear ground: a body in `shirt`, a head, and a flag
// of `flag` held at `flag_height` (0..1 of the picture, 0 = none).
std::string figure_png(const unsigned char shirt[3], const unsigned char flag[3], double flag_height)
{
    const unsigned char clear[4] = {0, 0, 0, 0};
    const int w = 32, h = 64;
    datagen_picture p = datagen_picture_make(w, h, clear);
    auto fill = [&](int x0, int y0, int x1, int y1, const unsigned char c[3]) {
        for (int y = std::max(0, y0); y < std::min(h, y1); y++)
            for (int x = std::max(0, x0); x < std::min(w, x1); x++) {
                unsigned char* px = p.at(x, y);
                px[0] = c[0];
                px[1] = c[1];
                px[2] = c[2];
                px[3] = 255;
            }
    };
    const unsigned char skin[3] = {224, 180, 150}, trousers[3] = {40, 40, 60};
    fill(12, 4, 20, 12, skin);
    fill(10, 12, 22, 36, shirt);
    fill(10, 36, 15, 62, trousers);
    fill(17, 36, 22, 62, trousers);
    if (flag_height > 0) {
        int top = int((1.0 - flag_height) * h);
        fill(22, top, 24, top + 24, trousers);  // the stick
        fill(24, top, 32, top + 10, flag);
    }
    return datagen_png(p, false);
}

// A lap board showing `laps` bars.
std::string lap_board_png(int laps)
{
    const unsigned char board[4] = {250, 250, 250, 255};
    datagen_picture p = datagen_picture_make(32, 32, board);
    for (int k = 0; k < laps; k++)
        for (int y = 6; y < 26; y++)
            for (int x = 4 + 7 * k; x < 8 + 7 * k; x++) {
                unsigned char* px = p.at(x, y);
                px[0] = px[1] = px[2] = 20;
            }
    return datagen_png(p, false);
}

std::string flaggers(saf_writer* archive, datagen_course_point course, double centre, double gate_hinge)
{
    std::string f = FOLDER;
    const unsigned char black_shirt[3] = {30, 30, 30}, yellow_shirt[3] = {230, 200, 40};
    // The starter: waiting, holding up the board, the green flag, walking off.
    const unsigned char green[3] = {30, 160, 50}, red[3] = {200, 30, 30}, yellow[3] = {250, 220, 0};
    const unsigned char none[3] = {0, 0, 0};
    datagen_add(archive, f + "starter0.png", figure_png(black_shirt, none, 0.0));
    datagen_add(archive, f + "starter1.png", figure_png(black_shirt, red, 0.8));
    datagen_add(archive, f + "starter2.png", figure_png(black_shirt, red, 1.0));
    datagen_add(archive, f + "starter3.png", figure_png(black_shirt, green, 1.0));
    datagen_add(archive, f + "starter4.png", figure_png(black_shirt, green, 0.5));
    for (int lap = 1; lap <= 4; lap++)
        datagen_add(archive, f + "lap" + std::to_string(lap) + ".png", lap_board_png(lap));
    datagen_add(archive, f + "marshal.png", figure_png(yellow_shirt, none, 0.0));
    datagen_add(archive, f + "marshal_alert.png", figure_png(yellow_shirt, yellow, 1.0));

    // The starter beside the pad, level with the gate and a little ahead of
    // it, where the riders see him; he walks up to its edge with the green
    // flag.
    const double at = gate_hinge + 6.0;
    spot from = beside_surface(course, centre, at, 14.0), to = beside_surface(course, centre, at, 4.0);
    std::string out = point(from.x, 0.0, from.z) + " " + point(to.x, 0.0, to.z) + " 3.000000 3.000000 6.000000\n";
    for (int k = 0; k < 5; k++)
        out += "@" + f + "starter" + std::to_string(k) + ".png ";
    out += "\n";
    spot board = beside(course, centre, 0.998, 24.0);
    out += point(board.x, 2.0, board.z) + " 3.000000 3.000000";
    for (int lap = 1; lap <= 4; lap++)
        out += " @" + f + "lap" + std::to_string(lap) + ".png";
    out += "\n";
    // A marshal on each side of the highest table tops, watching the gates
    // before and after the jump.
    struct marshal {
        double t;
        int gates[2];
    };
    const marshal marshals[] = {{0.175, {1, 2}}, {0.47, {3, 4}}, {0.775, {6, 7}}};
    for (const marshal& m : marshals) {
        spot s = beside(course, centre, m.t, 26.0);
        out += point(s.x, 0.0, s.z) + " 2.500000 5.000000 " + std::to_string(m.gates[0]) + " " +
               std::to_string(m.gates[1]) + " -1 -1 @" + f + "marshal.png @" + f + "marshal_alert.png\n";
    }
    return out;
}

// Boards along the outside of the course, 24 ft clear of the riding
// surface; one tinted.
std::string billboards(saf_writer* archive, datagen_course_point course, double centre)
{
    std::string f = FOLDER;
    const unsigned char white[4] = {245, 245, 245, 255}, blue[4] = {30, 70, 160, 255};
    datagen_add(archive, f + "board.png", panel_png(128, 32, white, 3, blue, 16));
    const double along[] = {0.05, 0.3, 0.55, 0.88};
    std::string out;
    for (size_t k = 0; k < sizeof along / sizeof along[0]; k++) {
        spot s = beside_surface(course, centre, datagen_course_along(course, along[k]), 24.0);
        out += point(s.x, 0.0, s.z) + " 16.000000 4.000000 " + (k == 2 ? "#ff8000#" : "") + "@" + f + "board.png\n";
    }
    // Two smaller boards at the sand patch in the infield, for the editor to
    // pick, copy and paint in rows; one tinted.
    out += point(STARTER_SAND_X - 20.0, 0.0, STARTER_SAND_Z - 95.0) + " 8.000000 2.000000 @" + f + "board.png\n";
    out +=
        point(STARTER_SAND_X + 20.0, 0.0, STARTER_SAND_Z - 95.0) + " 8.000000 2.000000 #40c040#@" + f + "board.png\n";
    return out;
}

std::string statues(datagen_course_point course, double centre)
{
    std::string f = "@" + std::string(FOLDER);
    struct placed {
        double t, side;
        const char* name;
        bool shape;
        double turn;  // heading relative to the riding direction
    };
    // Two bales side by side share one shape file.
    const placed items[] = {
        {0.12, 34.0, "haybale", true, PI / 2},
        {0.125, 34.0, "haybale", true, PI / 2},
        {0.36, 80.0, "shed", true, 0.0},
        {0.62, 60.0, "tree", false, 0.0},
    };
    std::string out;
    for (const placed& p : items) {
        spot s = beside(course, centre, p.t, p.side);
        double h = std::remainder(heading_of(s.dx, s.dz) + p.turn, 2.0 * PI);
        out += point(s.x, 0.0, s.z) + " " + num(h) + " " + f + p.name + ".zm " + f + p.name + ".png " +
               (p.shape ? f + p.name + ".shp" : std::string("null")) + "\n";
    }
    // Round the sand patch in the infield, far from the riding line: a row
    // of bales along its far side and two trees, for the editor's statue
    // tools (a row to spread, a model to copy).
    const placed infield[] = {
        {-30.0, 100.0, "haybale", true, 0.0}, {-10.0, 100.0, "haybale", true, 0.0}, {10.0, 100.0, "haybale", true, 0.0},
        {30.0, 100.0, "haybale", true, 0.0},  {-105.0, -10.0, "tree", false, 0.4},  {100.0, 30.0, "tree", false, -0.8},
    };
    for (const placed& p : infield)
        out += point(STARTER_SAND_X + p.t, 0.0, STARTER_SAND_Z + p.side) + " " + num(p.turn) + " " + f + p.name +
               ".zm " + f + p.name + ".png " + (p.shape ? f + p.name + ".shp" : std::string("null")) + "\n";
    return out;
}

// Cameras on the inside of the course, each covering two gates.
std::string cameras(datagen_course_point course, double centre, int gates)
{
    std::string out = "";
    for (int g = 0; g < gates; g += 2) {
        spot s = beside(course, centre, (g + 1.0) / gates - 0.01, -55.0);
        out += "gate " + std::to_string(g) + " " + std::to_string(g + 1) + "\n";
        if (g == 4)
            out += "fov 60\n";
        out += "addcamera " + num(s.x) + " 12.000000 " + num(s.z) + "\n";
    }
    return out;
}

// The map: the course in dirt colour on a clear square, north up.
std::string map_png(datagen_course_point course, double world_size)
{
    const unsigned char clear[4] = {0, 0, 0, 0};
    const int side = 256;
    datagen_picture p = datagen_picture_make(side, side, clear);
    for (int k = 0; k < 4096; k++) {
        double x, z;
        course(k / 4096.0, &x, &z);
        int cx = int(x / world_size * side), cz = int(z / world_size * side);
        for (int dy = -2; dy <= 2; dy++)
            for (int dx = -2; dx <= 2; dx++) {
                int px = cx + dx, py = cz + dy;
                if (px < 0 || py < 0 || px >= side || py >= side)
                    continue;
                unsigned char* c = p.at(px, py);
                bool edge = std::abs(dx) == 2 || std::abs(dy) == 2;
                if (edge && c[3] == 255)
                    continue;
                c[0] = edge ? 40 : 200;
                c[1] = edge ? 30 : 150;
                c[2] = edge ? 20 : 100;
                c[3] = 255;
            }
    }
    return datagen_png(p, false);
}

}  // namespace

// Steps of the course parameter for measuring along the centre line.
constexpr double ALONG_STEP = 1.0 / 65536.0;

double datagen_course_along(datagen_course_point course, double t)
{
    double along = 0.0, x0, z0;
    course(0.0, &x0, &z0);
    for (double u = ALONG_STEP; u <= t; u += ALONG_STEP) {
        double x1, z1;
        course(u, &x1, &z1);
        along += std::hypot(x1 - x0, z1 - z0);
        x0 = x1;
        z0 = z1;
    }
    return along;
}

double datagen_course_t(datagen_course_point course, double along)
{
    double t = 0.0, walked = 0.0, x0, z0;
    course(0.0, &x0, &z0);
    while (walked < along) {
        double x1, z1;
        t += ALONG_STEP;
        course(t, &x1, &z1);
        walked += std::hypot(x1 - x0, z1 - z0);
        x0 = x1;
        z0 = z1;
    }
    return t;
}

std::string datagen_starter_objects(saf_writer* archive, datagen_course_point course, double world_size, int gates,
                                    double start)
{
    // The pieces in one line across the pad, each in front of a waiting
    // rider's front wheel. A piece faces back toward its riders (heading
    // opposite to the riding direction): the race lines riders up behind
    // the point the file gives, facing away from the piece's heading, with
    // the front of the front wheel 0.625 ft behind it and the frame 3.6 ft
    // further back (the bike table's rest pose), and the piece itself (its
    // hinge) stands 3 ft ahead of that point.
    const double given = start + bike_info_table[0]->frame_centre[2] + 0.625, hinge = given + 3.0;
    const double centre = world_size / 2.0;
    std::string f = FOLDER;
    starting_gate(archive);
    statue_art(archive);
    datagen_add(archive, f + "flaggers", flaggers(archive, course, centre, hinge));
    datagen_add(archive, f + "billboards", billboards(archive, course, centre));
    datagen_add(archive, f + "statues", statues(course, centre));
    datagen_add(archive, f + "cameras", cameras(course, centre, gates));
    datagen_add(archive, f + "map.png", map_png(course, world_size));

    std::string out = "startinggate:\n";
    spot line = beside(course, centre, datagen_course_t(course, given), 0.0);
    double h = heading_of(-line.dx, -line.dz);
    for (int k = 0; k < STARTER_GATE_PIECES; k++) {
        // Right of a rider riding along (dx, dz) is (-dz, dx).
        double right = datagen_starter_gate_offset(k);
        out += point(line.x - right * line.dz, 0.0, line.z + right * line.dx) + " " + num(h) + " @" + f +
               "startgate.zm @" + f + "startgate.png @" + f + "startgate.shp\n";
    }
    return out;
}

// The paddock: 1024 ft square, a shallow bowl with a dirt oval in it, and
// nothing but the files a track needs: the height field (samples inline,
// gzipped), the shading, the older ground-type list and the tile map. No
// gates, no objects, no lighting, no description.
void datagen_paddock(saf_writer* archive)
{
    const int levels = 7, tiles = 1 << levels, verts = 2 * tiles + 1;
    const double cell = 4.0, centre = tiles * cell;
    const float min_height = 0.0f, max_height = 32.0f;
    std::vector<double> heights((size_t)verts * verts);
    std::string hf = std::to_string(levels) + " " + num(cell) + " " + num(min_height) + " " + num(max_height) + " :";
    for (int j = 0; j < verts; j++)
        for (int i = 0; i < verts; i++) {
            double r = std::hypot(i * cell - centre, j * cell - centre) / centre;
            double h = 4.0 + 20.0 * r * r;
            int s = std::clamp(int(std::lround(h / max_height * 65535.0)), 0, 65535);
            heights[(size_t)j * verts + i] = s * (double)max_height / 65535.0;
            hf += char(s & 255);
            hf += char(s >> 8);
        }
    // Lit from the default sun direction (1, 1, 1).
    std::string ppm = "P6\n" + std::to_string(verts) + " " + std::to_string(verts) + "\n255\n";
    const double l = 1.0 / std::sqrt(3.0);
    for (int j = 0; j < verts; j++)
        for (int i = 0; i < verts; i++) {
            int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, verts - 1);
            int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, verts - 1);
            double gx = (heights[(size_t)j * verts + i1] - heights[(size_t)j * verts + i0]) / ((i1 - i0) * cell);
            double gz = (heights[(size_t)j1 * verts + i] - heights[(size_t)j0 * verts + i]) / ((j1 - j0) * cell);
            double len = std::sqrt(gx * gx + 1.0 + gz * gz);
            double lit = std::max(0.0, (-gx + 1.0 - gz) * l / len);
            unsigned char v = (unsigned char)std::clamp(int(std::lround(90.0 + 150.0 * lit)), 0, 255);
            ppm += char(v);
            ppm += char(v);
            ppm += char(v);
        }
    std::string tilemap((size_t)tiles * tiles, '\1');
    for (int tz = 0; tz < tiles; tz++)
        for (int tx = 0; tx < tiles; tx++) {
            double x = (tx + 0.5) * 2 * cell - centre, z = (tz + 0.5) * 2 * cell - centre;
            double r = std::hypot(x / 300.0, z / 180.0);
            if (r > 0.9 && r < 1.1)
                tilemap[(size_t)tz * tiles + tx] = '\0';
        }
    const std::string f = "paddock/";
    datagen_add(archive, f + "terrain.hf.gz", gzip_encode(hf));
    datagen_add(archive, f + "shading.ppm.gz", gzip_encode(ppm));
    // The starter track's ground pictures serve here too.
    datagen_add(archive, f + "texturelist", "1.1 4 12 starter/dirt.png\n0.8 7 20 starter/grass.png\n");
    datagen_add(archive, f + "tilemap", tilemap);
}
