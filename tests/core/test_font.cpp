/*
 * Checks how a font picture turns into glyph cells, advances and pixels, how digits are drawn into
 * an RGBA buffer in memory, and how a number plate becomes a texture with smaller levels.
 * Hand-made pictures are written as PNG files and loaded back, while the generated ones come from
 * the archive installed once for the suite. The fixture releases its own font and the global ones
 * after each test, and the digit test needs that, as it first draws with no digits loaded. The
 * plate test opens its window before it loads the fonts, because the text font can only become a
 * texture with a GL context.
 */
#include "core/font.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "core/msg.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A pixel of exactly this colour marks the top left corner of a cell.
const unsigned char MARK[3] = {255, 0, 255};

// An RGB font picture from rows top to bottom (the writer takes them the
// other way up).
void write_picture(const std::string& path, int w, int h, const std::vector<std::pair<int, int>>& marks)
{
    // The grey of 40 differs from both the marker and the white a marker turns into, so a changed
    // pixel can be told from an untouched one.
    std::vector<unsigned char> rgb((size_t)w * h * 3, 40);
    for (auto [x, y] : marks)
        std::memcpy(&rgb[((size_t)(h - 1 - y) * w + x) * 3], MARK, 3);
    // A failed assertion here returns only from this helper; the calling test goes on and fails at
    // its own check of the loaded pixels.
    ASSERT_EQ(img_write_png_rgb(path.c_str(), rgb.data(), w, h), 1);
}

class FontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_generated_data(); }
    void TearDown() override
    {
        // The pixels of f are freed by hand; when a load failed they are null, which free accepts.
        std::free(f.pixels);
        font_free_all();
    }
    font f = {};
};

TEST_F(FontTest, CellsFromMarkers)
{
    std::string path = qv_test_dir() + "/cells.png";
    // Three markers at y 0 and one at y 20 give two rows 20 pixels high, with cells 10, 20 and 34
    // wide above and one of 64 below.
    write_picture(path, 64, 40, {{0, 0}, {10, 0}, {30, 0}, {0, 20}});
    font_load(&f, path.c_str(), "abcde");
    ASSERT_NE(f.pixels, nullptr);
    EXPECT_EQ(f.width, 64);
    EXPECT_EQ(f.height, 40);
    // Edges are fractions of the 64 x 40 picture and the advance is the cell's width over its
    // height: b runs from 10 to 30, so 20 / 20 = 1. The last cell of a row reaches the right edge,
    // so c is 64 - 30 = 34 wide.
    struct {
        char c;
        float left, top, right, bottom, advance;
    } cases[] = {
        {'a', 0, 0, 10 / 64.0f, 0.5f, 0.5f},       {'b', 10 / 64.0f, 0, 30 / 64.0f, 0.5f, 1.0f},
        {'c', 30 / 64.0f, 0, 1, 0.5f, 34 / 20.0f}, {'d', 0, 0.5f, 1, 1, 64 / 20.0f},
        {'e', 0, 0, 10 / 64.0f, 0.5f, 0.5f},  // past the last cell: the top row again
    };
    for (const auto& c : cases) {
        const font_glyph& g = f.glyph[(unsigned char)c.c];
        EXPECT_FLOAT_EQ(g.left, c.left) << c.c;
        EXPECT_FLOAT_EQ(g.top, c.top) << c.c;
        EXPECT_FLOAT_EQ(g.right, c.right) << c.c;
        EXPECT_FLOAT_EQ(g.bottom, c.bottom) << c.c;
        EXPECT_FLOAT_EQ(f.advance[(unsigned char)c.c], c.advance) << c.c;
    }
    // A character outside the given list keeps an empty cell but still advances by two thirds.
    EXPECT_FLOAT_EQ(f.advance['z'], 2.0f / 3.0f);
    EXPECT_EQ(f.glyph['z'].right, 0.0f);
    EXPECT_FLOAT_EQ(f.advance[' '], 2.0f / 3.0f) << "as the hyphen, which has no cell here";
    // Markers turn clear white; other pixels stay.
    auto px = [&](int x, int y) { return f.pixels + ((size_t)y * 64 + x) * 4; };
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {30, 0}, {0, 20}}) {
        // Green is the channel that shows the colour change, since the marker already has 255 in
        // red and blue.
        EXPECT_EQ(px(x, y)[3], 0) << x << "," << y;
        EXPECT_EQ(px(x, y)[1], 255);
    }
    EXPECT_EQ(px(5, 0)[3], 255);
    EXPECT_EQ(px(5, 0)[0], 40);
}

TEST_F(FontTest, MissingPicture)
{
    // Taken before the load, this is the ring position where the next message will land.
    int shown = msg_ring.next;
    font_load(&f, "@no-such-font.png", "abc");
    EXPECT_EQ(f.pixels, nullptr);
    // The fallback advance holds even for a character in the list when there is no picture.
    EXPECT_FLOAT_EQ(f.advance['a'], 2.0f / 3.0f);
    EXPECT_STREQ(msg_ring.lines[shown], "Can't open font '@no-such-font.png'");
}

// The generated pictures read back through the font loader: every
// character has a cell holding ink, all cells one row high.
TEST_F(FontTest, GeneratedFontsLoadBack)
{
    std::string chars;
    for (char c = '!'; c <= '~'; c++)
        chars.push_back(c);
    font_load(&f, "@font.png", chars.c_str());
    ASSERT_NE(f.pixels, nullptr);
    float cell_height = 32.0f / f.height;
    for (char c : chars) {
        const font_glyph& g = f.glyph[(unsigned char)c];
        EXPECT_FLOAT_EQ(g.bottom - g.top, cell_height) << c;
        EXPECT_GT(g.right, g.left) << c;
        int ink = 0;
        // Only fully opaque pixels count as ink, so the cleared marker in the cell's corner adds
        // nothing.
        for (int y = (int)(g.top * f.height); y < (int)(g.bottom * f.height); y++)
            for (int x = (int)(g.left * f.width); x < (int)(g.right * f.width); x++)
                ink += f.pixels[((size_t)y * f.width + x) * 4 + 3] == 255;
        EXPECT_GT(ink, 0) << c;
    }
    EXPECT_LT(f.advance['i'], f.advance['M']);
    // The space is not in the list, which starts at '!', so its advance must be taken from the
    // hyphen.
    EXPECT_FLOAT_EQ(f.advance[' '], f.advance['-']);

    for (const char* name : {"@numbers.png", "@numbers-condensed.png"}) {
        font digits = {};
        font_load(&digits, name, "0123456789");
        ASSERT_NE(digits.pixels, nullptr) << name;
        EXPECT_EQ(digits.height, 64);
        // Ten equal cells side by side each take a tenth of the picture's width; the tolerance
        // absorbs the rounding of the subtraction.
        for (char c = '0'; c <= '9'; c++)
            EXPECT_NEAR(digits.glyph[(unsigned char)c].right - digits.glyph[(unsigned char)c].left, 0.1f, 1e-6f)
                << name << " " << c;
        // The fixture knows only f, so this local font must be freed here.
        std::free(digits.pixels);
    }
}

// Every pixel is white with alpha 0, so one that nothing was drawn on still reads 255, 255, 255,
// 0.
std::vector<unsigned char> blank_plate(int w, int h)
{
    std::vector<unsigned char> p((size_t)w * h * 4, 255);
    for (size_t i = 3; i < p.size(); i += 4)
        p[i] = 0;
    return p;
}

const unsigned char* at(const std::vector<unsigned char>& p, int w, int x, int y)
{
    return &p[((size_t)y * w + x) * 4];
}

// A failure is reported at a line in this helper, so the text in what is needed to tell which
// pixel was wrong.
void expect_pixel(const unsigned char* p, int r, int g, int b, int a, const char* what)
{
    EXPECT_EQ(p[0], r) << what;
    EXPECT_EQ(p[1], g) << what;
    EXPECT_EQ(p[2], b) << what;
    EXPECT_EQ(p[3], a) << what;
}

// The generated "7" sits in a 40 x 64 cell with its ink from x 5 and y 12;
// on a 128 x 128 picture the cell starts at (44, 32).
TEST_F(FontTest, DigitsOnTheProcessor)
{
    std::vector<unsigned char> nothing = blank_plate(8, 8);
    text_render_to_image(nothing.data(), 8, 8, 1, 1, 1, 1, "7");
    expect_pixel(at(nothing, 8, 4, 4), 255, 255, 255, 0, "no digits font loaded yet");

    font_load_all();  // no GL context: the text font stays without a texture
    ASSERT_NE(font_digits.pixels, nullptr);
    ASSERT_NE(font_digits_condensed.pixels, nullptr);

    std::vector<unsigned char> p = blank_plate(128, 128);
    text_render_to_image(p.data(), 128, 128, 1, 1, 1, 1, "7");
    // With the cell at (44, 32) the ink starts at y 32 + 12 = 44, so y 46 lies inside the top bar
    // and y 42 just above it, in the rim.
    expect_pixel(at(p, 128, 60, 46), 255, 255, 255, 255, "white ink of the top bar");
    expect_pixel(at(p, 128, 60, 42), 0, 0, 0, 255, "its black rim");
    expect_pixel(at(p, 128, 2, 2), 255, 255, 255, 0, "untouched");

    // Half alpha over clear white: the black rim gives colour
    // trunc(0.5 * 255), alpha trunc(0.25 * 255).
    p = blank_plate(128, 128);
    text_render_to_image(p.data(), 128, 128, 1, 1, 1, 0.5f, "7");
    // The products 127.5 and 63.75 are cut to 127 and 63; rounding would give 128 and 64.
    expect_pixel(at(p, 128, 60, 42), 127, 127, 127, 63, "half-alpha rim");
    expect_pixel(at(p, 128, 60, 46), 255, 255, 255, 63, "half-alpha ink");

    // Four digits are 160 wide, over 9/8 of 128: the condensed digits (28
    // wide, ink from x 4) start at 8, and the "1" has its stem at 20..23.
    p = blank_plate(128, 128);
    text_render_to_image(p.data(), 128, 128, 1, 1, 1, 1, "1234");
    expect_pixel(at(p, 128, 21, 46), 255, 255, 255, 255, "condensed stem of the 1");
    // Four full-width digits centred on the picture would start at (128 - 160) / 2 = -16 and
    // spread over x 2, whereas the condensed ones start at (128 - 112) / 2 = 8.
    expect_pixel(at(p, 128, 2, 46), 255, 255, 255, 0, "left of the condensed text");
}

TEST_F(FontTest, NumberPlate)
{
    window* w = truv_gl_window_open("Plate", 64, 64, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    gl_detect_caps();
    font_load_all();
    ASSERT_NE(font_text.texture, 0u);
    EXPECT_EQ(font_text.pixels, nullptr) << "uploaded and released";

    const unsigned char fg[3] = {255, 0, 0}, bg[3] = {0, 0, 255};
    unsigned tex = tex_make_plate("7", 128, 128, fg, bg);
    ASSERT_NE(tex, 0u);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Each level halves both sides, so level 1 needs 64 x 64 pixels of four bytes.
    std::vector<unsigned char> level0(128 * 128 * 4), level1(64 * 64 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
    // The digits in the foreground colour, their rim in the background
    // colour, and clear elsewhere.
    expect_pixel(at(level0, 128, 60, 46), 255, 0, 0, 255, "digit in the foreground colour");
    expect_pixel(at(level0, 128, 60, 42), 0, 0, 255, 255, "rim in the background colour");
    expect_pixel(at(level0, 128, 20, 20), 255, 0, 0, 0, "clear, in the foreground colour");
    expect_pixel(at(level0, 128, 0, 64), 255, 255, 255, 0, "frame");
    expect_pixel(at(level0, 128, 127, 5), 255, 255, 255, 0, "frame");
    // This is the bottom row of level 1. Averaging a white edge row with a red one beside it would
    // leave green near 127, so the full 255 requires an unmixed frame here too.
    expect_pixel(at(level1, 64, 32, 63), 255, 255, 255, 0, "frame of a smaller level");
    GLuint t = tex;
    // The texture belongs to the window's context, so it is deleted before the window closes.
    glDeleteTextures(1, &t);
    truv_gl_window_close(w);
}

}  // namespace
