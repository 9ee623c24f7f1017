// The editor's side panel: the widget records (which also hold the editor's
// settings), what each widget does when the hovered one gets a key, the
// per-mode layout drawn over the view's left edge, and the panel's gradient,
// statue, gate and billboard actions.
#include "editor/ed_panel.h"

#include "editor/ed_brush.h"
#include "editor/ed_draw.h"
#include "editor/ed_gradient.h"
#include "editor/ed_input.h"
#include "editor/ed_state.h"
#include "game/game_frame.h"
#include "game/view/ui_frame.h"
#include "track/objgrid.h"
#include "track/terrain.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

#include <GL/gl.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// The order of the strings is the order of the choice's values, so a new entry in the middle would
// shift the meaning of the values after it. The counts given to the ui_choice records below have
// to match these lists.
const char* const SUBMODE_OPTIONS[] = {"Assign", "Raise Only", "Lower Only"};
const char* const SEGMENT_TYPE_OPTIONS[] = {"Line", "Curve"};
const char* const ORIENTATION_OPTIONS[] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};
const char* const HIDE_DIFFERENT_OPTIONS[] = {"No", "Yes"};
const char* const LEVEL_OPTIONS[] = {"Top", "Under Current", "Over Current", "Bottom"};

}  // namespace

// The index of a button is also the number of the mode it selects: ed_activate_widget stores the
// widget's id straight into ed_state.mode. The order here therefore has to follow the ED_MODE
// values.
ui_button ed_mode_buttons[16] = {
    {"Raise", {}},
    {"Lower", {}},
    {"Smooth", {}},
    {"Smudge", {}},
    {"Snap", {}},
    {"Gradient Linear Paint", {}},
    {"Gradient Linear Add", {}},
    {"Gradient Radial Paint", {}},
    {"Gradient Radial Add", {}},
    {"Gradient Placement", {}},
    {"Gradient Edit", {}},
    {"Timing Gate", {}},
    {"Billboards", {}},
    {"Statues", {}},
    {"Tilemap Edit", {}},
    {"Decals", {}},
};
ui_choice ed_submode_choice = {"SubMode", SUBMODE_OPTIONS, 3, 0, {}};
ui_button ed_save_button = {"Save", {}};
// The numbers are the starting value, step, minimum and maximum. The maximum of 8 does not bound
// the value: the "=" key adds 0.5 with no upper limit, so code reading this slider can meet larger
// zooms. The "-" key does stop at -3.
ui_slider ed_zoom_slider = {"Zoom", 1, 0.125, -3, 8, {}, 0, 0};
ui_slider ed_strength_slider = {"Strength", 3, 0.25, -5, 5, {}, 0, 0};
ui_slider ed_focus_slider = {"Focus", 0.5, 0.03125, 0, 1, {}, 0, 0};
ui_slider ed_radius_slider = {"Radius", 64, 1, 1, 128, {}, 0, 0};
ui_slider ed_billboard_spacing_slider = {"Spacing", 1, 0.25, 0.25, 1000, {}, 0, 0};
// Picking a billboard loads its height into this slider, so the next adjustment starts from where
// that billboard stands and not from the previous one's height.
ui_slider ed_height_slider = {"Height", 0, 0.25, -50, 50, {}, 0, 0};
ui_button ed_new_gradient_button = {"New Gradient", {}};
ui_button ed_copy_gradient_button = {"Copy Gradient", {}};
ui_choice ed_segment_type_choice = {"Segment Type", SEGMENT_TYPE_OPTIONS, 2, 0, {}};
ui_slider ed_granularity_slider = {"Granularity", 0, 0.0625, 0, 1, {}, 0, 0};
ui_button ed_set_from_terrain_button = {"Set From Terrain", {}};
ui_button ed_flatten_button = {"Flatten", {}};
ui_button ed_set_switch_button = {"Set AI Switch Point", {}};
ui_button ed_clear_switch_button = {"Clear AI Switch Point", {}};
// The value is a tile type and indexes the terrain's tile_tex directly, hence whole steps from 0
// to 255.
ui_slider ed_tile_slider = {"Tile", 0, 1, 0, 255, {}, 0, 0};
ui_button ed_snap_to_gradient_button = {"Snap to Gradient", {}};
ui_slider ed_decal_spacing_slider = {"Spacing", 0.75, 0.0625, 0.25, 4, {}, 0, 0};
ui_choice ed_orientation_choice = {"Orientation", ORIENTATION_OPTIONS, 5, ED_ORIENT_FLOW, {}};
ui_choice ed_hide_different_choice = {"Hide different", HIDE_DIFFERENT_OPTIONS, 2, 0, {}};
ui_choice ed_level_choice = {"Level", LEVEL_OPTIONS, 4, ED_LEVEL_OVER_CURRENT, {}};
// This record is never drawn as a button and its label never shows. Only its rectangle counts, and
// ed_draw_panel sets that each frame to cover the panel.
ui_button ed_backdrop_button = {"dummy", {}};

// The position in this list is the widget's id: the search in ed_hover_refresh returns an index,
// which is then compared with the ED_W values. Adding a widget means adding it here and to the ids
// at the same place. The backdrop, whose rectangle overlaps the others, stands last, and the null
// entry ends the list for the search, which is given no count.
ui_rect* ed_widget_list[ED_W_COUNT + 1] = {
    &ed_mode_buttons[0].rect,
    &ed_mode_buttons[1].rect,
    &ed_mode_buttons[2].rect,
    &ed_mode_buttons[3].rect,
    &ed_mode_buttons[4].rect,
    &ed_mode_buttons[5].rect,
    &ed_mode_buttons[6].rect,
    &ed_mode_buttons[7].rect,
    &ed_mode_buttons[8].rect,
    &ed_mode_buttons[9].rect,
    &ed_mode_buttons[10].rect,
    &ed_mode_buttons[11].rect,
    &ed_mode_buttons[12].rect,
    &ed_mode_buttons[13].rect,
    &ed_mode_buttons[14].rect,
    &ed_mode_buttons[15].rect,
    &ed_submode_choice.rect,
    &ed_save_button.rect,
    &ed_zoom_slider.rect,
    &ed_strength_slider.rect,
    &ed_focus_slider.rect,
    &ed_radius_slider.rect,
    &ed_billboard_spacing_slider.rect,
    &ed_height_slider.rect,
    &ed_new_gradient_button.rect,
    &ed_copy_gradient_button.rect,
    &ed_segment_type_choice.rect,
    &ed_granularity_slider.rect,
    &ed_set_from_terrain_button.rect,
    &ed_flatten_button.rect,
    &ed_set_switch_button.rect,
    &ed_clear_switch_button.rect,
    &ed_tile_slider.rect,
    &ed_snap_to_gradient_button.rect,
    &ed_decal_spacing_slider.rect,
    &ed_orientation_choice.rect,
    &ed_hide_different_choice.rect,
    &ed_level_choice.rect,
    &ed_backdrop_button.rect,
    nullptr,
};

namespace {

// The panel is laid out in units of one 64th of the screen's height, so it keeps its proportions
// at any resolution. At 960 pixels high a unit is 15 pixels and a row step of 1.5 units is 22.5.
const float PANEL_ROWS = 64.0f;
const float ROW_STEP = 1.5f;
const float WIDGET_WIDTH = 20.0f;
const float SPLIT = 0.5f;
const float TWO_PI = 6.283185307179586f;
const float PI = 3.141592653589793f;

// The pointer goes straight into the list's memory, so it must not be kept across an append, which
// may move the list.
ed_profile_point* points_of(ed_gradient* g)
{
    return static_cast<ed_profile_point*>(g->points.data);
}

uint8_t* types_of(ed_gradient* g)
{
    return static_cast<uint8_t*>(g->segment_types.data);
}

// Replaces the gradient's profile by the points and types given.
void set_profile(ed_gradient* g, const std::vector<ed_profile_point>& points, const std::vector<uint8_t>& types)
{
    g->points.count = 0;
    g->segment_types.count = 0;
    for (size_t i = 0; i < points.size(); i++) {
        truv_array_append(&g->points, &points[i]);
        truv_array_append(&g->segment_types, &types[i]);
    }
}

// The height a point would have on the straight line between its two
// neighbours.
float line_value(const std::vector<ed_profile_point>& p, size_t i)
{
    const ed_profile_point& a = p[i - 1];
    const ed_profile_point& b = p[i + 1];
    return a.h + (p[i].t - a.t) / (b.t - a.t) * (b.h - a.h);
}

// The stored index can be -1 or lie past the end of the list, so it is checked here and callers
// only have to test for null.
statue* selected_statue()
{
    int i = ed_state.selected_statue;
    if (i < 0 || i >= track_statues.count)
        return nullptr;
    return track_statue_at(i);
}

// Rewrites the entries of the first lap and of the normal lap, which lie one after the other in
// lap_gates. A gate passed several times has each of its entries changed. When nothing equals
// from, nothing changes, so repeating the same action is harmless.
void replace_switch_entries(int from, int to)
{
    if (!lap_gates)
        return;
    int n = lap_first_count + lap_normal_count;
    for (int i = 0; i < n; i++)
        if (lap_gates[i] == from)
            lap_gates[i] = to;
}

int focused(int id)
{
    return id == ed_hovered_widget;
}

// Lays the rows out from top to bottom. Each drawing method first steps down one row and then
// draws, so the order of the calls is the layout and a row that is skipped leaves no gap.
// Advancing the pen moves the GL origin along with it, which is why text boxes and the tile swatch
// can be drawn at the origin without being given the pen.
struct panel_pen {
    ui_pen pen;
    ui_scale scale;

    void row(float gap = ROW_STEP) { ui_pen_advance(&pen, 0, -gap); }

    // also_focused lights the button even without the mouse on it; the current mode's button is
    // shown that way.
    void button(ui_button* b, int id, int also_focused = 0)
    {
        row();
        ui_draw_button(b, focused(id) || also_focused, pen, scale, WIDGET_WIDTH, 0);
    }
    void choice(ui_choice* c, int id)
    {
        row();
        ui_draw_choice(c, focused(id), pen, scale, WIDGET_WIDTH, 0, SPLIT);
    }
    void slider(ui_slider* s, int id)
    {
        row();
        ui_draw_slider(s, focused(id), pen, scale, WIDGET_WIDTH, 0, SPLIT);
    }
    // A row of information; rows with nothing to show this frame take no
    // place.
    void info(int which)
    {
        char text[160];
        if (!ed_info_row(which, text, sizeof text))
            return;
        row();
        ui_draw_text_box(text, UI_LABEL_BOX.text, UI_LABEL_BOX.box, WIDGET_WIDTH, 0);
    }
};

void draw_backdrop()
{
    // Drawn before the pen has moved, while the origin is still the panel's top left corner. Y
    // grows upwards, so the panel reaches down to -PANEL_ROWS.
    ui_fill_rect(0, 0, 0, 0.5f, 0, -PANEL_ROWS, 21.0f, 0);
    // The edge fades out, so the panel does not end on a hard line.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The fade depends on smooth shading: alpha runs from 0.5 at x = 21 to 0 at x = 21.25 by
    // interpolation between the corners, where flat shading would give the strip one colour.
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 0.5f);
    glVertex3f(21.0f, -PANEL_ROWS, 0);
    glVertex3f(21.0f, 0, 0);
    glColor4f(0, 0, 0, 0);
    glVertex3f(21.25f, 0, 0);
    glVertex3f(21.25f, -PANEL_ROWS, 0);
    glEnd();
    glDisable(GL_BLEND);
}

void draw_tile_swatch(panel_pen* p)
{
    // The swatch is 4 units high and drawn upwards from the origin, so going down 4.5 leaves half
    // a unit between it and the slider's row. Afterwards only the sideways shift is taken back:
    // the pen stays at the swatch's bottom, and the next row starts below it.
    ui_pen_advance(&p->pen, 0.5f, -4.5f);
    int type = int(ed_tile_slider.value);
    // The value indexes an array of 256 textures, so it is held to 0..255 here whatever the slider
    // contains. Without a terrain the texture is 0.
    type = type < 0 ? 0 : type > 255 ? 255 : type;
    texture_id tex = ed_state.terr ? ed_state.terr->tile_tex[type] : 0;
    ui_texture_rect(tex, 0, 0, 4, 4, 0, 0, 1, 1, false);
    ui_pen_advance(&p->pen, -0.5f, 0);
}

// The hover search goes through the whole widget list whatever the mode. A widget that the current
// mode does not draw has to be hidden, or its rectangle from an earlier frame could still catch
// the mouse.
void hide(std::initializer_list<ui_rect*> rects)
{
    for (ui_rect* r : rects)
        ui_hide_widget(r);
}

}  // namespace

void ed_hover_refresh()
{
    // The search runs only when the mouse has moved. Until then the widget found last keeps the
    // keys, even if the rows under a resting mouse have changed.
    if (screen_state.mouse_x == ed_hover_mouse_x && screen_state.mouse_y == ed_hover_mouse_y)
        return;
    ed_hover_mouse_x = screen_state.mouse_x;
    ed_hover_mouse_y = screen_state.mouse_y;
    ed_hovered_widget = ui_find_hovered(ed_widget_list);
}

// Acts on ed_hovered_widget, so ed_hover_refresh has to run first, as it does in ed_handle_event.
// A mouse click arrives here as a key code like any other, and the ui_handle functions decide
// whether the code means anything to the widget.
void ed_activate_widget(uint32_t code)
{
    int id = ed_hovered_widget;
    if (id >= ED_W_MODE_FIRST && id < ED_W_MODE_FIRST + ED_MODE_COUNT) {
        if (ui_handle_button(&ed_mode_buttons[id], code)) {
            // The commit comes before the mode changes, so that it still sees the mode the edits
            // were made in. Pressing the button of the current mode commits nothing.
            if (ed_state.mode != id)
                ed_commit();
            ed_state.mode = id;
        }
        return;
    }
    switch (id) {
    case ED_W_SUBMODE: ui_handle_choice(&ed_submode_choice, code); break;
    case ED_W_ORIENTATION: ui_handle_choice(&ed_orientation_choice, code); break;
    case ED_W_HIDE_DIFFERENT: ui_handle_choice(&ed_hide_different_choice, code); break;
    case ED_W_LEVEL: ui_handle_choice(&ed_level_choice, code); break;
    case ED_W_SAVE:
        if (ui_handle_button(&ed_save_button, code))
            ed_save_track();
        break;
    case ED_W_ZOOM: ui_handle_slider(&ed_zoom_slider, code); break;
    case ED_W_STRENGTH: ui_handle_slider(&ed_strength_slider, code); break;
    case ED_W_FOCUS: ui_handle_slider(&ed_focus_slider, code); break;
    case ED_W_RADIUS: ui_handle_slider(&ed_radius_slider, code); break;
    case ED_W_BILLBOARD_SPACING: ui_handle_slider(&ed_billboard_spacing_slider, code); break;
    case ED_W_GRANULARITY: ui_handle_slider(&ed_granularity_slider, code); break;
    case ED_W_TILE: ui_handle_slider(&ed_tile_slider, code); break;
    case ED_W_DECAL_SPACING: ui_handle_slider(&ed_decal_spacing_slider, code); break;
    case ED_W_HEIGHT:
        ui_handle_slider(&ed_height_slider, code);
        // The slider's value goes to the selected billboard after every key, whether or not the
        // key moved the slider. The function does nothing when no billboard is selected.
        ed_billboard_set_height();
        break;
    case ED_W_NEW_GRADIENT:
        if (ui_handle_button(&ed_new_gradient_button, code))
            ed_gradient_new();
        break;
    case ED_W_COPY_GRADIENT:
        if (ui_handle_button(&ed_copy_gradient_button, code))
            ed_gradient_copy();
        break;
    case ED_W_SEGMENT_TYPE:
        ui_handle_choice(&ed_segment_type_choice, code);
        // As with the height, the choice is written to the selected point after every key, even
        // one that left it unchanged.
        ed_gradient_set_segment_type();
        break;
    case ED_W_SET_FROM_TERRAIN:
        if (ui_handle_button(&ed_set_from_terrain_button, code))
            ed_gradient_from_terrain();
        break;
    case ED_W_FLATTEN:
        if (ui_handle_button(&ed_flatten_button, code))
            ed_gradient_flatten();
        break;
    case ED_W_SET_SWITCH:
        if (ui_handle_button(&ed_set_switch_button, code))
            ed_gate_set_switch();
        break;
    case ED_W_CLEAR_SWITCH:
        if (ui_handle_button(&ed_clear_switch_button, code))
            ed_gate_clear_switch();
        break;
    case ED_W_SNAP_TO_GRADIENT:
        if (ui_handle_button(&ed_snap_to_gradient_button, code))
            ed_statue_snap_to_gradient();
        break;
    default: break;  // the backdrop and no widget
    }
}

// The copy lies beside the original, 10 units to one side, and becomes the selected gradient. It
// gets its own point and type lists, so editing one profile leaves the other alone.
void ed_gradient_copy()
{
    ed_gradient* g = ed_selected_gradient();
    if (!g) {
        ed_state.status = "No gradient selected";
        return;
    }
    float dx = g->end_x - g->start_x, dz = g->end_z - g->start_z;
    float len = std::sqrt(dx * dx + dz * dz);
    // A gradient whose ends coincide has no side to move the copy to.
    if (!(len > 0))
        return;
    int from = ed_state.selected_gradient;
    int before = ed_state.gradients.count;
    ed_gradient_new();
    // Goes on only if exactly one gradient was added and the selection moved to it. Otherwise the
    // code below would empty the profile of the gradient it is meant to copy.
    if (ed_state.gradients.count != before + 1 || ed_state.selected_gradient == from)
        return;
    // The new gradient may have moved the list: find both again.
    const ed_gradient* src = static_cast<const ed_gradient*>(truv_array_at(&ed_state.gradients, from));
    ed_gradient* copy = ed_selected_gradient();
    // The direction turned by a right angle and scaled to length 10. For a gradient from (0, 0) to
    // (30, 40) the length is 50 and the offset (8, -6).
    float ox = dz * 10 / len, oz = -dx * 10 / len;
    copy->start_x = src->start_x + ox;
    copy->start_z = src->start_z + oz;
    copy->end_x = src->end_x + ox;
    copy->end_z = src->end_z + oz;
    // The new gradient's own starting profile is dropped first, or the copied points would be
    // added behind it.
    copy->points.count = 0;
    copy->segment_types.count = 0;
    for (int i = 0; i < src->points.count; i++)
        truv_array_append(&copy->points, truv_array_at(&src->points, i));
    for (int i = 0; i < src->segment_types.count; i++)
        truv_array_append(&copy->segment_types, truv_array_at(&src->segment_types, i));
}

// Samples the ground under the line once per cell, then thins the samples out, so that the profile
// keeps points only where the ground bends. The old profile is replaced as a whole, and the ends
// of the gradient stay where they are.
void ed_gradient_from_terrain()
{
    ed_gradient* g = ed_selected_gradient();
    const terrain* t = ed_state.terr;
    if (!g || !t)
        return;
    float dx = g->end_x - g->start_x, dz = g->end_z - g->start_z;
    float len = std::sqrt(dx * dx + dz * dz);
    // With both ends on one spot there is no line to sample: the profile
    // stays as it was.
    if (!(len > 0))
        return;
    std::vector<ed_profile_point> p;
    for (float s = 0; s < len; s += t->cell_size) {
        p.push_back({s, ed_base_height_at(t, t->levels, g->start_x + dx * s / len, g->start_z + dz * s / len)});
        // Past 2^24 cells a step no longer moves the distance on.
        if (s + t->cell_size == s)
            break;
    }
    // The loop stops short of the end, so the end is sampled on its own. With cells of 1 and a
    // length of 2.5 the points lie at 0, 1, 2 and 2.5.
    p.push_back({len, ed_base_height_at(t, t->levels, g->end_x, g->end_z)});
    std::vector<uint8_t> type(p.size(), ED_SEGMENT_CURVE);

    // Points on the line through their neighbours go, and the segment
    // before them becomes that line.
    for (size_t i = p.size() >= 3 ? p.size() - 2 : 0; i >= 1; i--) {
        if (std::fabs(p[i].h - line_value(p, i)) < 1.0f / 1024) {
            p.erase(p.begin() + long(i));
            type.erase(type.begin() + long(i));
            type[i - 1] = ED_SEGMENT_LINE;
        }
    }
    // Between two curves a point close to the chord adds nothing the
    // curve does not already show.
    for (size_t i = p.size() >= 3 ? p.size() - 2 : 0; i >= 1; i--) {
        if (type[i - 1] == ED_SEGMENT_CURVE && type[i] == ED_SEGMENT_CURVE &&
            std::fabs(p[i].h - line_value(p, i)) < 0.0625f) {
            p.erase(p.begin() + long(i));
            type.erase(type.begin() + long(i));
        }
    }
    set_profile(g, p, type);
    // The old index referred to a profile that no longer exists.
    ed_state.selected_point = -1;
}

void ed_gradient_set_segment_type()
{
    ed_gradient* g = ed_selected_gradient();
    int i = ed_state.selected_point;
    if (!g || i < 0 || i >= g->segment_types.count)
        return;
    // The type stored at a point governs the segment that starts there, so selecting a point
    // selects the segment after it.
    types_of(g)[i] = uint8_t(ed_segment_type_choice.value);
}

// Moves the selected statue to the nearer of two targets: the gradient's line, or the closest
// circle around the gradient's start that passes through a profile point. The statue is also
// turned to suit the target. Nothing is done on a frozen terrain.
void ed_statue_snap_to_gradient()
{
    terrain* t = ed_state.terr;
    statue* s = selected_statue();
    ed_gradient* g = ed_selected_gradient();
    if (!t || t->frozen || !s || !g)
        return;
    float vx = s->x - g->start_x, vz = s->z - g->start_z;
    float r = std::sqrt(vx * vx + vz * vz);
    float dx = g->end_x - g->start_x, dz = g->end_z - g->start_z;
    float dd = dx * dx + dz * dz;
    // A statue on the start has no direction from it, and a gradient with
    // both ends on one spot no line: nothing to snap to.
    if (!(r > 0) || !(dd > 0))
        return;

    // The search starts from the start point itself, at distance 0 and so with an error of -r. A
    // profile point must be strictly closer to win, so of two equally close points the first is
    // kept.
    float best = 0, err = -r;
    const ed_profile_point* p = points_of(g);
    for (int i = 0; i < g->points.count; i++) {
        float e = p[i].t - r;
        if (std::fabs(e) < std::fabs(err)) {
            best = p[i].t;
            err = e;
        }
    }
    // The statue's foot on the line, as a fraction of the gradient's length. It is not limited to
    // 0..1, so a statue beyond either end snaps to the line's extension.
    float k = (vx * dx + vz * dz) / dd;
    float px = dx * k, pz = dz * k;
    float e_line = std::sqrt((px - vx) * (px - vx) + (pz - vz) * (pz - vz));

    float a, x, z;
    // For a gradient from (0, 0) to (10, 0) and a statue at (3, 1), the line is 1 away and r is
    // about 3.16. With the nearest point at t = 4 the circle is 0.84 away and wins: the statue
    // keeps its bearing and moves out to about (3.79, 1.26). With that point at t = 5 the circle
    // is 1.84 away and the statue goes to (3, 0).
    if (e_line < std::fabs(err)) {
        a = std::atan2(-px, -pz);
        x = g->start_x + px;
        z = g->start_z + pz;
    } else {
        a = std::atan2(-vz, vx);
        x = g->start_x + vx * best / r;
        z = g->start_z + vz * best / r;
    }
    // Brings the angle into the range from -PI up to but not including PI, so that PI itself
    // becomes -PI. The class test below relies on this range.
    float f = (a + PI) / TWO_PI;
    a = (f - std::floor(f)) * TWO_PI - PI;
    // Each heading keeps its class: unrotated, tilted to the ground or
    // upright.
    float heading = s->heading;
    // A heading of 3.25 or more, just above PI, is left as it is. One at or below -TWO_PI gets the
    // new angle less two full turns, which puts it between -5 PI and -3 PI, still below -TWO_PI,
    // so the next snap sorts it into the same class.
    if (heading < 3.25f)
        heading = heading > -TWO_PI ? a : a - 2 * TWO_PI;
    if (heading != s->heading) {
        s->heading = heading;
        track_reseat_statue(s);
        t->modified = 1;
    }
    s->x = x;
    s->y = 0;
    s->z = z;
    // Runs after the position is set and whether or not the heading changed, because the statue's
    // place on the ground is new in either case.
    track_reseat_statue(s);
    t->modified = 1;
    // Riders meet the statue where it now stands.
    objgrid_rebuild();
}

void ed_gate_set_switch()
{
    int g = ed_state.selected_gate;
    if (g < 0)
        return;
    // A gate stands in the lap list either as its plain number or with LAP_GATE_NO_SWITCH added.
    // Setting the switch point turns the second form into the first, and clearing it does the
    // reverse.
    replace_switch_entries(g + LAP_GATE_NO_SWITCH, g);
}

void ed_gate_clear_switch()
{
    int g = ed_state.selected_gate;
    if (g < 0)
        return;
    replace_switch_entries(g, g + LAP_GATE_NO_SWITCH);
}

void ed_billboard_set_height()
{
    int i = ed_state.selected_billboard;
    if (i < 0 || i >= track_billboards.count || !ed_state.terr)
        return;
    billboard* b = static_cast<billboard*>(truv_array_at(&track_billboards, i));
    b->height_above_ground = float(ed_height_slider.value);
    // The billboard stores both its height above the ground and its absolute height, and the two
    // must be changed together. With the ground at 12 and the slider at 3.5, y becomes 15.5. This
    // is why a terrain is required.
    b->y = terrain_height_at(ed_state.terr, b->x, b->z) + b->height_above_ground;
}

// Besides drawing, this keeps the widget rectangles in step with what is on the screen: each
// widget is either drawn or hidden in every frame, according to the mode. A new per-mode widget
// needs both branches.
void ed_draw_panel()
{
    const float a = screen_state.half_width, b = screen_state.half_height;
    const float pixels = float(screen_state.height) / PANEL_ROWS;
    const int mode = ed_state.mode;

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Puts the origin in the view's top left corner and scales it so that the full height is
    // PANEL_ROWS units.
    glTranslatef(-a, b, 0);
    float unit = 2 * b / PANEL_ROWS;
    glScalef(unit, unit, unit);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);

    draw_backdrop();
    // The panel's empty area takes the presses that would otherwise reach
    // the view under it.
    ed_backdrop_button.rect = {0, 0, int32_t(20 * pixels), int32_t(PANEL_ROWS * pixels)};

    // The scale turns panel units into mouse pixels. Its vertical part is negative because the
    // panel's y grows upwards while pixel rows are counted down from the top.
    panel_pen p{{0, 0}, {pixels, -pixels}};
    ui_pen_advance(&p.pen, 0.5f, 0);
    for (int i = 0; i < ED_MODE_COUNT; i++)
        p.button(&ed_mode_buttons[i], i, mode == i);
    p.choice(&ed_submode_choice, ED_W_SUBMODE);
    p.button(&ed_save_button, ED_W_SAVE);
    p.slider(&ed_zoom_slider, ED_W_ZOOM);
    p.slider(&ed_strength_slider, ED_W_STRENGTH);
    p.slider(&ed_focus_slider, ED_W_FOCUS);
    p.slider(&ed_radius_slider, ED_W_RADIUS);
    p.info(ED_INFO_RADIUS);
    p.info(ED_INFO_STRENGTH);

    if (mode == ED_MODE_BILLBOARDS) {
        p.slider(&ed_billboard_spacing_slider, ED_W_BILLBOARD_SPACING);
        p.slider(&ed_height_slider, ED_W_HEIGHT);
        p.info(ED_INFO_BILLBOARD);
    } else {
        hide({&ed_billboard_spacing_slider.rect, &ed_height_slider.rect});
    }
    if (mode == ED_MODE_GRADIENT_PLACEMENT) {
        p.button(&ed_new_gradient_button, ED_W_NEW_GRADIENT);
        p.button(&ed_copy_gradient_button, ED_W_COPY_GRADIENT);
        p.info(ED_INFO_GRADIENT_LENGTH);
    } else {
        hide({&ed_new_gradient_button.rect, &ed_copy_gradient_button.rect});
    }
    if (mode == ED_MODE_GRADIENT_EDIT) {
        p.choice(&ed_segment_type_choice, ED_W_SEGMENT_TYPE);
        p.slider(&ed_granularity_slider, ED_W_GRANULARITY);
        // The extra gap keeps the buttons that rewrite the whole profile
        // apart from the settings above them.
        p.row(3.0f - ROW_STEP);
        p.button(&ed_set_from_terrain_button, ED_W_SET_FROM_TERRAIN);
        p.button(&ed_flatten_button, ED_W_FLATTEN);
        p.info(ED_INFO_POINT_SLOPE);
        p.info(ED_INFO_POINT_HEIGHT);
    } else {
        hide({&ed_segment_type_choice.rect, &ed_granularity_slider.rect, &ed_set_from_terrain_button.rect,
              &ed_flatten_button.rect});
    }
    if (mode == ED_MODE_TIMING_GATE) {
        p.info(ED_INFO_GATE_SWITCH);
        p.button(&ed_set_switch_button, ED_W_SET_SWITCH);
        p.button(&ed_clear_switch_button, ED_W_CLEAR_SWITCH);
    } else {
        hide({&ed_set_switch_button.rect, &ed_clear_switch_button.rect});
    }
    if (mode == ED_MODE_TILEMAP_EDIT) {
        p.slider(&ed_tile_slider, ED_W_TILE);
        draw_tile_swatch(&p);
    } else {
        hide({&ed_tile_slider.rect});
    }
    if (mode == ED_MODE_STATUES)
        p.button(&ed_snap_to_gradient_button, ED_W_SNAP_TO_GRADIENT);
    else
        hide({&ed_snap_to_gradient_button.rect});
    if (mode == ED_MODE_DECALS) {
        p.slider(&ed_decal_spacing_slider, ED_W_DECAL_SPACING);
        p.choice(&ed_orientation_choice, ED_W_ORIENTATION);
        p.choice(&ed_hide_different_choice, ED_W_HIDE_DIFFERENT);
        p.choice(&ed_level_choice, ED_W_LEVEL);
    } else {
        hide({&ed_decal_spacing_slider.rect, &ed_orientation_choice.rect, &ed_hide_different_choice.rect,
              &ed_level_choice.rect});
    }

    // These come after the per-mode rows, so they move up or down with the number of rows the mode
    // shows.
    p.info(ED_INFO_CURSOR);
    p.info(ED_INFO_STATUS);

    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}
