// Drawing one rider with his bike for one camera: every bike part at the
// pose of its body, the rider as a skinned body posed from the bike, the
// helmeted head, the number plates, then an additive pass of sky
// reflections on the parts whose models have one. View mode 0 is a rider
// seen from outside; the rider the camera rides gets 1 (his body hidden) or
// 2 (his own first-person body). While he is not crashed, the first-person
// modes also leave out the parts that would fill the view from the head.
//
// The rider's bodies end bit for bit as they were: a rider crouched over
// the bar is drawn leaning back, but only for the drawing. It leaves
// lighting off and blending on with (one, one).
#pragma once

#include "core/tex_upload.h"

#include <ode/ode.h>

struct rider;

// The alpha every lit part is drawn with; the scene lowers it around a
// faded rider and puts it back to 1.
extern float rider_draw_alpha;

void rider_draw(rider* r, int view_mode, const float eye[3]);

// Pushes the model-view matrix and moves it onto the body; returns the
// body's position and its rotation (row by row) for the model drawing. The
// caller pops.
void rider_draw_push_body(dBodyID body, float position[3], float rotation[9]);

// With shaders on: the specular map (only with a normal map) on unit 2, the
// normal map on unit 1, and the lit slot they call for. Always the diffuse
// texture on the active unit.
void rider_draw_bind3(texture_id diffuse, texture_id normal_map, texture_id spec_map);

// With shaders on: the normal map on unit 1 and the matching environment
// slot; nothing without shaders.
void rider_draw_bind2(texture_id normal_map);

// Inside a quad batch: a black 3 ft square at p showing from both sides,
// and 2 ft squares in the colour `height` above p (facing up) and below
// (facing down).
void rider_draw_marker(const float p[3], const float colour[3], float height);

// Cached names of the rider's textures, or null when the texture is not in
// the cache.
const char* rider_get_body_texture_name(const rider* r);
const char* rider_get_helmet_texture_name(const rider* r);
const char* rider_get_bike_texture_name(const rider* r);
const char* rider_get_wheels_texture_name(const rider* r);
