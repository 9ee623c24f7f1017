// Gradients: the profile curve and its evaluation, the operations on the
// gradient list and the track folder's "edinfo" file.
#include "editor/ed_gradient.h"

#include "core/fs_stream.h"
#include "core/msg.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "game/game_frame.h"
#include "game/view/ui_frame.h"
#include "track/track_globals.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Lines longer than this keep their first characters; the rest of such a
// line is dropped rather than read as a line of its own.
const int EDINFO_LINE_CHARS = 1000;

int point_count(const ed_gradient* g)
{
    // The two arrays always grow together; the smaller count is the one
    // both can be read at.
    return g->points.count < g->segment_types.count ? g->points.count : g->segment_types.count;
}

const ed_profile_point& point_at(const ed_gradient* g, int i)
{
    return *static_cast<const ed_profile_point*>(truv_array_at(&g->points, i));
}

bool is_curve(const ed_gradient* g, int i)
{
    return *static_cast<const uint8_t*>(truv_array_at(&g->segment_types, i)) == ED_SEGMENT_CURVE;
}

// The chord slope of segment j. Points whose distances do not rise, and a
// chord too steep for a float, count as flat so that nothing downstream
// divides by zero or carries an infinity into the heights.
float chord_slope(const ed_gradient* g, int j)
{
    const ed_profile_point& a = point_at(g, j);
    const ed_profile_point& b = point_at(g, j + 1);
    float dt = b.t - a.t;
    if (!(dt > 0))
        return 0;
    float c = (b.h - a.h) / dt;
    return std::isfinite(c) ? c : 0;
}

float slope_of(const ed_gradient* g, int i)
{
    int n = point_count(g);
    if (n < 2)
        return 0;
    if (i < 1)
        return chord_slope(g, 0);
    if (i >= n - 1)
        return chord_slope(g, n - 2);
    // A line next to a curve hands its slope to the curve, so they join
    // without a kink; between two curves the tangent is the mean chord.
    if (!is_curve(g, i - 1))
        return chord_slope(g, i - 1);
    if (!is_curve(g, i))
        return chord_slope(g, i);
    // Summed wider than a float: two steep chords of one sign would
    // overflow to infinity although their mean is a float.
    return float((double(chord_slope(g, i - 1)) + chord_slope(g, i)) / 2);
}

float segment_eval(const ed_gradient* g, int i, float s)
{
    int n = point_count(g);
    if (n == 0)
        return 0;
    if (i < 0)
        return point_at(g, 0).h;
    if (i >= n - 1)
        return point_at(g, n - 1).h;
    const ed_profile_point& a = point_at(g, i);
    const ed_profile_point& b = point_at(g, i + 1);
    float span = b.t - a.t;
    if (!(span > 0))
        return a.h;
    double m0 = float(double(slope_of(g, i)) * span);
    double m1 = float(double(slope_of(g, i + 1)) * span);
    double h0 = a.h, h1 = b.h, ds = s;
    float h = float(h0 + m0 * ds + (3 * (h1 - h0) - 2 * m0 - m1) * ds * ds + (m0 + m1 + 2 * (h0 - h1)) * ds * ds * ds);
    // Tangents borrowed from a far steeper neighbour can overshoot past what
    // a float holds; the chord is then the one value left to give.
    if (!std::isfinite(h))
        return float(h0 + (h1 - h0) * ds);
    return h;
}

float profile_eval(const ed_gradient* g, float t)
{
    int n = point_count(g);
    if (n == 0)
        return 0;
    if (t < point_at(g, 0).t)
        return point_at(g, 0).h;
    for (int i = 0; i + 1 < n; i++) {
        const ed_profile_point& a = point_at(g, i);
        const ed_profile_point& b = point_at(g, i + 1);
        if (t < a.t)
            continue;
        if (t < b.t) {
            // t_i <= t < t_(i+1), so the span is positive here.
            if (is_curve(g, i))
                return segment_eval(g, i, (t - a.t) / (b.t - a.t));
            return float(a.h + (double(t) - a.t) * (double(b.h) - a.h) / (double(b.t) - a.t));
        }
    }
    return point_at(g, n - 1).h;
}

// The selected gradient's axis as a unit vector; false when its ends
// coincide (or lie too far apart for a float), when it paints nothing.
bool axis_of(const ed_gradient* g, float* ux, float* uz)
{
    float dx = g->end_x - g->start_x, dz = g->end_z - g->start_z;
    float len = std::sqrt(dx * dx + dz * dz);
    if (!(len > 0) || !std::isfinite(len))
        return false;
    *ux = dx / len;
    *uz = dz / len;
    return true;
}

// The selected gradient when it has profile points, else null.
ed_gradient* gradient_with_points()
{
    ed_gradient* g = ed_selected_gradient();
    return g && point_count(g) > 0 ? g : nullptr;
}

int append_point(ed_gradient* g, float t, float h, uint8_t type)
{
    ed_profile_point p = {t, h};
    if (!truv_array_append(&g->points, &p))
        return 0;
    if (!truv_array_append(&g->segment_types, &type)) {
        g->points.count--;
        return 0;
    }
    return 1;
}

// Inserts at index i (0 < i < count), keeping the two arrays in step.
int insert_point(ed_gradient* g, int i, float t, float h, uint8_t type)
{
    if (!append_point(g, t, h, type))
        return 0;
    int n = g->points.count;
    auto* pts = static_cast<ed_profile_point*>(g->points.data);
    auto* types = static_cast<uint8_t*>(g->segment_types.data);
    std::memmove(pts + i + 1, pts + i, sizeof(ed_profile_point) * (n - 1 - i));
    std::memmove(types + i + 1, types + i, size_t(n - 1 - i));
    pts[i] = {t, h};
    types[i] = type;
    return 1;
}

float distance(float ax, float az, float bx, float bz)
{
    float dx = ax - bx, dz = az - bz;
    return std::sqrt(dx * dx + dz * dz);
}

bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The text after the keyword when the line starts with it followed by a
// blank or the line's end, else null.
const char* after_keyword(const char* line, const char* keyword)
{
    size_t n = std::strlen(keyword);
    if (std::strncmp(line, keyword, n) != 0)
        return nullptr;
    if (line[n] != '\0' && !is_blank(static_cast<unsigned char>(line[n])))
        return nullptr;
    return line + n;
}

bool all_finite(const float* v, int n)
{
    for (int k = 0; k < n; k++)
        if (!std::isfinite(v[k]))
            return false;
    return true;
}

void read_edinfo_line(const char* line)
{
    while (is_blank(static_cast<unsigned char>(*line)))
        line++;
    if (const char* rest = after_keyword(line, "add_gradient")) {
        float v[4];
        if (std::sscanf(rest, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4 || !all_finite(v, 4))
            return;
        int before = ed_state.gradients.count;
        ed_gradient_new();
        if (ed_state.gradients.count == before)
            return;
        ed_gradient* g = ed_selected_gradient();
        g->points.count = 0;
        g->segment_types.count = 0;
        g->start_x = v[0];
        g->start_z = v[1];
        g->end_x = v[2];
        g->end_z = v[3];
    } else if (const char* rest = after_keyword(line, "add_point")) {
        int type;
        float v[2];
        if (std::sscanf(rest, "%d %f %f", &type, &v[0], &v[1]) != 3 || !all_finite(v, 2))
            return;
        if (ed_gradient* g = ed_selected_gradient())
            append_point(g, v[0], v[1], type == 1 ? ED_SEGMENT_CURVE : ED_SEGMENT_LINE);
    }
}

}  // namespace

ed_gradient* ed_selected_gradient()
{
    int i = ed_state.selected_gradient;
    if (i < 0 || i >= ed_state.gradients.count)
        return nullptr;
    return static_cast<ed_gradient*>(truv_array_at(&ed_state.gradients, i));
}

int ed_gradient_is_fresh(const ed_gradient* g)
{
    if (g->points.count > 2)
        return 0;
    for (int i = 0; i < g->points.count; i++)
        if (static_cast<const ed_profile_point*>(truv_array_at(&g->points, i))->h != 0.0f)
            return 0;
    return 1;
}

float ed_profile_slope(int i)
{
    ed_gradient* g = ed_selected_gradient();
    return g ? slope_of(g, i) : 0;
}

float ed_profile_segment_eval(int i, float s)
{
    ed_gradient* g = ed_selected_gradient();
    return g ? segment_eval(g, i, s) : 0;
}

float ed_profile_eval(float t)
{
    ed_gradient* g = ed_selected_gradient();
    return g ? profile_eval(g, t) : 0;
}

int ed_gradient_sample_linear(float x, float z, float* height)
{
    *height = 0;
    ed_gradient* g = gradient_with_points();
    if (!g)
        return 1;
    float ux, uz;
    if (!axis_of(g, &ux, &uz))
        return 0;
    float t = (x - g->start_x) * ux + (z - g->start_z) * uz;
    *height = profile_eval(g, t);
    return 1;
}

int ed_gradient_sample_radial(float x, float z, float* height)
{
    *height = 0;
    ed_gradient* g = gradient_with_points();
    if (!g)
        return 1;
    float ux, uz;
    if (!axis_of(g, &ux, &uz))
        return 0;
    float vx = x - g->start_x, vz = z - g->start_z;
    float dx = g->end_x - g->start_x, dz = g->end_z - g->start_z;
    // Behind the start the profile runs on parallel to the axis: only the
    // distance from the axis line counts there.
    if (vx * dx + vz * dz < 0) {
        float along = vx * ux + vz * uz;
        vx -= along * ux;
        vz -= along * uz;
    }
    *height = profile_eval(g, std::sqrt(vx * vx + vz * vz));
    return 1;
}

float ed_gradient_paint_linear(float x, float z)
{
    float h;
    ed_gradient_sample_linear(x, z, &h);
    return h;
}

float ed_gradient_paint_radial(float x, float z)
{
    float h;
    ed_gradient_sample_radial(x, z, &h);
    return h;
}

void ed_gradient_new()
{
    float sx, sz;
    ed_screen_to_world(float(screen_state.width / 2), float(screen_state.height / 2), &sx, &sz);
    ed_gradient g{};
    g.start_x = sx;
    g.start_z = sz;
    g.end_x = sx + 50;
    g.end_z = sz;
    if (!truv_array_init(&g.points, int(sizeof(ed_profile_point))))
        return;
    if (!truv_array_init(&g.segment_types, 1) || !truv_array_append(&ed_state.gradients, &g)) {
        truv_array_free(&g.points);
        truv_array_free(&g.segment_types);
        return;
    }
    ed_state.selected_gradient = ed_state.gradients.count - 1;
    ed_gradient_flatten();
}

void ed_gradient_flatten()
{
    ed_gradient* g = ed_selected_gradient();
    if (!g)
        return;
    g->points.count = 0;
    g->segment_types.count = 0;
    append_point(g, 0, 0, ED_SEGMENT_LINE);
    append_point(g, distance(g->end_x, g->end_z, g->start_x, g->start_z), 0, ED_SEGMENT_LINE);
    ed_state.selected_point = -1;
}

void ed_gradient_pick()
{
    float px, pz;
    ed_mouse_world(&px, &pz);
    float r = ed_pick_radius();
    // No early exit: among several candidates the last one wins.
    for (int i = 0; i < ed_state.gradients.count; i++) {
        const ed_gradient* g = static_cast<const ed_gradient*>(truv_array_at(&ed_state.gradients, i));
        if (distance(px, pz, g->start_x, g->start_z) <= r || distance(px, pz, g->end_x, g->end_z) <= r) {
            ed_state.selected_gradient = i;
            ed_state.selected_point = -1;
        }
    }
}

void ed_profile_press()
{
    ed_gradient* g = ed_selected_gradient();
    if (!g)
        return;
    float px, pz;
    ed_mouse_world(&px, &pz);
    float r = ed_pick_radius();
    int n = point_count(g);
    // The graph lies on the map with its origin at the start, distance
    // toward +x and height toward -z.
    for (int i = 0; i < n; i++) {
        const ed_profile_point& p = point_at(g, i);
        if (distance(px, pz, g->start_x + p.t, g->start_z - p.h) <= r) {
            ed_state.selected_point = i;
            ed_state.drag_part = 1;
            ed_segment_type_choice.value = is_curve(g, i) ? 1 : 0;
            return;
        }
    }
    ed_state.drag_part = 0;
    float t = px - g->start_x, h = g->start_z - pz;
    for (int i = 1; i < n; i++) {
        if (!(point_at(g, i - 1).t < t && t < point_at(g, i).t))
            continue;
        // The new point takes the height under the mouse and the type of
        // the segment it splits.
        uint8_t type = is_curve(g, i - 1) ? ED_SEGMENT_CURVE : ED_SEGMENT_LINE;
        if (!insert_point(g, i, t, h, type))
            return;
        ed_state.selected_point = i;
        ed_state.drag_part = 1;
        ed_segment_type_choice.value = type;
        return;
    }
}

void ed_gradient_free_all()
{
    for (int i = 0; i < ed_state.gradients.count; i++) {
        ed_gradient* g = static_cast<ed_gradient*>(truv_array_at(&ed_state.gradients, i));
        truv_array_free(&g->points);
        truv_array_free(&g->segment_types);
    }
    truv_array_free(&ed_state.gradients);
    ed_state.gradients.count = 0;
}

void ed_read_edinfo(stream* s)
{
    char line[EDINFO_LINE_CHARS + 1];
    for (;;) {
        int c = fs_getc(s);
        if (c < 0)
            return;
        int len = 0;
        while (c >= 0 && c != '\n') {
            if (len < EDINFO_LINE_CHARS)
                line[len++] = char(c);
            c = fs_getc(s);
        }
        line[len] = '\0';
        read_edinfo_line(line);
    }
}

int ed_save_edinfo()
{
    stream* s = fs_open(track_file_name("edinfo").c_str(), "wb");
    if (!s) {
        msg_print("Can't open 'edinfo'\n");
        return 0;
    }
    for (int i = 0; i < ed_state.gradients.count; i++) {
        const ed_gradient* g = static_cast<const ed_gradient*>(truv_array_at(&ed_state.gradients, i));
        fs_printf(s, "add_gradient %f %f %f %f\n", g->start_x, g->start_z, g->end_x, g->end_z);
        for (int k = 0; k < point_count(g); k++) {
            const ed_profile_point& p = point_at(g, k);
            int type = *static_cast<const uint8_t*>(truv_array_at(&g->segment_types, k));
            fs_printf(s, "add_point %d %f %f\n", type, p.t, p.h);
        }
    }
    // A write that fails on the way or at the close keeps the old file and
    // is told the same way as one that could not start.
    if (!fs_close(s)) {
        msg_print("Can't open 'edinfo'\n");
        return 0;
    }
    return 1;
}
