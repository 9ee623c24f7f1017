// Racing lines for the generated tracks, so that robots have something to
// ride on a fresh install before anyone has taught them. Each line is a lap
// ridden in code: a rider that waits at the start, launches, and holds the
// fastest speed a skill allows (top speed, cornering grip, braking, and
// care over the jumps) along a lane of the course, recorded as the game
// records a human: a point every 32 ticks, cut into segments where the
// front wheel passes a switch-point gate. The first segment's lines start
// from the places at the starting gate instead, one from each, and run into
// the lanes as the start pad narrows. The file text comes from the same
// formatter the game writes its learned lines with.
#include "bike/lines_text.h"
#include "datagen.h"
#include "track/line_store.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int SWITCH_NONE = 100000;  // added to a lap-list entry without a switch point
constexpr double DT = 1.0 / 128.0;
constexpr int POINT_TICKS = 32;
constexpr int WAIT_TICKS = 14 * 128;  // the gate drops 13 to 15 s after the race start
constexpr double GRAVITY = 32.0;
constexpr double FRAME_HEIGHT = 2.0;  // the frame body above the ground at rest
constexpr double FRONT_REACH = 2.5;   // the front wheel ahead of the frame body
// Seven lanes 4 ft apart across the 32 ft bed: a full field off the start
// pad merges into them in files of five or six (with five lanes, in files
// of eight, its last rider passed the first timing gate twice as long after
// its first).
const double LANES[] = {-12.0, -8.0, -4.0, 0.0, 4.0, 8.0, 12.0};
constexpr int LANE_COUNT = int(sizeof LANES / sizeof LANES[0]);
// Over the start pad, each line into a lane this much slower than the one
// that joins the lane before it (a share of the top speed): without it the
// riders of a file come into the lane abreast and meet there (pile-ups at
// some starts); 0.03 and 0.08 measured no better over a dozen starts.
constexpr double ZIPPER_SLOWING = 0.05;

// A robot launches from the gate straight ahead at full throttle for 2 s,
// whatever its line says; measured on the starter, a bike gathers about
// 23 ft/s^2 and is still gathering when it takes its line, some 60 ft on.
// So the first segment's lines run straight over that distance at that
// rate, then bend into their lanes over the blend: lines that curved away
// at once, at the skill's gentler launch, had every robot brake in the
// bend outside its line, cut back across the others and pile up at the
// merge (a spread at the first timing gate of up to 35 s; with these, 8 to
// 17 s over 25 starts).
constexpr double LAUNCH_ACCEL = 23.0;     // ft/s^2
constexpr double LAUNCH_STRAIGHT = 60.0;  // ft
constexpr double LAUNCH_BLEND = 120.0;    // ft

struct skill {
    const char* file;
    double top, grip, brake, launch, jump;  // ft/s, ft/s^2, ft/s^2, ft/s^2, ft/s
};
const skill SKILLS[] = {
    {"lines_novice", 45.0, 14.0, 14.0, 9.0, 32.0},
    {"lines_amateur", 58.0, 19.0, 18.0, 12.0, 40.0},
    {"lines_expert", 70.0, 24.0, 22.0, 15.0, 48.0},
};

struct path {
    std::vector<double> x, z, s, curvature, speed;  // per sample; s[n] is the lap
    std::vector<double> along;                      // per sample, the centre line's arc length
    std::vector<bool> jump;
    int n = 0;
};

double smoothstep(double u)
{
    u = std::clamp(u, 0.0, 1.0);
    return u * u * (3.0 - 2.0 * u);
}

// Lengths and curvature of a lane's samples.
void lane_measure(path* lane)
{
    path& p = *lane;
    int n = p.n;
    p.s.resize(n + 1);
    p.s[0] = 0.0;
    for (int i = 0; i < n; i++)
        p.s[i + 1] = p.s[i] + std::hypot(p.x[(i + 1) % n] - p.x[i], p.z[(i + 1) % n] - p.z[i]);
    p.curvature.resize(n);
    for (int i = 0; i < n; i++) {
        int a = (i + n - 1) % n, b = (i + 1) % n;
        double ux = p.x[i] - p.x[a], uz = p.z[i] - p.z[a], vx = p.x[b] - p.x[i], vz = p.z[b] - p.z[i];
        double lu = std::hypot(ux, uz), lv = std::hypot(vx, vz);
        // The turn of the heading over the mean step; left of (fx, fz) is (fz, -fx).
        double turn = std::atan2(ux * vz - uz * vx, ux * vx + uz * vz);
        p.curvature[i] = -turn / (0.5 * (lu + lv));
    }
}

// A lane `offset(along)` feet right of the centre line at `along` feet along
// it, with the signed curvature (positive turning left, the side a bike
// leans to).
path lane_path(const datagen_course& c, const std::function<double(double)>& offset)
{
    path p;
    p.n = int(c.x.size());
    int n = p.n;
    p.x.resize(n);
    p.z.resize(n);
    p.along.resize(n);
    double along = 0.0;
    for (int i = 0; i < n; i++) {
        int a = (i + n - 1) % n, b = (i + 1) % n;
        double fx = c.x[b] - c.x[a], fz = c.z[b] - c.z[a], len = std::hypot(fx, fz);
        // Right of a heading (fx, fz) is (-fz, fx): the bike faces -z with +x right.
        double o = offset(along);
        p.x[i] = c.x[i] - fz / len * o;
        p.z[i] = c.z[i] + fx / len * o;
        p.along[i] = along;
        along += std::hypot(c.x[b] - c.x[i], c.z[b] - c.z[i]);
    }
    p.jump = c.jump;
    lane_measure(&p);
    return p;
}

// A first-segment lane from `from` feet right of the centre line at the
// start: straight ahead along the start's heading over the launch, then
// bending into the lane `lane` gives.
path launch_path(const datagen_course& c, double from, const path& lane)
{
    path p = lane;
    int i = int(std::upper_bound(p.along.begin(), p.along.end(), c.start) - p.along.begin()) - 1;
    i = std::clamp(i, 0, p.n - 2);
    int b = i + 1;
    double u = (c.start - p.along[i]) / (p.along[b] - p.along[i]);
    double cx = c.x[i] + u * (c.x[b] - c.x[i]), cz = c.z[i] + u * (c.z[b] - c.z[i]);
    double hx = c.x[b] - c.x[i], hz = c.z[b] - c.z[i], len = std::hypot(hx, hz);
    hx /= len;
    hz /= len;
    double sx = cx - hz * from, sz = cz + hx * from;
    for (int k = 0; k < p.n; k++) {
        double a = p.along[k] - c.start;
        if (a < 0.0 || a > LAUNCH_STRAIGHT + LAUNCH_BLEND)
            continue;
        double w = 1.0 - smoothstep((a - LAUNCH_STRAIGHT) / LAUNCH_BLEND);
        p.x[k] += w * (sx + hx * a - p.x[k]);
        p.z[k] += w * (sz + hz * a - p.z[k]);
    }
    lane_measure(&p);
    return p;
}

// The speed the skill allows at every sample, braking in time for the next
// bend or jump (twice round, so the lap's seam brakes too); up to `slow_to`
// feet along the centre line the top speed is `slow` times the skill's.
void speed_profile(path* p, const skill& k, double slow = 1.0, double slow_to = 0.0)
{
    int n = p->n;
    p->speed.resize(n);
    for (int i = 0; i < n; i++) {
        double v = p->along[i] < slow_to ? k.top * slow : k.top;
        double bend = std::fabs(p->curvature[i]);
        if (bend > 1e-9)
            v = std::min(v, std::sqrt(k.grip / bend));
        if (p->jump[i])
            v = std::min(v, k.jump);
        p->speed[i] = v;
    }
    for (int round = 0; round < 2; round++)
        for (int i = n - 1; i >= 0; i--) {
            int b = (i + 1) % n;
            double ds = p->s[i + 1] - p->s[i];
            p->speed[i] = std::min(p->speed[i], std::sqrt(p->speed[b] * p->speed[b] + 2.0 * k.brake * ds));
        }
}

// Position along the lane at distance d (wrapping), by linear steps.
void lane_at(const path& p, double d, double* x, double* z, double* v, double* bend, double* hx, double* hz)
{
    double lap = p.s[p.n];
    d = std::fmod(d, lap);
    if (d < 0)
        d += lap;
    int i = int(std::upper_bound(p.s.begin(), p.s.end(), d) - p.s.begin()) - 1;
    i = std::clamp(i, 0, p.n - 1);
    int b = (i + 1) % p.n;
    double u = (d - p.s[i]) / (p.s[i + 1] - p.s[i]);
    *x = p.x[i] + u * (p.x[b] - p.x[i]);
    *z = p.z[i] + u * (p.z[b] - p.z[i]);
    *v = p.speed[i] + u * (p.speed[b] - p.speed[i]);
    *bend = p.curvature[i] + u * (p.curvature[b] - p.curvature[i]);
    double len = p.s[i + 1] - p.s[i];
    *hx = (p.x[b] - p.x[i]) / len;
    *hz = (p.z[b] - p.z[i]) / len;
}

double ground_at(const datagen_course& c, double x, double z)
{
    double gx = std::clamp(x / c.cell, 0.0, double(c.verts - 1)), gz = std::clamp(z / c.cell, 0.0, double(c.verts - 1));
    int i = std::min(int(gx), c.verts - 2), j = std::min(int(gz), c.verts - 2);
    double u = gx - i, w = gz - j;
    auto h = [&](int a, int b) { return double(c.heights[size_t(b) * c.verts + a]); };
    return (1 - w) * ((1 - u) * h(i, j) + u * h(i + 1, j)) + w * ((1 - u) * h(i, j + 1) + u * h(i + 1, j + 1));
}

struct segment {
    std::vector<line_point> points;
    int end_tick = 0;  // race tick at which its closing switch-point gate was passed
};

// One ride from the start until it has ridden `segments` segments, in
// riding order.
std::vector<segment> ride(const datagen_course& c, const path& p, const skill& k, int segments)
{
    int F = int(c.first_lap.size()), N = int(c.normal_lap.size());
    auto entry = [&](int g) { return g < F ? c.first_lap[g] : c.normal_lap[(g - F) % N]; };
    std::vector<segment> out(1);
    int gates = 0;
    // The lane's own distance level with the start on the centre line: a
    // lane inside a bend is shorter than the centre line, one outside longer.
    int i = int(std::upper_bound(p.along.begin(), p.along.end(), c.start) - p.along.begin()) - 1;
    i = std::clamp(i, 0, p.n - 2);
    double d = p.s[i] + (p.s[i + 1] - p.s[i]) * (c.start - p.along[i]) / (p.along[i + 1] - p.along[i]), v = 0.0;
    for (int tick = 0; int(out.size()) <= segments && tick < 128 * 3600; tick++) {
        double x, z, limit, bend, hx, hz;
        lane_at(p, d, &x, &z, &limit, &bend, &hx, &hz);
        if (tick >= WAIT_TICKS) {
            v = std::min(limit, v + k.launch * DT);
            d += v * DT;
        }
        if (tick % POINT_TICKS == 0 && tick >= WAIT_TICKS) {
            float lean = float(std::atan(v * v * bend / GRAVITY));
            out.back().points.push_back({float(x), float(ground_at(c, x, z) + FRAME_HEIGHT), float(z), float(v), lean});
        }
        // The game's gate test on the front wheel.
        const datagen_gate& g = c.gates[entry(gates) % SWITCH_NONE];
        double wx = x + FRONT_REACH * hx - g.x, wz = z + FRONT_REACH * hz - g.z;
        if (wx * wx + wz * wz <= g.radius * g.radius && wx * g.dx + wz * g.dz >= 0.0) {
            if (entry(gates) < SWITCH_NONE) {
                out.back().end_tick = tick;
                out.emplace_back();
            }
            gates++;
        }
    }
    out.pop_back();  // the one begun past the last gate
    return out;
}

// A ridden line into its slot: `segs[r]` as the line of row r, with its time
// over its own segment and over the one after it.
void store_line(line_slot* slot, const std::vector<segment>& segs, int r, std::vector<std::vector<line_point>>* keep)
{
    int start = r == 0 ? 0 : segs[r - 1].end_tick;
    keep->push_back(segs[r].points);
    slot->points = keep->back().data();
    slot->point_count = int32_t(keep->back().size());
    slot->ticks1 = segs[r].end_tick - start;
    slot->ticks2 = segs[r + 1].end_tick - start;
}

}  // namespace

void datagen_track_lines(saf_writer* archive, const std::string& folder, const datagen_course& course)
{
    int s1 = 0, s2 = 0;
    for (int e : course.first_lap)
        s1 += e < SWITCH_NONE;
    for (int e : course.normal_lap)
        s2 += e < SWITCH_NONE;
    int rows = s1 + s2;
    for (const skill& k : SKILLS) {
        std::vector<line_slot> store(size_t(rows) * LINE_SLOTS);
        for (line_slot& slot : store) {
            slot.points = nullptr;
            lines_slot_clear(&slot);
        }
        // Owns the points the slots show (a moved vector keeps its storage).
        std::vector<std::vector<line_point>> keep;
        for (int lane = 0; lane < LANE_COUNT; lane++) {
            path p = lane_path(course, [&](double) { return LANES[lane]; });
            speed_profile(&p, k);
            // Every row but the first, and one more segment for the normal
            // lap's last row and its time over two segments.
            std::vector<segment> segs = ride(course, p, k, rows + 1);
            if (int(segs.size()) < rows + 1)
                std::abort();  // the course cannot be ridden: a fault of this program
            for (int r = 1; r < rows; r++)
                store_line(&store[size_t(r) * LINE_SLOTS + lane], segs, r, &keep);
        }
        // The first row: from each place at the gate, straight on and then
        // into a lane as the pad narrows; the places in order across the
        // pad share the lanes out in order, so no two lines cross. The lines
        // into one lane join it one after another, nearest first and
        // alternately from either side, each a little slower than the one
        // before over the pad, so that their riders come off it in file.
        const int places = int(course.grid.size());
        if (places > LINE_SLOTS)
            std::abort();
        std::vector<int> lane_of(places);
        for (int g = 0; g < places; g++) {
            int rank = 0;
            for (double o : course.grid)
                rank += o < course.grid[g];
            lane_of[g] = rank * LANE_COUNT / places;
        }
        auto travel = [&](int g) { return std::fabs(course.grid[g] - LANES[lane_of[g]]); };
        for (int g = 0; g < places; g++) {
            int order = 0;
            for (int h = 0; h < places; h++)
                order += lane_of[h] == lane_of[g] && (travel(h) < travel(g) || (travel(h) == travel(g) && h < g));
            const double from = course.grid[g], to = LANES[lane_of[g]];
            path p = launch_path(course, from, lane_path(course, [&](double along) {
                                     double u = smoothstep((along - course.funnel_from) /
                                                           (course.funnel_to - course.funnel_from));
                                     return from + (to - from) * u;
                                 }));
            speed_profile(&p, k, 1.0 - ZIPPER_SLOWING * order, course.funnel_to);
            skill launching = k;
            launching.launch = std::max(k.launch, LAUNCH_ACCEL);
            std::vector<segment> segs = ride(course, p, launching, 2);
            if (int(segs.size()) < 2)
                std::abort();
            store_line(&store[size_t(g)], segs, 0, &keep);
        }
        std::string text;
        lines_file_text(&text, store.data(), rows);
        datagen_add(archive, folder + k.file, text);
    }
}
