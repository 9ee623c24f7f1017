// The heads-up display over the race view of the viewed slot: tachometer
// and gear, the pit board (plate, lap, position, gap, last and best laps),
// the warning bar for faster riders about to lap, the online name tag, the
// lean indicator, the track map, the start banner, and over every view the
// results board, the frame-rate, race-time and ping lines, the render
// statistics and the message lines.
//
// Instruments are drawn on the plane z = -1 of the view's projection,
// sized by its vertical half extent; text lines are laid out in the widget
// kit's text frame.
#pragma once

#include "core/tex_upload.h"

#include <cstdint>

struct order_entry;
struct rider;

// "!@tach.png", "!@shifter.png", "!@pitboard.png" and the loading screen's
// "!@title.png", loaded in the first frame.
enum { HUD_TACH, HUD_SHIFTER, HUD_PITBOARD, HUD_TITLE, HUD_TEXTURES };
extern texture_id hud_textures[HUD_TEXTURES];

// Decals drawn, for the render statistics; nothing draws decals one by one
// yet (the ground compositor bakes them into the ground textures).
extern int render_decals_drawn;

// The running maxima the render statistics print (ground polygons, model
// triangles, model vertices, billboards, decals, texture and shader
// changes); kept for the run, zeroed by the console's "renderstats".
const int HUD_RENDER_STATS = 7;
extern int hud_render_max[HUD_RENDER_STATS];

// Instruments, pit board, lapping warning, name tag and lean indicator of
// the slot's rider (when it has one), then the map and the start banner.
void hud_draw_race(int slot);

// Results board, FPS / time / ping lines, render statistics and message
// lines, in a 50-row text frame.
void hud_draw_overlay(int slot);

// The lean of the bike against the ground under it as an arc band from the
// horizontal at the screen centre; red beyond 36 degrees.
void hud_draw_lean(const rider* r);

// An arc band as one quad strip; angles from straight up, clockwise
// positive; colours RGBA.
void hud_draw_arc(float a0, float a1, float r_in, float r_out, const float c_in[4], const float c_out[4]);

// What both draws compute, for the slot or entry at hand.

// The slot's index in the running order, the order's count when absent.
int hud_position(int slot);

// The best lap number (2 .. laps completed, the smallest nonzero time), 0
// when at most one lap is completed.
int32_t hud_best_lap(const rider* r);

// Ticks between the entry at position i of the order and the one ahead of
// it (the second for the leader), at the last gate both have passed:
// negative for a chaser, positive for the leader, 0 when it cannot be told.
int32_t hud_gap_ticks(const order_entry* order, int count, int i);

// The results board's red line for a penalised entry ("PLATE penalized
// [laps] seconds for cutting track"): 1 with the line when the entry's
// tick is later than its rider's real last gate, else 0.
int hud_penalty_text(const order_entry* e, char* out, int size);

// The warning bar's text for the viewed slot: " PLATE (seconds) " for each
// rider ahead who is up to 3 s behind on the track and about to lap it;
// empty when none. At most size - 1 characters.
void hud_lapping_warning(int slot, char* out, int size);

// 1 when the lean angle (radians) is beyond the warning angle.
int hud_lean_warns(double angle);

// The lean angle of the rider against the ground normal under it.
double hud_lean_angle(const rider* r);

struct hud_time {
    int minutes, seconds, tenths, thousandths;
};
hud_time hud_split_time(double seconds);
