// The texture manager on Mesa: the cache by name (case mismatch, "!"),
// wrap hints, compression choice, LINK aliases, animations, generations and
// the purge, and the CPU-side pictures.
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image_mip.h"
#include "core/image_png.h"
#include "core/msg.h"
#include "core/tex_manager.h"
#include "fs_test_env.h"
#include "gl_test_context.h"
#include "image_test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every message shown since the ring was last cleared.
std::vector<std::string> messages()
{
    std::vector<std::string> out;
    // Counts from slot 0, so it relies on next having been put back to 0 by SetUp or by the test
    // itself.
    for (int i = 0; i < msg_ring.next; i++)
        out.push_back(msg_ring.lines[i]);
    return out;
}

// Compares whole messages, so the expected text must be complete and not just a part of the line.
bool shown(const std::string& text)
{
    for (const std::string& m : messages())
        if (m == text)
            return true;
    return false;
}

// Leaves the texture bound, as the other readers here do.
GLint parameter(texture_id id, GLenum name)
{
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
}

GLint level0(texture_id id, GLenum what)
{
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
    return v;
}

// The first texel of a level, as RGBA.
std::vector<unsigned char> texel(texture_id id, int level = 0)
{
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    // OpenGL hands back a whole level at once, so the buffer must hold all of it even though only
    // four bytes are kept. RGBA rows are multiples of four bytes, so the default pack alignment
    // adds no padding.
    std::vector<unsigned char> px(size_t(w) * h * 4);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    px.resize(4);
    return px;
}

std::string solid_ppm(int w, int h, int r, int g, int b)
{
    return ppm_file(w, h, [=](int, int, int c) { return c == 0 ? r : c == 1 ? g : b; });
}

// Makes a four-channel picture, unlike the PPM and PNG helpers, which make three. The animation
// test depends on that difference.
std::string solid_z7(int w, int h, int r, int g, int b, int a)
{
    std::vector<int> v;
    for (int i = 0; i < w * h; i++)
        v.insert(v.end(), {r, g, b, a});
    return predictive_file("Z7", w, h, 4, v);
}

void write_png(const std::string& path, int w, int h, int r, int g, int b)
{
    std::vector<unsigned char> px(size_t(w) * h * 3);
    for (size_t i = 0; i < px.size(); i += 3) {
        px[i] = (unsigned char)r;
        px[i + 1] = (unsigned char)g;
        px[i + 2] = (unsigned char)b;
    }
    // The PNG writer is given a plain path instead of going through fs_put, so the folder is made
    // first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A failed ASSERT in a void helper leaves only the helper; the calling test runs on.
    ASSERT_EQ(img_write_png_rgb(path.c_str(), px.data(), w, h), 1);
}

class TexManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The capabilities are read from OpenGL, so a context has to be there before
        // gl_detect_caps runs.
        REQUIRE_GL();
        gl_detect_caps();
        // The folders are named after the running test, which keeps the files of one test apart
        // from those of another.
        env = fs_fresh_folders(::testing::UnitTest::GetInstance()->current_test_info()->name());
        msg_clear_all();
        msg_ring.next = 0;
        // The settings are globals that several tests change, so each test starts from the same
        // values. With texture_compress at 1, a PNG is compressed only if its side file asks for
        // it.
        g_settings.verbose = 0;
        g_settings.texture_skip = 0;
        g_settings.texture_compress = 1;
    }
    fs_test_env env;
};

}  // namespace

TEST_F(TexManagerTest, CacheByNameAndCase)
{
    fs_put(env.data + "cache/Stone.ppm", solid_ppm(4, 4, 10, 20, 30));
    texture_id id = tex_load("@cache/Stone.ppm");
    ASSERT_NE(id, 0);
    EXPECT_STREQ(tex_name(id), "@cache/Stone.ppm");
    EXPECT_EQ(texel(id)[2], 30);

    // The second time the file is not read at all.
    std::remove((env.data + "cache/Stone.ppm").c_str());
    EXPECT_EQ(tex_load("@cache/Stone.ppm"), id);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(tex_load("@CACHE/stone.PPM"), id);
    EXPECT_TRUE(shown("Warning: case mismatch on '@CACHE/stone.PPM'"));

    // Missing files say so only when verbose.
    EXPECT_EQ(tex_load("@cache/none.png"), 0);
    // The single message is the case warning from above, so the missing file added none.
    EXPECT_TRUE(messages().size() == 1);
    g_settings.verbose = 1;
    EXPECT_EQ(tex_load("@cache/none.png"), 0);
    EXPECT_TRUE(shown("Can't open texture \"@cache/none.png\""));
    EXPECT_EQ(tex_name(0), nullptr);
    // No side file was written for this picture, so there is no info text to return.
    EXPECT_EQ(tex_info(id), nullptr);
}

TEST_F(TexManagerTest, DetailSkipAndBang)
{
    fs_put(env.data + "skip/big.ppm", solid_ppm(512, 512, 1, 2, 3));
    fs_put(env.data + "skip/full.ppm", solid_ppm(512, 512, 1, 2, 3));
    g_settings.texture_skip = 1;
    texture_id reduced = tex_load("@skip/big.ppm");
    // A skip of 1 drops one level: 512 / 2 = 256.
    EXPECT_EQ(level0(reduced, GL_TEXTURE_WIDTH), 256);
    // "!" matters only for the load that makes the entry.
    EXPECT_EQ(tex_load("!@skip/big.ppm"), reduced);
    // The leading "!" exempts this load from texture_skip. It is not part of the stored name,
    // which is why the plain name finds the same texture afterwards.
    texture_id full = tex_load("!@skip/full.ppm");
    EXPECT_EQ(level0(full, GL_TEXTURE_WIDTH), 512);
    EXPECT_STREQ(tex_name(full), "@skip/full.ppm");
    EXPECT_EQ(tex_load("@skip/full.ppm"), full);
}

TEST_F(TexManagerTest, WrapHintsForEveryKind)
{
    fs_put(env.data + "wrap/a-hrepeat.ppm", solid_ppm(4, 4, 1, 1, 1));
    fs_put(env.data + "wrap/a-vrepeat.z7", solid_z7(4, 4, 1, 1, 1, 1));
    write_png(env.data + "wrap/a-repeat.png", 4, 4, 1, 1, 1);
    fs_put(env.data + "wrap/a.ppm", solid_ppm(4, 4, 1, 1, 1));
    // The hint is the end of the file name before the extension: "-hrepeat" repeats along S,
    // "-vrepeat" along T and "-repeat" along both; without one, both directions clamp. The rows
    // mix PPM, Z7 and PNG because the hint has to work whichever format was read.
    struct Case {
        const char* name;
        GLint s, t;
    } cases[] = {
        {"@wrap/a-hrepeat.ppm", GL_REPEAT, GL_CLAMP_TO_EDGE},
        {"@wrap/a-vrepeat.z7", GL_CLAMP_TO_EDGE, GL_REPEAT},
        {"@wrap/a-repeat.png", GL_REPEAT, GL_REPEAT},
        {"@wrap/a.ppm", GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE},
    };
    for (const Case& c : cases) {
        texture_id id = tex_load(c.name);
        ASSERT_NE(id, 0) << c.name;
        EXPECT_EQ(parameter(id, GL_TEXTURE_WRAP_S), c.s) << c.name;
        EXPECT_EQ(parameter(id, GL_TEXTURE_WRAP_T), c.t) << c.name;
    }
}

TEST_F(TexManagerTest, CompressionSettingAndPowerOfTwo)
{
    // Setting 0 overrides a side file that asks for compression, 1 follows the side file, and 2
    // compresses a PNG without one. The PPM stays uncompressed even at 2. Each row has its own
    // file name, since a cached texture would keep the format of its first load.
    struct Case {
        const char* name;
        bool side_compress;
        bool png;
        int setting;
        GLint compressed;
    } cases[] = {
        {"a.png", true, true, 0, GL_FALSE}, {"b.png", true, true, 1, GL_TRUE},    {"c.png", false, true, 1, GL_FALSE},
        {"d.png", false, true, 2, GL_TRUE}, {"e.ppm", false, false, 2, GL_FALSE},
    };
    for (const Case& c : cases) {
        std::string path = env.data + "comp/" + c.name;
        if (c.png)
            write_png(path, 16, 16, 200, 100, 50);
        else
            fs_put(path, solid_ppm(16, 16, 200, 100, 50));
        // The side file's name is the full picture name plus ".info", so "a.png" has "a.png.info".
        if (c.side_compress)
            fs_put(path + ".info", "[compress]");
        // Must be set before the load, because the choice is made when the texture is uploaded.
        g_settings.texture_compress = c.setting;
        texture_id id = tex_load(("@comp/" + std::string(c.name)).c_str());
        ASSERT_NE(id, 0);
        EXPECT_EQ(level0(id, GL_TEXTURE_COMPRESSED_ARB), c.compressed) << c.name;
        if (c.side_compress) {
            EXPECT_STREQ(tex_info(id), "[compress]");
        }
    }

    write_png(env.data + "comp/wide.png", 96, 64, 1, 2, 3);
    texture_id id = tex_load("@comp/wide.png");
    EXPECT_TRUE(shown("Warning: Non power of 2 texture '@comp/wide.png'"));
    // Sides are fitted upwards one by one: 96 becomes 128, while 64 is a power of two already and
    // stays.
    EXPECT_EQ(level0(id, GL_TEXTURE_WIDTH), 128);
    EXPECT_EQ(level0(id, GL_TEXTURE_HEIGHT), 64);
}

TEST_F(TexManagerTest, LinksAndSelfLink)
{
    // This picture is what a link to itself falls back to, so it has to exist in the data folder.
    write_png(env.data + "colors/white.png", 2, 2, 255, 255, 255);
    fs_put(env.data + "link/target.ppm", solid_ppm(4, 4, 9, 8, 7));
    // The extra blanks before the target and the blank and newline after it must not become part
    // of the name.
    fs_put(env.data + "link/alias", "LINK   @link/target.ppm \n");
    fs_put(env.data + "link/self", "LINK @link/self\n");

    texture_id target = tex_load("@link/alias");
    ASSERT_NE(target, 0);
    // Alias and target share one texture, and it carries the target's name. Loading the target by
    // its own name must therefore not make a second one.
    EXPECT_EQ(target, tex_load("@link/target.ppm"));
    EXPECT_STREQ(tex_name(target), "@link/target.ppm");
    // Later requests go through the alias, not the file.
    std::remove((env.data + "link/alias").c_str());
    EXPECT_EQ(tex_load("@link/alias"), target);

    // A link to itself must end in a usable texture instead of being followed forever.
    texture_id white = tex_load("@link/self");
    ASSERT_NE(white, 0);
    EXPECT_STREQ(tex_name(white), "@colors/white.png");
    EXPECT_EQ(texel(white)[1], 255);
    // The fallback is remembered under the alias too, so a repeated request gives the same id.
    EXPECT_EQ(tex_load("@link/self"), white);
}

TEST_F(TexManagerTest, Animations)
{
    // Z7 frames follow each other as raw bytes, while a PNG frame is the word PNG and a path to a
    // separate file. Cutting the tag off the second frame and putting it back leaves its bytes as
    // they were.
    std::string frames = solid_z7(2, 2, 10, 0, 0, 255) + "Z7" + solid_z7(2, 2, 20, 0, 0, 255).substr(2) + "\nPNG  " +
                         env.data + "anim/f2.png  \n";
    write_png(env.data + "anim/f2.png", 2, 2, 30, 0, 0);
    // The PNG frame has three channels, so it needs a Z7-free animation of
    // its own; the mixed one must be refused.
    fs_put(env.data + "anim/mixed.seq", "ANIM1 4 3 8 1\n0 1 2 1\n" + frames);
    EXPECT_EQ(tex_load("@anim/mixed.seq"), 0);
    EXPECT_TRUE(shown("Depth mismatch reading .seq"));

    // The red values 10, 20 and 30 tell which frame is showing.
    std::string z7s = solid_z7(2, 2, 10, 0, 0, 255) + solid_z7(2, 2, 20, 0, 0, 255) + solid_z7(2, 2, 30, 0, 0, 255);
    struct Case {
        int loop;
        // The header reads steps, frames, ticks per step, loop; the next line gives the frame for
        // each step. With 0 1 2 1 at 8 ticks, tick 24 is step 3 and shows frame 1, red 20. Tick 32
        // is step 4: looping wraps it to step 0, red 10. Without looping the last step holds, so
        // tick 100 still shows red 20.
        std::vector<std::pair<int, int>> tick_red;
    } cases[] = {
        {1, {{0, 10}, {7, 10}, {8, 20}, {16, 30}, {24, 20}, {32, 10}, {40, 20}}},
        {0, {{0, 10}, {24, 20}, {100, 20}, {1000, 20}}},
    };
    for (const Case& c : cases) {
        std::string name = "anim/loop" + std::to_string(c.loop) + ".seq";
        fs_put(env.data + name, "ANIM1 4 3 8 " + std::to_string(c.loop) + "\n0 1 2 1\n" + z7s);
        texture_id id = tex_load(("@" + name).c_str());
        ASSERT_NE(id, 0);
        for (auto [tick, red] : c.tick_red) {
            tex_anim_update(tick);
            EXPECT_EQ(texel(id)[0], red) << "loop " << c.loop << " tick " << tick;
            EXPECT_EQ(texel(id, 1)[0], red);  // the smaller level follows
        }
    }

    // Stopped, it keeps its frame; restarted, it counts from the new start.
    fs_put(env.data + "anim/png.seq",
           "ANIM1 2 2 4 1\n1 0\nPNG " + env.data + "anim/f2.png\nPNG\t" + env.data + "anim/f2.png\n");
    // The first frame line separates PNG and path by a blank and the second by a tab; both must be
    // accepted.
    texture_id id = tex_load("@anim/png.seq");
    ASSERT_NE(id, 0);
    fs_put(env.data + "anim/stop.seq", "ANIM1 3 3 8 1\n0 1 2\n" + z7s);
    id = tex_load("@anim/stop.seq");
    // Tick 8 is step 1, red 20. Had the animation not been stopped, tick 16 would move it on to
    // red 30.
    tex_anim_update(8);
    tex_anim_stop(id);
    tex_anim_update(16);
    EXPECT_EQ(texel(id)[0], 20);
    // The second argument is the tick that counts as step 0. At 100 the first frame shows, and at
    // 116 it is (116 - 100) / 8 = step 2, red 30.
    tex_anim_start(id, 100);
    tex_anim_update(100);
    EXPECT_EQ(texel(id)[0], 10);
    tex_anim_update(116);
    EXPECT_EQ(texel(id)[0], 30);

    // RGB frames whose rows are not a multiple of four bytes replace the
    // texture's pixels exactly.
    const unsigned char rows[2][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                                       {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}};
    for (int f = 0; f < 2; f++)
        ASSERT_EQ(img_write_png_rgb((env.data + "anim/rgb" + std::to_string(f) + ".png").c_str(), rows[f], 2, 2), 1);
    fs_put(env.data + "anim/rgb.seq",
           "ANIM1 2 2 8 1\n0 1\nPNG " + env.data + "anim/rgb0.png\nPNG " + env.data + "anim/rgb1.png\n");
    id = tex_load("@anim/rgb.seq");
    ASSERT_NE(id, 0);
    // Tick 8 brings in the second frame, so the pixels read below come from an update and not from
    // the first upload.
    tex_anim_update(8);
    unsigned char shown_rgb[12] = {};
    // A row of two RGB pixels is 6 bytes. The default alignment of 4 would start the second row at
    // byte 8 and write beyond the 12-byte array.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, shown_rgb);
    // The writer takes rows bottom-up, so the picture's first row is the second.
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(shown_rgb[i], rows[1][(i + 6) % 12]) << i;

    // Files that would index past the frames or divide by zero are refused.
    struct Bad {
        std::string text;
        // A null message means that only the refusal itself is checked. Where a frame is named,
        // counting starts at 0, so the unknown "P6" tag in the second frame is reported as frame
        // 1.
        const char* message;
    } bad[] = {
        {"ANIM1 2 3 8 1\n0 3\n" + z7s, nullptr},
        {"ANIM1 2 3 8 1\n0 -1\n" + z7s, nullptr},
        {"ANIM1 2 3 0 1\n0 1\n" + z7s, nullptr},
        {"ANIM1 0 3 8 1\n" + z7s, nullptr},
        {"ANIM1 2 3 8\n", nullptr},
        {"ANIM1 2 2 8 1\n0 1\n" + solid_z7(2, 2, 1, 1, 1, 1) + solid_z7(4, 2, 1, 1, 1, 1),
         "Width/height mismatch reading .seq"},
        {"ANIM1 2 2 8 1\n0 1\n" + solid_z7(2, 2, 1, 1, 1, 1) + "P6 2 2 255\n", "Error reading .seq frame 1"},
        {"ANIM1 1 1 8 1\n0\nPNG", "EOF while reading .seq"},
        {"ANIM1 1 1 8 1\n0\nPNG @anim/missing.png\n", "Can't read @anim/missing.png"},
    };
    int n = 0;
    for (const Bad& b : bad) {
        // A new name for each case makes sure its own file is read.
        std::string name = "anim/bad" + std::to_string(n++) + ".seq";
        fs_put(env.data + name, b.text);
        // The text is cut to 20 characters because the rest of most cases is binary frame data.
        EXPECT_EQ(tex_load(("@" + name).c_str()), 0) << b.text.substr(0, 20);
        if (b.message) {
            EXPECT_TRUE(shown(b.message)) << b.message;
        }
    }
}

TEST_F(TexManagerTest, Images)
{
    fs_put(env.data + "img/odd.ppm", ppm_file(3, 5, [](int x, int y, int c) { return c == 0 ? x * 50 : y * 40; }));
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(tex_load_image("@img/odd.ppm", &px, &w, &h), 1);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 8);
    EXPECT_EQ(px[(7 * 4 + 3) * 4], 100);  // column 3 from source column 2
    // Row 7 is taken from source row 7 * 5 / 8 = 4, whose green is 4 * 40 = 160.
    EXPECT_EQ(px[(7 * 4 + 3) * 4 + 1], 160);
    for (long long i = 0; i < img_chain_pixels(4, 8); i++)
        ASSERT_EQ(px[i * 4 + 3], 255);
    // The picture's address serves as its handle, so the name is looked up by pointer.
    EXPECT_STREQ(tex_image_name(px), "@img/odd.ppm");

    unsigned char* again = nullptr;
    ASSERT_EQ(tex_load_image("@IMG/odd.ppm", &again, &w, &h), 1);
    // Both calls return the same block. It belongs to the manager, and the test frees neither
    // pointer.
    EXPECT_EQ(again, px);
    EXPECT_TRUE(shown("Warning: case mismatch on '@IMG/odd.ppm'"));

    fs_put(env.data + "img/pic.z7", solid_z7(2, 2, 5, 6, 7, 8));
    ASSERT_EQ(tex_load_image("!@img/pic.z7", &px, &w, &h), 1);
    // The alpha of a four-channel file is kept, where a PPM gets 255.
    EXPECT_EQ(px[3], 8);
    EXPECT_STREQ(tex_image_name(px), "@img/pic.z7");
    EXPECT_EQ(tex_image_name(nullptr), nullptr);

    fs_put(env.data + "img/junk", "JUNK");
    int untouched = -5;
    EXPECT_EQ(tex_load_image("@img/junk", &px, &untouched, &h), 0);
    // A failed load must leave the caller's width as it was.
    EXPECT_EQ(untouched, -5);
}

// Last: it purges what it stamps with generations of its own.
TEST_F(TexManagerTest, GenerationsAndPurge)
{
    g_settings.verbose = 1;
    // Textures loaded under generation 0 outlive the purge, even when the current generation has
    // moved on.
    tex_generation = 0;
    fs_put(env.data + "gen/keep.ppm", solid_ppm(4, 4, 1, 1, 1));
    fs_put(env.data + "gen/old.ppm", solid_ppm(4, 4, 2, 2, 2));
    fs_put(env.data + "gen/both.ppm", solid_ppm(8, 8, 3, 3, 3));
    fs_put(env.data + "gen/old.seq", "ANIM1 1 1 8 1\n0\n" + solid_z7(2, 2, 1, 1, 1, 1));
    fs_put(env.data + "gen/pic.ppm", solid_ppm(2, 2, 4, 4, 4));

    texture_id keep = tex_load("@gen/keep.ppm");
    tex_generation = 1;
    texture_id old = tex_load("@gen/old.ppm");
    texture_id both = tex_load("@gen/both.ppm");
    texture_id anim = tex_load("@gen/old.seq");
    unsigned char* pic = nullptr;
    int w, h;
    ASSERT_EQ(tex_load_image("@gen/pic.ppm", &pic, &w, &h), 1);

    // The next track asks for one of them again: stamped anew, its bytes
    // counted again.
    tex_generation = 2;
    // Cleared so that the checks below see only what generation 2 adds.
    tex_memory_bytes = 0;
    EXPECT_EQ(tex_load("@gen/both.ppm"), both);
    // A texture found in the cache is counted once more when its stamp is from an older track: (64
    // + 16 + 4 + 1) * 3 = 255 bytes for this one.
    EXPECT_EQ(tex_memory_bytes, img_chain_bytes(8, 8, 3));
    EXPECT_EQ(tex_load("@gen/keep.ppm"), keep);
    // The generation 0 texture adds nothing when it is asked for again.
    EXPECT_EQ(tex_memory_bytes, img_chain_bytes(8, 8, 3));

    // The current generation is 2, so what is stamped 1 goes: a texture, an animation with its
    // texture, and a picture. The one stamped anew stays.
    tex_purge();
    EXPECT_TRUE(glIsTexture(GLuint(keep)));
    EXPECT_TRUE(glIsTexture(GLuint(both)));
    EXPECT_FALSE(glIsTexture(GLuint(old)));
    EXPECT_FALSE(glIsTexture(GLuint(anim)));
    EXPECT_EQ(tex_name(old), nullptr);
    EXPECT_STREQ(tex_name(both), "@gen/both.ppm");
    // The purge covers pictures as well, so pic must not be read from here on.
    EXPECT_EQ(tex_image_name(pic), nullptr);
    char line[256];
    std::snprintf(line, sizeof line, "deleting tid %d (@gen/old.ppm)", old);
    EXPECT_TRUE(shown(line));
    EXPECT_TRUE(shown("deleting image @gen/pic.ppm"));
    // The animation's own number is not known here, so the line is matched by its start and by the
    // texture id in it.
    bool anim_line = false;
    for (const std::string& m : messages())
        anim_line |=
            m.rfind("deleting anim ", 0) == 0 && m.find("for tid " + std::to_string(anim)) != std::string::npos;
    EXPECT_TRUE(anim_line);
    // Nothing stale is left to go on a second purge.
    msg_ring.next = 0;
    tex_purge();
    EXPECT_TRUE(messages().empty());
    tex_anim_update(1000);  // no animation left to touch a deleted texture
    // SetUp does not reset this global, so the test puts it back itself.
    tex_generation = 0;
}
