// The editor's step: the held buttons' continuous work. Presses and releases
// set up the drag (ed_handle_event); this carries it on, one call per game
// step, with the heavy terrain work kept to its own cadence.
#include "editor/ed_tick.h"

#include "core/tex_manager.h"
#include "editor/ed_brush.h"
#include "editor/ed_decal.h"
#include "editor/ed_gradient.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "editor/ed_tile.h"
#include "game/game_frame.h"
#include "game/view/ui_frame.h"
#include "track/decal_grid.h"
#include "track/objgrid.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

#include <cmath>

namespace {

// Brushes and tile painting run four times a second, Snap eight.
constexpr int BRUSH_CADENCE = 32;
constexpr int SNAP_CADENCE = 16;
// Below this a decal drag is only the hand shaking: the grid is left alone.
constexpr float DECAL_MOVE_MIN = 0.001f;
constexpr float PI_F = 3.14159265358979f;
constexpr float TWO_PI_F = 6.28318530717959f;
// The statue heading classes: from here up an object is never turned.
constexpr float HEADING_UNROTATED = 3.25f;

// The first call after a press does the work at once.
bool cadence_due(int every)
{
    int count = ed_state.tick_count++;
    return count % every == 0;
}

// An angle into [-pi, pi).
float wrap_angle(float a)
{
    float f = (a + PI_F) / TWO_PI_F;
    return (f - std::floor(f)) * TWO_PI_F - PI_F;
}

void pan_view()
{
    int H = screen_state.height > 0 ? screen_state.height : 1;
    double s = ed_view_span() / H;
    ed_state.view_x = float(ed_state.view_x + (ed_state.pan_anchor_x - screen_state.mouse_x) * s);
    ed_state.view_z = float(ed_state.view_z + (ed_state.pan_anchor_y - screen_state.mouse_y) * s);
    ed_state.pan_anchor_x = float(screen_state.mouse_x);
    ed_state.pan_anchor_y = float(screen_state.mouse_y);
}

void tile_paint(float px, float pz)
{
    float fx, fz;
    ed_line_anchor_step(px, pz, &fx, &fz);
    ed_tile_paint(fx, fz, px, pz, ed_brush_radius());
}

void gradient_handle_drag(float px, float pz)
{
    ed_gradient* g = ed_selected_gradient();
    if (!g)
        return;
    bool fresh = ed_gradient_is_fresh(g);
    if (ed_state.drag_part == 1) {
        if (!fresh) {
            float dx = px - g->start_x, dz = pz - g->start_z;
            g->start_x += dx;
            g->start_z += dz;
            g->end_x += dx;
            g->end_z += dz;
        } else if (px != g->end_x || pz != g->end_z) {
            // Ends that meet leave no axis: every profile tool divides by
            // the length.
            g->start_x = px;
            g->start_z = pz;
        }
    } else if (ed_state.drag_part == 2) {
        double dx = double(px) - g->start_x, dz = double(pz) - g->start_z;
        double len = std::sqrt(dx * dx + dz * dz);
        // The mouse on the start gives no direction; the old end stays.
        if (!(len > 0.0))
            return;
        if (fresh) {
            g->end_x = px;
            g->end_z = pz;
        } else {
            const ed_profile_point* lastp =
                static_cast<const ed_profile_point*>(truv_array_at(&g->points, g->points.count - 1));
            g->end_x = float(g->start_x + dx / len * lastp->t);
            g->end_z = float(g->start_z + dz / len * lastp->t);
        }
    }
}

float snap_to(float value, float g)
{
    return std::floor(value / g + 0.5f) * g;
}

void profile_point_drag(float px, float pz)
{
    ed_gradient* g = ed_selected_gradient();
    int i = ed_state.selected_point;
    if (!g || ed_state.drag_part != 1 || i < 0 || i >= g->points.count)
        return;
    float t = px - g->start_x;
    float h = g->start_z - pz;
    float gran = float(ed_granularity_slider.value);
    if (gran != 0.0f) {
        t = snap_to(t, gran);
        h = snap_to(h, gran);
    }
    int n = g->points.count;
    auto point = [&](int k) { return static_cast<ed_profile_point*>(truv_array_at(&g->points, k)); };
    if (i == 0 || i == n - 1) {
        point(i)->h = h;
        return;
    }
    if (point(i - 1)->t < t && t < point(i + 1)->t) {
        point(i)->t = t;
        point(i)->h = h;
        return;
    }
    // Dragged past a neighbour: the point goes, and the drag with it.
    truv_array_remove(&g->points, i);
    if (i < g->segment_types.count)
        truv_array_remove(&g->segment_types, i);
    ed_state.drag_part = 0;
    ed_state.selected_point = -1;
}

void gate_drag(terrain* t, float px, float pz)
{
    int k = ed_state.selected_gate;
    if (t->frozen || !track_gates || k < 0 || k >= track_gate_count)
        return;
    timing_gate* gate = &track_gates[k];
    if (ed_state.drag_part == 1) {
        gate->centre[0] = px;
        gate->centre[1] = 0.0f;
        gate->centre[2] = pz;
    } else if (ed_state.drag_part == 2) {
        float dx = px - gate->centre[0], dz = pz - gate->centre[2];
        float len = std::sqrt(dx * dx + dz * dz);
        // On the centre there is no direction: a gate without one would
        // never count a passage, and its end handle would be NaN.
        if (!(len > 0.0f))
            return;
        gate->direction[0] = dx;
        gate->direction[1] = 0.0f;
        gate->direction[2] = dz;
        gate->radius = len;
    } else {
        return;
    }
    t->modified = 1;
}

void billboard_paint(float px, float pz)
{
    int n = track_billboards.count;
    int sel = ed_state.selected_billboard;
    int lastb = ed_state.last_billboard;
    if (sel < 0 || sel >= n || lastb < 0 || lastb >= n)
        return;
    const billboard* lb = track_billboard_at(lastb);
    float D = float(lb->width * lb->height * ed_billboard_spacing_slider.value);
    float D2 = D * D;
    float lx = px - lb->x, lz = pz - lb->z;
    if (lx * lx + lz * lz < D2)
        return;
    for (int k = 1; k <= n; k++) {
        const billboard* b = track_billboard_at((sel + k) % n);
        float bx = px - b->x, bz = pz - b->z;
        if (bx * bx + bz * bz < D2)
            return;
    }
    const billboard* s = track_billboard_at(sel);
    const char* name = tex_name(s->texture);
    // A texture that failed to load keeps its name, so the copy is saved
    // as the original is.
    if (!name)
        name = s->texture_file;
    float height_above = s->height_above_ground, width = s->width, height = s->height;
    int added = track_add_billboard(px, height_above, pz, width, height, name);
    // The add may have moved the list.
    s = track_billboard_at(sel);
    billboard* copy = track_billboard_at(added);
    copy->r = s->r;
    copy->g = s->g;
    copy->b = s->b;
    ed_state.last_billboard = added;
}

void statue_drag(terrain* t, float px, float pz)
{
    int k = ed_state.selected_statue;
    if (t->frozen || k < 0 || k >= track_statues.count)
        return;
    statue* s = track_statue_at(k);
    if (ed_state.drag_part == 1) {
        s->x = px;
        s->y = 0.0f;
        s->z = pz;
        track_reseat_statue(s);
        t->modified = 1;
        objgrid_rebuild();
    } else if (ed_state.drag_part == 2) {
        if (s->heading >= HEADING_UNROTATED)
            return;
        float a = wrap_angle(std::atan2(s->x - px, s->z - pz));
        // An upright object stays upright: its class lies a full turn
        // below the tilted one's.
        s->heading = s->heading > -TWO_PI_F ? a : a - 2.0f * TWO_PI_F;
        track_reseat_statue(s);
        t->modified = 1;
    }
}

void decal_drag(terrain* t, float px, float pz)
{
    int k = ed_state.selected_decal;
    if (!t->decal_list.data || k < 0 || k >= t->decal_list.count)
        return;
    decal* d = static_cast<decal*>(truv_array_at(&t->decal_list, k));
    if (ed_state.drag_part == 0) {
        float sp = float(ed_decal_spacing_slider.value);
        float step = sp * d->size;
        float dx = px - d->x, dz = pz - d->z;
        float dist = std::sqrt(dx * dx + dz * dz);
        if (ed_orientation_choice.value == ED_ORIENT_FLOW2) {
            float qx = d->x - 0.5f * step * d->sin_angle;
            float qz = d->z - 0.5f * step * d->cos_angle;
            float jx = px - qx, jz = pz - qz;
            dist = std::fmin(dist, std::sqrt(jx * jx + jz * jz));
        }
        if (dist > step)
            ed_decal_stamp(0);
        return;
    }
    float angle = d->angle;
    if (ed_state.drag_part == 1) {
        if (std::fabs(px - d->x) < DECAL_MOVE_MIN && std::fabs(pz - d->z) < DECAL_MOVE_MIN)
            return;
    } else if (ed_state.drag_part == 2) {
        angle = std::atan2(d->x - px, d->z - pz);
        if (std::fabs(angle - d->angle) < DECAL_MOVE_MIN)
            return;
    } else {
        return;
    }
    ground_decal_remove(t, k);
    decal before = *d;
    if (ed_state.drag_part == 1) {
        d->x = px;
        d->z = pz;
    } else {
        d->angle = angle;
        d->sin_angle = std::sin(angle);
        d->cos_angle = std::cos(angle);
    }
    decal after = *d;
    ground_decal_insert(t, k);
    ed_decal_group_transform(&before, &after, 1.0f);
}

void view_drag(terrain* t)
{
    float px, pz;
    ed_mouse_world(&px, &pz);
    switch (ed_state.mode) {
    case ED_MODE_RAISE:
    case ED_MODE_LOWER:
    case ED_MODE_SMOOTH:
    case ED_MODE_SMUDGE:
    case ED_MODE_GRADIENT_LINEAR_PAINT:
    case ED_MODE_GRADIENT_LINEAR_ADD:
    case ED_MODE_GRADIENT_RADIAL_PAINT:
    case ED_MODE_GRADIENT_RADIAL_ADD:
        if (cadence_due(BRUSH_CADENCE))
            ed_brush_step();
        break;
    case ED_MODE_SNAP:
        if (cadence_due(SNAP_CADENCE))
            ed_snap_step();
        break;
    case ED_MODE_GRADIENT_PLACEMENT:
        gradient_handle_drag(px, pz);
        break;
    case ED_MODE_GRADIENT_EDIT:
        profile_point_drag(px, pz);
        break;
    case ED_MODE_TIMING_GATE:
        gate_drag(t, px, pz);
        break;
    case ED_MODE_BILLBOARDS:
        billboard_paint(px, pz);
        break;
    case ED_MODE_STATUES:
        statue_drag(t, px, pz);
        break;
    case ED_MODE_TILEMAP_EDIT:
        if (cadence_due(BRUSH_CADENCE))
            tile_paint(px, pz);
        break;
    case ED_MODE_DECALS:
        decal_drag(t, px, pz);
        break;
    default:
        break;
    }
}

}  // namespace

void ed_tick()
{
    terrain* t = ed_state.terr;
    if (!t)
        return;
    ed_hover_refresh();
    if (ed_state.right_held)
        pan_view();
    if (ed_state.left_drag == 0)
        return;
    if (ed_state.left_drag >= ED_DRAG_WIDGET) {
        // A slider follows the mouse only while the mouse stays on it.
        if (ed_state.left_drag - ED_DRAG_WIDGET == ed_hovered_widget)
            ed_activate_widget(UI_KEY_DRAG);
        return;
    }
    if (ed_state.left_drag == 1)
        view_drag(t);
}
