// The heads-up display: over the race view of the viewed slot its gauges
// (hud_gauges), and over every view the results board (hud_board), the
// frame-rate, race-time and ping lines, the render statistics and the
// message lines. What both read from the race is in hud_order.
//
// Instruments are drawn on the plane z = -1 of the view's projection,
// sized by its vertical half extent; text lines are laid out in the widget
// kit's text frame.
#pragma once

#include "core/tex_upload.h"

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
// lines, in a 50-row text frame. Without `results_board` the board is left
// out and the lines start at the left edge (an open menu's rows would
// otherwise run under the board's).
void hud_draw_overlay(int slot, bool results_board = true);
