// The world scene: the projection of every view, the race scene for one
// camera (sky box, lit terrain, riders, placed objects, billboards and dirt
// sorted back to front, faded riders, lens flares), the placed objects'
// drawing that the editor view shares, a textured screen quad and the
// loading (title) screen.
//
// A camera is a position and an orientation, 3 x 3 floats row by row whose
// columns are its right, up and back axes in world coordinates; it looks
// along minus the back axis. The scene keeps no state of its own beyond
// what it writes each frame (listener pose, terrain viewer, billboard keys
// and order, gate flags, flagger textures, flare positions) and the
// orientation of statues turned toward the camera.
#pragma once

#include "core/tex_upload.h"

struct rider;
struct statue;

// The pose of the last drawn view: the engine sound's ear.
extern float listener_position[3];
extern float listener_orientation[9];

// Billboards drawn by the last scene_render (the display's statistics).
extern int scene_billboards_drawn;

// The viewport and a perspective frustum for a frame of width x height
// pixels; the field of view is the horizontal angle of a 4:3 window, and
// wider windows keep that window's vertical extent. Stores the half extents
// at unit distance in screen_state and leaves the model-view the identity.
// Lives with the cameras (game/camera.cpp).
void scene_set_projection(int width, int height, double field_of_view);

// The loading screen: a black backdrop, the title picture, the message
// (logged too) when not empty, and the build label at the bottom right.
void scene_draw_loading(const char* message);

// The race scene from the eye with its orientation; the highlighted slot is
// the rider the camera rides (-1 none). A window of no height draws nothing.
void scene_render(const float eye[3], const float orientation[9], double field_of_view, int highlighted_slot);

// Every placed object in a lit pass and then an additive reflection pass.
void scene_draw_track_objects(const float eye[3]);

// One placed object; pass 0 lit, 1 the reflections. Far statues that face
// the camera are turned toward it first (and stay turned).
void scene_draw_object(statue* s, const float eye[3], int pass);

// Each timing gate flagged when a fallen rider has it next; each marshal
// shows its alert texture while a gate it watches is flagged.
void scene_update_marshals();

// Measures each lens flare's visibility against the frame drawn so far and
// draws the visible ones.
void scene_test_glare(const float eye[3], const float orientation[9]);

// A depth-buffer value 0..1 as the linear fraction of the way from the near
// to the far plane.
float scene_linearize_depth(float d);

// A white, decal-textured quad at z = 0 from (x0, y0) to (x1, y1), texture
// (0, 0) at the first corner and (1, 1) at the opposite one.
void scene_draw_screen_quad(texture_id texture, float x0, float y0, float x1, float y1);

// How far the parts drawn on a rider's bodies reach from the bodies'
// centres, in feet: every generated model lies within it.
constexpr float SCENE_RIDER_REACH = 4.5f;

// Whether any part of the rider can show in the view from the eye with its
// orientation, with the projection's half extents in screen_state: false
// only when a sphere round all his bodies lies wholly outside the view.
bool scene_rider_in_view(const rider* r, const float eye[3], const float orientation[9]);

// The alpha of the rider in the slot this frame (0 invisible .. 1 drawn in
// the first pass); `local_slot` is the first local rider's slot, -1 none.
float scene_rider_alpha(int slot, int local_slot);

// A ghost at distance d from the local rider with the fade distance g:
// invisible within g/2, solid from g. A fade distance of 0 never fades.
float scene_ghost_alpha(float d, float g);

// Fills billboard_order with the billboards in front of the camera, sorted
// far to near and ended by -1 (their keys written into the billboards), and
// regroups it by the lookahead; returns the count before the -1.
int scene_order_billboards(const float eye[3], const float orientation[9], int lookahead);

// Sorts `count` billboard indexes ascending by their keys, stably, with
// `scratch` of the same size.
void scene_radix_sort(int* list, int* scratch, int count);

// Fills the track's loading-screen hooks with these.
void scene_fill_track_hooks();
// Fills the race's loading screen and its word to the cameras of where the
// viewed rider starts.
void scene_fill_race_hooks();
