// The world scene: the projection of every view and the race scene for one
// camera: the sky box, the lit terrain, the riders drawn solid, the placed
// objects, the billboards and dirt sorted back to front, the faded riders
// and the lens flares. Its parts live beside it: scene_riders (who is drawn
// and how solid), scene_objects (statues), scene_billboards, scene_flaggers
// (starter, lap board, marshals), scene_glare (lens flares) and
// scene_loading (the loading screen).
//
// A camera is a position and an orientation, 3 x 3 floats row by row whose
// columns are its right, up and back axes in world coordinates; it looks
// along minus the back axis. The scene keeps no state of its own beyond
// what it writes each frame (listener pose, terrain viewer, billboard keys
// and order, gate flags, flagger textures, flare positions) and the
// orientation of statues turned toward the camera.
#pragma once

// The pose of the last drawn view: the engine sound's ear.
extern float listener_position[3];
extern float listener_orientation[9];

// The viewport and a perspective frustum for a frame of width x height
// pixels; the field of view is the horizontal angle of a 4:3 window, and
// wider windows keep that window's vertical extent. Stores the half extents
// at unit distance in screen_state and leaves the model-view the identity.
// Lives with the cameras (game/camera.cpp).
void scene_set_projection(int width, int height, double field_of_view);

// The race scene from the eye with its orientation; the highlighted slot is
// the rider the camera rides (-1 none). A window of no height draws nothing.
void scene_render(const float eye[3], const float orientation[9], double field_of_view, int highlighted_slot);
