// The window as the view and the menus draw over it: its size and the
// pointer (screen_state), and the frames in panel units that the HUD, the
// loading screen and the widget kit draw in.
#pragma once

#include "core/tex_upload.h"

struct screen_state_record {
    int width, height;  // the window's client size
    int mouse_x, mouse_y;
    float half_width, half_height;  // of the projection at unit distance
};

extern screen_state_record screen_state;

// Panel units from the window's top-left corner, y upward.
struct ui_pen {
    float x, y;
};

// Window pixels per panel unit; y is negative (pixels grow downward).
struct ui_scale {
    float x, y;
};

// A 4:3 panel `height` units tall fitted into the window (full height and
// centred when wider, full width and centred when narrower); the GL origin
// is left at the start point, pen out is that point so that pen × scale is
// in window pixels.
void ui_panel_begin(float height, float start_x, float start_y, ui_pen* pen, ui_scale* scale);
// A frame in which the window is `rows` text rows tall, the origin at the
// left edge one row below the top.
void ui_text_frame_begin(float rows);
// Pops the matrix of either frame.
void ui_panel_end();
// Moves the GL origin and the pen together.
void ui_pen_advance(ui_pen* pen, float dx, float dy);

void ui_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1);

// Covers the whole window at z = -1 in the colour, blended over what is
// drawn (the menus' dimmed backdrop, the console); the matrix is restored,
// blending stays on and texturing off.
void ui_fill_window(float r, float g, float b, float a);

// The texture's part s0..s1 across, t1 (at y0) to t0 (at y1) up, over the
// rectangle (x0, y0)-(x1, y1) at z = 0, untinted; blended by the texture's
// alpha or drawn opaque. Texturing is left off, no texture bound, and
// blending as asked.
void ui_texture_rect(texture_id texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                     bool blended);
