// Texture upload on Mesa: levels, parameters, border colour, compression,
// level dropping and power-of-two fitting, read back from OpenGL.
#include "core/gl_caps.h"
#include "core/image_mip.h"
#include "core/mem.h"
#include "core/tex_upload.h"
#include "gl_test_context.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A chain block of w x h with every level filled: level l holds value l+1
// in every byte, so the level an upload started from is visible.
std::vector<unsigned char> levels_chain(int w, int h, int channels)
{
    std::vector<unsigned char> v(size_t(img_chain_bytes(w, h, channels)));
    size_t at = 0;
    for (int l = 0;; l++) {
        size_t n = size_t(w) * h * channels;
        std::memset(v.data() + at, l + 1, n);
        at += n;
        // Tested after the fill, so the 1 x 1 level is written before the loop ends.
        if (w * h <= 1)
            break;
        // Each side halves on its own and stops at 1, so 4 x 1 goes to 2 x 1 and then 1 x 1.
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
    }
    return v;
}

struct level_info {
    int width, height;
};

std::vector<level_info> uploaded_levels(texture_id id)
{
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    std::vector<level_info> out;
    // A level that was not uploaded reports width 0, which ends the list. Sixteen levels are
    // enough for a side of 32768.
    for (int l = 0; l < 16; l++) {
        GLint w = 0, h = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_HEIGHT, &h);
        if (w == 0)
            break;
        out.push_back({w, h});
    }
    return out;
}

GLint parameter(texture_id id, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
}

std::vector<unsigned char> level_pixels(texture_id id, int level, int w, int h, int channels)
{
    std::vector<unsigned char> out(size_t(w) * h * channels);
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    // Rows must be packed without padding, because the buffer holds exactly w * h * channels
    // bytes. Narrow RGB rows, such as 6 bytes for two pixels, would otherwise be padded to a
    // multiple of four.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, channels == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// Deletes only the OpenGL object; tex_memory_bytes keeps what the upload added.
void remove(texture_id id)
{
    GLuint n = GLuint(id);
    glDeleteTextures(1, &n);
}

class TexUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        gl_detect_caps();
        // The count is a global that grows with uploads, so each test starts it from zero.
        tex_memory_bytes = 0;
    }
};

}  // namespace

TEST(TexEdgeColour, MostFrequentEdgeBin)
{
    // Quantising: 0..36 to 0, only 255 to 7.
    struct Case {
        int v;
        // The expected bin is v * 7 / 255 in whole numbers: 36 gives 252 / 255 = 0, 37 gives 259 /
        // 255 = 1, and 254 gives 1778 / 255 = 6.
        float seventh;
    } q[] = {{0, 0}, {36, 0}, {37, 1}, {254, 6}, {255, 7}};
    for (const Case& c : q) {
        const unsigned char px[3] = {(unsigned char)c.v, 0, 0};
        float colour[4];
        tex_edge_colour(px, 1, 1, colour);
        EXPECT_FLOAT_EQ(colour[0], c.seventh / 7.0f) << c.v;
        EXPECT_FLOAT_EQ(colour[3], 0.0f);
    }

    // Black top and bottom rows, white side columns between them: black
    // counts 2w + 4, white 2h - 4; a tie goes to black, met first.
    struct Frame {
        int w, h;
        // Corners count twice, once for their row and once for their column. At 8 x 12 black has 2
        // * 8 + 4 = 20 and white 2 * 12 - 4 = 20, a tie; at 8 x 13 white leads with 22.
        float expect;
    } frames[] = {{8, 12, 0.0f}, {8, 13, 1.0f}, {8, 8, 0.0f}};
    for (const Frame& f : frames) {
        std::vector<unsigned char> px(size_t(f.w) * f.h * 3, 128);
        for (int y = 0; y < f.h; y++)
            for (int x = 0; x < f.w; x++) {
                // The grey inside must not be counted. At 8 x 12 it covers 6 * 10 = 60 pixels and
                // would beat both edge colours.
                unsigned char v = (y == 0 || y == f.h - 1) ? 0 : (x == 0 || x == f.w - 1) ? 255 : 128;
                std::memset(&px[(size_t(y) * f.w + x) * 3], v, 3);
            }
        float colour[4];
        tex_edge_colour(px.data(), f.w, f.h, colour);
        EXPECT_FLOAT_EQ(colour[1], f.expect) << f.w << "x" << f.h;
    }
}

TEST_F(TexUploadTest, LevelsAndBytes)
{
    struct Case {
        int w, h, channels;
        unsigned flags;
        std::vector<level_info> levels;
        // The bytes that the upload should add to the count; -1 stands for the full chain as
        // img_chain_bytes gives it.
        int bytes;
    } cases[] = {
        {4, 1, 3, 0, {{4, 1}, {2, 1}, {1, 1}}, (4 + 2 + 1) * 3},
        {256, 64, 4, 0, {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}, -1},
        {8, 8, 4, TEX_NO_MIPMAP, {{8, 8}}, 8 * 8 * 4},
        // Rows of RGB levels this narrow are not a multiple of four bytes.
        {2, 2, 3, 0, {{2, 2}, {1, 1}}, (4 + 1) * 3},
        {1, 4, 3, 0, {{1, 4}, {1, 2}, {1, 1}}, (4 + 2 + 1) * 3},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> px = levels_chain(c.w, c.h, c.channels);
        // Earlier cases have already added to the count, so only the difference is compared.
        int before = tex_memory_bytes;
        texture_id id = tex_upload_ex(px.data(), c.w, c.h, c.channels, c.flags);
        ASSERT_NE(id, 0);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(bound, 0);  // left unbound
        std::vector<level_info> got = uploaded_levels(id);
        ASSERT_EQ(got.size(), c.levels.size()) << c.w << "x" << c.h;
        for (size_t l = 0; l < got.size(); l++) {
            EXPECT_EQ(got[l].width, c.levels[l].width);
            EXPECT_EQ(got[l].height, c.levels[l].height);
            // Each level comes from its own place in the chain.
            std::vector<unsigned char> back = level_pixels(id, int(l), got[l].width, got[l].height, c.channels);
            EXPECT_EQ(back[0], l + 1) << "level " << l;
            // The last byte is checked too, since a wrong row alignment shifts the later rows of a
            // narrow RGB level while its first byte stays right.
            EXPECT_EQ(back.back(), l + 1) << "level " << l;
        }
        int expect = c.bytes >= 0 ? c.bytes : img_chain_bytes(c.w, c.h, c.channels);
        EXPECT_EQ(tex_memory_bytes - before, expect);
        remove(id);
    }
    // Uploads without a race start to zero the count stop at the largest.
    std::vector<unsigned char> px = levels_chain(8, 8, 4);
    // The 8 x 8 RGBA chain is (64 + 16 + 4 + 1) * 4 = 340 bytes, far more than the 10 left, so a
    // plain addition would overflow the int.
    tex_memory_bytes = INT_MAX - 10;
    texture_id id = tex_upload_ex(px.data(), 8, 8, 4, 0);
    EXPECT_EQ(tex_memory_bytes, INT_MAX);
    remove(id);
    tex_memory_bytes = 0;
}

TEST_F(TexUploadTest, WrapFiltersAndBorder)
{
    // Red with a blue frame: border (0, 0, 1, 0).
    std::vector<unsigned char> px(size_t(img_chain_bytes(8, 8, 3)), 0);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            px[(y * 8 + x) * 3 + ((x == 0 || y == 0 || x == 7 || y == 7) ? 2 : 0)] = 255;
    // Fills in the smaller levels from level 0; the upload takes every level from the chain.
    img_mips_rgb(px.data(), 8, 8);

    struct Case {
        unsigned flags;
        // Without mipmaps the filter has to be GL_LINEAR. A mipmapping filter on a texture with
        // only level 0 makes it incomplete, and it would not be sampled.
        GLint wrap_s, wrap_t, min;
    } cases[] = {
        {0, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_NEAREST},
        {TEX_REPEAT_S, GL_REPEAT, GL_CLAMP_TO_EDGE, GL_LINEAR_MIPMAP_NEAREST},
        {TEX_REPEAT_T, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_LINEAR_MIPMAP_NEAREST},
        {TEX_REPEAT_S | TEX_REPEAT_T | TEX_NO_MIPMAP, GL_REPEAT, GL_REPEAT, GL_LINEAR},
    };
    for (const Case& c : cases) {
        texture_id id = tex_upload_ex(px.data(), 8, 8, 3, c.flags);
        EXPECT_EQ(parameter(id, GL_TEXTURE_WRAP_S), c.wrap_s) << c.flags;
        EXPECT_EQ(parameter(id, GL_TEXTURE_WRAP_T), c.wrap_t) << c.flags;
        EXPECT_EQ(parameter(id, GL_TEXTURE_MIN_FILTER), c.min) << c.flags;
        EXPECT_EQ(parameter(id, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        GLfloat border[4] = {9, 9, 9, 9};
        // The upload leaves nothing bound, so this reads the texture that the parameter() calls
        // above have bound. The nines make a border that was not written stand out.
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        EXPECT_FLOAT_EQ(border[0], 0.0f);
        EXPECT_FLOAT_EQ(border[2], 1.0f);
        EXPECT_FLOAT_EQ(border[3], 0.0f);
        remove(id);
    }

    // RGBA always gets transparent black.
    std::vector<unsigned char> rgba(size_t(img_chain_bytes(2, 2, 4)), 255);
    // The pixels are all white, so a border taken from the edge colour would be white as well.
    texture_id id = tex_upload(rgba.data(), 2, 2, 4);
    GLfloat border[4] = {9, 9, 9, 9};
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    for (float b : border)
        EXPECT_FLOAT_EQ(b, 0.0f);
    remove(id);
}

TEST_F(TexUploadTest, CompressionCountsWhatOpenGLReports)
{
    std::vector<unsigned char> px = levels_chain(64, 64, 4);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = (unsigned char)(i * 37);
    texture_id id = tex_upload_ex(px.data(), 64, 64, 4, TEX_COMPRESS);
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    GLint compressed = 0, size = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
    ASSERT_EQ(compressed, GL_TRUE);
    int total = 0;
    // A 64 x 64 chain has seven levels, 64 down to 1. Their sizes are asked from the driver
    // because it chooses the compressed format.
    for (int l = 0; l < 7; l++) {
        glGetTexLevelParameteriv(GL_TEXTURE_2D, l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &size);
        total += size;
    }
    EXPECT_EQ(tex_memory_bytes, total);
    EXPECT_LT(tex_memory_bytes, img_chain_bytes(64, 64, 4));
    remove(id);

    // An OpenGL 1 driver gets no compression.
    g_gl_caps.major_version = 1;
    tex_memory_bytes = 0;
    id = tex_upload_ex(px.data(), 64, 64, 4, TEX_COMPRESS);
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
    EXPECT_EQ(compressed, GL_FALSE);
    // The compression flag is dropped without failing the upload, and the count is that of the
    // plain chain.
    EXPECT_EQ(tex_memory_bytes, img_chain_bytes(64, 64, 4));
    remove(id);
    gl_detect_caps();
}

TEST_F(TexUploadTest, DroppingLevelsAndFitting)
{
    struct Case {
        int w, h, skip;
        int up_w, up_h;  // level 0 tex_upload_fit uploads
        // Dropping stops before a side would fall below 128. So 512 x 256 with a skip of 2 loses
        // one level and starts at value 2, 1024 x 1024 with 4 loses three, and 1024 x 64 loses
        // none. A 0 means the value is not checked.
        int first;       // its value in levels_chain
    } cases[] = {
        {512, 512, 2, 128, 128, 3}, {512, 256, 2, 256, 128, 2}, {1024, 1024, 4, 128, 128, 4},
        {1024, 64, 4, 1024, 64, 1}, {300, 300, 1, 256, 256, 0},  // fitted to 512 first (computed levels)
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> px = levels_chain(c.w, c.h, 3);
        texture_id id = tex_upload_fit(px.data(), c.w, c.h, 3, c.skip, 0);
        std::vector<level_info> got = uploaded_levels(id);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].width, c.up_w) << c.w << "x" << c.h;
        EXPECT_EQ(got[0].height, c.up_h) << c.w << "x" << c.h;
        if (c.first) {
            EXPECT_EQ(level_pixels(id, 0, got[0].width, got[0].height, 3)[0], c.first);
        }
        remove(id);
    }

    // img_fit_pow2 keeps a block that needs nothing...
    int w = 256, h = 256;
    unsigned char* block = static_cast<unsigned char*>(mem_alloc(img_chain_bytes(w, h, 3)));
    std::memset(block, 5, size_t(img_chain_bytes(w, h, 3)));
    // The block is handed over to img_fit_pow2, so afterwards only the returned pointer is used
    // and freed. Here that is the same block.
    EXPECT_EQ(img_fit_pow2(block, &w, &h, 3, 0), block);
    std::free(block);

    // ...drops before fitting (300 -> 150 -> 256)...
    w = h = 300;
    block = static_cast<unsigned char*>(mem_alloc(img_chain_bytes(w, h, 3)));
    std::memset(block, 5, size_t(img_chain_bytes(w, h, 3)));
    // The size is passed by address and updated. tex_upload_fit reaches 256 by another way: it
    // fits 300 to 512 and then drops a level.
    unsigned char* fitted = img_fit_pow2(block, &w, &h, 3, 1);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
    std::free(fitted);

    // ...copies what remains after a drop...
    w = h = 512;
    std::vector<unsigned char> chain = levels_chain(w, h, 3);
    block = static_cast<unsigned char*>(mem_alloc(int(chain.size())));
    std::memcpy(block, chain.data(), chain.size());
    fitted = img_fit_pow2(block, &w, &h, 3, 2);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(fitted[0], 3);
    // The 512 chain holds values 1 to 10. Dropping two levels leaves the eight from 128 down to 1,
    // so the last byte must be 10.
    EXPECT_EQ(fitted[img_chain_bytes(128, 128, 3) - 1], 10);
    std::free(fitted);

    // ...and samples the nearest pixel: 3 x 5 to 4 x 8, destination column
    // 3 from source column 2, row 7 from row 4.
    w = 3;
    h = 5;
    block = static_cast<unsigned char*>(mem_alloc(img_chain_bytes(w, h, 3)));
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 3; x++) {
            // Each pixel stores its own column in red and its row in green, so the result shows
            // which source pixel was sampled.
            block[(y * 3 + x) * 3] = (unsigned char)x;
            block[(y * 3 + x) * 3 + 1] = (unsigned char)y;
            block[(y * 3 + x) * 3 + 2] = 0;
        }
    fitted = img_fit_pow2(block, &w, &h, 3, 0);
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 8);
    EXPECT_EQ(fitted[(7 * 4 + 3) * 3], 2);
    EXPECT_EQ(fitted[(7 * 4 + 3) * 3 + 1], 4);
    EXPECT_EQ(fitted[(1 * 4 + 1) * 3], 0);      // 1*3/4 = 0
    EXPECT_EQ(fitted[(2 * 4 + 2) * 3 + 1], 1);  // 2*5/8 = 1
    std::free(fitted);
}
