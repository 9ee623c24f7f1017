// The editor's side panel. To be filled: the records below carry only the
// values other modules read until the panel lands.
#include "editor/ed_panel.h"

ui_button ed_mode_buttons[16];
ui_choice ed_submode_choice;
ui_button ed_save_button;
ui_slider ed_zoom_slider = {"Zoom", 1, 0.125, -3, 8, {}, 0, 0};
ui_slider ed_strength_slider = {"Strength", 3, 0.25, -5, 5, {}, 0, 0};
ui_slider ed_focus_slider = {"Focus", 0.5, 0.03125, 0, 1, {}, 0, 0};
ui_slider ed_radius_slider = {"Radius", 64, 1, 1, 128, {}, 0, 0};
ui_slider ed_billboard_spacing_slider = {"Spacing", 1, 0.25, 0.25, 1000, {}, 0, 0};
ui_slider ed_height_slider = {"Height", 0, 0.25, -50, 50, {}, 0, 0};
ui_button ed_new_gradient_button;
ui_button ed_copy_gradient_button;
ui_choice ed_segment_type_choice;
ui_slider ed_granularity_slider = {"Granularity", 0, 0.0625, 0, 1, {}, 0, 0};
ui_button ed_set_from_terrain_button;
ui_button ed_flatten_button;
ui_button ed_set_switch_button;
ui_button ed_clear_switch_button;
ui_slider ed_tile_slider = {"Tile", 0, 1, 0, 255, {}, 0, 0};
ui_button ed_snap_to_gradient_button;
ui_slider ed_decal_spacing_slider = {"Spacing", 0.75, 0.0625, 0.25, 4, {}, 0, 0};
ui_choice ed_orientation_choice;
ui_choice ed_hide_different_choice;
ui_choice ed_level_choice;
ui_button ed_backdrop_button;

ui_rect* ed_widget_list[ED_W_COUNT + 1];

void ed_hover_refresh() {}
void ed_activate_widget(uint32_t) {}
void ed_draw_panel() {}
void ed_gradient_copy() {}
void ed_gradient_from_terrain() {}
void ed_gradient_set_segment_type() {}
void ed_statue_snap_to_gradient() {}
void ed_gate_set_switch() {}
void ed_gate_clear_switch() {}
void ed_billboard_set_height() {}
