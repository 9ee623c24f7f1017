// The heads-up display's instruments over the race view of the viewed slot:
// tachometer and gear, the pit board (plate, lap, position, gap, last and
// best laps), the warning bar for faster riders about to lap, the online name
// tag, the lean indicator, the track map and the start banner. They are drawn
// on the plane z = -1 of the view's projection, sized by its vertical half
// extent.
#pragma once

struct rider;

// Instruments, pit board, lapping warning, name tag and lean indicator of
// the slot's rider (when it has one), then the map and the start banner.
void hud_draw_gauges(int slot);

// The lean of the bike against the ground under it as an arc band from the
// horizontal at the screen centre; red beyond 36 degrees.
void hud_draw_lean(const rider* r);

// An arc band as one quad strip; angles from straight up, clockwise
// positive; colours RGBA.
void hud_draw_arc(float a0, float a1, float r_in, float r_out, const float c_in[4], const float c_out[4]);

// 1 when the lean angle (radians) is beyond the warning angle.
int hud_lean_warns(double angle);

// The lean angle of the rider against the ground normal under it.
double hud_lean_angle(const rider* r);
