// Shader programs on Mesa: every slot builds, the uniforms land, drawing
// through them gives the expected pixels, and a failing build leaves
// nothing behind.
#include "core/gl_caps.h"
#include "core/shader.h"
#include "core/shader_test.h"
#include "gl_test_context.h"
#include "platform/truv_gl_proc.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Both glIsProgram and glIsShader have this signature, so one type serves the two addresses looked
// up below.
typedef GLboolean(APIENTRYP is_object_proc)(GLuint);

// Shader and program objects Mesa still knows among the first names.
int live_objects()
{
    auto is_program = reinterpret_cast<is_object_proc>(truv_gl_proc_address("glIsProgram"));
    auto is_shader = reinterpret_cast<is_object_proc>(truv_gl_proc_address("glIsShader"));
    int n = 0;
    // The count means something only against an earlier one: tests take it before and after a
    // failed build, and a difference is an object left behind.
    for (GLuint name = 1; name < 200; name++)
        n += is_program(name) + is_shader(name);
    return n;
}

// A uniform the program lacks has location -1, and OpenGL then leaves v untouched. The start value
// -99 keeps that case apart from a real 0.
int uniform_int(int slot, const char* name)
{
    GLhandleARB p = shader_program(slot);
    GLint v = -99;
    gl_ext.glGetUniformivARB(p, gl_ext.glGetUniformLocationARB(p, name), &v);
    return v;
}

// Needs TRUV_LOGFILE in the environment, as getenv returns null without it.
std::string log_text()
{
    return qv_test_read_file(std::getenv("TRUV_LOGFILE"));
}

class ShaderTest : public ::testing::Test {
protected:
    // The capabilities are detected before shader_delete_all, so the OpenGL entry points are there
    // when it runs. Each test then starts without programs.
    void SetUp() override
    {
        REQUIRE_GL();
        gl_detect_caps();
        shader_delete_all();
    }
    void TearDown() override
    {
        // A null source takes the replacement away, so later tests build the real terrain shader
        // again.
        shader_replace_source_for_tests("terrain.frag", nullptr);
        shader_delete_all();
    }
};

// A quad from (x0, y0) to (x1, y1) in clip space, facing the viewer.
void draw_quad(float x0, float y0, float x1, float y1)
{
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0, 0);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(1, 0);
    glVertex3f(x1, y0, 0);
    glTexCoord2f(1, 1);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(x0, y1, 0);
    glEnd();
}

void read_pixel(int x, int y, unsigned char out[4])
{
    // Drawing goes to the back buffer, so pixels are read from there without a swap.
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

// A 2 x 2 texture of one colour on the given unit.
GLuint solid_texture(int unit, unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    const unsigned char px[4 * 4] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    GLuint id;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // The default minifying filter expects mipmaps. With only level 0 loaded the texture would be
    // incomplete and would not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glEnable(GL_TEXTURE_2D);
    // Unit 0 is made active again because callers go on to use plain texture calls that act on the
    // active unit.
    gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    return id;
}

// Light 0 white from the given direction, nothing ambient or specular, the
// material's diffuse colour as given, no fog.
void simple_light(float lx, float ly, float lz, const float diffuse[4])
{
    const float zero[4] = {0, 0, 0, 1};
    const float one[4] = {1, 1, 1, 1};
    const float dir[4] = {lx, ly, lz, 0};
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // This volume passes x and y through unchanged, and its depth of 1 to 3 has the quads at 2 in
    // the middle. On the 64-pixel viewport x lands at pixel 32 + 32 * x.
    glOrtho(-1, 1, -1, 1, 1, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glLightfv(GL_LIGHT0, GL_POSITION, dir);
    glTranslatef(0, 0, -2);  // the viewer two units in front of the quads
    glViewport(0, 0, 64, 64);
    glDisable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
    glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
    glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
    glMaterialfv(GL_FRONT, GL_AMBIENT, zero);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, zero);
    // Density 0 makes the fog factor 1, so the colours read back are those of the lighting.
    glFogf(GL_FOG_DENSITY, 0.0f);
}

}  // namespace

TEST_F(ShaderTest, AllSlotsBuildAndTakeTheirSamplers)
{
    ASSERT_EQ(shader_build_all(), 1) << log_text();
    EXPECT_EQ(g_gl_caps.current_shader, SHADER_FIXED);
    EXPECT_EQ(shader_program(SHADER_FIXED), 0u);
    EXPECT_EQ(shader_program(8), 0u);
    // Slots 1 to 7 hold programs. Slot 0 is the fixed pipeline and 8 is past the end, and both
    // give 0.
    for (int slot = 1; slot < 8; slot++) {
        EXPECT_NE(shader_program(slot), 0u) << slot;
        EXPECT_NE(g_gl_caps.vertex_shaders[slot], 0u);
        EXPECT_NE(g_gl_caps.fragment_shaders[slot], 0u);
    }
    // A sampler reads unit 0 until it is set, so the values 1 and 2 show that the build assigned
    // them. The 0 for tex shows at least that the uniform exists.
    EXPECT_EQ(uniform_int(SHADER_NORM_LIT, "nmap"), 1);
    EXPECT_EQ(uniform_int(SHADER_NORM_ENV, "nmap"), 1);
    EXPECT_EQ(uniform_int(SHADER_NORM_SPEC_LIT, "nmap"), 1);
    EXPECT_EQ(uniform_int(SHADER_NORM_SPEC_LIT, "smap"), 2);
    EXPECT_EQ(uniform_int(SHADER_TERRAIN_NORMALS, "base"), 1);
    EXPECT_EQ(uniform_int(SHADER_TERRAIN, "nmap"), 1);
    EXPECT_EQ(uniform_int(SHADER_TERRAIN, "smap"), 2);
    EXPECT_EQ(uniform_int(SHADER_LIT, "tex"), 0);
}

TEST_F(ShaderTest, UseCountsRealSwitchesOnly)
{
    ASSERT_EQ(shader_build_all(), 1);
    // The counter runs on over the life of the process, so the test compares with its value here.
    int before = g_gl_caps.shader_changes;
    shader_use(SHADER_LIT);
    shader_use(SHADER_LIT);
    EXPECT_EQ(g_gl_caps.shader_changes, before + 1);
    GLint bound = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
    EXPECT_EQ(GLuint(bound), shader_program(SHADER_LIT));
    // Slots out of range are ignored: neither the bound program nor the counter changes.
    shader_use(9);
    shader_use(-1);
    EXPECT_EQ(g_gl_caps.current_shader, SHADER_LIT);
    EXPECT_EQ(g_gl_caps.shader_changes, before + 1);
    shader_use(SHADER_FIXED);
    glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(ShaderTest, EnvMatrixAndBones)
{
    ASSERT_EQ(shader_build_all(), 1);
    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Plain uniform calls act on the bound program, yet the matrix must reach both environment
    // programs and leave the current slot as it was.
    shader_set_env_matrix(m);
    EXPECT_EQ(g_gl_caps.current_shader, SHADER_FIXED);
    for (int slot : {SHADER_ENV, SHADER_NORM_ENV}) {
        GLhandleARB p = shader_program(slot);
        float got[9] = {};
        // The nine floats come back column by column: got[1] is row 1 of column 0, which is the
        // caller's m[3] = 4.
        gl_ext.glGetUniformfvARB(p, gl_ext.glGetUniformLocationARB(p, "envmat"), got);
        // OpenGL hands back columns; they must hold the caller's rows.
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(got[c * 3 + r], m[r * 3 + c]) << slot;
    }

    // With slot 0 current nothing is looked up or set.
    shader_set_bones(2, m, m, m);
    // A location of -1 means not looked up. The lookup happens on the first call made with a
    // program current, as the check after shader_use shows.
    for (int slot = 0; slot < 8; slot++)
        EXPECT_EQ(g_gl_caps.loc_nbones[slot], -1);

    shader_use(SHADER_NORM_LIT);
    const float centres[6] = {1, 2, 3, 4, 5, 6};
    float rot[18] = {};
    shader_set_bones(2, centres, centres, rot);
    EXPECT_NE(g_gl_caps.loc_nbones[SHADER_NORM_LIT], -1);
    EXPECT_EQ(uniform_int(SHADER_NORM_LIT, "nbones"), 2);
    float got[3] = {};
    GLhandleARB p = shader_program(SHADER_NORM_LIT);
    // Element 1 of the array is the second group of three floats, (4, 5, 6).
    gl_ext.glGetUniformfvARB(p, gl_ext.glGetUniformLocationARB(p, "bone_c[1]"), got);
    EXPECT_EQ(got[0], 4);
    EXPECT_EQ(got[2], 6);
    // With a count of 0 the arrays may be null; only the count is sent, which turns skinning off.
    shader_set_bones(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(uniform_int(SHADER_NORM_LIT, "nbones"), 0);
    shader_use(SHADER_FIXED);
}

TEST_F(ShaderTest, LitAndSkinnedDrawing)
{
    ASSERT_EQ(shader_build_all(), 1);
    const float diffuse[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    simple_light(0, 0, 1, diffuse);
    GLuint tex = solid_texture(0, 255, 255, 255, 255);

    // Lit head-on by a white light: the material's diffuse colour.
    shader_use(SHADER_LIT);
    shader_set_bones(0, nullptr, nullptr, nullptr);
    draw_quad(-0.25f, -0.25f, 0.25f, 0.25f);
    unsigned char px[4];
    read_pixel(32, 32, px);
    // Half of 255 is 127.5 and a quarter is 63.75; the tolerance of 2 allows for rounding in the
    // driver.
    EXPECT_NEAR(px[0], 128, 2);
    EXPECT_NEAR(px[1], 64, 2);
    EXPECT_NEAR(px[2], 255, 2);

    // One bone moving everything by +0.5 in x: the quad moves right.
    glClear(GL_COLOR_BUFFER_BIT);
    const float centre[3] = {0, 0, 0}, shift[3] = {0.5f, 0, 0};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    shader_set_bones(1, centre, shift, identity);
    // Unit 2 carries the weights and unit 3 the bone indexes: full weight on bone 0. They are
    // current state, so they hold for the four vertices of the next quad, which sets only unit 0
    // itself.
    gl_ext.glMultiTexCoord4fARB(GL_TEXTURE2_ARB, 1, 0, 0, 0);
    gl_ext.glMultiTexCoord4fARB(GL_TEXTURE3_ARB, 0, 0, 0, 0);
    draw_quad(-0.25f, -0.25f, 0.25f, 0.25f);
    // The quad now covers pixels 40 to 56, so 32 is background. Blue is tested because its diffuse
    // value is 1, the strongest contrast with black.
    read_pixel(32, 32, px);
    EXPECT_EQ(px[2], 0);
    read_pixel(48, 32, px);
    EXPECT_NEAR(px[2], 255, 2);

    // Done while the program is still current; after the switch to slot 0 the call would change
    // nothing.
    shader_set_bones(0, nullptr, nullptr, nullptr);
    shader_use(SHADER_FIXED);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &tex);
}

TEST_F(ShaderTest, EnvAndTerrainDrawing)
{
    ASSERT_EQ(shader_build_all(), 1);
    const float diffuse[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    simple_light(0, 1, 0, diffuse);

    // The environment map takes the texture times the vertex colour.
    GLuint tex = solid_texture(0, 255, 255, 255, 255);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    shader_set_env_matrix(identity);
    shader_use(SHADER_ENV);
    // On the white texture the vertex colour comes through alone: 0.5 gives about 128 and 0.25
    // about 64.
    glColor4f(1.0f, 0.5f, 0.25f, 1.0f);
    draw_quad(-0.25f, -0.25f, 0.25f, 0.25f);
    unsigned char px[4];
    read_pixel(32, 32, px);
    EXPECT_NEAR(px[0], 255, 2);
    EXPECT_NEAR(px[1], 128, 2);
    EXPECT_NEAR(px[2], 64, 2);

    // The ground: a flat normal map (pointing up at the light) whose green,
    // the shading factor, is one half: half the diffuse colour.
    glClear(GL_COLOR_BUFFER_BIT);
    // Green is 128 of 255, about one half, so a diffuse red of 0.5 ends at 0.25, which is 64. The
    // zero texture on unit 2 keeps its own share out of the result.
    GLuint nmap = solid_texture(1, 128, 128, 128, 255);
    GLuint smap = solid_texture(2, 0, 0, 0, 0);
    shader_use(SHADER_TERRAIN);
    draw_quad(-0.25f, -0.25f, 0.25f, 0.25f);
    read_pixel(32, 32, px);
    EXPECT_NEAR(px[0], 64, 2);
    EXPECT_NEAR(px[1], 32, 2);
    EXPECT_NEAR(px[2], 128, 2);

    shader_use(SHADER_FIXED);
    // Counting down leaves unit 0 active at the end, which later texture calls expect.
    for (int unit = 2; unit >= 0; unit--) {
        gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glDisable(GL_TEXTURE_2D);
    }
    GLuint all[3] = {tex, nmap, smap};
    glDeleteTextures(3, all);
}

TEST_F(ShaderTest, FailedLinkDeletesEveryProgram)
{
    // Taken before the build, so that programs finished ahead of the failing one are also caught
    // if they survive.
    int before = live_objects();
    // Compiles, but the link finds no body for f.
    shader_replace_source_for_tests("terrain.frag", "void f();\nvoid main() { f(); gl_FragColor = vec4(1.0); }\n");
    EXPECT_EQ(shader_build_all(), 0);
    for (int slot = 0; slot < 8; slot++) {
        EXPECT_EQ(g_gl_caps.programs[slot], 0u);
        EXPECT_EQ(g_gl_caps.vertex_shaders[slot], 0u);
        EXPECT_EQ(g_gl_caps.fragment_shaders[slot], 0u);
    }
    EXPECT_EQ(live_objects(), before);
    EXPECT_NE(log_text().find("link status for terrain:"), std::string::npos);

    // A compile failure goes the same way.
    shader_replace_source_for_tests("terrain.frag", "void main() { this is not glsl }\n");
    EXPECT_EQ(shader_build_all(), 0);
    EXPECT_EQ(live_objects(), before);
    EXPECT_NE(log_text().find("fragment shader status for terrain:"), std::string::npos);
}

TEST_F(ShaderTest, NoVertexShadersNoPrograms)
{
    int before = live_objects();
    // Clears the detected capability by hand. The build must then stop without creating an object,
    // and gl_detect_caps at the end brings the real value back for later tests.
    g_gl_caps.vertex_shader = 0;
    EXPECT_EQ(shader_build_all(), 0);
    EXPECT_EQ(live_objects(), before);
    for (int slot = 0; slot < 8; slot++)
        EXPECT_EQ(g_gl_caps.programs[slot], 0u);
    gl_detect_caps();
}
