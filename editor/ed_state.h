// The track editor's shared state: the one record every editor module reads
// and writes, the editor's start and stop for each loaded track, the top-down
// view's screen-to-world mapping and the eight-snapshot undo ring that
// protects terrain edits. Everything runs on the game thread.
#pragma once

#include "platform/truv_array.h"

#include <cstdint>

struct window;
struct terrain;

enum {
    ED_MODE_RAISE = 0,
    ED_MODE_LOWER = 1,
    ED_MODE_SMOOTH = 2,
    ED_MODE_SMUDGE = 3,
    ED_MODE_SNAP = 4,
    ED_MODE_GRADIENT_LINEAR_PAINT = 5,
    ED_MODE_GRADIENT_LINEAR_ADD = 6,
    ED_MODE_GRADIENT_RADIAL_PAINT = 7,
    ED_MODE_GRADIENT_RADIAL_ADD = 8,
    ED_MODE_GRADIENT_PLACEMENT = 9,
    ED_MODE_GRADIENT_EDIT = 10,
    ED_MODE_TIMING_GATE = 11,
    ED_MODE_BILLBOARDS = 12,
    ED_MODE_STATUES = 13,
    ED_MODE_TILEMAP_EDIT = 14,
    ED_MODE_DECALS = 15,
    ED_MODE_COUNT = 16
};

// The panel labels that name the modes, indexed by mode.
extern const char* const ED_MODE_LABELS[ED_MODE_COUNT];

// A left drag that began on panel widget id holds id + ED_DRAG_WIDGET.
const int ED_DRAG_WIDGET = 0x10000;
const int ED_UNDO_SLOTS = 8;

const uint8_t ED_SEGMENT_LINE = 0;
const uint8_t ED_SEGMENT_CURVE = 1;

// One profile point: distance along the gradient's axis from its start and
// the height there, in feet.
struct ed_profile_point {
    float t, h;
};

// An editor-only height profile laid along a line on the map. The two
// arrays always have the same count; points rise in t.
struct ed_gradient {
    float start_x, start_z;
    float end_x, end_z;
    growable_array points;         // ed_profile_point
    growable_array segment_types;  // uint8_t, the segment from this point to the next
};

struct ed_undo_slot {
    uint8_t* shading;     // V * V * 3
    uint8_t* normal_map;  // V * V * 3, null when the terrain has none
    float* heights;       // V * V
};

struct ed_state_record {
    window* win;
    terrain* terr;
    float* base_heights;   // the heights at the last commit; brushes read their sources here
    int dirty;             // heights changed since the last commit
    float view_x, view_z;  // world point at the middle of the window
    int left_drag;         // 0 none, 1 a tool drag in the view, widget id + ED_DRAG_WIDGET
    int right_held;
    int tick_count;                      // ed_tick calls since the last left press
    float pan_anchor_x, pan_anchor_y;    // window pixels
    float line_anchor_x, line_anchor_z;  // x < 0: none; cleared to (-1, -1)
    int mode;
    int selected_gate;  // -1 none
    int drag_part;      // 0 select only, 1 centre or start, 2 end or rotation handle
    float smudge_x, smudge_z;
    growable_array gradients;  // ed_gradient
    int selected_point;        // -1 none
    int selected_gradient;     // -1 none
    int selected_billboard;
    int last_billboard;  // placed by the current left drag, -1 none
    int selected_statue;
    int selected_decal;
    growable_array decal_selection;  // int decal indexes; never the selected decal
    ed_undo_slot undo[ED_UNDO_SLOTS];
    int next_slot;   // 0..7
    int undo_depth;  // 0..8
    const char* status;
};

extern ed_state_record ed_state;

// Beside the record: the widget under the mouse (-1 none), the mouse position
// the hover test last saw, and the buffer key presses print the status into.
extern int ed_hovered_widget;
extern int ed_hover_mouse_x, ed_hover_mouse_y;
extern char ed_status_buffer[64];

// Starts the editor on a loaded track and stops it at the track's release.
void ed_start(window* w, terrain* t);
void ed_stop();

// Window pixels (y down) to world feet (z down the window), centred on the
// view centre at the "Zoom" slider's scale.
void ed_screen_to_world(float sx, float sy, float* x, float* z);
// The world point under the mouse of the frame loop's screen state.
void ed_mouse_world(float* x, float* z);
// The visible height of the view in feet: world size / 2^zoom.
double ed_view_span();
// The handle unit u = max(view span × 0.01, 1) and the pick radius 0.5u.
float ed_handle_unit();
float ed_pick_radius();
// The brush radius in feet: "Radius" pixels at the view's scale.
float ed_brush_radius();

// Where this application of a stroke along a line starts: the line anchor
// when one is set, else the point itself; the anchor then moves to the point.
void ed_line_anchor_step(float px, float pz, float* from_x, float* from_z);

void ed_commit();
void ed_undo();

// Fills the track's and the game's editor hooks; the track loader calls them
// only in editor mode. Called once at start-up by the program.
void ed_fill_hooks();
