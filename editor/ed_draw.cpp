// The editor view: the track from straight above in an orthographic
// projection around the view centre, the statues as outlines under the
// placed objects, the overlay of the current mode and the side panel with
// its information rows. Handles are rings of radius 0.5u, the same radius a
// click picks them within, so what is drawn is what can be grabbed.
#include "editor/ed_draw.h"

#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/shader.h"
#include "core/tex_manager.h"
#include "core/text.h"
#include "editor/ed_gradient.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "game/game_frame.h"
#include "game/view/scene_objects.h"
#include "game/view/ui_frame.h"
#include "track/decal_grid.h"
#include "track/ground_update.h"
#include "track/terrain.h"
#include "track/terrain_draw.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_lighting.h"
#include "track/track_objects.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

const float TWO_PI = 6.283185307179586f;
const float PI = 3.141592653589793f;
const float HALF_PI = 1.5707963267948966f;
// The step of the half circles of capsules and gate discs: pi / 32.
const float ARC_STEP = 0.09817477f;
// A profile read from "edinfo" may run on far past any track; its graph
// stops drawing grid lines long before that could stall a frame.
const int MAX_GRID_LINES = 65536;

const float BLACK[4] = {0, 0, 0, 1};
const float WHITE[4] = {1, 1, 1, 1};
const float GREY[4] = {0.5f, 0.5f, 0.5f, 1};

void color(const float c[4])
{
    glColor4f(c[0], c[1], c[2], c[3]);
}

// The per-frame values every overlay works with.
struct view {
    float px, pz;  // the world point under the mouse
    float k;       // feet per pixel
    float u;       // the handle unit
};

// Used by the information rows as well as by the drawing, so a window without height is counted as
// one pixel high to keep the division valid. A span of 500 feet over 1000 pixels gives k = 0.5.
view frame_view()
{
    view v;
    ed_mouse_world(&v.px, &v.pz);
    int H = screen_state.height > 0 ? screen_state.height : 1;
    v.k = float(ed_view_span() / H);
    v.u = ed_handle_unit();
    return v;
}

// The wider ring in colour a goes first and the narrower one in b covers its middle, leaving a rim
// of 0.0625u on both sides. The order matters because the overlay is drawn with a depth test that
// lets everything pass.
void handle(float x, float z, float u, const float a[4], const float b[4])
{
    color(a);
    ed_draw_ring(x, z, 0.5f * u, 0.375f * u);
    color(b);
    ed_draw_ring(x, z, 0.5f * u, 0.25f * u);
}

// The angle runs from +z toward +x, as in arc and ed_draw_ring. The loop closes itself, so the
// first vertex is not repeated.
void circle(float x, float z, float r)
{
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < 64; i++) {
        float a = float(i) / 64 * TWO_PI;
        glVertex3f(x + r * std::sin(a), 0, z + r * std::cos(a));
    }
    glEnd();
}

// The marker is built in handle units pointing along -z, then scaled by u and turned. Its far ring
// therefore lands at 4u against the heading, which for decals is the spot marker_head in
// ed_decal.cpp tests for a press.
void object_marker(float x, float z, float heading, float u, const float a[4], const float b[4])
{
    glPushMatrix();
    glTranslatef(x, 0, z);
    glRotatef(float(heading * 57.29577951308232), 0, 1, 0);
    glScalef(u, u, u);
    color(a);
    ed_draw_marker(0.5f, 4, 0.375f);
    color(b);
    ed_draw_marker(0.5f, 4, 0.25f);
    glPopMatrix();
}

// Emits vertices into a primitive the caller has already begun. The end point is added by itself
// because the steps need not land on it exactly, and a gap would show where two arcs meet.
void arc(float cx, float cz, float r, float from, float to)
{
    for (float a = from; a < to; a += ARC_STEP)
        glVertex3f(cx + r * std::sin(a), 0, cz + r * std::cos(a));
    glVertex3f(cx + r * std::sin(to), 0, cz + r * std::cos(to));
}

// The outline of every point within r of the segment from A to P.
void capsule(float ax, float az, float px, float pz, float r)
{
    // phi points from P to A. P gets the half circle facing away from A, and A the one facing away
    // from P; the line loop draws the two straight sides between them. With A straight along +z
    // from P, phi is 0 and P's arc runs from 90 to 270 degrees. If the points coincide, the arcs
    // make a full circle.
    float phi = std::atan2(ax - px, az - pz);
    glBegin(GL_LINE_LOOP);
    arc(px, pz, r, phi + HALF_PI, phi + 3 * HALF_PI);
    arc(ax, az, r, phi - HALF_PI, phi + HALF_PI);
    glEnd();
}

void ed_draw_brush_outline(const view& v)
{
    glDisable(GL_TEXTURE_2D);
    color(WHITE);
    float radius = float(ed_radius_slider.value);
    float focus = float(ed_focus_slider.value);
    // The radius slider counts pixels, so the brush keeps its size on screen and its size in feet
    // changes with the zoom. The focus is the fraction of it taken by the inner outline.
    float r = radius * v.k, ri = radius * focus * v.k;
    // A negative anchor x means that no line has been started, and the brush is a plain circle
    // around the mouse.
    if (ed_state.line_anchor_x < 0) {
        if (focus > 0)
            circle(v.px, v.pz, ri);
        circle(v.px, v.pz, r);
    } else {
        if (focus > 0)
            capsule(ed_state.line_anchor_x, ed_state.line_anchor_z, v.px, v.pz, ri);
        capsule(ed_state.line_anchor_x, ed_state.line_anchor_z, v.px, v.pz, r);
    }
}

void draw_snap_cell(const view& v)
{
    float c = ed_state.terr->cell_size;
    // The slider is an exponent. With a cell size of 1 and a strength of 2.5, s is about 5.66 and
    // the cell doubles to 8.
    double s = std::pow(2.0, ed_strength_slider.value);
    // The cell grows in whole levels of the coarse grid; a cell size of
    // zero never would.
    while (c > 0 && c < s)
        c *= 2;
    // Rounding down, not toward zero, keeps the cells even on both sides of the origin: with a
    // cell of 8, x = 13 gives 8 and x = -3 gives -8.
    float fx = std::floor(v.px / c) * c, fz = std::floor(v.pz / c) * c;
    glDisable(GL_TEXTURE_2D);
    color(WHITE);
    glBegin(GL_LINE_LOOP);
    glVertex3f(fx, 0, fz);
    glVertex3f(fx, 0, fz + c);
    glVertex3f(fx + c, 0, fz + c);
    glVertex3f(fx + c, 0, fz);
    glEnd();
}

ed_gradient* gradient_at(int i)
{
    return static_cast<ed_gradient*>(truv_array_at(&ed_state.gradients, i));
}

// Draws one gradient as a line with a cross at its start, which tells the two ends apart, and a
// handle at both. The selected one also gets a faint circle around its start.
void ed_draw_gradient(int index, const view& v)
{
    ed_gradient* g = gradient_at(index);
    bool selected = index == ed_state.selected_gradient;
    // Full strength is kept for the selected gradient while gradients are being placed, the rest
    // being a faint background.
    float alpha = selected && ed_state.mode == ED_MODE_GRADIENT_PLACEMENT ? 1.0f : 0.25f;
    float sx = g->start_x, sz = g->start_z, ex = g->end_x, ez = g->end_z;
    float u = v.u;
    // Saves the blend state and the texture enables, so blending turned on here does not leak into
    // what is drawn next. The current colour is not part of it.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, alpha);
    glBegin(GL_LINES);
    glVertex3f(sx, 0, sz);
    glVertex3f(ex, 0, ez);
    glVertex3f(sx - 2 * u, 0, sz);
    glVertex3f(sx + 2 * u, 0, sz);
    glVertex3f(sx, 0, sz - 2 * u);
    glVertex3f(sx, 0, sz + 2 * u);
    glEnd();
    glColor4f(0, 0, 0, alpha);
    ed_draw_ring(sx, sz, 0.5f * u, 0.375f * u);
    ed_draw_ring(ex, ez, 0.5f * u, 0.375f * u);
    glColor4f(1, 1, 1, alpha);
    ed_draw_ring(sx, sz, 0.5f * u, 0.25f * u);
    ed_draw_ring(ex, ez, 0.5f * u, 0.25f * u);
    if (selected) {
        // The selected point's distance while editing the profile, else the
        // reach of the radial brushes.
        float r = std::sqrt((ex - sx) * (ex - sx) + (ez - sz) * (ez - sz));
        bool show = true;
        int i = ed_state.selected_point;
        // While the profile is edited, a selected point beyond the end of the list hides the
        // circle; with no point selected it keeps the gradient's length as its radius.
        if (ed_state.mode == ED_MODE_GRADIENT_EDIT && i >= 0) {
            show = i < g->points.count;
            if (show)
                r = static_cast<ed_profile_point*>(truv_array_at(&g->points, i))->t;
        }
        if (show) {
            glColor4f(1, 1, 1, 0.25f);
            circle(sx, sz, r);
        }
    }
    glPopAttrib();
}

// The selected gradient's profile laid out from its start: distance to the
// right, height up the window.
void draw_profile_graph(const view& v)
{
    ed_gradient* g = ed_selected_gradient();
    if (!g || g->points.count < 1)
        return;
    const ed_profile_point* p = static_cast<const ed_profile_point*>(g->points.data);
    const uint8_t* type = static_cast<const uint8_t*>(g->segment_types.data);
    int n = g->points.count;
    // The graph's width comes from the first and last points, so it relies on the points being
    // ordered by distance.
    float t0 = p[0].t, tn = p[n - 1].t;

    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    glTranslatef(g->start_x, 0, g->start_z);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 0.25f);
    // The backdrop is a fixed 100 feet high. Heights are negated throughout because world z runs
    // down the window.
    glBegin(GL_QUADS);
    glVertex3f(t0, 0, -100);
    glVertex3f(t0, 0, 0);
    glVertex3f(tn, 0, 0);
    glVertex3f(tn, 0, -100);
    glEnd();
    glBegin(GL_LINES);
    glColor4f(0, 0, 0, 0.25f);
    for (int k = 0; k <= 10; k++) {
        glVertex3f(t0, 0, -10.0f * k);
        glVertex3f(tn, 0, -10.0f * k);
    }
    // The upright lines count from the first point, not from multiples of 10: a profile 35 long
    // gets them at t0 and at 10, 20 and 30 beyond it.
    for (int k = 0; 10.0f * k <= tn - t0 && k < MAX_GRID_LINES; k++) {
        glVertex3f(t0 + 10.0f * k, 0, 0);
        glVertex3f(t0 + 10.0f * k, 0, -100);
    }
    glColor4f(0, 0, 0, 0.0625f);
    // Every fourth fine line falls on one of the 10 foot lines and darkens it a little more.
    for (int k = 0; k <= 40; k++) {
        glVertex3f(t0, 0, -2.5f * k);
        glVertex3f(tn, 0, -2.5f * k);
    }
    for (int k = 0; 2.5f * k <= tn - t0 && k < MAX_GRID_LINES; k++) {
        glVertex3f(t0 + 2.5f * k, 0, 0);
        glVertex3f(t0 + 2.5f * k, 0, -100);
    }
    glEnd();
    glDisable(GL_BLEND);

    color(BLACK);
    // The outline starts on the base line, follows the profile and returns to the base, and the
    // loop closes it along the bottom.
    glBegin(GL_LINE_LOOP);
    glVertex3f(t0, 0, 0);
    for (int i = 0; i < n; i++) {
        bool curve = i < g->segment_types.count && type[i] == ED_SEGMENT_CURVE;
        if (curve && i + 1 < n) {
            float span = p[i + 1].t - p[i].t;
            // Curves are sampled every quarter foot, and the segment's end is left to the next
            // point. The second condition ends the loop where floats are too coarse to hold the
            // step: beyond 8388608 they lie a whole foot apart, and t would stand still for ever.
            // An empty segment never enters the loop, so span is not zero in the division.
            for (float t = p[i].t; t < p[i + 1].t && t + 0.25f != t; t += 0.25f)
                glVertex3f(t, 0, -ed_profile_segment_eval(i, (t - p[i].t) / span));
        } else {
            glVertex3f(p[i].t, 0, -p[i].h);
        }
    }
    glVertex3f(tn, 0, 0);
    glEnd();

    // The handles follow the outline so that they lie on top of it.
    for (int i = 0; i < n; i++) {
        if (i == ed_state.selected_point)
            handle(p[i].t, -p[i].h, v.u, BLACK, WHITE);
        else
            handle(p[i].t, -p[i].h, v.u, GREY, BLACK);
    }
    glPopMatrix();
}

void draw_gates(const view& v)
{
    glDisable(GL_TEXTURE_2D);
    for (int k = 0; k < track_gate_count; k++) {
        const timing_gate& g = track_gates[k];
        bool selected = k == ed_state.selected_gate;
        float cx = g.centre[0], cz = g.centre[2], r = g.radius;
        // The same angle convention as arc. A gate facing +x has a = 90 degrees, and its half disc
        // runs from +z through +x to -z.
        float a = std::atan2(g.direction[0], g.direction[2]);
        color(selected ? WHITE : BLACK);
        // The half disc on the side a rider passes the gate to.
        glBegin(GL_LINE_LOOP);
        arc(cx, cz, r, a - HALF_PI, a + HALF_PI);
        glVertex3f(cx, 0, cz);
        glEnd();
        const float* fa = selected ? BLACK : GREY;
        const float* fb = selected ? WHITE : BLACK;
        handle(cx, cz, v.u, fa, fb);
        // The length in the ground plane alone, so the turning handle sits exactly on the rim even
        // when the direction also has a vertical part.
        float d = std::sqrt(g.direction[0] * g.direction[0] + g.direction[2] * g.direction[2]);
        // A gate without a direction has no end to turn it by.
        if (d > 0)
            handle(cx + g.direction[0] / d * r, cz + g.direction[2] / d * r, v.u, fa, fb);
    }
    // A second pass, so that no gate's disc or handles cover a number, and the text's drawing
    // state stays out of the first one.
    for (int k = 0; k < track_gate_count; k++) {
        const timing_gate& g = track_gates[k];
        char number[16];
        std::snprintf(number, sizeof number, "%d", k);
        glPushMatrix();
        glTranslatef(g.centre[0], g.centre[1], g.centre[2]);
        // Lays the upright text flat on the ground with its top toward -z, which is up the window.
        // Its size is in world units, so unlike the handles it grows with the zoom.
        glRotatef(-90, 1, 0, 0);
        glScalef(25, 25, 25);
        text_draw_white(number);
        glPopMatrix();
    }
    // Puts back the untextured, unblended state that overlays draw with.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void ed_draw_billboard_handle(const billboard* b, float u, const float a[4], const float c[4])
{
    color(a);
    // The radius is half the product of width and height: a width of 1.5 and a height of 20 give
    // 15.
    circle(b->x, b->z, b->width * b->height * 0.5f);
    color(c);
    ed_draw_ring(b->x, b->z, 0.5f * u, 0.375f * u);
    color(a);
    ed_draw_ring(b->x, b->z, 0.5f * u, 0.25f * u);
}

void draw_billboards(const view& v)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // Billboards before the first editable one get no handle. A negative index counts as 0, so
    // then they are all shown.
    for (int i = first_editable_billboard < 0 ? 0 : first_editable_billboard; i < track_billboards.count; i++)
        ed_draw_billboard_handle(track_billboard_at(i), v.u, BLACK, GREY);
    // The selected billboard is drawn a second time, after the others, so that its colours end up
    // on top where handles overlap.
    int s = ed_state.selected_billboard;
    if (s >= 0 && s < track_billboards.count)
        ed_draw_billboard_handle(track_billboard_at(s), v.u, WHITE, BLACK);
}

void draw_statue_markers(const view& v)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    for (int i = 0; i < track_statues.count; i++) {
        const statue* s = track_statue_at(i);
        if (i == ed_state.selected_statue)
            object_marker(s->x, s->z, s->heading, v.u, BLACK, WHITE);
        else
            object_marker(s->x, s->z, s->heading, v.u, GREY, BLACK);
    }
}

void ed_draw_statue_outlines()
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    for (int i = 0; i < track_statues.count; i++) {
        const statue* s = track_statue_at(i);
        if (!s->model)
            continue;
        const float* o = s->orientation;
        // The orientation is stored row by row while OpenGL reads matrices column by column, hence
        // the swapped order. Copied straight, it would turn the statue the opposite way.
        const float m[16] = {o[0], o[3], o[6], 0, o[1], o[4], o[7], 0, o[2], o[5], o[8], 0, 0, 0, 0, 1};
        glPushMatrix();
        glTranslatef(s->x, s->y, s->z);
        glMultMatrixf(m);
        color(BLACK);
        // A statue's model is a chain of meshes, and each has its own outline.
        for (model* mesh = s->model; mesh; mesh = mesh->next)
            model_draw_outline(mesh);
        glPopMatrix();
    }
}

bool in_decal_selection(int index)
{
    const int* sel = static_cast<const int*>(ed_state.decal_selection.data);
    for (int i = 0; i < ed_state.decal_selection.count; i++)
        if (sel[i] == index)
            return true;
    return false;
}

void ed_draw_decal_markers(const view& v)
{
    terrain* t = ed_state.terr;
    if (!t->decal_list.data)
        return;
    const decal* all = static_cast<const decal*>(t->decal_list.data);
    int count = t->decal_list.count;
    int si = ed_state.selected_decal;
    const decal* selected = si >= 0 && si < count ? &all[si] : nullptr;
    bool hide_different = ed_hide_different_choice.value == 1;
    // With no current decal there is nothing to be alike to, so none is marked, just as the
    // picking in ed_decal.cpp sees none. The comparison further down relies on this return, as it
    // reads the selected decal without a null check.
    if (hide_different && !selected)
        return;
    // Markers appear within 100 feet of the mouse. The grid answers for a square, and the distance
    // test in the loop trims it to a circle.
    const growable_array* found = ground_decal_query(t, v.px - 100, v.pz - 100, v.px + 100, v.pz + 100);
    const int* index = static_cast<const int*>(found->data);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    for (int k = 0; k < found->count; k++) {
        int i = index[k];
        if (i < 0 || i >= count)
            continue;
        const decal& d = all[i];
        float dx = d.x - v.px, dz = d.z - v.pz;
        if (dx * dx + dz * dz > 100.0f * 100.0f)
            continue;
        if (hide_different && (d.texture != selected->texture || d.image != selected->image))
            continue;
        // White on black marks the current decal, grey on black the group that follows it, and
        // black on grey the rest. The current decal is tested first, so it keeps its own colours
        // even when it is in the group.
        if (i == si)
            object_marker(d.x, d.z, d.angle, v.u, BLACK, WHITE);
        else if (in_decal_selection(i))
            object_marker(d.x, d.z, d.angle, v.u, BLACK, GREY);
        else
            object_marker(d.x, d.z, d.angle, v.u, GREY, BLACK);
    }
}

// What is drawn later covers what came before, so the brush outline and the profile graph follow
// the gradients. Modes not listed have no overlay.
void draw_overlay(const view& v)
{
    switch (ed_state.mode) {
    case ED_MODE_RAISE:
    case ED_MODE_LOWER:
    case ED_MODE_SMOOTH:
    case ED_MODE_SMUDGE:
    case ED_MODE_TILEMAP_EDIT: ed_draw_brush_outline(v); break;
    case ED_MODE_SNAP: draw_snap_cell(v); break;
    case ED_MODE_GRADIENT_LINEAR_PAINT:
    case ED_MODE_GRADIENT_LINEAR_ADD:
    case ED_MODE_GRADIENT_RADIAL_PAINT:
    case ED_MODE_GRADIENT_RADIAL_ADD:
        for (int i = 0; i < ed_state.gradients.count; i++)
            ed_draw_gradient(i, v);
        ed_draw_brush_outline(v);
        break;
    case ED_MODE_GRADIENT_PLACEMENT:
        for (int i = 0; i < ed_state.gradients.count; i++)
            ed_draw_gradient(i, v);
        break;
    case ED_MODE_GRADIENT_EDIT:
        // Without a gradient to edit, the others would only be in the way.
        if (!ed_selected_gradient())
            break;
        for (int i = 0; i < ed_state.gradients.count; i++)
            ed_draw_gradient(i, v);
        draw_profile_graph(v);
        break;
    case ED_MODE_TIMING_GATE: draw_gates(v); break;
    case ED_MODE_BILLBOARDS: draw_billboards(v); break;
    case ED_MODE_STATUES: draw_statue_markers(v); break;
    case ED_MODE_DECALS: ed_draw_decal_markers(v); break;
    default: break;
    }
}

void set_lighting()
{
    const track_lighting_record& l = track_lighting;
    const float global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1};
    // The zero in the fourth place makes this a direction and not a position, so the light falls
    // alike on the whole track. OpenGL transforms it by the modelview matrix in force at the call,
    // which is why ed_draw sets the view first.
    const float sun[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0};
    const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
    const float colour[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1};
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
}

// The attribute lets the compiler check the arguments against the format string: the format is the
// third parameter and the values start at the fourth.
int write_row(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Cuts text that does not fit and still ends it with a zero. The result is 1 whatever was written,
// so that ed_info_row can return it directly as "this row is shown".
int write_row(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return 1;
}

}  // namespace

void ed_draw_ring(float x, float z, float radius, float width)
{
    // The radius is that of the band's middle: 0.5 with a width of 0.25 covers 0.375 to 0.625.
    float inner = radius - width / 2, outer = radius + width / 2;
    glBegin(GL_QUAD_STRIP);
    // A quad strip does not close itself, so step 64 repeats the first pair of vertices.
    for (int i = 0; i <= 64; i++) {
        float a = float(i) * TWO_PI / 64;
        float s = std::sin(a), c = std::cos(a);
        glVertex3f(x + inner * s, 0, z + inner * c);
        glVertex3f(x + outer * s, 0, z + outer * c);
    }
    glEnd();
}

// Two rings joined by an arrow pointing along -z. With radius 0.5 and length 4, the shaft runs
// from -0.5 to -3.5, from the near ring's middle line to the far one's, and the barbs end at x =
// -1 and 1, z = -2.5.
void ed_draw_marker(float radius, float length, float width)
{
    ed_draw_ring(0, 0, radius, width);
    ed_draw_ring(0, -length, radius, width);
    // The barbs run at 45 degrees, a quarter of the length sideways and as much back. A stroke of
    // this width cut along an axis measures width times the root of 2, and k2 is half of that.
    float k2 = width * 1.4142135f * 0.5f;
    float tip = radius - length;
    float barb = radius - 0.75f * length;
    glBegin(GL_QUADS);
    glVertex3f(width / 2, 0, -radius);
    glVertex3f(width / 2, 0, tip);
    glVertex3f(-width / 2, 0, tip);
    glVertex3f(-width / 2, 0, -radius);

    glVertex3f(0, 0, tip + k2);
    glVertex3f(0, 0, tip - k2);
    glVertex3f(-length / 4 - k2, 0, barb);
    glVertex3f(-length / 4, 0, barb + k2);

    glVertex3f(0, 0, tip - k2);
    glVertex3f(0, 0, tip + k2);
    glVertex3f(length / 4, 0, barb + k2);
    glVertex3f(length / 4 + k2, 0, barb);
    glEnd();
}

// Draws a whole frame in layers: ground, statue outlines and track objects, overlay, panel. The
// order counts, since each stage depends on the depth and lighting state left by the one before.
void ed_draw()
{
    terrain* t = ed_state.terr;
    int W = screen_state.width, H = screen_state.height;
    if (!t || W <= 0 || H <= 0)
        return;
    const float hx = screen_state.half_width, hy = screen_state.half_height;
    const view v = frame_view();
    const double zf = std::pow(2.0, ed_zoom_slider.value);

    // The level of detail and the ground textures refine around the mouse.
    t->viewer[0] = v.px;
    t->viewer[1] = 0;
    t->viewer[2] = v.pz;
    t->view_dir[0] = t->view_dir[1] = t->view_dir[2] = 0;
    // Edited ground catches up quickly at the cost of some frame time.
    for (int i = 0; i < 8; i++)
        ground_update(t);

    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The volume is centred on the origin, so the view centre, once moved there by the modelview
    // matrix, appears in the middle of the window.
    glOrtho(-hx, hx, -hy, hy, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (g_gl_caps.fragment_shader) {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        shader_set_env_matrix(identity);
    }
    glEnable(GL_DEPTH_TEST);
    // The ground must leave its depth for the objects to be tested against. Turning the depth test
    // off would also stop depth writes, so it stays on with a comparison that never fails.
    glDepthFunc(GL_ALWAYS);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // World x to the right, world z down the window, the window's height
    // spanning world size / 2^zoom feet.
    float s = float(zf * 2 * hy / t->world_size);
    // These apply to a vertex from the last to the first: the view centre moves to the origin,
    // feet are scaled to window units, the ground drops by 1, and the turn about x sends world z
    // down the window. At zoom 1 a track 2000 feet wide shows 1000 feet from top to bottom.
    glRotatef(90, 1, 0, 0);
    glTranslatef(0, -1, 0);
    glScalef(s, s, s);
    glTranslatef(-ed_state.view_x, 0, -ed_state.view_z);

    // The top view needs only the coarse ground, except where decals are
    // placed and must show.
    int level = g_settings.ground_min_level;
    if (ed_state.mode != ED_MODE_DECALS)
        g_settings.ground_min_level = 6;
    terrain_draw(t);
    // The setting is global, so the override lasts for this one terrain_draw.
    g_settings.ground_min_level = level;

    set_lighting();
    // From here on, objects are hidden by whatever lies above them, using the depth the ground has
    // written.
    glDepthFunc(GL_LEQUAL);
    // Texels with an alpha below 0.75 are dropped and write no depth, so cut-out parts of an
    // object do not hide what is behind them.
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, 0.75f);
    ed_draw_statue_outlines();
    const float eye[3] = {0, 1000, 0};
    scene_draw_track_objects(eye);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    // Overlay and panel ignore depth: they show over high ground, and their own drawing order
    // decides what is on top.
    glDepthFunc(GL_ALWAYS);

    // The widget kit's boxes are wound clockwise, and the track objects
    // leave back faces culled.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_CULL_FACE);
    draw_overlay(v);
    ed_draw_panel();
    glPopAttrib();
}

// Returns 1 when the row has something to show in the current state and 0 when it has not. The
// buffer is emptied first, so with any size above zero it holds a valid string either way.
int ed_info_row(int row, char* buffer, size_t size)
{
    if (!size)
        return 0;
    buffer[0] = 0;
    terrain* t = ed_state.terr;
    const int mode = ed_state.mode;
    ed_gradient* g = ed_selected_gradient();
    int point = ed_state.selected_point;
    switch (row) {
    case ED_INFO_RADIUS: {
        view v = frame_view();
        // Pixels to feet, with the inner radius in brackets: a slider at 40, half a foot per pixel
        // and a focus of 0.25 give "20.00 (5.00)".
        double r = ed_radius_slider.value * v.k;
        return write_row(buffer, size, "Actual Radius: %.2f (%.2f)", r, r * ed_focus_slider.value);
    }
    case ED_INFO_STRENGTH:
        // The slider is an exponent of two, so 3 shows as 8.000.
        return write_row(buffer, size, "Actual Strength: %.3f", std::pow(2.0, ed_strength_slider.value));
    case ED_INFO_BILLBOARD: {
        if (mode != ED_MODE_BILLBOARDS)
            return 0;
        int i = ed_state.selected_billboard;
        const char* name = nullptr;
        // An index out of range, a billboard without a texture and a texture without a name all
        // end up as "[none]".
        if (i >= 0 && i < track_billboards.count) {
            texture_id tex = track_billboard_at(i)->texture;
            name = tex ? tex_name(tex) : nullptr;
        }
        return write_row(buffer, size, "%s", name ? name : "[none]");
    }
    case ED_INFO_GRADIENT_LENGTH: {
        if (mode != ED_MODE_GRADIENT_PLACEMENT || !g)
            return 0;
        double dx = g->end_x - g->start_x, dz = g->end_z - g->start_z;
        return write_row(buffer, size, "Length: %.2f", std::sqrt(dx * dx + dz * dz));
    }
    case ED_INFO_POINT_SLOPE: {
        // A slope needs a segment: a profile of a single point has none.
        if (mode != ED_MODE_GRADIENT_EDIT || !g || point < 0 || point >= g->segment_types.count ||
            point >= g->points.count || g->points.count < 2)
            return 0;
        const uint8_t* type = static_cast<const uint8_t*>(g->segment_types.data);
        // A curve's slope is asked for at the selected point itself, a straight segment's at the
        // point where it ends.
        float slope = type[point] == ED_SEGMENT_CURVE ? ed_profile_slope(point) : ed_profile_slope(point + 1);
        return write_row(buffer, size, "Slope: %.3f", slope);
    }
    case ED_INFO_POINT_HEIGHT: {
        if (mode != ED_MODE_GRADIENT_EDIT || !g || point < 0 || point >= g->points.count)
            return 0;
        const ed_profile_point* p = static_cast<const ed_profile_point*>(g->points.data);
        return write_row(buffer, size, "Height: %.2f", p[point].h);
    }
    case ED_INFO_GATE_SWITCH: {
        if (mode != ED_MODE_TIMING_GATE)
            return 0;
        int gate = ed_state.selected_gate, yes = 0, no = 0;
        // The gates of the first lap and of the normal lap are counted together. Without a list n
        // is 0, and the gate is reported as not referenced.
        int n = lap_gates ? lap_first_count + lap_normal_count : 0;
        for (int i = 0; gate >= 0 && i < n; i++) {
            // A lap entry is either the plain gate index or the index plus LAP_GATE_NO_SWITCH.
            // Gate 3 listed once each way counts in both and shows as mixed.
            yes += lap_gates[i] == gate;
            no += lap_gates[i] == gate + LAP_GATE_NO_SWITCH;
        }
        const char* text = yes && no ? "Switch Point: Mixed"
                           : no      ? "Switch Point: No"
                           : yes     ? "Switch Point: Yes"
                                     : "Gate not referenced";
        return write_row(buffer, size, "%s", text);
    }
    case ED_INFO_CURSOR: {
        if (!t)
            return 0;
        view v = frame_view();
        // The middle number is the ground's height under the mouse, so the three read as x, y and
        // z.
        return write_row(buffer, size, "%.2f %.2f %.2f", v.px, terrain_height_at(t, v.px, v.pz), v.pz);
    }
    // A missing status still counts as a row, an empty one.
    case ED_INFO_STATUS: return write_row(buffer, size, "%s", ed_state.status ? ed_state.status : "");
    default: return 0;
    }
}
