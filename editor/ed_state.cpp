// The editor's record, its start and stop per track, the view mapping and
// the undo ring.
#include "editor/ed_state.h"

#include "core/fs_stream.h"
#include "core/mem.h"
#include "editor/ed_draw.h"
#include "editor/ed_gradient.h"
#include "editor/ed_input.h"
#include "editor/ed_panel.h"
#include "editor/ed_tick.h"
#include "game/game_frame.h"
#include "game/game_hooks.h"
#include "game/view/ui_frame.h"
#include "track/ground_dirty.h"
#include "track/terrain.h"
#include "track/tile_types.h"
#include "track/track_globals.h"
#include "track/track_hooks.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Holds the editor's one shared record and carries it through a track's life. ed_start fills the
// record, allocates the undo ring and takes a first snapshot, and ed_stop frees those buffers. In
// between, ed_commit copies changed terrain into the ring and ed_undo copies an earlier snapshot
// back, both using the terrain set by ed_start without a null check. The view functions turn
// window pixels into world feet from the view centre and the zoom slider, so brushes and handles
// share one scale.
ed_state_record ed_state;
int ed_hovered_widget = -1;
int ed_hover_mouse_x, ed_hover_mouse_y;
char ed_status_buffer[64];

const char* const ED_MODE_LABELS[ED_MODE_COUNT] = {
    "Raise",
    "Lower",
    "Smooth",
    "Smudge",
    "Snap",
    "Gradient Linear Paint",
    "Gradient Linear Add",
    "Gradient Radial Paint",
    "Gradient Radial Add",
    "Gradient Placement",
    "Gradient Edit",
    "Timing Gate",
    "Billboards",
    "Statues",
    "Tilemap Edit",
    "Decals",
};

namespace {

// Both factors are widened before the multiply, so a large grid cannot overflow int.
size_t vertex_count(const terrain* t)
{
    return size_t(t->verts_per_side) * size_t(t->verts_per_side);
}

void* alloc_bytes(size_t bytes)
{
    // The ring is sized from the loaded terrain, which the loader already
    // allocated once per buffer; a size past int is not a terrain it loads.
    if (bytes > size_t(0x7fffffff))
        mem_fatal_out_of_memory();
    // The narrowing to int would change a larger size, hence the check above.
    return mem_alloc(int(bytes));
}

// The leading run of tile types that name themselves in both corner parts:
// the plain ground types the "Tile" slider chooses among. The corner mask
// does not matter, every corner shows the one type either way.
int plain_tile_types(const terrain* t)
{
    int n = 0;
    // The shift drops the low eight bits of both codes. If types 0 to 2 match and type 3 does not,
    // the result is 3; a mismatch at type 0 gives 0.
    while (n < t->tile_count && t->tile_code[n] >> 8 == terrain_tile_code(n, n, 0) >> 8)
        n++;
    return n;
}

void read_edinfo()
{
    stream* s = fs_open(track_file_name("edinfo").c_str(), "rb");
    // A track without the file simply starts with nothing read.
    if (!s)
        return;
    ed_read_edinfo(s);
    fs_close(s);
}

}  // namespace

void ed_start(window* w, terrain* t)
{
    ed_state.win = w;
    ed_state.terr = t;
    ed_state.left_drag = 0;
    ed_state.right_held = 0;
    ed_state.tick_count = 0;
    ed_state.mode = ED_MODE_RAISE;
    ed_state.line_anchor_x = -1;
    ed_state.line_anchor_z = -1;
    ed_state.view_x = t->world_size * 0.5f;
    ed_state.view_z = t->world_size * 0.5f;

    ed_state.selected_gate = -1;
    ed_state.selected_gradient = -1;
    ed_state.selected_point = -1;
    ed_state.selected_billboard = 0;
    ed_state.last_billboard = -1;
    ed_state.selected_statue = 0;
    ed_state.selected_decal = 0;

    truv_array_init(&ed_state.gradients, sizeof(ed_gradient));
    truv_array_init(&ed_state.decal_selection, sizeof(int));

    size_t n = vertex_count(t);
    for (ed_undo_slot& slot : ed_state.undo) {
        slot.shading = static_cast<uint8_t*>(alloc_bytes(n * 3));
        // Stays null when the terrain has no normal map; ed_commit and ed_undo test for that
        // before copying.
        slot.normal_map = t->normal_map ? static_cast<uint8_t*>(alloc_bytes(n * 3)) : nullptr;
        slot.heights = static_cast<float*>(alloc_bytes(n * sizeof(float)));
    }
    ed_state.base_heights = static_cast<float*>(alloc_bytes(n * sizeof(float)));
    ed_state.next_slot = 0;
    ed_state.undo_depth = 0;

    // Forces the commit below to store the unedited terrain, leaving undo_depth at 1. That
    // snapshot is the floor ed_undo can return to.
    ed_state.dirty = 1;
    ed_state.status = "OK";
    ed_commit();

    int plain = plain_tile_types(t);
    // The slider holds a type index: five plain types give a maximum of 4, and none gives 0
    // instead of -1.
    ed_tile_slider.max = plain > 0 ? plain - 1 : 0;
    if (ed_tile_slider.value > ed_tile_slider.max)
        ed_tile_slider.value = ed_tile_slider.max;

    read_edinfo();
    ed_state.status = "OK";
}

void ed_stop()
{
    std::free(ed_state.base_heights);
    ed_state.base_heights = nullptr;
    for (ed_undo_slot& slot : ed_state.undo) {
        std::free(slot.shading);
        std::free(slot.normal_map);
        std::free(slot.heights);
        // Clearing the pointers means a later free of the same slot gets null, which does nothing.
        slot = ed_undo_slot{};
    }
    ed_gradient_free_all();
    truv_array_free(&ed_state.decal_selection);
    ed_state.decal_selection.count = 0;
}

void ed_screen_to_world(float sx, float sy, float* x, float* z)
{
    // A window of zero height counts as one pixel high, which avoids dividing by zero. Both axes
    // are divided by the height, so a pixel covers the same distance in x and z.
    int W = screen_state.width;
    int H = screen_state.height > 0 ? screen_state.height : 1;
    double span = ed_view_span();
    *x = float(ed_state.view_x + (sx - W / 2) / H * span);
    *z = float(ed_state.view_z + (sy - H / 2) / H * span);
}

void ed_mouse_world(float* x, float* z)
{
    ed_screen_to_world(float(screen_state.mouse_x), float(screen_state.mouse_y), x, z);
}

double ed_view_span()
{
    double world = ed_state.terr ? ed_state.terr->world_size : 0.0;
    // Each whole zoom step halves the span: a 4096-foot world at zoom 2 shows 1024 feet.
    return world / std::pow(2.0, ed_zoom_slider.value);
}

float ed_handle_unit()
{
    // One percent of the span, so handles keep their size on screen until the one-foot minimum
    // applies: a span of 1000 gives 10, a span of 50 gives 1.
    double u = ed_view_span() * 0.01;
    return float(u > 1 ? u : 1);
}

float ed_pick_radius()
{
    return ed_handle_unit() * 0.5f;
}

float ed_brush_radius()
{
    int H = screen_state.height > 0 ? screen_state.height : 1;
    // With 1024 feet shown over 512 pixels, a 50-pixel radius is 100 feet.
    return float(ed_radius_slider.value * ed_view_span() / H);
}

void ed_line_anchor_step(float px, float pz, float* from_x, float* from_z)
{
    *from_x = px;
    *from_z = pz;
    // With no anchor the step has zero length; later steps begin where the last one ended, so a
    // fast drag leaves no gaps.
    if (ed_state.line_anchor_x >= 0.0f) {
        *from_x = ed_state.line_anchor_x;
        *from_z = ed_state.line_anchor_z;
    }
    ed_state.line_anchor_x = px;
    ed_state.line_anchor_z = pz;
}

void ed_commit()
{
    ed_state.status = "OK";
    if (!ed_state.dirty)
        return;
    terrain* t = ed_state.terr;
    size_t n = vertex_count(t);
    ed_state.dirty = 0;
    std::memcpy(ed_state.base_heights, t->heights, n * sizeof(float));
    // The newest snapshot sits just behind next_slot, which itself points at the slot to be
    // overwritten next.
    ed_undo_slot& slot = ed_state.undo[ed_state.next_slot];
    std::memcpy(slot.heights, t->heights, n * sizeof(float));
    std::memcpy(slot.shading, t->shading, n * 3);
    if (t->normal_map && slot.normal_map)
        std::memcpy(slot.normal_map, t->normal_map, n * 3);
    ed_state.next_slot = (ed_state.next_slot + 1) % ED_UNDO_SLOTS;
    // Once the ring is full the oldest snapshot is lost. Eight snapshots allow seven undos, as one
    // of them is the current state.
    if (ed_state.undo_depth < ED_UNDO_SLOTS)
        ed_state.undo_depth++;
}

void ed_undo()
{
    // Edits not yet committed become the newest snapshot first, so the step back removes just
    // them.
    ed_commit();
    if (ed_state.undo_depth < 2) {
        ed_state.status = "No more undo levels!";
        return;
    }
    terrain* t = ed_state.terr;
    size_t n = vertex_count(t);
    ed_state.undo_depth--;
    // Adding seven modulo eight steps back one without going negative. With next_slot at 3 it
    // becomes 2 and slot 1 is restored; the next commit then overwrites the undone snapshot in
    // slot 2.
    ed_state.next_slot = (ed_state.next_slot + ED_UNDO_SLOTS - 1) % ED_UNDO_SLOTS;
    const ed_undo_slot& slot = ed_state.undo[(ed_state.next_slot + ED_UNDO_SLOTS - 1) % ED_UNDO_SLOTS];
    ed_state.dirty = 0;
    std::memcpy(ed_state.base_heights, slot.heights, n * sizeof(float));
    std::memcpy(t->heights, slot.heights, n * sizeof(float));
    std::memcpy(t->shading, slot.shading, n * 3);
    if (t->normal_map && slot.normal_map)
        std::memcpy(t->normal_map, slot.normal_map, n * 3);
    t->height_version++;
    // A snapshot does not record which area changed, so the whole grid is marked.
    ground_mark_dirty(t, 0, 0, t->verts_per_side, t->verts_per_side);
    ed_state.status = "Undo!";
}

void ed_fill_hooks()
{
    // Only function addresses are stored here, so no terrain or started editor is needed yet.
    g_track_hooks.ed_start = ed_start;
    g_track_hooks.ed_stop = ed_stop;
    g_game_hooks.ed_draw = ed_draw;
    g_game_hooks.ed_handle_event = ed_handle_event;
    g_game_hooks.ed_tick = ed_tick;
}
