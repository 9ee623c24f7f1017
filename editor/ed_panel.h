// The editor's side panel: the 39 widgets, their actions and their layout
// per mode. Several editor settings live in the panel's slider and choice
// records and are read directly by the brushes, the view and the tools.
#pragma once

#include "game/ui/ui_widget.h"

#include <cstdint>

enum {
    ED_W_MODE_FIRST = 0,  // 0..15: the mode buttons, id = mode
    ED_W_SUBMODE = 16,
    ED_W_SAVE = 17,
    ED_W_ZOOM = 18,
    ED_W_STRENGTH = 19,
    ED_W_FOCUS = 20,
    ED_W_RADIUS = 21,
    ED_W_BILLBOARD_SPACING = 22,
    ED_W_HEIGHT = 23,
    ED_W_NEW_GRADIENT = 24,
    ED_W_COPY_GRADIENT = 25,
    ED_W_SEGMENT_TYPE = 26,
    ED_W_GRANULARITY = 27,
    ED_W_SET_FROM_TERRAIN = 28,
    ED_W_FLATTEN = 29,
    ED_W_SET_SWITCH = 30,
    ED_W_CLEAR_SWITCH = 31,
    ED_W_TILE = 32,
    ED_W_SNAP_TO_GRADIENT = 33,
    ED_W_DECAL_SPACING = 34,
    ED_W_ORIENTATION = 35,
    ED_W_HIDE_DIFFERENT = 36,
    ED_W_LEVEL = 37,
    ED_W_BACKDROP = 38,
    ED_W_COUNT = 39
};

// "SubMode" options.
enum { ED_SUBMODE_ASSIGN = 0, ED_SUBMODE_RAISE_ONLY = 1, ED_SUBMODE_LOWER_ONLY = 2 };
// "Orientation" options.
enum { ED_ORIENT_COPY = 0, ED_ORIENT_RANDOM = 1, ED_ORIENT_FLOW = 2, ED_ORIENT_FLOW2 = 3, ED_ORIENT_UPHILL = 4 };
// "Level" options.
enum { ED_LEVEL_TOP = 0, ED_LEVEL_UNDER_CURRENT = 1, ED_LEVEL_OVER_CURRENT = 2, ED_LEVEL_BOTTOM = 3 };

extern ui_button ed_mode_buttons[16];
extern ui_choice ed_submode_choice;
extern ui_button ed_save_button;
extern ui_slider ed_zoom_slider;
extern ui_slider ed_strength_slider;
extern ui_slider ed_focus_slider;
extern ui_slider ed_radius_slider;
extern ui_slider ed_billboard_spacing_slider;
extern ui_slider ed_height_slider;
extern ui_button ed_new_gradient_button;
extern ui_button ed_copy_gradient_button;
extern ui_choice ed_segment_type_choice;
extern ui_slider ed_granularity_slider;
extern ui_button ed_set_from_terrain_button;
extern ui_button ed_flatten_button;
extern ui_button ed_set_switch_button;
extern ui_button ed_clear_switch_button;
extern ui_slider ed_tile_slider;
extern ui_button ed_snap_to_gradient_button;
extern ui_slider ed_decal_spacing_slider;
extern ui_choice ed_orientation_choice;
extern ui_choice ed_hide_different_choice;
extern ui_choice ed_level_choice;
extern ui_button ed_backdrop_button;

// The rectangles in id order, null-terminated, for ui_find_hovered.
extern ui_rect* ed_widget_list[ED_W_COUNT + 1];

// When the mouse moved since the last refresh: remember it and find the
// hovered widget again.
void ed_hover_refresh();

// A key code or UI_KEY_DRAG for the hovered widget (the hovered id chooses
// the widget, not the code).
void ed_activate_widget(uint32_t code);

// Lays the panel out over the view's left edge, records the rectangles and
// hides what the current mode does not show. The end of ed_draw.
void ed_draw_panel();

// The panel's gradient, statue, gate and billboard actions.
void ed_gradient_copy();
void ed_gradient_from_terrain();
void ed_gradient_set_segment_type();
void ed_statue_snap_to_gradient();
void ed_gate_set_switch();
void ed_gate_clear_switch();
void ed_billboard_set_height();
