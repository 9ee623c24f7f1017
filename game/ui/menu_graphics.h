// The display, camera, sound and detail screens: Graphics/Sound Setup with
// the four one-press presets, the readout of the preset the values match,
// the video mode switch and the driver's identification; and Advanced
// Graphics Setup with the twelve detail settings the presets set and the
// warnings for a rendering method or shader use the driver cannot do. The
// values live in the configuration's widget records; most are read when
// the game next starts, Roost Density and Enable Reflections at once.
#pragma once

#include "game/ui/menu.h"

enum graphics_preset {
    GRAPHICS_PRESET_COMPATIBILITY,
    GRAPHICS_PRESET_HIGH_FPS,
    GRAPHICS_PRESET_NORMAL,
    GRAPHICS_PRESET_HIGH_DETAIL,
    GRAPHICS_PRESETS,
};

// Each screen's drawing, its keys and its rows in row order (see
// menu_hit_list).
void menu_draw_graphics();
void menu_handle_graphics(uint32_t key);
ui_rect* const* menu_graphics_hit_list();
void menu_draw_adv_graphics();
void menu_handle_adv_graphics(uint32_t key);
ui_rect* const* menu_adv_graphics_hit_list();

// The "video_mode" index the window was opened with.
extern int video_mode_used;

// Decided in the first frame from the driver's capabilities.
extern int fbo_available;
extern int shaders_available;

// Gives the twelve detail settings the preset's values (only the widget
// values change).
void menu_apply_graphics_preset(int preset);

// "Current Settings: " and the last preset (in the order above) whose values
// the twelve settings all hold, or "Custom".
const char* menu_graphics_readout();

// 1 when the indicator beside Advanced Graphics row 6 (Terrain Rendering
// Method) or row 7 (Use Shader Programs) shows "Available".
int menu_adv_graphics_available(int row);
