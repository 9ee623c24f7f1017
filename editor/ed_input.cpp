// The editor's event handler: what a press or a release does at once. The
// held button's continuous work (brushes, drags, panning) is ed_tick's.
#include "editor/ed_input.h"

#include "core/msg.h"
#include "core/tex_manager.h"
#include "editor/ed_decal.h"
#include "editor/ed_gradient.h"
#include "editor/ed_panel.h"
#include "editor/ed_pov.h"
#include "editor/ed_state.h"
#include "editor/ed_statue.h"
#include "game/game_frame.h"
#include "game/ui/menu.h"
#include "track/terrain.h"
#include "track/terrain_files.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const uint32_t KEY_TAB = 9;
const uint32_t KEY_BACKSPACE = 8;
const uint32_t KEY_DELETE = 127;

bool is_key(uint32_t code, int nav)
{
    return code == nav_keys[nav];
}

// The modes whose strokes draw from the line anchor and forget it at the
// release; Snap and the object modes keep it.
bool mode_uses_line_anchor(int mode)
{
    return (mode >= ED_MODE_RAISE && mode <= ED_MODE_SMUDGE) ||
           (mode >= ED_MODE_GRADIENT_LINEAR_PAINT && mode <= ED_MODE_GRADIENT_EDIT) || mode == ED_MODE_TILEMAP_EDIT;
}

bool mode_is_terrain_brush(int mode)
{
    return mode >= ED_MODE_RAISE && mode <= ED_MODE_SNAP;
}

void clear_line_anchor()
{
    ed_state.line_anchor_x = -1;
    ed_state.line_anchor_z = -1;
}

void show_pressed(uint32_t code)
{
    unsigned char c = (unsigned char)code;
    // Letters, digits, punctuation and the space: what the status can show.
    if (c >= ' ' && c < 127)
        std::snprintf(ed_status_buffer, sizeof ed_status_buffer, "Pressed 0x%02x ('%c')", c, c);
    else
        std::snprintf(ed_status_buffer, sizeof ed_status_buffer, "Pressed 0x%02x", c);
    ed_state.status = ed_status_buffer;
}

float dist2(float ax, float az, float bx, float bz)
{
    float dx = ax - bx, dz = az - bz;
    return dx * dx + dz * dz;
}

// The first billboard strictly within the pick radius of (x, z), searching
// from the one after the selection and wrapping; -1 for none.
int billboard_under(float x, float z)
{
    int count = track_billboards.count;
    if (count <= 0)
        return -1;
    float r = ed_pick_radius();
    int first = (std::min(std::max(ed_state.selected_billboard, 0), count - 1) + 1) % count;
    for (int n = 0; n < count; n++) {
        int k = (first + n) % count;
        const billboard* b = track_billboard_at(k);
        if (dist2(b->x, b->z, x, z) < r * r)
            return k;
    }
    return -1;
}

void gate_pick(float px, float pz)
{
    float r = ed_pick_radius();
    for (int k = 0; k < track_gate_count; k++) {
        const timing_gate& g = track_gates[k];
        if (dist2(g.centre[0], g.centre[2], px, pz) < r * r) {
            ed_state.selected_gate = k;
            ed_state.drag_part = 1;
            return;
        }
        // A gate without a horizontal direction has no end handle to hold.
        float len = std::sqrt(g.direction[0] * g.direction[0] + g.direction[2] * g.direction[2]);
        if (len > 0) {
            float ex = g.centre[0] + g.direction[0] / len * g.radius;
            float ez = g.centre[2] + g.direction[2] / len * g.radius;
            if (dist2(ex, ez, px, pz) < r * r) {
                ed_state.selected_gate = k;
                ed_state.drag_part = 2;
                return;
            }
        }
    }
    // Inside a disc, on the side its direction points to: select only.
    for (int k = 0; k < track_gate_count; k++) {
        const timing_gate& g = track_gates[k];
        float cx = g.centre[0] - px, cz = g.centre[2] - pz;
        if (g.radius * g.radius > cx * cx + cz * cz && cx * g.direction[0] + cz * g.direction[2] < 0) {
            ed_state.selected_gate = k;
            ed_state.drag_part = 0;
            return;
        }
    }
    ed_state.selected_gate = -1;
    ed_state.drag_part = 0;
}

void billboard_pick(float px, float pz)
{
    int k = billboard_under(px, pz);
    if (k >= 0) {
        ed_state.selected_billboard = k;
        ed_state.last_billboard = -1;
        ui_slider_set(&ed_height_slider, track_billboard_at(k)->height_above_ground);
        return;
    }
    int sel = ed_state.selected_billboard;
    if (sel < 0 || sel >= track_billboards.count)
        return;
    // The append may move the list, so the source is copied first.
    billboard src = *track_billboard_at(sel);
    const char* name = tex_name(src.texture);
    if (!name)
        name = src.texture_file;
    int added = track_add_billboard(px, src.height_above_ground, pz, src.width, src.height, name);
    ed_state.last_billboard = added;
    billboard* b = track_billboard_at(added);
    b->r = src.r;
    b->g = src.g;
    b->b = src.b;
}

void billboard_delete(float px, float pz)
{
    int k = billboard_under(px, pz);
    if (k < 0 || k < first_editable_billboard)
        return;
    truv_array_remove(&track_billboards, k);
    // The scene's sorting space keeps two entries per billboard.
    for (int n = 0; n < 2 && billboard_order.count > 0; n++)
        truv_array_remove(&billboard_order, billboard_order.count - 1);
}

void gradient_placement_press(float px, float pz)
{
    ed_gradient* g = ed_selected_gradient();
    if (!g)
        return;
    float r = ed_pick_radius();
    if (dist2(g->start_x, g->start_z, px, pz) <= r * r) {
        ed_state.drag_part = 1;
    } else if (dist2(g->end_x, g->end_z, px, pz) <= r * r) {
        ed_state.drag_part = 2;
    } else {
        ed_state.drag_part = 0;
        ed_gradient_pick();
    }
}

void press_action()
{
    float px, pz;
    ed_mouse_world(&px, &pz);
    switch (ed_state.mode) {
    case ED_MODE_RAISE:
    case ED_MODE_LOWER:
    case ED_MODE_SMOOTH:
    case ED_MODE_SNAP: ed_commit(); break;
    case ED_MODE_SMUDGE:
        ed_state.smudge_x = px;
        ed_state.smudge_z = pz;
        ed_commit();
        break;
    case ED_MODE_GRADIENT_PLACEMENT: gradient_placement_press(px, pz); break;
    case ED_MODE_GRADIENT_EDIT: ed_profile_press(); break;
    case ED_MODE_TIMING_GATE: gate_pick(px, pz); break;
    case ED_MODE_BILLBOARDS: billboard_pick(px, pz); break;
    case ED_MODE_STATUES: ed_statue_press(); break;
    case ED_MODE_DECALS: ed_decal_press(); break;
    default:  // the gradient brushes and tile painting work in ed_tick
        break;
    }
}

int left_button(int pressed)
{
    if (pressed) {
        ed_state.tick_count = 0;
        if (ed_hovered_widget >= 0) {
            ed_state.left_drag = ed_hovered_widget + ED_DRAG_WIDGET;
            ed_activate_widget(nav_keys[NAV_CURSOR_LEFT]);
            // The global keys see a panel click too.
            return 0;
        }
        ed_state.left_drag = 1;
        press_action();
        return 1;
    }
    if (ed_state.left_drag == 1) {
        int mode = ed_state.mode;
        if (mode_uses_line_anchor(mode))
            clear_line_anchor();
        if (mode_is_terrain_brush(mode))
            ed_commit();
        if (mode == ED_MODE_GRADIENT_PLACEMENT && ed_state.drag_part != 0) {
            ed_gradient* g = ed_selected_gradient();
            if (g && ed_gradient_is_fresh(g))
                ed_gradient_flatten();
        }
    }
    ed_state.left_drag = 0;
    return 1;
}

void pan(float dx_quarters, float dz_quarters)
{
    float step = float(ed_view_span() * 0.25);
    ed_state.view_x += dx_quarters * step;
    ed_state.view_z += dz_quarters * step;
}

void select_mode(int mode)
{
    if (ed_state.mode != mode)
        ed_commit();
    ed_state.mode = mode;
}

// The decal selection scaled about the selected decal.
void scale_decal_selection(float factor)
{
    terrain* t = ed_state.terr;
    int k = ed_state.selected_decal;
    if (!t || !t->decal_list.data || k < 0 || k >= t->decal_list.count)
        return;
    decal ref = *static_cast<const decal*>(truv_array_at(&t->decal_list, k));
    ed_decal_group_transform(&ref, &ref, factor);
}

// Runs one writer; on a failure the status takes the writer's own message
// (the newest message line) unless an earlier writer already failed.
bool run_writer(int (*writer)(), const char* file, bool ok_so_far)
{
    int before = msg_ring.next;
    if (writer())
        return ok_so_far;
    if (ok_so_far) {
        const char* text = nullptr;
        if (msg_ring.next != before)
            text = msg_ring.lines[(msg_ring.next + MSG_RING_LINES - 1) % MSG_RING_LINES];
        if (text && *text) {
            std::snprintf(ed_status_buffer, sizeof ed_status_buffer, "%.63s", text);
            size_t n = std::strcspn(ed_status_buffer, "\r\n");
            ed_status_buffer[n] = 0;
        } else {
            std::snprintf(ed_status_buffer, sizeof ed_status_buffer, "Can't write '%.40s'", file);
        }
        ed_state.status = ed_status_buffer;
    }
    return false;
}

// 1 when the key is one of the view keys or hot keys of the current mode.
int hot_key(uint32_t code)
{
    const int mode = ed_state.mode;
    if (is_key(code, NAV_LEFT)) {
        pan(-1, 0);
        return 1;
    }
    if (is_key(code, NAV_RIGHT)) {
        pan(1, 0);
        return 1;
    }
    if (is_key(code, NAV_UP)) {
        pan(0, -1);
        return 1;
    }
    if (is_key(code, NAV_DOWN)) {
        pan(0, 1);
        return 1;
    }
    if (code >= '1' && code <= '9') {
        static const int KEY_MODES[9] = {
            ED_MODE_SMOOTH,
            ED_MODE_SNAP,
            ED_MODE_GRADIENT_LINEAR_PAINT,
            ED_MODE_GRADIENT_LINEAR_ADD,
            ED_MODE_GRADIENT_RADIAL_PAINT,
            ED_MODE_GRADIENT_RADIAL_ADD,
            ED_MODE_GRADIENT_PLACEMENT,
            ED_MODE_GRADIENT_EDIT,
            ED_MODE_TIMING_GATE,
        };
        select_mode(KEY_MODES[code - '1']);
        return 1;
    }
    float px, pz;
    ed_mouse_world(&px, &pz);
    switch (code) {
    case '=':
        // Past the slider's maximum on purpose: the keys zoom in further.
        ed_zoom_slider.value += 0.5;
        return 1;
    case '-': ed_zoom_slider.value = float(std::max(ed_zoom_slider.value - 0.5, ed_zoom_slider.min)); return 1;
    case ']':
        ed_strength_slider.value = float(std::min(ed_strength_slider.value + 0.25, ed_strength_slider.max));
        return 1;
    case '[':
        ed_strength_slider.value = float(std::max(ed_strength_slider.value - 0.25, ed_strength_slider.min));
        return 1;
    case 'i':
        if (mode == ED_MODE_STATUES)
            ed_statue_interpolate();
        return 1;
    case 'l':
        if (mode_uses_line_anchor(mode)) {
            if (ed_state.line_anchor_x < 0) {
                ed_state.line_anchor_x = px;
                ed_state.line_anchor_z = pz;
            } else {
                clear_line_anchor();
            }
        }
        return 1;
    case 's': ed_save_track(); return 1;
    case 'p':
        if (run_writer(ed_export_pov, "track.pov", true))
            ed_state.status = "Pov!";
        return 1;
    case 'u': ed_commit(); return 1;
    case KEY_BACKSPACE: ed_undo(); return 1;
    case 'f': ed_gradient_flatten(); return 1;
    default: break;
    }
    if (mode == ED_MODE_BILLBOARDS && (code == KEY_DELETE || code == 'x')) {
        billboard_delete(px, pz);
        return 1;
    }
    if (mode == ED_MODE_STATUES) {
        if (code == KEY_DELETE || code == 'x') {
            ed_statue_delete();
            return 1;
        }
        if (code == 'd') {
            ed_statue_duplicate();
            return 1;
        }
    }
    if (mode == ED_MODE_DECALS) {
        switch (code) {
        case KEY_DELETE:
        case 'x': ed_decal_delete(0); return 1;
        case 'X': ed_decal_delete(ed_brush_radius()); return 1;
        case 'd': ed_decal_stamp(1); return 1;
        case 'm': ed_decal_select(1, 0); return 1;
        case 'M': ed_decal_select(0, ed_brush_radius()); return 1;
        case '{': scale_decal_selection(0.9375f); return 1;
        case '}': scale_decal_selection(1.0666667f); return 1;
        default: break;
        }
    }
    return 0;
}

int save_terrain()
{
    return ed_state.terr ? terrain_save(ed_state.terr) : 0;
}

}  // namespace

void ed_save_track()
{
    // Every writer runs even after one failed: each file goes through a
    // temporary file, so a failure keeps that file's old contents, and the
    // other edits are not lost with it.
    bool ok = true;
    ok = run_writer(track_save_billboards, "billboards", ok);
    ok = run_writer(track_save_timing_gates, "timing_gates", ok);
    ok = run_writer(save_terrain, "terrain.hf", ok);
    ok = run_writer(track_save_statues, "statues", ok);
    ok = run_writer(ed_save_edinfo, "edinfo", ok);
    if (ok)
        ed_state.status = "Saved!";
}

int ed_handle_event(uint32_t code, int pressed)
{
    // Leaving the editor view is the frame loop's business.
    if (code == KEY_TAB)
        return 0;
    if (pressed && code < 256)
        show_pressed(code);
    ed_hover_refresh();
    if (is_key(code, NAV_CURSOR_LEFT))
        return left_button(pressed);
    if (is_key(code, NAV_CURSOR_RIGHT)) {
        ed_state.right_held = pressed ? 1 : 0;
        if (pressed) {
            ed_state.pan_anchor_x = float(screen_state.mouse_x);
            ed_state.pan_anchor_y = float(screen_state.mouse_y);
        }
        return 1;
    }
    // The panel takes every key while the mouse is over it.
    if (ed_hovered_widget >= 0) {
        if (pressed)
            ed_activate_widget(code);
        return 1;
    }
    if (!pressed)
        return 0;
    return hot_key(code);
}
