/*
 * Checks the width, layout, colours and batching of text against the loaded font. A hook set
 * before each test hands the batches of glyph quads to a recorder, which stores quads, batch sizes
 * and offsets in shared vectors; a test draws a string, then reads those vectors. One window stays
 * open for the suite, because the recorder queries the modelview and the font needs a texture. The
 * last test unhooks the recorder and reads real pixels back.
 */
#include "core/core_hooks.h"
#include "core/font.h"
#include "core/gl_caps.h"
#include "core/text.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"
#include "tests/platform/window_test_helpers.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

struct quad {
    float x0, y0, x1, y1;  // top-left and bottom-right corners
    float u0, v0, u1, v1;
    std::array<float, 4> color;
};

std::vector<quad> g_quads;
std::vector<int> g_batches;
std::vector<float> g_batch_x;  // the modelview's x translation at each batch

// Each quad has four corners: 12 position, 8 texture and 16 colour floats. Corner 0 is the top
// left and corner 3 the bottom right, so quad 1 ends at v[21], v[22]. Only the first corner's
// colour is kept.
void capture(int quads, const float* v, const float* t, const float* c, const unsigned* indices)
{
    g_batches.push_back(quads);
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    g_batch_x.push_back(m[12]);
    for (int q = 0; q < quads; q++) {
        const float* qv = v + q * 12;
        const float* qt = t + q * 8;
        const float* qc = c + q * 16;
        g_quads.push_back({qv[0], qv[1], qv[9], qv[10], qt[0], qt[1], qt[6], qt[7], {qc[0], qc[1], qc[2], qc[3]}});
        // Six indices make two triangles over the quad's own four vertices; only the first and
        // last are checked, 6 and 5 for quad 1.
        EXPECT_EQ(indices[q * 6], (unsigned)q * 4 + 2);
        EXPECT_EQ(indices[q * 6 + 5], (unsigned)q * 4 + 1);
    }
}

window* g_window;

class TextTest : public ::testing::Test {
protected:
    // The order matters: the window brings the GL context that the caps check and the font texture
    // need.
    static void SetUpTestSuite()
    {
        install_generated_data();
        g_window = truv_gl_window_open("Text", 320, 240, 24, 0, 16, 0, 0);
        ASSERT_NE(g_window, nullptr);
        gl_detect_caps();
        font_load_all();
        ASSERT_NE(font_text.texture, 0u);
    }
    static void TearDownTestSuite()
    {
        truv_gl_window_close(g_window);
        font_free_all();
    }
    // Starting from an identity modelview makes the recorded x the translation the text code
    // itself applied.
    void SetUp() override
    {
        g_quads.clear();
        g_batches.clear();
        g_batch_x.clear();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        g_core_hooks.text_quads = capture;
    }
    void TearDown() override { g_core_hooks.text_quads = nullptr; }
    // The cast keeps a character above 127 from becoming a negative index where char is signed.
    static float adv(char c) { return font_text.advance[(unsigned char)c]; }
};

void expect_color(const quad& q, float r, float g, float b, float a, const char* what)
{
    EXPECT_FLOAT_EQ(q.color[0], r) << what;
    EXPECT_FLOAT_EQ(q.color[1], g) << what;
    EXPECT_FLOAT_EQ(q.color[2], b) << what;
    EXPECT_FLOAT_EQ(q.color[3], a) << what;
}

TEST_F(TextTest, Measuring)
{
    float s = adv(' ');
    EXPECT_FLOAT_EQ(s, adv('-'));
    EXPECT_FLOAT_EQ(text_width("AB"), adv('A') + adv('B'));
    EXPECT_FLOAT_EQ(text_width("A B"), adv('A') + s + adv('B'));
    EXPECT_FLOAT_EQ(text_width("\x1b[1;31mA\x1b[0mB"), adv('A') + adv('B'));
    // Width is the pen's place at the end, not the widest line: a newline or carriage return
    // starts again from zero.
    EXPECT_FLOAT_EQ(text_width("first line\nAB"), adv('A') + adv('B'));
    EXPECT_FLOAT_EQ(text_width("long first\rA"), adv('A'));
    EXPECT_FLOAT_EQ(text_width("A\t"), 8 * s);
    EXPECT_FLOAT_EQ(text_width("        \t"), 16 * s) << "a pen on a stop moves a whole stop";
    EXPECT_FLOAT_EQ(text_width("\x01"), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(text_width("AB\x1b[3"), adv('A') + adv('B')) << "a text ending inside an escape";
}

TEST_F(TextTest, ColourEscapesInBothPasses)
{
    // Six letters in two passes give 12 quads; escapes give none. Quads 0 to 5 are the shadow and
    // 6 to 11 the text, so the three words start at 0, 2, 4 and again at 6, 8, 10.
    text_draw_shadow(0.2f, 0.4f, 0.6f, 1.0f, "\x1b[31mab\x1b[1mcd\x1b[0mef");
    ASSERT_EQ(g_quads.size(), 12u);
    // The shadow pass comes first, at half alpha.
    expect_color(g_quads[0], 0, 0, 0, 0.5f, "shadow of the red word");
    expect_color(g_quads[2], 0.25f, 0.25f, 0.25f, 0.5f, "bold shadow is dark grey");
    expect_color(g_quads[4], 0, 0, 0, 0.5f, "reset shadow");
    expect_color(g_quads[6], 0.75f, 0, 0, 1, "code 31");
    expect_color(g_quads[8], 1, 0, 0, 1, "code 31 bold");
    expect_color(g_quads[10], 0.2f, 0.4f, 0.6f, 1, "reset to the caller's colour");

    g_quads.clear();
    text_draw_shadow(1, 1, 1, 1, "\x1b[44mab\x1b[31mcd");
    ASSERT_EQ(g_quads.size(), 8u);
    expect_color(g_quads[0], 0, 0, 0.75f, 0.5f, "a background code tints the shadow");
    expect_color(g_quads[2], 0.75f, 0, 0, 0.5f, "after it the shadow takes foreground codes");
    expect_color(g_quads[4], 1, 1, 1, 1, "the main pass ignores background codes");
    expect_color(g_quads[6], 0.75f, 0, 0, 1, "code 31");

    g_quads.clear();
    text_draw(1, 1, 1, 1, "\x1b[31ma\x1b[mb", TEXT_CALLER_COLOR | TEXT_RAW_ESCAPES);
    ASSERT_EQ(g_quads.size(), 2u);
    expect_color(g_quads[0], 1, 1, 1, 1, "escapes skipped unread");
    g_quads.clear();
    // The last argument is a palette index here; bold raises that colour to full strength, and the
    // empty escape drops back to the four floats.
    text_draw(1, 1, 1, 1, "\x1b[1ma\x1b[mb", 3);
    expect_color(g_quads[0], 1, 1, 0, 1, "palette 3 made bright");
    expect_color(g_quads[1], 1, 1, 1, 1, "no parameter: the caller's colour");
}

TEST_F(TextTest, PenAndQuads)
{
    // Tab, newline and space move the pen without a quad, leaving A, b, c, d and the control
    // character as quads 0 to 4.
    text_draw_white("Ab\tc\nd \x01");
    ASSERT_EQ(g_quads.size(), 5u);
    const quad& a = g_quads[0];
    EXPECT_FLOAT_EQ(a.x0, 0);
    // A line is one unit high with y pointing up: the first spans 1 to 0, the next 0 to -1.
    EXPECT_FLOAT_EQ(a.y0, 1);
    EXPECT_FLOAT_EQ(a.x1, adv('A'));
    EXPECT_FLOAT_EQ(a.y1, 0);
    const font_glyph& g = font_text.glyph['A'];
    EXPECT_FLOAT_EQ(a.u0, g.left);
    EXPECT_FLOAT_EQ(a.v0, g.top);
    EXPECT_FLOAT_EQ(a.u1, g.right);
    EXPECT_FLOAT_EQ(a.v1, g.bottom);
    EXPECT_FLOAT_EQ(g_quads[2].x0, 8 * adv(' ')) << "after the tab";
    EXPECT_FLOAT_EQ(g_quads[3].x0, 0) << "a new line";
    EXPECT_FLOAT_EQ(g_quads[3].y1, -1);
    const quad& none = g_quads[4];
    EXPECT_FLOAT_EQ(none.x0, adv('d') + adv(' '));
    EXPECT_FLOAT_EQ(none.x1 - none.x0, 2.0f / 3.0f);
    EXPECT_EQ(none.u0 + none.v0 + none.u1 + none.v1, 0.0f) << "the clear corner of the picture";
}

TEST_F(TextTest, BatchesAndBlankText)
{
    // A batch holds at most 256 quads, so 300 letters go out as 256 and then 44.
    text_draw_white(std::string(300, 'x').c_str());
    EXPECT_EQ(g_batches, (std::vector<int>{256, 44}));

    g_batches.clear();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    text_draw_white("  \t\n ");
    text_draw_white("");
    EXPECT_TRUE(g_batches.empty());
    EXPECT_FALSE(glIsEnabled(GL_BLEND)) << "blank text leaves the GL state alone";
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(TextTest, CentredAndRightAligned)
{
    // The centred text makes one batch and the shadowed one two, shadow first. Centring leaves
    // equal gaps on both sides between 0 and 10.
    text_draw_centered(1, 1, 1, 1, 0, 10, "AB");
    text_draw_right_shadow(1, 1, 1, 1, 10, "AB");
    ASSERT_EQ(g_batch_x.size(), 3u);
    float w = text_width("AB");
    EXPECT_FLOAT_EQ(g_batch_x[0], (10 - w) / 2);
    EXPECT_FLOAT_EQ(g_batch_x[1], 10 - w + 1.0f / 16.0f) << "the shadow";
    EXPECT_FLOAT_EQ(g_batch_x[2], 10 - w);
    // The wrappers leave the modelview as they found it.
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_FLOAT_EQ(m[12], 0.0f);
    EXPECT_FLOAT_EQ(m[13], 0.0f);
}

// Drawn for real: the font picture mapped texel for texel (32 pixels to the
// glyph height) and read back.
TEST_F(TextTest, DrawnAndReadBack)
{
    g_core_hooks.text_quads = nullptr;
    ASSERT_NE(wait_frame(g_window), nullptr);
    glViewport(0, 0, 320, 240);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel with the origin at the bottom left, the same coordinates glReadPixels
    // takes.
    glOrtho(0, 320, 0, 240, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glTranslatef(10, 100, 0);
    glScalef(32, 32, 1);
    text_draw_color(1, 1, 0, 1, "H");
    glLoadIdentity();
    glFinish();
    // "H": two stems three pixels wide from 2 and 14 pixels into its cell;
    // its ink runs from 6 to 27 pixels below the cell's top (y 132).
    unsigned char px[4];
    auto read = [&](int x, int y) {
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    // Column 3 of the cell lies in the first stem (2 to 4), and y 115 is 17 below the top, inside
    // the ink.
    auto stem = read(10 + 3, 115);
    EXPECT_GT(stem[0], 200);
    EXPECT_GT(stem[1], 200);
    EXPECT_LT(stem[2], 60) << "yellow";
    auto right_stem = read(10 + 15, 115);
    EXPECT_GT(right_stem[0], 200);
    auto between = read(10 + 9, 110);
    EXPECT_LT(between[0], 60) << "between the stems, below the bar";
    auto bar = read(10 + 9, 115);
    EXPECT_GT(bar[0], 200) << "the bar";
    auto above = read(10 + 3, 129);
    EXPECT_LT(above[0], 60) << "above the ink";
    truv_frame_end(g_window);
}

}  // namespace
