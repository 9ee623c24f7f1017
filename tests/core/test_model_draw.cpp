/*
 * Checks model drawing from the choice of a detail level to pixels read back. The first fixture
 * writes short model texts to a file, loads them and inspects the arrays or export they lead to,
 * without opening a window. The second inherits it and adds one OpenGL window that its whole suite
 * shares, so GL state set in one test is still there in the next. Settings, the eye position, the
 * hooks and the drawn-vertex and drawn-triangle counters are globals too: tests set them before a
 * draw and read them after it.
 */
#include "core/core_hooks.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/shader.h"
#include "core/tex_upload.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/platform/window_test_helpers.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace {

class ModelDrawTest : public ::testing::Test {
protected:
    // GoogleTest runs this even after an ASSERT has left a test early, so a changed setting or eye
    // position does not reach the next test. The scale goes back to 1, not 0, because the level
    // choice multiplies the distance by it.
    void TearDown() override
    {
        g_settings.lod_bias = 0.0f;
        g_settings.lod_scale = 1.0f;
        g_settings.shaders_on = 0;
        g_settings.immediate_mode = 0;
        scene_eye[0] = scene_eye[1] = scene_eye[2] = 0.0f;
    }
    // Writes the same file on each call, so one text replaces the one before. The tests stop on a
    // null result and release the model with model_free_meshes before loading another.
    model* load(const std::string& text)
    {
        std::string path = qv_test_dir() + "/draw.zm";
        qv_test_write_file(path, text);
        return model_load(path.c_str());
    }
};

TEST_F(ModelDrawTest, LevelOfDetailChoice)
{
    // The chain is linked by hand and needs no file. Zero initialisation gives the last level a
    // null next_lod, which ends the walk.
    model base = {}, near_level = {}, far_level = {};
    base.next_lod = &near_level;
    near_level.lod_distance = 2.0f;
    near_level.next_lod = &far_level;
    far_level.lod_distance = 8.0f;
    // A level is taken from its own distance on: 2.0 already gives near_level and 8.0 far_level,
    // while 7.9 does not. Bias is added and scale multiplies: 7.0 + 1 reaches 8, 4.5 + 1 stays
    // below it, and 1.0 * 2 reaches 2.
    struct {
        float distance, bias, scale;
        model* expect;
    } cases[] = {
        {1.0f, 0, 1, &base},       {2.0f, 0, 1, &near_level}, {7.9f, 0, 1, &near_level}, {8.0f, 0, 1, &far_level},
        {0.0f, 10, 1, &far_level}, {1.0f, 0, 2, &near_level}, {4.5f, 1, 1, &near_level}, {7.0f, 1, 1, &far_level},
    };
    for (const auto& c : cases) {
        g_settings.lod_bias = c.bias;
        g_settings.lod_scale = c.scale;
        // The eye is as high as the model, so the distance is the z difference alone. If the eye
        // were ignored, the first row would measure sqrt(9 + 1), about 3.16, and choose near_level
        // instead of base.
        scene_eye[1] = 3.0f;
        const float position[3] = {0.0f, 3.0f, c.distance};
        EXPECT_EQ(model_choose_lod(&base, position), c.expect)
            << "distance " << c.distance << " bias " << c.bias << " scale " << c.scale;
    }
}

// Two bones: bone 0 turns a quarter about z around (1, 0, 0) and moves by
// (0, 0, 5); bone 1 stays. d = (1, 2, 3) - (1, 0, 0) = (0, 2, 3); d·M =
// (-2, 0, 3); plus t: (-2, 0, 8). Half of each: (-0.5, 1, 5.5). The normal
// (1, 0, 0) turns to (0, 1, 0); half of each, normalised: (0.707, 0.707, 0).
TEST_F(ModelDrawTest, SkinningOnTheProcessor)
{
    // After the header come one vertex and no triangles: position, normal, texture coordinates,
    // then one weight for each of the two bones.
    model* m = load("ZM2 2 rig\n16 1 1 1 1 1 0\n1 2 3 1 0 0 0 0 0.5 0.5\n");
    ASSERT_NE(m, nullptr);
    const float centres[6] = {1, 0, 0, 0, 0, 0};
    const float translations[6] = {0, 0, 5, 0, 0, 0};
    // Nine floats in rows for each bone, applied to row vectors: the rows (0, 1, 0), (-1, 0, 0),
    // (0, 0, 1) send x to y and y to -x.
    const float rotations[18] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};

    // The arrays hold two bones, so a count of 3 that differs from the rig's must be refused
    // before they are read.
    model_skin(m, centres, translations, rotations, 3);
    EXPECT_FLOAT_EQ(m->positions[0], 1.0f) << "bone count differs: nothing";
    g_settings.shaders_on = 1;
    model_skin(m, centres, translations, rotations, 2);
    EXPECT_FLOAT_EQ(m->positions[0], 1.0f) << "the shaders skin";
    g_settings.shaders_on = 0;

    model_skin(m, centres, translations, rotations, 2);
    EXPECT_FLOAT_EQ(m->positions[0], -0.5f);
    EXPECT_FLOAT_EQ(m->positions[1], 1.0f);
    EXPECT_FLOAT_EQ(m->positions[2], 5.5f);
    // The blend alone would leave (0.5, 0.5, 0), which is about 0.707 long; lighting needs the
    // length brought back to 1.
    EXPECT_NEAR(m->normals[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(m->normals[1], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(m->normals[2], 0.0f, 1e-6f);
    // The model text gives no tangents, so only their unit length after the blend is checked, not
    // a direction.
    float len =
        std::sqrt(m->tangents[0] * m->tangents[0] + m->tangents[1] * m->tangents[1] + m->tangents[2] * m->tangents[2]);
    EXPECT_NEAR(len, 1.0f, 1e-6f);
    // Skinning again starts from the bind pose, not from the last result.
    model_skin(m, centres, translations, rotations, 2);
    // Starting from the last result would move the x of bone 0 to -1 and leave that of bone 1 at
    // -0.5, which blends to -0.75.
    EXPECT_FLOAT_EQ(m->positions[0], -0.5f);
    model_free_meshes(m);

    // One bone, identity: p - c + t.
    m = load("ZM2 1 rig\n16 1 1 1 1 1 0\n1 2 3 0 1 0 0 0 1\n");
    ASSERT_NE(m, nullptr);
    const float c1[3] = {1, 1, 1}, t1[3] = {10, 20, 30}, r1[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    model_skin(m, c1, t1, r1, 1);
    // With no rotation, (1, 2, 3) - (1, 1, 1) + (10, 20, 30) gives (10, 21, 32). The three
    // differing offsets would show a mixed-up axis.
    EXPECT_FLOAT_EQ(m->positions[0], 10.0f);
    EXPECT_FLOAT_EQ(m->positions[1], 21.0f);
    EXPECT_FLOAT_EQ(m->positions[2], 32.0f);
    model_free_meshes(m);
}

TEST_F(ModelDrawTest, ReflectionCoordinates)
{
    // The shininess of -1 makes this an environment mesh. Its one vertex lies at the origin with
    // its normal along +y.
    model* m = load("ZM1\n-1 1 1 1 1 1 0\n0 0 0 0 1 0 0 0\n");
    ASSERT_NE(m, nullptr);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float origin[3] = {0, 0, 0};
    // The reflected direction sets how far the coordinates lie from the centre (0.5, 0.5): 0 for
    // straight up, 0.25 for level, 0.5 for straight down. Straight up and straight down have no
    // sideways part, and an eye on the vertex has no direction at all, so dividing by those
    // lengths would give NaN. These rows pin the fallback, which lies towards +u where the
    // distance is not 0.
    struct {
        float eye[3];
        float u, v;
        const char* what;
    } cases[] = {
        {{0, 5, 0}, 0.5f, 0.5f, "seen from above, straight up: the centre"},
        {{0, -5, 0}, 1.0f, 0.5f, "seen from below, straight down: the rim"},
        {{-5, 0, 0}, 0.75f, 0.5f, "along the surface: the horizon ring"},
        {{0, 0, 0}, 0.75f, 0.5f, "the eye on the vertex"},
    };
    for (const auto& c : cases) {
        // The same model is used for each eye and its texcoords are overwritten, so a result may
        // not depend on the coordinates left by the row before.
        model_env_coords(m, c.eye, origin, identity);
        EXPECT_FALSE(std::isnan(m->texcoords[0]) || std::isnan(m->texcoords[1])) << c.what;
        EXPECT_NEAR(m->texcoords[0], c.u, 1e-6f) << c.what;
        EXPECT_NEAR(m->texcoords[1], c.v, 1e-6f) << c.what;
    }
    model_free_meshes(m);
}

TEST_F(ModelDrawTest, PovRayMesh)
{
    // This form has no ZM tag: the first line holds just the vertex and triangle counts. The last
    // vertex has v = 0.25 so that the export can show what happens to a value other than 0 and 1.
    model* m = load("4 2\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n1 1 0 0 0 1 1 1\n0 1 0 0 0 1 0 0.25\n0 1 2\n0 2 3\n");
    ASSERT_NE(m, nullptr);
    std::string path = qv_test_dir() + "/mesh.pov";
    stream* s = fs_open(path.c_str(), "wb");
    ASSERT_NE(s, nullptr);
    model_write_pov(m, s);
    // The stream has to be closed before the file is read back, or buffered text might not have
    // reached it.
    ASSERT_EQ(fs_close(s), 1);
    // Between the model text and the export v becomes 1 - v, so 0.25 comes out as 0.750000. The
    // last entry of each list carries no comma.
    EXPECT_EQ(qv_test_read_file(path), "mesh2 {\n"
                                       "\tvertex_vectors {\n\t\t4\n"
                                       "\t\t<0.000000,0.000000,0.000000>,\n"
                                       "\t\t<1.000000,0.000000,0.000000>,\n"
                                       "\t\t<1.000000,1.000000,0.000000>,\n"
                                       "\t\t<0.000000,1.000000,0.000000>\n"
                                       "\t}\n\tnormal_vectors {\n\t\t4\n"
                                       "\t\t<0.000000,0.000000,1.000000>,\n"
                                       "\t\t<0.000000,0.000000,1.000000>,\n"
                                       "\t\t<0.000000,0.000000,1.000000>,\n"
                                       "\t\t<0.000000,0.000000,1.000000>\n"
                                       "\t}\n\tuv_vectors {\n\t\t4\n"
                                       "\t\t<0.000000,1.000000>,\n"
                                       "\t\t<1.000000,1.000000>,\n"
                                       "\t\t<1.000000,0.000000>,\n"
                                       "\t\t<0.000000,0.750000>\n"
                                       "\t}\n\tface_indices {\n\t\t2\n"
                                       "\t\t<0,1,2>,\n"
                                       "\t\t<0,2,3>\n"
                                       "\t}\n}\n");
    model_free_meshes(m);
}

// With an OpenGL context: which meshes each pass draws, the lighting a
// self-lit mesh leaves behind, and pixels of a drawn model.
class ModelGlTest : public ModelDrawTest {
protected:
    // Runs once before the suite's first test. The window comes first because gl_detect_caps needs
    // a current OpenGL context to query.
    static void SetUpTestSuite()
    {
        w = truv_gl_window_open("Models", 64, 64, 24, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr);
        gl_detect_caps();
    }
    static void TearDownTestSuite() { truv_gl_window_close(w); }
    // Opened and closed with the suite and used by its tests in turn, so no single test may close
    // it.
    static window* w;
};
window* ModelGlTest::w;

// The text of one mesh: shininess, alpha, red, green, blue, the two counts, then the vertices and
// one triangle. The vertices lie in a row on the x axis, so the triangle has no area and only
// serves the counters. At least three vertices are needed, as the triangle names 0, 1 and 2.
std::string block(float shininess, int vertices)
{
    std::string out = std::to_string(shininess) + " 0.5 0.25 0.5 1 " + std::to_string(vertices) + " 1\n";
    for (int i = 0; i < vertices; i++)
        out += std::to_string(i) + " 0 0 0 0 1 0 0\n";
    return out + "0 1 2\n";
}

TEST_F(ModelGlTest, LitAndEnvironmentPasses)
{
    // Each mesh has its own number of vertices, so a sum tells which ones were drawn. The lit mesh
    // of 6 after the environment mesh shows where a pass stops: it is counted in neither pass.
    model* m = load("ZM1\n" + block(16, 3) + block(8, 4) + block(-1, 5) + block(16, 6));
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->display_list, 0u) << "lit meshes get a list once GL is there";
    EXPECT_EQ(m->next->next->display_list, 0u) << "without shaders the environment mesh is drawn directly";
    const float eye[3] = {0, 0, 5}, at[3] = {0, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The counters add up over draws and are set back before a pass is measured.
    model_vertices_drawn = model_triangles_drawn = 0;
    model_draw(m, eye, at, identity);
    EXPECT_EQ(model_vertices_drawn, 3 + 4) << "the lit part ends at the environment mesh";
    EXPECT_EQ(model_triangles_drawn, 2);
    model_vertices_drawn = 0;
    model_draw_env(m, eye, at, identity);
    EXPECT_EQ(model_vertices_drawn, 5);
    GLfloat c[4];
    // The pass leaves its colour current, which makes it readable here: red 0.25 times alpha 0.5
    // is 0.125, and the alpha sent is 1 because the colour already carries it.
    glGetFloatv(GL_CURRENT_COLOR, c);
    EXPECT_FLOAT_EQ(c[0], 0.25f * 0.5f) << "environment colour times its alpha";
    EXPECT_FLOAT_EQ(c[3], 1.0f);
    model_free_meshes(m);
}

TEST_F(ModelGlTest, SelfLitMeshRestoresTrackLighting)
{
    core_hooks saved = g_core_hooks;
    // The hook supplies the ambient values that must be in force after the draw. The six numbers
    // differ, so swapping the global ambient with that of the light would show.
    g_core_hooks.model_ambient = [](float global_ambient[3], float ambient[3]) {
        const float g[3] = {0.1f, 0.2f, 0.3f}, a[3] = {0.4f, 0.5f, 0.6f};
        for (int k = 0; k < 3; k++) {
            global_ambient[k] = g[k];
            ambient[k] = a[k];
        }
    };
    // The shininess of -2 makes the mesh self-lit.
    model* m = load("ZM1\n" + block(-2, 3));
    ASSERT_NE(m, nullptr);
    const float eye[3] = {0, 0, 5}, at[3] = {0, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    model_draw(m, eye, at, identity);
    GLfloat v[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[0], 0.1f);
    EXPECT_FLOAT_EQ(v[2], 0.3f);
    // The hook fills three components only; the fourth is set to 1 by the drawing code.
    EXPECT_FLOAT_EQ(v[3], 1.0f);
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
    EXPECT_FLOAT_EQ(v[1], 0.5f);
    // White is not the mesh's own colour of (0.25, 0.5, 1), so this shows the diffuse material
    // being put back after the mesh.
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
    g_core_hooks = saved;
    model_free_meshes(m);
}

// A square over the middle half of the view, unlit and untextured, drawn
// from its list, from arrays and in immediate mode.
TEST_F(ModelGlTest, DrawnAndReadBack)
{
    model* m = load("4 2\n-0.5 -0.5 0 0 0 1 0 0\n0.5 -0.5 0 0 0 1 1 0\n0.5 0.5 0 0 0 1 1 1\n"
                    "-0.5 0.5 0 0 0 1 0 1\n0 1 2\n0 2 3\n");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->display_list, 0u);
    const float eye[3] = {0, 0, 5}, at[3] = {0, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Pass 0 uses the list, pass 1 the arrays, pass 2 immediate mode. The list stays deleted after
    // pass 1, so the last pass cannot be served from it.
    for (int path = 0; path < 3; path++) {
        if (path == 1) {
            // The list is deleted before its number is cleared, since the number is the only
            // handle to it; 0 then stands for having no list.
            glDeleteLists(m->display_list, 1);
            m->display_list = 0;
        }
        g_settings.immediate_mode = path == 2;
        ASSERT_NE(wait_frame(w), nullptr);
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // With lighting, texturing and blending off, the pixel is exactly the colour from
        // glColor4f, so the three ways can be held to equal values.
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(0, 1, 0, 1);
        model_draw(m, eye, at, identity);
        glFinish();
        unsigned char inside[4], outside[4];
        // From -0.5 to 0.5 the square covers pixels 16 to 48 of 64, so (32, 32) lies inside it and
        // (4, 60) outside.
        glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
        glReadPixels(4, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
        EXPECT_EQ(inside[1], 255) << "path " << path;
        EXPECT_EQ(inside[0], 0) << "path " << path;
        EXPECT_EQ(outside[1], 0) << "path " << path;
        truv_frame_end(w);
    }
    model_free_meshes(m);
}

// A mesh wholly outside the view volume is not sent, one that reaches into
// it by a corner is, and either way the mesh's material is left set for what
// follows, as if it had been drawn.
TEST_F(ModelGlTest, MeshesOutsideTheViewAreNotSent)
{
    model* m = load("ZM1\n0.5 1 0.25 0.5 0.75 4 2\n-0.5 -0.5 0 0 0 1 0 0\n0.5 -0.5 0 0 0 1 1 0\n"
                    "0.5 0.5 0 0 0 1 1 1\n-0.5 0.5 0 0 0 1 0 1\n0 1 2\n0 2 3\n");
    ASSERT_NE(m, nullptr);
    // The corners are sqrt(0.5), about 0.707, from the middle. A smaller radius would let a mesh
    // vanish while a corner is still in view.
    EXPECT_GT(m->bound[3], 0.7f) << "the sphere holds the square's corners";
    const float eye[3] = {0, 0, 5}, at[3] = {0, 0, 0}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The view is the identity's cube, -1 .. 1 on every axis.
    const struct {
        float x, y, z;
        bool drawn;
    } cases[] = {
        {0, 0, 0, true},      {1.4f, 1.4f, 0, true}, {-1.4f, 0.5f, 0, true}, {1.8f, 0, 0, false},
        {0, -1.8f, 0, false}, {0, 0, 1.8f, false},   {0, 0, -1.8f, false},
    };
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    for (const auto& c : cases) {
        glLoadIdentity();
        glTranslatef(c.x, c.y, c.z);
        // Cleared before each draw, so the 0.75 read afterwards must have been set by this draw,
        // whether or not the mesh was sent.
        glMaterialfv(GL_FRONT, GL_SPECULAR, std::array<float, 4>{0, 0, 0, 0}.data());
        model_triangles_drawn = 0;
        model_draw(m, eye, at, identity);
        EXPECT_EQ(model_triangles_drawn, c.drawn ? 2 : 0) << c.x << "," << c.y << "," << c.z;
        GLfloat v[4];
        glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
        EXPECT_FLOAT_EQ(v[2], 0.75f) << "the mesh's colour is the specular colour";
    }
    // The skinned part below counts on the identity view again; the last row left the view moved
    // along z.
    glLoadIdentity();
    model_free_meshes(m);

    // A skinned mesh is held against the view where its bones put it.
    m = load("ZM2 1 rig\n16 1 1 1 1 3 1\n-0.5 -0.5 0 0 0 1 0 0 1\n0.5 -0.5 0 0 0 1 1 0 1\n"
             "0 0.5 0 0 0 1 0 1 1\n0 1 2\n");
    ASSERT_NE(m, nullptr);
    const float centre[3] = {0, 0, 0}, rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The file places the triangle in the middle of the view, so a test against the unmoved bounds
    // would draw it three times. The middle value shows that being left out once does not stick.
    for (float x : {3.0f, 0.0f, -3.0f}) {
        const float translation[3] = {x, 0, 0};
        model_triangles_drawn = 0;
        model_draw_skinned(m, eye, at, identity, centre, translation, rotation, 1);
        EXPECT_EQ(model_triangles_drawn, x == 0.0f ? 1 : 0) << "moved by " << x;
    }
    model_free_meshes(m);
}

// With the shader programs the bones go to the bound program and the mesh
// comes from its list, weights and bone indexes on texture units 2 and 3:
// one bone moving the square half a view to the right moves its pixels.
TEST_F(ModelGlTest, SkinnedThroughTheShaders)
{
    ASSERT_EQ(shader_build_all(), 1);
    // Set before the load, because the lists are made while loading and this setting decides which
    // meshes get one.
    g_settings.shaders_on = 1;
    model* m = load("ZM2 1 rig\n16 1 0 0 0 4 2\n"
                    "-0.25 -0.25 0 0 0 1 0 0 1\n0.25 -0.25 0 0 0 1 1 0 1\n"
                    "0.25 0.25 0 0 0 1 1 1 1\n-0.25 0.25 0 0 0 1 0 1 1\n0 1 2\n0 2 3\n");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->display_list, 0u) << "with shaders every mesh has a list";

    // The shader multiplies by the texture, so one white texel leaves the lighting result as it
    // is.
    const unsigned char white[4] = {255, 255, 255, 255};
    texture_id tex = tex_upload_nomip(white, 1, 1, 4);
    ASSERT_NE(wait_frame(w), nullptr);
    const float zero[4] = {0, 0, 0, 1}, one[4] = {1, 1, 1, 1}, from_front[4] = {0, 0, 1, 0};
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // OpenGL transforms a light position by the modelview matrix at the time of the call, so the
    // identity is loaded first. The fourth component 0 makes it a direction, here from the
    // viewer's side.
    glLightfv(GL_LIGHT0, GL_POSITION, from_front);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
    glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
    glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
    glMaterialfv(GL_FRONT, GL_AMBIENT, zero);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, one);
    glFogf(GL_FOG_DENSITY, 0.0f);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, (GLuint)tex);
    shader_use(SHADER_LIT);
    const float centre[3] = {0, 0, 0}, move[3] = {0.5f, 0, 0}, turn[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float eye[3] = {0, 0, 5}, at[3] = {0, 0, 0};
    model_draw_skinned(m, eye, at, turn, centre, move, turn, 1);
    shader_use(SHADER_FIXED);
    glFinish();
    unsigned char moved[4], left[4];
    // Moved by 0.5, the square covers pixels 40 to 56, with 48 in its middle. Pixel 28 lies in the
    // 24 to 40 of the unmoved square, so it must now be black.
    glReadPixels(48, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, moved);
    glReadPixels(28, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    truv_frame_end(w);
    EXPECT_GT(moved[0], 200) << "the square where the bone took it";
    EXPECT_LT(left[0], 30) << "and not where the file has it";
    EXPECT_FLOAT_EQ(m->positions[0], -0.25f) << "the processor did not skin";
    GLuint t = (GLuint)tex;
    glDeleteTextures(1, &t);
    shader_delete_all();
    model_free_meshes(m);
}

}  // namespace
