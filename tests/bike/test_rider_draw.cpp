// Drawing a rider from the generated data in a real window: his bodies stay
// bit for bit as the physics left them (a crouch over the bar is drawn
// leaning back), each view mode draws the parts it should, the texture
// binding picks the shader slot for the maps given, the debug markers show
// from above and below, the texture names come from the cache, and a
// picture of the rider goes to pictures/rider_draw.png (crouched over the
// bar: rider_draw_crouched.png).
#include "bike/rider.h"
#include "bike/rider_draw.h"
#include "core/font.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/shader.h"
#include "core/shape.h"
#include "core/tex_manager.h"
#include "physics_fixture.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"
#include "track/line_store.h"
#include "track/track_lighting.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Draws a generated rider in an OpenGL window and judges the result by the bytes of his physics
// bodies, the GL state left behind, triangle counts and pixels read back. draw_window opens the
// window and builds the fonts and shaders once, on first use, and the tests share them through
// rider_draw_environment. The fixture makes a new rider for each test and puts the changed globals
// back afterwards. A drawing test calls look_at_rider, which clears the window, sets the camera
// and moves scene_eye, then rider_draw, and then inspects what came out.
const int WIN_W = 480, WIN_H = 360;

// Keeps the window and the shader result in static members, so tests and draw_window reach them
// without an instance.
class rider_draw_environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // The programs belong to the window's GL context, so they must go before it is closed.
        shader_delete_all();
        truv_gl_window_close(win);
        win = nullptr;
    }
    static window* win;
    // What shader_build_all returned. Zero means no usable programs, and the shader cases are then
    // skipped.
    static int shaders;
};
window* rider_draw_environment::win = nullptr;
int rider_draw_environment::shaders = 0;

// Returns the shared window, or null if it could not be opened.
window* draw_window()
{
    // Set before the attempt, so a failed opening is not repeated: each later test gets null at
    // once.
    static bool tried = false;
    if (!tried) {
        tried = true;
        install_generated_data();
        window* w = truv_gl_window_open("rider draw test", WIN_W, WIN_H, 32, 8, 24, 0, 0);
        if (!w)
            return nullptr;
        // Stored and registered only once the window is open, so the teardown has a window to
        // close.
        rider_draw_environment::win = w;
        ::testing::AddGlobalTestEnvironment(new rider_draw_environment);
        // Queries the current GL context and so has to follow the opening of the window.
        gl_detect_caps();
        font_load_all();
        rider_draw_environment::shaders = shader_build_all();
        track_lighting_defaults();
    }
    return rider_draw_environment::win;
}

// Everything the physics keeps of the seven bodies, as bytes.
std::vector<unsigned char> body_bytes(const rider* r)
{
    std::vector<unsigned char> out;
    // Appends raw bytes instead of numbers, so a change in the last bit, or of 0 to -0, makes two
    // snapshots differ.
    auto add = [&](const dReal* p, int n) {
        const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
        out.insert(out.end(), b, b + n * sizeof(dReal));
    };
    for (dBodyID b : r->body) {
        add(dBodyGetPosition(b), 3);
        // The library keeps a rotation as three rows of four, the fourth being padding, hence 12
        // values and not 9.
        add(dBodyGetRotation(b), 12);
        add(dBodyGetQuaternion(b), 4);
        add(dBodyGetLinearVel(b), 3);
        add(dBodyGetAngularVel(b), 3);
    }
    return out;
}

// Turns a point given in the body's own frame into world coordinates, narrowed to float.
void world(dBodyID b, const float p[3], float out[3])
{
    dVector3 w;
    dBodyGetRelPointPos(b, p[0], p[1], p[2], w);
    for (int k = 0; k < 3; k++)
        out[k] = float(w[k]);
}

// How far the chest is from the bar, as the drawing measures it.
float chest_to_bar(const rider* r)
{
    // With x set to 0 both points lie in the middle plane of their body, so the distance ignores
    // how far the shoulder and the grip sit to the side. The shoulder is fixed to the rider body,
    // the grip to the upper fork.
    const float s[3] = {0, r->bike.shoulder[0][1], r->bike.shoulder[0][2]};
    const float g[3] = {0, r->bike.grip[0][1], r->bike.grip[0][2]};
    float a[3], b[3];
    world(r->body[RIDER_BODY_RIDER], s, a);
    world(r->body[RIDER_BODY_FORK_UPPER], g, b);
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Triangles of the lit meshes of a model's first level.
int lit_triangles(const model* m)
{
    // Stops at the first environment-mapped mesh, so it relies on the lit meshes coming first in
    // the list. A null model counts as 0.
    int n = 0;
    for (const model* mesh = m; mesh && mesh->shininess != MODEL_SHININESS_ENV; mesh = mesh->next)
        n += mesh->triangle_count;
    return n;
}

class RiderDraw : public ::testing::Test {
protected:
    // Copied when the fixture is constructed, before SetUp changes anything, and written back in
    // TearDown.
    settings saved = g_settings;
    rider* r = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(draw_window()) << "no OpenGL window (is DISPLAY set?)";
        // A plain starting point: fixed-function drawing, no reflection pass and no debug output.
        // Tests switch on what they need.
        g_settings.shaders_on = 0;
        g_settings.reflections = 0;
        g_settings.verbose = 0;
        g_settings.lod_scale = 1;
        g_settings.lod_bias = 0;
        r = rider_create("crf450(2013)", 0, "42", nullptr, nullptr, nullptr, nullptr);
        // Turned a little, as a rider never stands exactly square.
        rider_rotate(r, 0.3f, 1.0f, 0.2f, 0.7f);
        const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
        for (int k = 0; k < 3; k++)
            scene_eye[k] = float(p[k]);
    }
    void TearDown() override
    {
        rider_free(r);
        g_settings = saved;
        // The bound program and the alpha are not part of g_settings, so they are put back
        // separately; otherwise a faded rider would carry over into the next test.
        shader_use(SHADER_FIXED);
        rider_draw_alpha = 1.0f;
    }

    // The rider body moved toward the bar until the chest is `gap` from it.
    void crouch(float gap)
    {
        // Each step covers a twentieth of the way left, so the distance shrinks by a factor of
        // 0.95: from 2 to below 0.6 takes 24 steps. Only the position changes, not the rotation.
        // The limit of 200 ends the loop for a gap it cannot reach, such as 0.
        for (int i = 0; i < 200 && chest_to_bar(r) > gap; i++) {
            const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_RIDER]);
            const float s[3] = {0, r->bike.shoulder[0][1], r->bike.shoulder[0][2]};
            const float g[3] = {0, r->bike.grip[0][1], r->bike.grip[0][2]};
            float a[3], b[3];
            world(r->body[RIDER_BODY_RIDER], s, a);
            world(r->body[RIDER_BODY_FORK_UPPER], g, b);
            // p points into the body itself, but all three new coordinates are worked out before
            // the call overwrites them.
            dBodySetPosition(r->body[RIDER_BODY_RIDER], p[0] + (b[0] - a[0]) * 0.05, p[1] + (b[1] - a[1]) * 0.05,
                             p[2] + (b[2] - a[2]) * 0.05);
        }
    }

    // A view of the rider from the front left and above.
    void look_at_rider()
    {
        glViewport(0, 0, WIN_W, WIN_H);
        glClearColor(0.3f, 0.45f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // 1.2 by 0.9 at the near plane is 4:3, the shape of the 480 by 360 window, so nothing is
        // stretched.
        glFrustum(-0.6, 0.6, -0.45, 0.45, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const dReal* c = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
        // Nine units to the left, four up and eight ahead of the frame, which faces roughly -z.
        const float eye[3] = {float(c[0]) - 9, float(c[1]) + 4.0f, float(c[2]) - 8};
        // The view direction, aimed 1.2 above the frame's centre so that the rider sits in the
        // picture as well as the bike.
        float f[3] = {float(c[0]) - eye[0], float(c[1]) + 1.2f - eye[1], float(c[2]) - eye[2]};
        float l = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        for (float& v : f)
            v /= l;
        // The cross product of the view direction and world up, giving the camera's right. It
        // would vanish for a view straight up or down, which the fixed eye offset rules out.
        float s[3] = {-f[2], 0, f[0]};
        float sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
        s[0] /= sl;
        s[2] /= sl;
        // Right cross forward: the camera's true up, already of unit length because the two are
        // perpendicular unit vectors.
        const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
        // OpenGL reads this column by column, so right, up and minus forward form the rows. The
        // move to the eye is multiplied on afterwards.
        const float m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
        glLoadMatrixf(m);
        glTranslatef(-eye[0], -eye[1], -eye[2]);
        const float sun[4] = {-0.4f, 0.8f, -0.45f, 0};
        // The fourth component of 0 makes it a direction, and GL transforms it by the matrix
        // current at this call. It has to follow the camera setup to stay fixed in the world.
        glLightfv(GL_LIGHT0, GL_POSITION, sun);
        glEnable(GL_LIGHT0);
        glEnable(GL_DEPTH_TEST);
        // Lets fragments of equal depth through, which a second pass over the same triangles
        // needs.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        // The drawing is given its eye position separately from the matrix, so the two are kept in
        // step here.
        std::copy(eye, eye + 3, scene_eye);
    }

    static std::vector<unsigned char> read_window()
    {
        std::vector<unsigned char> px(size_t(WIN_W) * WIN_H * 3);
        // Rows without padding, so the buffer size above is right for any width.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIN_W, WIN_H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    // Pixels that are not the clear colour (the corner's).
    static int covered(const std::vector<unsigned char>& px)
    {
        // Takes the first pixel, a corner of the window, as background, so the rider must not
        // reach that corner.
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 3)
            n += !(px[i] == px[0] && px[i + 1] == px[1] && px[i + 2] == px[2]);
        return n;
    }
};

// Drawing must be free of side effects on the simulation. The rider is crouched first because that
// is the case in which he is drawn in a different pose from his physics.
TEST_F(RiderDraw, LeavesTheBodiesBitForBitInEveryMode)
{
    crouch(0.6f);
    ASSERT_LT(chest_to_bar(r), 1.25f) << "the fixture crouches the rider over the bar, so he is drawn leaning back";
    // A robot line for the debug markers.
    line_point points[3] = {{0, 1, 0, 10, 0}, {5, 1, 5, -1, 0}, {10, 1, 0, 3, 0}};
    // Three points with the middle one as the current index, so the line has a neighbour on either
    // side of it.
    for (const line_point& p : points)
        truv_array_append(&r->robot_line, &p);
    r->point_index = 1;
    // The handle is checked as well as the contents: another body with the same values in its
    // place would pass the byte comparison.
    dBodyID const rider_body = r->body[RIDER_BODY_RIDER];

    const std::vector<unsigned char> before = body_bytes(r);
    struct {
        int mode, crashed, shaders, verbose, reflections;
    } cases[] = {
        {0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}, {2, 0, 0, 2, 1}, {2, 1, 0, 0, 0},
        {0, 0, 1, 0, 1}, {1, 1, 1, 0, 1}, {2, 0, 1, 2, 1},
    };
    for (const auto& c : cases) {
        if (c.shaders && !rider_draw_environment::shaders)
            continue;
        g_settings.shaders_on = c.shaders;
        g_settings.verbose = c.verbose;
        g_settings.reflections = c.reflections;
        // Any nonzero counter means crashed; the modes draw different parts then.
        r->crash_counter = c.crashed ? 300 : 0;
        look_at_rider();
        rider_draw(r, c.mode, scene_eye);
        EXPECT_EQ(r->body[RIDER_BODY_RIDER], rider_body) << "mode " << c.mode;
        EXPECT_TRUE(body_bytes(r) == before) << "mode " << c.mode << ", shaders " << c.shaders;
        // The state rider_draw leaves behind in each mode: lighting off, and blending on with both
        // factors GL_ONE, which adds to what is there. Whatever is drawn next has to set its own
        // state.
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "mode " << c.mode;
        EXPECT_TRUE(glIsEnabled(GL_BLEND)) << "mode " << c.mode;
        GLint src, dst;
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ONE);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "mode " << c.mode;
    }
    // Back to the plain settings for the picture; the rider is still crouched.
    g_settings.shaders_on = g_settings.verbose = g_settings.reflections = 0;
    r->crash_counter = 0;
    look_at_rider();
    rider_draw(r, 0, scene_eye);
    const std::string dir = qv_test_pictures_dir();
    EXPECT_EQ(img_write_png_rgb((dir + "/rider_draw_crouched.png").c_str(), read_window().data(), WIN_W, WIN_H), 1);
}

TEST_F(RiderDraw, EachViewModeDrawsItsParts)
{
    // A missing model would count as 0 triangles below and let its case pass without showing
    // anything.
    ASSERT_TRUE(r->body_fp_model && r->head_model && r->plate_model);
    // Counted from the loaded models, so the expected sums follow the data when it changes.
    const int F = lit_triangles(r->frame_model), FU = lit_triangles(r->fork_upper_model),
              FL = lit_triangles(r->fork_lower_model), S = lit_triangles(r->swingarm_model),
              W1 = lit_triangles(r->front_wheel_model), W2 = lit_triangles(r->rear_wheel_model),
              B = lit_triangles(r->body_model), BF = lit_triangles(r->body_fp_model), H = lit_triangles(r->head_model),
              P1 = lit_triangles(r->front_plate_model), P2 = lit_triangles(r->side_plates_model),
              P3 = lit_triangles(r->plate_model);
    // The parts drawn in every mode. The swingarm and rear wheel are left out since modes 1 and 2
    // draw them only after a crash.
    const int bike = F + FU + FL + W1 + P1 + P2;
    model* const fp_model = r->body_fp_model;
    struct {
        int mode, crashed;
        bool fp_model;
        int triangles;
        const char* what;
    } cases[] = {
        {0, 0, true, bike + S + W2 + B + H + P3, "from outside: everything"},
        {1, 0, true, bike, "own rider hidden: no body, head, back plate, swingarm or rear wheel"},
        {1, 1, true, bike + S + W2, "own rider hidden, crashed: the whole bike"},
        {2, 0, true, bike + BF, "own rider shown: the first-person body"},
        {2, 1, true, bike + S + W2 + BF, "own rider shown, crashed"},
        {2, 0, false, bike + B, "no first-person model: the body"},
    };
    for (const auto& c : cases) {
        r->crash_counter = c.crashed ? 100 : 0;
        // Taking the pointer away forces the fallback to the ordinary body model in the last case.
        r->body_fp_model = c.fp_model ? fp_model : nullptr;
        look_at_rider();
        // Close enough that every part draws its first level.
        const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
        // Replaces the eye that look_at_rider has just set; the camera matrix stays as it was.
        for (int k = 0; k < 3; k++)
            scene_eye[k] = float(p[k]);
        // The counter adds up over draws, so it is cleared directly before the one being measured.
        model_triangles_drawn = 0;
        rider_draw(r, c.mode, scene_eye);
        EXPECT_EQ(model_triangles_drawn, c.triangles) << c.what;
    }
    // Puts the pointer back so the rider is complete again when TearDown frees him.
    r->body_fp_model = fp_model;
}

TEST_F(RiderDraw, PictureOfARider)
{
    look_at_rider();
    rider_draw(r, 0, scene_eye);
    const std::vector<unsigned char> outside = read_window();
    // Clears the window and sets the same camera again, so the frames differ only by what
    // rider_draw puts in them.
    look_at_rider();
    rider_draw(r, 1, scene_eye);
    const std::vector<unsigned char> hidden = read_window();
    // One fiftieth of the window is 3456 of its 172800 pixels.
    EXPECT_GT(covered(outside), WIN_W * WIN_H / 50) << "the rider and his bike fill part of the view";
    EXPECT_LT(covered(hidden), covered(outside)) << "mode 1 leaves the rider out";

    // Not reset here; TearDown puts the alpha back to 1.
    rider_draw_alpha = 0.5f;
    look_at_rider();
    rider_draw(r, 0, scene_eye);
    const std::vector<unsigned char> faded = read_window();
    EXPECT_NE(faded, outside) << "a faded rider lets the background through";

    const std::string dir = qv_test_pictures_dir();
    EXPECT_EQ(img_write_png_rgb((dir + "/rider_draw.png").c_str(), outside.data(), WIN_W, WIN_H), 1);
}

TEST_F(RiderDraw, BindingPicksTheSlotForTheMapsGiven)
{
    if (!rider_draw_environment::shaders)
        GTEST_SKIP() << "no shader programs on this driver";
    g_settings.shaders_on = 1;
    GLuint tex[4];
    // Names without images are enough, since the test looks at bindings and never draws with them.
    glGenTextures(4, tex);
    const texture_id d = texture_id(tex[0]), n = texture_id(tex[1]), s = texture_id(tex[2]);
    // Leaves the unit it asked about active. That is why the loop checks the active unit before
    // using it and selects unit 0 again at the end.
    auto bound = [](GLenum unit) {
        gl_ext.glActiveTextureARB(unit);
        GLint t = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &t);
        return t;
    };
    auto unit_enabled = [](GLenum unit) {
        gl_ext.glActiveTextureARB(unit);
        return glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    };
    // on1 and on2 are the textures expected on units 1 and 2, where 0 means nothing bound and
    // texturing disabled on that unit.
    struct {
        texture_id normal, spec;
        int slot;
        texture_id on1, on2;
        const char* what;
    } cases[] = {
        {n, s, SHADER_NORM_SPEC_LIT, n, s, "both maps"},
        {n, 0, SHADER_NORM_LIT, n, 0, "a normal map"},
        {0, s, SHADER_LIT, 0, 0, "a specular map alone is not used"},
        {0, 0, SHADER_LIT, 0, 0, "no maps"},
    };
    // The order helps: the first case binds both maps, so the later ones also show that maps left
    // from an earlier call are taken off.
    for (const auto& c : cases) {
        rider_draw_bind3(d, c.normal, c.spec);
        GLint active = 0, program = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        EXPECT_EQ(active, GL_TEXTURE0_ARB) << c.what;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        EXPECT_EQ(GLhandleARB(program), shader_program(c.slot)) << c.what;
        EXPECT_EQ(bound(GL_TEXTURE0_ARB), d) << c.what;
        EXPECT_EQ(bound(GL_TEXTURE1_ARB), c.on1) << c.what;
        EXPECT_EQ(bound(GL_TEXTURE2_ARB), c.on2) << c.what;
        EXPECT_EQ(unit_enabled(GL_TEXTURE1_ARB), c.on1 != 0) << c.what;
        EXPECT_EQ(unit_enabled(GL_TEXTURE2_ARB), c.on2 != 0) << c.what;
        gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    // The counterpart for the environment programs: a normal map goes on unit 1 and selects
    // SHADER_NORM_ENV, while 0 empties the unit and selects SHADER_ENV.
    rider_draw_bind2(n);
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(GLhandleARB(program), shader_program(SHADER_NORM_ENV));
    EXPECT_EQ(bound(GL_TEXTURE1_ARB), n);
    rider_draw_bind2(0);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(GLhandleARB(program), shader_program(SHADER_ENV));
    EXPECT_EQ(bound(GL_TEXTURE1_ARB), 0);
    gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);

    // Without shaders only the diffuse texture changes.
    shader_use(SHADER_FIXED);
    g_settings.shaders_on = 0;
    // Both maps are passed on purpose: with shaders off they must be ignored, leaving no program
    // in use and unit 1 empty.
    rider_draw_bind3(texture_id(tex[3]), n, s);
    rider_draw_bind2(n);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);
    EXPECT_EQ(bound(GL_TEXTURE0_ARB), texture_id(tex[3]));
    EXPECT_EQ(bound(GL_TEXTURE1_ARB), 0);
    gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    // Deleting a texture also unbinds it in the current context, so none of these stays bound for
    // a later test.
    glDeleteTextures(4, tex);
}

// Draws one marker flat to the view from either side with back faces culled. A marker with faces
// wound one way only would vanish in one of the two passes.
TEST_F(RiderDraw, MarkersShowFromAboveAndBelow)
{
    for (int from_above = 0; from_above < 2; from_above++) {
        glViewport(0, 0, WIN_W, WIN_H);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Four units across the window each way, with the marker at the centre.
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Eye looking down -y (from above) or up +y (from below).
        const float down[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        const float up[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
        glLoadMatrixf(from_above ? down : up);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        // Without a depth test the order of drawing alone decides what lies on top.
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        const float p[3] = {0, 0, 0}, colour[3] = {1, 0, 0};
        // rider_draw_marker only issues vertices, so the caller opens and closes the GL_QUADS
        // block, and state changes belong outside it.
        glBegin(GL_QUADS);
        rider_draw_marker(p, colour, 0.25f);
        glEnd();
        const std::vector<unsigned char> px = read_window();
        // Maps -2 to 2 onto the window, with row 0 at the bottom as glReadPixels delivers it: y =
        // 0 falls on row 180.
        auto pixel = [&](float x, float y) {
            const int i = int((x + 2) / 4 * WIN_W), j = int((y + 2) / 4 * WIN_H);
            return &px[(size_t(j) * WIN_W + i) * 3];
        };
        // Measured from the marker's centre, the colour must show near 0, black must reach past
        // 1.3 and the white background must be back by 1.8.
        const unsigned char* centre = pixel(0.1f, 0.1f);
        const unsigned char* ring = pixel(1.3f, 0.2f);
        const unsigned char* outside = pixel(1.8f, 0.0f);
        const char* what = from_above ? "from above" : "from below";
        EXPECT_EQ(centre[0], 255) << what;
        EXPECT_EQ(centre[1], 0) << what;
        EXPECT_EQ(ring[0], 0) << what << ": the black square";
        EXPECT_EQ(outside[0], 255) << what;
        EXPECT_EQ(outside[1], 255) << what;
    }
    glDisable(GL_CULL_FACE);
}

TEST_F(RiderDraw, TextureNamesComeFromTheCache)
{
    // Comes first because EXPECT_STREQ also accepts two null pointers, which would hide a missing
    // name.
    ASSERT_NE(rider_get_body_texture_name(r), nullptr);
    EXPECT_STREQ(rider_get_body_texture_name(r), tex_name(r->body_texture));
    EXPECT_STREQ(rider_get_helmet_texture_name(r), tex_name(r->helmet_texture));
    EXPECT_STREQ(rider_get_bike_texture_name(r), tex_name(r->bike_texture));
    EXPECT_STREQ(rider_get_wheels_texture_name(r), tex_name(r->wheels_texture));
    // A file name starting with '@' is expected back exactly as the bike data has it; any other
    // bike gives the cache's name.
    EXPECT_STREQ(rider_get_bike_texture_name(r),
                 r->bike.bike_texture_file[0] == '@' ? r->bike.bike_texture_file : tex_name(r->bike_texture));
    const texture_id kept = r->wheels_texture;
    // Id 0 stands for no texture and must give null instead of a name. The real id is put back
    // before the rider is freed.
    r->wheels_texture = 0;
    EXPECT_EQ(rider_get_wheels_texture_name(r), nullptr) << "no texture";
    r->wheels_texture = kept;
}

}  // namespace
