// The cameras: the projection's half extents for several window shapes (and
// none for a window of no height), the yaw-pitch orientation, the keyframe
// path between, before, after and on duplicate ticks, the chase camera's
// aiming (snap, the rate limit, straight down, the field of view), the
// smoothed ground height, and the trackside lap box drawn, or not drawn
// for an empty order, the ticker wrapping round and the online name tag,
// in a real window.
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/font.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "core/shader.h"
#include "game/net/net_client.h"
#include "game/race/engine_sound.h"
#include "game/race/race.h"
#include "game/settings/config.h"
#include "game/settings/game_controls.h"
#include "game/view/camera.h"
#include "game/view/scene.h"
#include "game/view/ui_frame.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"
#include "tests/track/grid_terrain.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"
#include "track/track_list.h"
#include "track/track_loader.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The window is 16:10. In the 40-row text frame one unit is 400 / 40 = 10 pixels, which makes the
// frame 64 units wide; the sampling positions further down build on this.
const int WIN_W = 640, WIN_H = 400;
const float PI = 3.14159265358979323846f;

// Closes the shared window once, after the last test. googletest takes ownership of the registered
// object, so nothing here deletes it.
class camera_window_environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        truv_gl_window_close(win);
        win = nullptr;
    }
    static window* win;
};
window* camera_window_environment::win = nullptr;

// Opens the window on first use and remembers the attempt, so a failed open isn't repeated and
// each later caller gets null again. Tests that draw therefore check the result before any OpenGL
// call.
window* camera_window()
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        camera_window_environment::win = truv_gl_window_open("camera test", WIN_W, WIN_H, 32, 8, 24, 0, 0);
        if (camera_window_environment::win)
            ::testing::AddGlobalTestEnvironment(new camera_window_environment);
    }
    return camera_window_environment::win;
}

struct CameraTest : testing::Test {
    // Copied when the fixture is constructed, which is before SetUp changes the step length;
    // TearDown puts the whole record back.
    settings saved = g_settings;
    void SetUp() override
    {
        // The aiming tests work out their expected rates from this step: one call stands for 1/128
        // second.
        g_settings.step_length = 1.0 / 128.0;
        trackside_auto = 0;
        trackside_camera = -1;
        keycam_mode = 0;
        // After the position come two angles and their two rates, all zero, then a field of view
        // of 90 degrees and a target size of 0, which leaves the field of view alone during
        // aiming.
        roaming_camera = {{0, 0, 0}, 0, 0, 0, 0, 90, 0};
        track_lighting_defaults();
    }
    void TearDown() override
    {
        g_settings = saved;
        trackside_auto = 0;
        trackside_camera = -1;
        keycam_mode = 0;
        // The list is global, so keyframes left in it would reach the next test.
        camera_keyframes.count = 0;
    }
};

// Minus the back axis: where the camera looks.
void view_direction(const float m[9], float out[3])
{
    // The matrix is stored by rows with the axes right, up and back in its columns, so back is
    // made of elements 2, 5 and 8.
    for (int i = 0; i < 3; i++)
        out[i] = -m[i * 3 + 2];
}

TEST_F(CameraTest, ProjectionHalfExtentsFollowTheWindowShape)
{
    ASSERT_TRUE(camera_window()) << "no OpenGL window (is DISPLAY set?)";
    // The extents are measured at depth 1. At 90 degrees a 4:3 window has tan(45) = 1 by 0.75. A
    // wider one keeps 0.75 and scales the width: 0.75 * 1280 / 720 = 1.3333. A taller one keeps
    // the width: 800 / 600 = 1.3333. At 60 degrees tan(30) = 0.57735, and three quarters of it is
    // 0.43301.
    struct {
        int w, h;
        double fov;
        float hx, hy;
        const char* what;
    } cases[] = {
        {1280, 720, 90, 1.3333333f, 0.75f, "wide: the 4:3 height, widened"},
        {800, 600, 90, 1.0f, 0.75f, "4:3"},
        {600, 800, 90, 1.0f, 1.3333333f, "tall: the width, heightened"},
        {640, 480, 60, 0.5773503f, 0.4330127f, "4:3 at 60 degrees"},
        {1920, 480, 90, 3.0f, 0.75f, "4:1"},
    };
    for (const auto& c : cases) {
        scene_set_projection(c.w, c.h, c.fov);
        EXPECT_NEAR(screen_state.half_width, c.hx, 1e-5) << c.what;
        EXPECT_NEAR(screen_state.half_height, c.hy, 1e-5) << c.what;
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.w) << c.what;
        EXPECT_EQ(viewport[3], c.h) << c.what;
        // The frustum at the near plane: x' = x / hx, y' = y / hy at unit depth.
        float p[16], mv[16];
        // OpenGL returns the matrix by columns; elements 0 and 5 are the x and y scales on the
        // diagonal, at the same places in either layout.
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        EXPECT_NEAR(p[0], 1.0f / c.hx, 1e-4) << c.what;
        EXPECT_NEAR(p[5], 1.0f / c.hy, 1e-4) << c.what;
        // Drawing code that follows relies on finding the modelview matrix selected and reset. In
        // a 4 by 4 identity the ones stand at 0, 5, 10 and 15, the multiples of 5.
        GLint mode;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW) << c.what;
        glGetFloatv(GL_MODELVIEW_MATRIX, mv);
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(mv[i], i % 5 == 0 ? 1.0f : 0.0f) << c.what;
    }
}

TEST_F(CameraTest, AWindowOfNoHeightKeepsTheLastProjectionAndDrawsNoView)
{
    ASSERT_TRUE(camera_window()) << "no OpenGL window (is DISPLAY set?)";
    // A valid shape goes first so there is something to keep. The two calls after it, with no
    // height and then no width, must leave both extents and the viewport as they were, so the
    // comparison can be exact.
    scene_set_projection(800, 600, 90);
    scene_set_projection(800, 0, 90);
    scene_set_projection(0, 600, 90);
    EXPECT_EQ(screen_state.half_width, 1.0f);
    EXPECT_EQ(screen_state.half_height, 0.75f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[3], 600);

    // The rider camera hands the listener its body's velocity only when it
    // draws.
    dWorldID world = dWorldCreate();
    dBodyID body = dBodyCreate(world);
    dBodySetLinearVel(body, 3, 4, 5);
    // The value 7 occurs nowhere in the body's velocity (3, 4, 5), so a 7 that survives shows the
    // velocity wasn't handed over.
    listener_velocity[0] = listener_velocity[1] = listener_velocity[2] = 7;
    screen_state.width = 800;
    screen_state.height = 0;
    camera_draw_rider(body, 0);
    EXPECT_EQ(listener_velocity[0], 7.0f);
    screen_state.height = 600;
    camera_draw_rider(body, 0);
    EXPECT_EQ(listener_velocity[0], 3.0f);
    EXPECT_EQ(listener_velocity[2], 5.0f);
    // Destroying an ODE world also destroys the bodies in it, so the body needs no call of its
    // own.
    dWorldDestroy(world);
}

TEST_F(CameraTest, YawAndPitchTurnTheLevelView)
{
    // The expected direction is (sin yaw * cos pitch, sin pitch, cos yaw * cos pitch). A pitch of
    // 30 degrees at yaw 0 gives (0, 0.5, 0.866). The last case mixes both angles, so swapped
    // arguments or a wrong sign would show.
    struct {
        float pitch, yaw;
        float look[3];
        const char* what;
    } cases[] = {
        {0, 0, {0, 0, 1}, "level along +z"},
        {0, PI / 2, {1, 0, 0}, "a positive yaw turns toward +x"},
        {PI / 6, 0, {0, 0.5f, 0.8660254f}, "a positive pitch looks up"},
        {-0.4f, 2.5f, {std::sin(2.5f) * std::cos(-0.4f), std::sin(-0.4f), std::cos(2.5f) * std::cos(-0.4f)}, "any"},
    };
    for (const auto& c : cases) {
        float m[9], d[3];
        camera_orient_yaw_pitch(m, c.pitch, c.yaw);
        view_direction(m, d);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(d[i], c.look[i], 1e-6) << c.what;
        // Right stays level; the columns are a right-handed orthonormal basis.
        EXPECT_NEAR(m[3], 0.0f, 1e-6) << c.what;
        // The dot product of each pair of columns: 1 for a column with itself, 0 for two different
        // ones.
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++) {
                float dot = 0;
                for (int i = 0; i < 3; i++)
                    dot += m[i * 3 + a] * m[i * 3 + b];
                EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-6) << c.what;
            }
        // right x up = back
        float rx[3] = {m[3] * m[7] - m[6] * m[4], m[6] * m[1] - m[0] * m[7], m[0] * m[4] - m[3] * m[1]};
        // The cross product fixes the handedness, which the dot products can't see: a mirrored
        // matrix would pass them as well.
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(rx[i], m[i * 3 + 2], 1e-6) << c.what;
    }
    // Looking along +z with +y up puts +x on the left, hence the minus sign on the right axis.
    float m[9];
    camera_orient_yaw_pitch(m, 0, 0);
    EXPECT_NEAR(m[0], -1.0f, 1e-6) << "right is -x at yaw 0";
    EXPECT_NEAR(m[4], 1.0f, 1e-6) << "up is +y";
}

// The three coordinates come from one number as (x, 2x, -x), so a blend that mixed up or skipped
// an axis would show. The default rotation, (0, 0, 0, 1), is no turn.
camera_keyframe key(float x, float fov, int32_t tick, float qx = 0, float qy = 0, float qz = 0, float qw = 1)
{
    return {{x, 2 * x, -x}, {qx, qy, qz, qw}, fov, tick};
}

TEST_F(CameraTest, KeyframesHoldAtTheEndsAndBlendBetween)
{
    camera_keyframes_init();
    camera_keyframes.count = 0;
    float p[3], m[9], fov;
    EXPECT_EQ(camera_keyframe_pose(&camera_keyframes, 10, p, m, &fov), 0) << "no keyframes";

    const camera_keyframe a = key(10, 40, 100), b = key(30, 80, 300);
    truv_array_append(&camera_keyframes, &a);
    truv_array_append(&camera_keyframes, &b);
    // The keys lie at ticks 100 and 300. Tick 150 is a quarter of the way: 10 + 0.25 * 20 = 15 for
    // x and 40 + 0.25 * 40 = 50 for the field of view. Outside the range the nearest end holds,
    // with no extrapolation.
    struct {
        int32_t tick;
        float x, fov;
        const char* what;
    } cases[] = {
        {200, 20, 60, "halfway"},      {150, 15, 50, "a quarter"},   {50, 10, 40, "before the first"},
        {100, 10, 40, "on the first"}, {300, 30, 80, "on the last"}, {400, 30, 80, "after the last"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(camera_keyframe_pose(&camera_keyframes, c.tick, p, m, &fov), 1) << c.what;
        EXPECT_FLOAT_EQ(p[0], c.x) << c.what;
        EXPECT_FLOAT_EQ(p[1], 2 * c.x) << c.what;
        EXPECT_FLOAT_EQ(p[2], -c.x) << c.what;
        EXPECT_FLOAT_EQ(fov, c.fov) << c.what;
    }
}

TEST_F(CameraTest, DuplicateTicksMoveOnFromTheLaterKeyframe)
{
    camera_keyframes_init();
    camera_keyframes.count = 0;
    // Two keys share tick 100, which makes a jump cut from x 10 to x 50. The span between them has
    // length 0, so a blend inside it would divide by zero. At tick 200 the path is halfway from 50
    // to 70, and at tick 50 halfway from 0 to 10.
    const camera_keyframe keys[] = {key(0, 90, 0), key(10, 90, 100), key(50, 90, 100), key(70, 90, 300)};
    for (const camera_keyframe& k : keys)
        truv_array_append(&camera_keyframes, &k);
    float p[3], m[9], fov;
    camera_keyframe_pose(&camera_keyframes, 100, p, m, &fov);
    EXPECT_FLOAT_EQ(p[0], 50) << "at the shared tick";
    camera_keyframe_pose(&camera_keyframes, 200, p, m, &fov);
    EXPECT_FLOAT_EQ(p[0], 60) << "halfway from the later one";
    camera_keyframe_pose(&camera_keyframes, 50, p, m, &fov);
    EXPECT_FLOAT_EQ(p[0], 5) << "before the shared tick, toward the earlier one";
}

// The quaternion the console stores for a roaming camera's yaw and pitch.
camera_keyframe from_yaw_pitch(float yaw, float pitch, int32_t tick)
{
    // This is the product of a turn about y and a turn about x, each written with its half angle.
    // Its length is 1 without further scaling, as the four squares add up to (cos² + sin²) of one
    // angle times the same of the other.
    const float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2), cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    return key(0, 90, tick, cy * sp, sy * cp, -sy * sp, cy * cp);
}

TEST_F(CameraTest, KeyframeTurnsMatchTheYawPitchOrientation)
{
    camera_keyframes_init();
    camera_keyframes.count = 0;
    const camera_keyframe k = from_yaw_pitch(1.0f, 0.3f, 100);
    truv_array_append(&camera_keyframes, &k);
    float p[3], m[9], expect[9], fov;
    ASSERT_EQ(camera_keyframe_pose(&camera_keyframes, 100, p, m, &fov), 1);
    // Mind the order of the arguments: the helper above takes yaw first, this function takes pitch
    // first.
    camera_orient_yaw_pitch(expect, 0.3f, 1.0f);
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(m[i], expect[i], 1e-5) << i;

    // A keyframe stored with the other sign of the same turn blends along
    // the short way: halfway between two equal turns is that turn.
    camera_keyframe flipped = from_yaw_pitch(1.0f, 0.3f, 300);
    // A quaternion and its negative describe the same turn. Blended halfway as they stand, the two
    // would cancel to zero and leave no rotation, so the sign has to be matched before blending.
    for (float& c : flipped.rotation)
        c = -c;
    truv_array_append(&camera_keyframes, &flipped);
    ASSERT_EQ(camera_keyframe_pose(&camera_keyframes, 200, p, m, &fov), 1);
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(m[i], expect[i], 1e-5) << "halfway, " << i;
}

float channels_with(int channel, float value, std::vector<float>* ch)
{
    // Sets the other channels to zero as well, so any channel set by hand has to be set after this
    // call.
    ch->assign(CTL_CHANNELS, 0.0f);
    (*ch)[channel] = value;
    return value;
}

TEST_F(CameraTest, ManualAimingSpeedsUpByAtMostPiPerSecondSquared)
{
    std::vector<float> ch;
    channels_with(CTL_STEER, 1.0f, &ch);
    ch[CTL_SHIFT] = -1.0f;
    const float target[3] = {0, 0, 0}, velocity[3] = {0, 0, 0};
    // A copy, so these steps leave the roaming camera itself untouched for the check at the end.
    track_camera c = roaming_camera;
    for (int step = 1; step <= 3; step++) {
        camera_aim_chase(&c, ch.data(), target, velocity, 0);
        // The gain per call is pi per second squared times 1/128 second. From rest the yaw rate is
        // pi/128, 2 pi/128 and 3 pi/128 after the first three calls, and the pitch rate the same
        // with a minus sign.
        EXPECT_NEAR(c.yaw_rate, step * PI / 128, 1e-6) << step;
        EXPECT_NEAR(c.pitch_rate, -step * PI / 128, 1e-6) << step;
    }
    // Held long enough, the rates settle on 3 pi / 8 and -pi / 4 exactly.
    for (int step = 0; step < 256; step++)
        camera_aim_chase(&c, ch.data(), target, velocity, 0);
    // At pi/128 per call the yaw rate needs 48 calls to reach 3 pi / 8 and the pitch rate 32 to
    // reach pi / 4, so the 259 calls made by now are well past both.
    EXPECT_FLOAT_EQ(c.yaw_rate, 3 * PI / 8);
    EXPECT_FLOAT_EQ(c.pitch_rate, -PI / 4);
    EXPECT_GE(c.yaw, -PI);
    EXPECT_LE(c.yaw, PI);
    EXPECT_GE(c.pitch, -PI / 2) << "pitch stops at straight down";

    // Null steers the roaming camera.
    roaming_camera.yaw_rate = 0;
    // The roaming camera's own rate was zero, so one step of pi/128 shows that this call reached
    // it.
    camera_aim_chase(nullptr, ch.data(), target, velocity, 0);
    EXPECT_NEAR(roaming_camera.yaw_rate, PI / 128, 1e-6);
}

TEST_F(CameraTest, AutomaticAimingSnapsOntoTheTargetOrTurnsTowardIt)
{
    // In this mode the camera follows the target; the control channels are passed as zeros so that
    // they add nothing.
    trackside_auto = 1;
    std::vector<float> ch(CTL_CHANNELS, 0.0f);
    const float still[3] = {0, 0, 0};
    struct {
        float camera[3], target[3];
        const char* what;
    } cases[] = {
        {{0, 5, 0}, {30, 5, 40}, "level"},
        {{10, 20, -5}, {-40, 2, -60}, "behind and below"},
        {{0, 10, 0}, {-1, 12, -50}, "nearly behind"},
    };
    for (const auto& k : cases) {
        // The camera starts with angles and rates that are wrong for each target, so the snap has
        // to replace them and can't pass by leaving them alone.
        track_camera c = {{k.camera[0], k.camera[1], k.camera[2]}, 2.0f, 1.0f, 0.5f, -0.5f, 90, 0};
        camera_aim_chase(&c, ch.data(), k.target, still, 1);
        float m[9], d[3], want[3];
        camera_orient_yaw_pitch(m, c.pitch, c.yaw);
        view_direction(m, d);
        float l = 0;
        for (int i = 0; i < 3; i++) {
            want[i] = k.target[i] - k.camera[i];
            l += want[i] * want[i];
        }
        // Directions are compared, not angles, because yaws of pi and -pi point the same way. For
        // the level case the target is (30, 0, 40) away, 50 in length, so the view has to be (0.6,
        // 0, 0.8).
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(d[i], want[i] / std::sqrt(l), 1e-5) << k.what;
        EXPECT_NEAR(c.yaw_rate, 0.0f, 1e-6) << k.what << ": a still target leaves nothing to follow";

        // Without a snap the camera turns toward it, its rate limited.
        track_camera slow = {{k.camera[0], k.camera[1], k.camera[2]}, 0, 0, 0, 0, 90, 0};
        camera_aim_chase(&slow, ch.data(), k.target, still, 0);
        // Starting at rest, one step may add at most pi/128 to a rate, the same limit as for
        // manual aiming. The small margin covers rounding.
        EXPECT_LE(std::fabs(slow.yaw_rate), PI / 128 + 1e-6) << k.what;
        EXPECT_LE(std::fabs(slow.pitch_rate), PI / 128 + 1e-6) << k.what;
    }

    // A still target straight below: the snap looks straight down.
    track_camera c = {{3, 40, 7}, 0.5f, 0.2f, 0, 0, 90, 0};
    const float below[3] = {3, 0, 7};
    // With no horizontal distance there is no direction to take a yaw from, so only the pitch is
    // checked.
    camera_aim_chase(&c, ch.data(), below, still, 1);
    EXPECT_FLOAT_EQ(c.pitch, -PI / 2);
}

TEST_F(CameraTest, AutoFieldOfViewFramesTheTargetSize)
{
    trackside_auto = 1;
    std::vector<float> ch(CTL_CHANNELS, 0.0f);
    const float target[3] = {0, 0, 100}, still[3] = {0, 0, 0};
    // The full angle is twice atan(10 / 100), turned into degrees: a size of 10 at distance 100
    // gives about 11.42 degrees.
    const float framed = std::atan2(10.0f, 100.0f) * 360.0f / PI;
    track_camera c = {{0, 0, 0}, 0, 0, 0, 0, 90, 10};
    camera_aim_chase(&c, ch.data(), target, still, 1);
    EXPECT_NEAR(c.fov, framed, 1e-4) << "snap";

    c.fov = 90;
    camera_aim_chase(&c, ch.data(), target, still, 0);
    // The speed is twice the remaining difference plus 1 degree per second. From 90 that is (2 *
    // 78.58 + 1) / 128, about 1.24 degrees for one step. The added 1 lets the approach finish
    // instead of slowing down for ever.
    const float step = (2 * (90 - framed) + 1) / 128.0f;
    EXPECT_NEAR(c.fov, 90 - step, 1e-4) << "one step toward it";
    // Only 0.001 degrees remain while a step would be about 0.0078, so the step has to be cut to
    // land exactly on the goal.
    c.fov = framed + 0.001f;
    camera_aim_chase(&c, ch.data(), target, still, 0);
    EXPECT_FLOAT_EQ(c.fov, framed) << "never past it";

    track_camera fixed = {{0, 0, 0}, 0, 0, 0, 0, 70, 0};
    camera_aim_chase(&fixed, ch.data(), target, still, 1);
    EXPECT_EQ(fixed.fov, 70.0f) << "size 0 keeps the field of view";
}

TEST_F(CameraTest, GroundHeightWeighsTheVerticesNearby)
{
    // The grid keeps its heights in a vector that the test can rewrite, and the terrain reads the
    // new values on the next call.
    grid_terrain g(3, 4.0f);
    terrain* t = g.t.get();
    const int V = t->verts_per_side;
    for (float& h : g.heights)
        h = 12;
    EXPECT_FLOAT_EQ(camera_ground_height(t, 13.3f, 21.7f, 10), 12) << "flat";
    EXPECT_FLOAT_EQ(camera_ground_height(t, -500, 9000, 10), 12) << "far outside clamps to the edge";

    // At vertex (3, 5) with r = c/4: the vertex weighs 1, its four direct
    // neighbours (c + r - c) / c = 1/4, the diagonals nothing.
    for (size_t i = 0; i < g.heights.size(); i++)
        g.heights[i] = float(i % 7) * 3;  // uneven, so every weight shows
    // Heights are stored row after row, with i along x and j along z, so the row number is
    // multiplied by the vertices per side.
    auto h = [&](int i, int j) { return g.heights[size_t(j) * V + i]; };
    const float c = t->cell_size;
    // A weighted mean: the weights 1 and four times 1/4 add up to 2, which is the divisor.
    const float want = (h(3, 5) + (h(2, 5) + h(4, 5) + h(3, 4) + h(3, 6)) / 4) / 2;
    EXPECT_NEAR(camera_ground_height(t, 3 * c, 5 * c, c / 4), want, 1e-5);

    // A radius of 0 halfway between two vertices: each weighs 1/2, the next
    // row is more than a cell away.
    EXPECT_NEAR(camera_ground_height(t, 3.5f * c, 5 * c, 0), (h(3, 5) + h(4, 5)) / 2, 1e-5);
    EXPECT_EQ(camera_ground_height(nullptr, 0, 0, 10), 0.0f) << "no terrain";
}

// The trackside overlays over a clear window: the lap box at the right end
// of the ticker.
struct TracksideOverlay : CameraTest {
    std::vector<unsigned char> pixels;
    std::vector<track_camera> cameras_kept;

    void SetUp() override
    {
        // The base has to run first: it sets the camera index to -1, which is replaced by 0
        // further down to pick the one camera added here.
        CameraTest::SetUp();
        ASSERT_TRUE(camera_window()) << "no OpenGL window (is DISPLAY set?)";
        track_cameras_init();
        // An empty list makes the camera appended next the one at index 0.
        track_cameras_clear();
        const track_camera cam = {{0, 10, 0}, 0, 0, 0, 0, 90, 0};
        truv_array_append(&track_cameras, &cam);
        trackside_camera = 0;
        screen_state.width = WIN_W;
        screen_state.height = WIN_H;
        g_race = race_session{};
        g_race.finish_lap = RACE_LAP_OPEN;
        // The first lap ends at gate 3 and each later lap takes 4 gates more, so the second ends
        // at gate 7. The lap box cases count on these numbers.
        lap_first_count = 3;
        lap_normal_count = 4;
        // The overlays are read against the clear colour, not a sky box.
        g_settings.flat_shading = 1;
    }
    void TearDown() override
    {
        track_cameras_clear();
        g_race = race_session{};
        lap_first_count = lap_normal_count = 0;
        g_settings.flat_shading = 0;
        // The bodies go before the world that holds them: destroying the world first would free
        // them, and these calls would then use dead pointers.
        for (auto& r : riders)
            for (dBodyID b : r->body)
                dBodyDestroy(b);
        riders.clear();
        if (physics_world)
            physics_world_destroy();
        CameraTest::TearDown();
    }

    // A rider record with the plate text and nothing else but its bodies:
    // the scene draws every rider in the table, and one without models
    // shows nothing.
    std::vector<std::unique_ptr<rider>> riders;
    rider* plain_rider(const char* plate)
    {
        // The world is made for the first rider only, so a test without riders has none, which is
        // why TearDown checks before destroying it.
        if (!physics_world)
            physics_world_create();
        riders.emplace_back(new rider{});
        rider* r = riders.back().get();
        std::strcpy(r->plate_text, plate);
        for (dBodyID& b : r->body)
            b = dBodyCreate(physics_world);
        return r;
    }

    // The colour at a point of the 40-row text frame (x right, y up from one
    // row below the top).
    const unsigned char* at(float x, float y)
    {
        // One unit is 10 pixels and rows are counted from the bottom, as glReadPixels delivers
        // them. y 0 is pixel row 390, the lower edge of the top text row, and y -0.5 is row 385.
        // An x of 59.3 is pixel column 593.
        const float unit = WIN_H / 40.0f;
        const int px = int(x * unit), py = int(WIN_H - unit + y * unit);
        return &pixels[(size_t(py) * WIN_W + px) * 3];
    }
    // The text font, from the generated data (once per program).
    static void load_fonts()
    {
        static bool loaded = false;
        if (!loaded) {
            loaded = true;
            install_generated_data();
            font_load_all();
        }
    }
    void draw()
    {
        // Magenta is none of the colours the tests look for, so a spot where nothing was drawn
        // can't pass for black, white or green.
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_set_projection(WIN_W, WIN_H, 90);
        camera_draw_trackside();
        pixels.assign(size_t(WIN_W) * WIN_H * 3, 0);
        // Rows are packed without padding, which the index calculation of three bytes per pixel
        // depends on.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIN_W, WIN_H, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    }
};

TEST_F(TracksideOverlay, LapBoxShowsTheLeadersLapAndNothingForAnEmptyOrder)
{
    rider* leader = plain_rider("7");
    // The frame is 64 units wide and the box takes the last 5, so it starts at x 59.
    const float x0 = 40.0f * WIN_W / WIN_H - 5.0f;  // the lap box's left edge
    enum { BLACK, WHITE, GREEN };
    struct {
        int entries;
        // With laps of 3 and then 4 gates, 2 gates is still lap 1. With 6 the rider is on lap 2,
        // and with 7 he has completed two laps. In a race of one lap 3 gates are enough to finish.
        int32_t gates, finish_lap;
        int upper_left, lower_left, upper_second;  // cells of the box
        const char* what;
    } cases[] = {
        {0, 0, RACE_LAP_OPEN, BLACK, BLACK, BLACK, "empty order: the ticker's black band, no box"},
        {1, 2, RACE_LAP_OPEN, GREEN, GREEN, GREEN, "first lap, green"},
        {1, 6, 2, WHITE, WHITE, WHITE, "lap 2 of 2: white"},
        {1, 7, 2, BLACK, WHITE, WHITE, "finished: chequered"},
        {1, 3, 1, BLACK, WHITE, WHITE, "one lap race finished"},
    };
    for (const auto& k : cases) {
        // Slot 4 differs from the rider's place in the order, 0, so using the place as a slot
        // number would find no rider.
        g_race.rider_table[4] = {leader, RIDER_ROBOT};
        g_race.running_order[0] = {4, k.gates, 900};
        g_race.running_order_count = k.entries;
        g_race.finish_lap = k.finish_lap;
        draw();
        // Upper left, lower left and upper second cell. A plain box has one colour at all three; a
        // chequered one has the first black and its two neighbours white.
        const unsigned char* cells[] = {at(x0 + 0.3f, -0.5f), at(x0 + 0.3f, -1.0f), at(x0 + 1.9f, -0.5f)};
        const int want[] = {k.upper_left, k.lower_left, k.upper_second};
        for (int i = 0; i < 3; i++) {
            const unsigned char* c = cells[i];
            // The limits leave room for rounding in the frame buffer. A colour that fits none of
            // the three gives -1, which matches no expected value.
            const int seen = c[0] > 200 && c[1] > 200 && c[2] > 200 ? WHITE
                             : c[0] < 30 && c[1] > 200 && c[2] < 30 ? GREEN
                             : c[0] < 30 && c[1] < 30 && c[2] < 30  ? BLACK
                                                                    : -1;
            EXPECT_EQ(seen, want[i]) << k.what << ", cell " << i << ": " << int(c[0]) << " " << int(c[1]) << " "
                                     << int(c[2]);
        }
    }
}

TEST_F(TracksideOverlay, TickerRepeatsTheEntriesAfterOneGap)
{
    g_race.rider_table[9] = {plain_rider("3"), RIDER_ROBOT};
    g_race.running_order[0] = {9, 1, 500};
    g_race.running_order_count = 1;
    // The fixture doesn't keep the clock, so it is saved here and put back at the end.
    const double kept = game_time;
    struct {
        double clock;
        // One entry and one gap make a cycle of two blocks, so the pattern has to alternate along
        // the band and change over when the ticker has moved by one block.
        bool white[3];  // the plate box of the first three blocks
        const char* what;
    } cases[] = {
        {0.0, {true, false, true}, "entry, gap, entry"},
        {2.0, {false, true, false}, "a second later the gap leads"},
        {4.0, {true, false, true}, "and round again"},
    };
    for (const auto& k : cases) {
        game_time = k.clock;
        draw();
        for (int b = 0; b < 3; b++) {
            // A block is 21.5 units wide, so the samples lie at x 4.5, 26 and 47.5. The last is
            // still left of the lap box, which starts at 59.
            const unsigned char* c = at(b * 21.5f + 4.5f, 0.25f);
            EXPECT_EQ(c[0] > 200 && c[1] > 200 && c[2] > 200, k.white[b]) << k.what << ", block " << b;
        }
    }
    game_time = kept;
}

TEST_F(TracksideOverlay, NameTagOnlineForAnotherNamedRiderOnly)
{
    // The name is drawn as text and recognised by its white pixels, so the font has to be loaded
    // first.
    load_fonts();
    g_race.running_order_count = 0;
    // The viewed rider is slot 2, whose name is set in the loop. The case with own slot 2 makes
    // him the local player.
    viewed_slot = 2;
    struct {
        int online, automatic;
        uint32_t own_slot;
        const char* name;
        bool shown;
        const char* what;
    } cases[] = {
        {1, 1, 0, "Zed Quarry", true, "online, following another rider"},
        {0, 1, 0, "Zed Quarry", false, "offline"},
        {1, 0, 0, "Zed Quarry", false, "camera steered by hand"},
        {1, 1, 2, "Zed Quarry", false, "our own rider"},
        {1, 1, 0, nullptr, false, "no name"},
        {1, 1, 0, "", false, "an empty name"},
    };
    for (const auto& k : cases) {
        // Here 7 is just a number that isn't negative, which counts as being online; the test
        // opens no socket.
        net_socket = k.online ? 7 : -1;
        trackside_auto = k.automatic;
        net_own_slot = k.own_slot;
        net_rider_info[2].name = k.name;
        draw();
        // The second text row from the bottom of a 30-row frame.
        int white = 0;
        // Pixel rows 13 to 25, counted from the bottom: 400 / 30 is 13 and 800 / 30 is 26 in whole
        // numbers.
        for (int y = WIN_H / 30; y < 2 * WIN_H / 30; y++)
            for (int x = 0; x < WIN_W; x++) {
                const unsigned char* c = &pixels[(size_t(y) * WIN_W + x) * 3];
                white += c[0] > 200 && c[1] > 200 && c[2] > 200;
            }
        // A threshold and not an exact count, so the test doesn't depend on the shapes of the
        // letters.
        EXPECT_EQ(white > 20, k.shown) << k.what << ": " << white;
    }
    // These globals aren't reset by the fixture, and a socket number left at 7 would make later
    // tests run as if online.
    net_socket = -1;
    net_own_slot = 160;
    net_rider_info[2].name = nullptr;
    viewed_slot = 0;
}

TEST_F(TracksideOverlay, FinalResultsLeadTheLapBox)
{
    g_race.rider_table[4] = {plain_rider("5"), RIDER_ROBOT};
    g_race.running_order[0] = {4, 2, 900};
    // The same rider stands in both orders with different gate counts: 2 is on lap 1, 7 is the end
    // of lap 2 and so the finish. The colour of the box then tells which order was read.
    g_race.results_order[0] = {4, 7, 900};
    g_race.results_order_count = 1;
    g_race.running_order_count = 1;
    g_race.finish_lap = 2;
    const float x0 = 40.0f * WIN_W / WIN_H - 5.0f;
    for (int final_results = 0; final_results < 2; final_results++) {
        g_race.results_final = final_results;
        draw();
        const unsigned char* c = at(x0 + 0.3f, -0.5f);
        if (final_results)
            EXPECT_TRUE(c[0] < 30 && c[1] < 30 && c[2] < 30) << "the results' leader has finished: chequered";
        else
            EXPECT_TRUE(c[0] < 30 && c[1] > 200 && c[2] < 30) << "the running order's leader is on lap 1: green";
    }
    // The results keep their own count: a final order longer than the
    // running order (here one entry against none) still has its leader.
    g_race.running_order_count = 0;
    draw();
    // The final flag is still set from the loop's last pass. The white cell is sampled because the
    // black one would look the same as the empty band when no box is drawn.
    const unsigned char* c = at(x0 + 0.3f, -1.0f);
    EXPECT_TRUE(c[0] > 200 && c[1] > 200 && c[2] > 200) << "the results' leader finished: the chequer's white cell";
}

// The race on the generated starter track from each camera: the rider's
// view from behind his head, the first-person view raised and tilted, a
// track camera aimed at him with the ticker and the lap box, the roaming
// camera and a keyframed path. The pictures go to pictures/camera_*.png.
struct CameraViews : CameraTest {
    // The track and the rider are loaded once and shared by the whole suite, so they are static;
    // SetUp checks both before a test uses them.
    static int loaded;
    static rider* r;

    static void SetUpTestSuite()
    {
        // The calls below need a current OpenGL context. A failure here just returns, and the
        // checks in SetUp then report it as a failed test.
        if (!camera_window())
            return;
        // The data has to be in place before the fonts, shaders and track are loaded from it.
        install_generated_data();
        gl_detect_caps();
        font_load_all();
        shader_build_all();
        game_window = camera_window();
        track_cameras_init();
        camera_keyframes_init();
        track_list_build();
        track_set_folder("starter");
        loaded = track_load();
        // The rider is placed at index 1, so at least two gates are needed. On return the rider
        // stays null and SetUp fails the test.
        if (!loaded || track_gate_count < 2)
            return;
        // The world comes first because the rider's bodies are created in it.
        physics_world_create();
        r = rider_create("crf450(2013)", 0, "12", nullptr, nullptr, nullptr, nullptr);
        // On the course at the second gate, facing the way riders pass it.
        const timing_gate& g = track_gates[1];
        // The turn comes before the position is read, since turning can move the frame body. A
        // gate direction of (0, 0, -1) gives atan2(0, 1) = 0, so a rider who isn't turned faces
        // -z.
        rider_rotate(r, 0, 1, 0, std::atan2(-g.direction[0], -g.direction[2]));
        const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
        const bike_info& b = r->bike;
        // The lowest point of the rear wheel: its centre less the ring and the tube. The turn
        // about the vertical axis doesn't change heights, so this figure still holds.
        const float bottom = b.rear_wheel.centre[1] - b.rear_wheel.ring_radius - b.rear_wheel.tube_radius;
        const float ground = terrain_height_at(track_terrain, g.centre[0], g.centre[2]);
        // Moves the frame by its distance to the gate in x and z, and lifts the wheel to 0.1 above
        // the ground so that it doesn't start inside the terrain.
        rider_translate(r, g.centre[0] - float(p[0]), ground - bottom + 0.1f, g.centre[2] - float(p[2]));
    }
    static void TearDownTestSuite()
    {
        if (r) {
            // The rider is freed while the world with his bodies still exists. The window is open
            // too, as it closes only after all suites, so the shaders can still be deleted.
            rider_free(r);
            r = nullptr;
            physics_world_destroy();
        }
        track_free();
        shader_delete_all();
        track_set_folder(nullptr);
        game_window = nullptr;
    }

    void SetUp() override
    {
        CameraTest::SetUp();
        ASSERT_TRUE(camera_window()) << "no OpenGL window (is DISPLAY set?)";
        ASSERT_EQ(loaded, 1);
        ASSERT_NE(r, nullptr);
        screen_state.width = WIN_W;
        screen_state.height = WIN_H;
        g_race = race_session{};
        g_race.finish_lap = g_race.halfway_lap = RACE_LAP_OPEN;
        g_race.rider_table[0] = {r, RIDER_ROBOT};
        g_race.running_order[0] = {0, 1, 300};
        g_race.running_order_count = 1;
        // Tick 640 is the middle of the keyframe path from 0 to 1280 built at the end of the test.
        g_race.tick = 640;
        viewed_slot = 0;
    }
    void TearDown() override
    {
        g_race = race_session{};
        g_race.finish_lap = g_race.halfway_lap = RACE_LAP_OPEN;
        // The sliders are global settings, so the raised and tilted view would carry over into
        // later tests.
        ui_slider_set(&cfg_first_person_height, 0);
        ui_slider_set(&cfg_first_person_angle, 0);
        CameraTest::TearDown();
    }

    // One frame of the view; the picture, saved, and how many distinct
    // colours it holds (a blank or one-colour frame has drawn nothing).
    int shoot(void (*view)(), const char* name)
    {
        truv_frame_begin(camera_window());
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        view();
        // The picture is read before the frame ends, because the back buffer's contents are no
        // longer defined once the buffers are swapped.
        std::vector<unsigned char> px(size_t(WIN_W) * WIN_H * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIN_W, WIN_H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        truv_frame_end(camera_window());
        const std::string dir = qv_test_pictures_dir();
        // An EXPECT and not an ASSERT: the fatal form returns without a value, which a function
        // returning int doesn't allow.
        EXPECT_EQ(img_write_png_rgb((dir + "/" + name).c_str(), px.data(), WIN_W, WIN_H), 1);
        // Each pixel is packed into one number, red in the high byte; (1, 2, 3) becomes 65536 +
        // 512 + 3 = 66051. The set keeps each colour once, so an untouched black frame counts as
        // 1.
        std::set<int> colours;
        for (size_t i = 0; i < px.size(); i += 3)
            colours.insert(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
        return int(colours.size());
    }
    // Static functions without arguments, so they fit the plain function pointer that shoot takes;
    // this is also why the rider has to be static.
    static void rider_view() { camera_draw_rider(r->body[RIDER_BODY_RIDER], 0); }
    static void trackside_view() { camera_draw_trackside(); }
};
int CameraViews::loaded = 0;
rider* CameraViews::r = nullptr;

TEST_F(CameraViews, EachCameraShowsTheRace)
{
    EXPECT_GT(shoot(rider_view, "camera_rider.png"), 50) << "rider camera";
    ui_slider_set(&cfg_first_person_height, 1);
    ui_slider_set(&cfg_first_person_angle, 20);
    EXPECT_GT(shoot(rider_view, "camera_first_person.png"), 50) << "first person, raised and tilted";

    // The track camera nearest the rider, snapped onto him.
    int nearest = -1;
    // The starting distance is larger than any on the track, so the first camera replaces it. With
    // no cameras the index stays -1 and the check after the loop stops the test.
    float best = 1e30f;
    const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    // A copy of the position: ODE hands out a pointer into the body, whose values change when the
    // body moves.
    const float target[3] = {float(p[0]), float(p[1]), float(p[2])}, still[3] = {0, 0, 0};
    for (int i = 0; i < track_cameras.count; i++) {
        const track_camera* c = static_cast<const track_camera*>(truv_array_at(&track_cameras, i));
        // The distance is taken on the ground plane, so a camera high on a mast isn't passed over
        // for its height.
        const float d = std::hypot(c->position[0] - target[0], c->position[2] - target[2]);
        if (d < best)
            best = d, nearest = i;
    }
    ASSERT_GE(nearest, 0) << "the starter track has cameras";
    trackside_auto = 1;
    trackside_camera = nearest;
    std::vector<float> ch(CTL_CHANNELS, 0.0f);
    // The camera is aimed in place in the list, because the trackside view draws from the entry
    // selected by its index.
    camera_aim_chase(static_cast<track_camera*>(truv_array_at(&track_cameras, nearest)), ch.data(), target, still, 1);
    EXPECT_GT(shoot(trackside_view, "camera_trackside.png"), 50) << "track camera";

    // The roaming camera behind and above the rider, turned toward him.
    trackside_camera = -1;
    roaming_camera.position[0] = target[0] + 30;
    roaming_camera.position[1] = target[1] + 12;
    roaming_camera.position[2] = target[2] + 30;
    // Automatic aiming is still on from the track camera, so the snap turns the roaming camera to
    // the rider; its position has to be set before this.
    camera_aim_chase(nullptr, ch.data(), target, still, 1);
    EXPECT_GT(shoot(trackside_view, "camera_roaming.png"), 50) << "roaming camera";

    // A path of two keyframes at the roaming camera and beside the rider.
    keycam_mode = 1;
    camera_keyframes.count = 0;
    // Uses the same half-angle product as from_yaw_pitch, with the camera's own position. The
    // result is a copy, so the roaming camera can be moved afterwards without changing the key.
    auto key_at = [](const track_camera& c, int32_t tick) {
        const float cy = std::cos(c.yaw / 2), sy = std::sin(c.yaw / 2), cp = std::cos(c.pitch / 2),
                    sp = std::sin(c.pitch / 2);
        return camera_keyframe{
            {c.position[0], c.position[1], c.position[2]}, {cy * sp, sy * cp, -sy * sp, cy * cp}, 70, tick};
    };
    // Taken before the roaming camera moves on, as the second key is made from the same camera at
    // its new place.
    const camera_keyframe a = key_at(roaming_camera, 0);
    roaming_camera.position[0] = target[0] - 20;
    roaming_camera.position[2] = target[2] + 10;
    camera_aim_chase(nullptr, ch.data(), target, still, 1);
    const camera_keyframe b = key_at(roaming_camera, 1280);
    // Added in rising tick order, 0 and then 1280, like the keyframes in the path tests above.
    truv_array_append(&camera_keyframes, &a);
    truv_array_append(&camera_keyframes, &b);
    EXPECT_GT(shoot(trackside_view, "camera_keyframes.png"), 50) << "keyframed path, halfway";
}

}  // namespace
