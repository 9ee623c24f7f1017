/*
 * Sets the OpenGL projection and holds the state of the roaming and keyframe cameras. The
 * projection takes its near and far planes from track_lighting, so those must be set first, and it
 * leaves the view's half sizes in screen_state for other code.
 */
#include "game/camera.h"

#include "game/game_frame.h"
#include "game/scene.h"
#include "track/terrain_query.h"
#include "track/track_lighting.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

growable_array camera_keyframes = {nullptr, 0, 0, sizeof(camera_keyframe)};
int32_t keycam_mode = 0;
track_camera roaming_camera = {{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f};

// Calling it again is harmless to existing keyframes, since an array that already has storage is
// left alone.
void camera_keyframes_init()
{
    if (!camera_keyframes.data)
        truv_array_init(&camera_keyframes, sizeof(camera_keyframe));
}

void scene_set_projection(int width, int height, double field_of_view)
{
    // A window of zero height would otherwise divide by zero in the aspect.
    width = std::max(width, 1);
    height = std::max(height, 1);
    glViewport(0, 0, width, height);
    // Half the angle, from degrees to radians: a field of view of 90 gives tan 45 = 1.
    double t = std::tan(field_of_view * M_PI / 360.0);
    double aspect = double(width) / height;
    double hx, hy;
    // Up to 4:3 the angle spans the width. On wider windows the height stays as at 4:3 and the
    // width grows: 1600 x 900 at 90 degrees gives hy = 0.75 and hx = 1.33. Both branches agree at
    // 4:3.
    if (aspect <= 4.0 / 3.0) {
        hx = t;
        hy = t / aspect;
    } else {
        hy = 0.75 * t;
        hx = hy * aspect;
    }
    screen_state.half_width = float(hx);
    screen_state.half_height = float(hy);
    double n = track_lighting.near_plane, f = track_lighting.far_plane;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-hx * n, hx * n, -hy * n, hy * n, n, f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void camera_orient_yaw_pitch(float out[9], float pitch, float yaw) {}

int camera_keyframe_pose(const growable_array* keyframes, int32_t tick, float position[3], float orientation[9],
                         float* fov)
{
    return 0;
}

void camera_draw_rider(dBodyID body, int highlighted_slot) {}

void camera_draw_trackside() {}

float camera_ground_height(const terrain* t, float x, float z, float radius)
{
    if (!t || !t->heights)
        return 0.0f;
    return terrain_height_at(t, x, z);
}

void camera_aim_chase(track_camera* camera, const float* channels, const float target[3], const float velocity[3],
                      int snap)
{
}
