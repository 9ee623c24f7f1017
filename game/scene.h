// The world scene: the projection of every view, the race scene and the
// loading (title) screen.
#pragma once

// The viewport and a perspective frustum for a frame of width x height
// pixels; the field of view is the horizontal angle of a 4:3 window, and
// wider windows keep that window's vertical extent. Stores the half extents
// at unit distance in screen_state and leaves the model-view matrix current
// and the identity. Lives with the cameras (game/camera.cpp).
void scene_set_projection(int width, int height, double field_of_view);

// The loading screen: a black backdrop, the title picture, the message
// (logged too) when not empty, and the build label at the bottom right.
void scene_draw_loading(const char* message);

// The race scene from the eye with its orientation (its body comes later).
void scene_render(const float eye[3], const float orientation[9], double field_of_view, int highlighted_slot);

// Fills the track's loading-screen hooks with these.
void scene_fill_track_hooks();
