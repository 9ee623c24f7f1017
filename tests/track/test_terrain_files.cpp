// The terrain's files: track folders written here by hand (inline and PNG
// heights, shading, shadows, tile types, tile map, decals) loaded in every
// texture mode under a real OpenGL context, their faults, and save -> load
// round trips, also with a disk that fills up part way.
#include "core/fs_paths.h"
#include "core/fs_startup.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "core/rmd160.h"
#include "core/tex_manager.h"
#include "qv_test.h"
#include "tests/core/fs_test_env.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "tools/lib/scram_writer.h"
#include "track/terrain_deform.h"
#include "track/terrain_files.h"
#include "track/terrain_query.h"
#include "track/track_lighting.h"
#include "track_fixture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Seven levels give N = 128 tiles and V = 257 vertices per side. A tile is two cells wide, and the
// extra vertex closes the last cell. Arrays of vertices hold V * V = 66049 entries, the tile map N
// * N = 16384.
constexpr int LEVELS = 7;
constexpr int N = 1 << LEVELS;
constexpr int V = 2 * N + 1;

// A complete 2 x 2 picture: 2 * 2 pixels of 3 bytes make the 12 bytes after the header.
const std::string TILE_PPM = "P6\n2 2\n255\n" + std::string(12, '\x50');

// A track folder as an author leaves it; write() puts it on disk.
struct track_files {
    // Levels, cell size, lowest and highest height. With a range of 0 to 65535 a 16-bit sample is
    // its own height, so tests can compare loaded heights with the samples directly.
    std::string header = "7 2 0 65535";
    bool inline_heights = true;
    // Row by row: vertex (i, j) is at j * V + i. A test that changes the level count must resize
    // this along with the shading and the tile map.
    std::vector<uint16_t> samples = std::vector<uint16_t>(size_t(V) * V);
    int png_width = V, png_height = V;  // of "terrain.png" without inline heights
    std::string shadingx2;              // empty: none
    std::string shading;                // empty: none
    std::string shadows;                // empty: none
    std::string tileinfo = "texture @trk/dirt.ppm\naddtile\ntexture @trk/grass.ppm\naddtile\n";
    std::string texturelist;
    // One byte per tile, all naming type 1, the second of the two types that the default tileinfo
    // adds.
    std::string tilemap = std::string(size_t(N) * N, '\1');
    std::string decals;  // empty: none
    // Decides alone whether the decal file is written; the text in decals is ignored while this is
    // false.
    bool has_decals = false;

    // The defaults make a folder that loads without an error, so a test changes just the part it
    // is about.
    track_files()
    {
        // The sample grows by 97 per column and 31 per row, so swapped axes or a shifted row give
        // a different height: (1, 0) is 97 and (0, 1) is 31. The largest, at (256, 256), is 24832
        // + 7936 = 32768 and still fits in 16 bits.
        for (int j = 0; j < V; j++)
            for (int i = 0; i < V; i++)
                samples[size_t(j) * V + i] = uint16_t(i * 97 + j * 31);
        // Some shading is required for a load to succeed, so the default folder has the file that
        // is used without halving.
        shadingx2 = ppm(V, V, 'x');
    }

    // Every channel of every pixel gets the same byte. For 257 x 257 that is 198147 bytes after
    // the header.
    static std::string ppm(int w, int h, char fill)
    {
        return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + std::string(size_t(w) * h * 3, fill);
    }
    static std::string pgm(int w, int h, char fill)
    {
        return "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" + std::string(size_t(w) * h, fill);
    }

    std::string inline_bytes() const
    {
        std::string b;
        // The low byte goes first whatever the byte order of the machine: 0x1234 is written as
        // 0x34, 0x12.
        for (uint16_t s : samples) {
            b += char(s & 0xff);
            b += char(s >> 8);
        }
        return b;
    }

    // Files are written over those of an earlier call, but a file that this call leaves out stays
    // on disk. A test that drops a file between two loads has to delete it from the folder as well
    // as clear its string.
    void write(const std::string& folder) const
    {
        // The colon after the header line announces the samples that follow it. Without it the
        // heights are taken from terrain.png.
        if (inline_heights) {
            qv_test_write_file(folder + "terrain.hf", header + "\n:" + inline_bytes());
        } else {
            qv_test_write_file(folder + "terrain.hf", header + "\n");
            std::vector<unsigned short> png(size_t(png_width) * png_height);
            // Pixels outside the grid get 60000, which no grid sample reaches, as those end at
            // 32768. If the loader failed to cut a larger picture correctly, that value would show
            // up among the heights.
            for (int j = 0; j < png_height; j++)
                for (int i = 0; i < png_width; i++)
                    png[size_t(j) * png_width + i] = i < V && j < V ? samples[size_t(j) * V + i] : uint16_t(60000);
            EXPECT_EQ(img_write_png_gray16((folder + "terrain.png").c_str(), png.data(), png_width, png_height), 1);
        }
        put(folder, "shadingx2.ppm", shadingx2);
        put(folder, "shading.ppm", shading);
        put(folder, "shadows.pgm", shadows);
        put(folder, "tileinfo", tileinfo);
        put(folder, "texturelist", texturelist);
        qv_test_write_file(folder + "tilemap", tilemap);
        if (has_decals)
            qv_test_write_file(folder + "decals", decals);
        qv_test_write_file(folder + "dirt.ppm", TILE_PPM);
        qv_test_write_file(folder + "grass.ppm", TILE_PPM);
        qv_test_write_file(folder + "mark.ppm", TILE_PPM);
    }
    static void put(const std::string& folder, const char* name, const std::string& bytes)
    {
        // An empty string means that no file is made; it does not make an empty file.
        if (!bytes.empty())
            qv_test_write_file(folder + name, bytes);
    }
};

// What must hold after terrain_free and after a refused load: no array, texture or framebuffer
// left behind, and the fields whose starting value is not zero, such as viewer_cell and tile_px,
// back at that value.
bool record_is_empty(const terrain* t)
{
    return !t->heights && !t->node_error && !t->shading && !t->shadows && !t->tilemap && !t->node_open &&
           !t->block_tex && !t->lowdetail_tex && !t->decal_list.data && t->tex_mode == 0 && t->framebuffer == 0 &&
           t->clip_tex[0][0][0] == 0 && t->viewer_cell[0] == TERRAIN_VIEWER_CELL_RESET && t->tile_px == 128;
}

// Returns the whole log so far. Callers note its size before a load and search from there, since
// lines of earlier loads would otherwise match too.
std::string log_text()
{
    return qv_test_read_file(std::getenv("TRUV_LOGFILE"));
}

std::string hex_of(const unsigned char digest[20])
{
    // Forty digits and the closing zero. Each snprintf writes two digits and a zero, and the next
    // one overwrites that zero.
    char hex[41];
    for (int k = 0; k < 20; k++)
        std::snprintf(hex + 2 * k, 3, "%02x", digest[k]);
    return hex;
}

// Level 0 of a texture as RGB rows.
std::vector<uint8_t> texture_pixels(texture_id id, int* w, int* h)
{
    glBindTexture(GL_TEXTURE_2D, GLuint(id));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, h);
    // Sized for rows without padding, which is why the pack alignment is set to 1 below. With GL's
    // default of 4, a row of 2 pixels would take 8 bytes instead of 6 and the read would run past
    // the end.
    std::vector<uint8_t> px(size_t(*w) * *h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px;
}

// Keeps a picture for a person to look at; no test checks it.
void save_picture(const std::string& name, const std::vector<uint8_t>& rgb, int w, int h)
{
    std::string dir = qv_test_pictures_dir();
    // The writer wants rows bottom to top.
    std::vector<uint8_t> flipped(rgb.size());
    // Row y goes to row h - 1 - y, so the first row ends up last.
    for (int y = 0; y < h; y++)
        std::copy_n(&rgb[size_t(y) * w * 3], size_t(w) * 3, &flipped[size_t(h - 1 - y) * w * 3]);
    img_write_png_rgb((dir + "/" + name).c_str(), flipped.data(), w, h);
}

// Each test gets its own terrain record and a default track folder "trk". SetUp resets the record
// before anything loads into it, and TearDown frees whatever the test left loaded and puts back
// the global settings and lighting switch that tests change.
class TerrainFiles : public testing::Test {
protected:
    std::unique_ptr<terrain> t{new terrain};
    track_files files;
    std::string folder;
    // Copied when the fixture is constructed, so before the test body can change a setting.
    settings saved_settings = g_settings;
    int mark = 0;

    void SetUp() override
    {
        REQUIRE_GL();
        terrain_reset(t.get());
        static char name[] = "trk";
        folder = fresh_track_folder(name);
        track_lighting.dynamic_lighting = 0;
        mark = msg_ring.next;
    }
    void TearDown() override
    {
        terrain_free(t.get());
        g_settings = saved_settings;
        track_lighting.dynamic_lighting = 0;
    }
    // Writes the folder from files and loads it. The mark is set after the writing, so messages()
    // covers the load alone. It does not free an earlier terrain: a test that loads again after a
    // success calls terrain_free first.
    int load(int mode = TERRAIN_TEX_SOFT)
    {
        files.write(folder);
        mark = msg_ring.next;
        return terrain_load(t.get(), "@trk", mode);
    }
    std::string messages() const { return messages_since(mark); }
    float height(int i, int j) const { return t->heights[j * V + i]; }
};

}  // namespace

TEST_F(TerrainFiles, InlineHeightsAndTheRecordAfterALoad)
{
    ASSERT_EQ(load(), 1) << messages();
    EXPECT_EQ(t->levels, LEVELS);
    EXPECT_EQ(t->verts_per_side, V);
    // The sizes follow from the header: cells of 2, tiles of two cells = 4, and 128 tiles * 4 =
    // 512 for the whole side.
    EXPECT_FLOAT_EQ(t->cell_size, 2.0f);
    EXPECT_FLOAT_EQ(t->tile_size, 4.0f);
    EXPECT_FLOAT_EQ(t->world_size, 512.0f);
    EXPECT_FLOAT_EQ(t->min_height, 0.0f);
    EXPECT_FLOAT_EQ(t->max_height, 65535.0f);
    // The corners and some inner vertices are enough to notice swapped axes or a wrong row length.
    for (int j : {0, 1, 100, V - 1})
        for (int i : {0, 7, V - 1})
            EXPECT_FLOAT_EQ(height(i, j), float(files.samples[size_t(j) * V + i])) << i << "," << j;
    EXPECT_EQ(t->height_version, 1);
    EXPECT_EQ(t->modified, 0);
    EXPECT_EQ(t->frozen, 0);
    EXPECT_EQ(t->error_pass_version, 1) << "the full error pass ran";
    EXPECT_EQ(t->error_pass_level, LEVELS);
    EXPECT_NE(t->node_error, nullptr);
    EXPECT_NE(t->node_error_next, nullptr);
    EXPECT_EQ(t->tile_count, 2);
    EXPECT_EQ(t->tilemap[0], 1);
    EXPECT_EQ(t->shadows[0], 0) << "no shadow map: fully lit";
    EXPECT_EQ(t->normal_map, nullptr);
    EXPECT_EQ(t->decal_list.data, nullptr) << "no decal file, no decal list";
    EXPECT_FLOAT_EQ(t->lod_tolerance, g_settings.ground_lod_tolerance);
    ASSERT_NE(t->block_dirty, nullptr);
    // The 128 tiles per side fall into 2 x 2 blocks of 64 tiles, so four entries are checked.
    for (int k = 0; k < (N / 64) * (N / 64); k++)
        EXPECT_EQ(t->block_dirty[k], -1);
}

TEST_F(TerrainFiles, HeightsScaleBetweenTheHeaderRange)
{
    // A height is min + sample * (max - min) / 65535. With a span of 40, sample 0 gives -10, 65535
    // gives 30 and 32768 gives about 10.0003.
    files.header = "7 1.5 -10 30";
    files.samples[0] = 0;
    files.samples[1] = 65535;
    files.samples[2] = 32768;
    ASSERT_EQ(load(), 1) << messages();
    EXPECT_FLOAT_EQ(height(0, 0), -10.0f);
    EXPECT_FLOAT_EQ(height(1, 0), 30.0f);
    EXPECT_NEAR(height(2, 0), -10.0f + 32768.0f * 40.0f / 65535.0f, 1e-4);
    // Rounding in the scaling must not push a height past either end of the range, so all the
    // vertices are checked and not just the three set above.
    for (int k = 0; k < V * V; k++)
        ASSERT_TRUE(t->heights[k] >= t->min_height && t->heights[k] <= t->max_height) << k;
}

TEST_F(TerrainFiles, PngHeightsRepeatTheirLastRowAndColumnOrAreCut)
{
    struct {
        int w, h;
        const char* what;
    } cases[] = {
        {V, V, "the grid's own size"},
        {100, 50, "smaller: last column and row repeat"},
        {V + 40, V + 3, "larger: cut"},
        {1, 1, "one pixel"},
    };
    for (const auto& c : cases) {
        // The record is reused for each picture size, so the terrain of the previous case has to
        // go first. On the first pass this frees a record that was only reset.
        terrain_free(t.get());
        files.inline_heights = false;
        files.png_width = c.w;
        files.png_height = c.h;
        std::filesystem::remove(folder + "terrain.png");
        ASSERT_EQ(load(), 1) << c.what << ": " << messages();
        // Rows 49 and 50 and columns 99 and 100 lie on either side of the edge of the 100 x 50
        // picture; the larger indices lie well beyond it.
        for (int j : {0, 3, 49, 50, 200, V - 1})
            for (int i : {0, 5, 99, 100, 150, V - 1}) {
                // The sample expected after clamping to the picture. With 100 x 50 pixels, vertex
                // (150, 200) takes pixel (99, 49), which is 99 * 97 + 49 * 31 = 11122. With one
                // pixel, every vertex takes sample (0, 0).
                int si = std::min(i, c.w - 1), sj = std::min(j, c.h - 1);
                EXPECT_FLOAT_EQ(height(i, j), float(files.samples[size_t(sj) * V + si]))
                    << c.what << " at " << i << "," << j;
            }
    }
}

TEST_F(TerrainFiles, InlineAndPngHeightsGiveTheSameDigest)
{
    g_settings.verbose = 2;
    // The digest is taken over the raw samples, low byte first, 66049 * 2 = 132098 bytes, without
    // the header line. Because the picture must log the same value, it has to be computed from the
    // decoded samples in that byte order and not from the bytes of the PNG file.
    std::string bytes = files.inline_bytes();
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, bytes.data(), int(bytes.size()));
    rmd160_final(&ctx);
    std::string expected = hex_of(ctx.digest);

    size_t before = log_text().size();
    ASSERT_EQ(load(), 1) << messages();
    EXPECT_NE(log_text().find(expected, before), std::string::npos) << "inline digest logged";

    terrain_free(t.get());
    files.inline_heights = false;
    // The log grew during the first load and already holds the digest, so the search must start
    // behind it.
    before = log_text().size();
    ASSERT_EQ(load(), 1) << messages();
    EXPECT_NE(log_text().find(expected, before), std::string::npos) << "the same samples from the picture";
}

TEST_F(TerrainFiles, BadHeaderRefusesTheTrack)
{
    // The limits of float decide the last cases. 1e39 is above the largest float, about 3.4e38;
    // 1e-40 can still be stored, but its reciprocal 1e40 cannot; and -3e38 and 3e38 each fit while
    // their difference of 6e38 does not.
    struct {
        const char* header;
        const char* what;
    } cases[] = {
        {"6 2 0 1", "too few levels for the clip windows"},
        {"13 2 0 1", "too many for memory"},
        {"-3 2 0 1", "negative levels"},
        {"7 0 0 1", "cell size 0"},
        {"7 -2 0 1", "negative cell size"},
        {"7 2 5 1", "min above max"},
        {"7 2 0", "three values"},
        {"seven", "no number"},
        {"7 2 nan 1", "min not a number"},
        {"7 inf 0 1", "infinite cells"},
        {"7 2 0 1e39", "max beyond a float"},
        {"7 1e-40 0 1", "cells so small that their reciprocal is no number"},
        {"7 2 -3e38 3e38", "a height span beyond a float"},
    };
    // No terrain_free is needed between cases, as each refused load has to leave the record empty
    // by itself.
    for (const auto& c : cases) {
        files.header = c.header;
        EXPECT_EQ(load(), 0) << c.what;
        EXPECT_NE(messages().find("Bad height field parameters"), std::string::npos) << c.what;
        EXPECT_NE(messages().find("Error reading heights"), std::string::npos) << c.what;
        EXPECT_TRUE(record_is_empty(t.get())) << c.what;
    }
    // Twelve levels need 8193 * 8193 samples, far more than the 257 * 257 in the file. The load
    // still fails, but the absence of the header message shows that the header was accepted.
    files.header = "12 2 0 1";  // the largest accepted: refused only for its short samples
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(messages().find("Bad height field parameters"), std::string::npos);
}

TEST_F(TerrainFiles, MissingOrShortFilesFailWithTheirMessage)
{
    // Each change damages a folder that has just been written whole, so the expected message can
    // only come from that one fault.
    struct {
        const char* what;
        void (*change)(track_files*, const std::string& folder);
        const char* message;
    } cases[] = {
        {"no terrain.hf", [](track_files*, const std::string& f) { std::filesystem::remove(f + "terrain.hf"); },
         "Can't open '@trk/terrain.hf'"},
        {"short inline samples",
         [](track_files*, const std::string& f) {
             std::string b = qv_test_read_file(f + "terrain.hf");
             // One byte less leaves the last sample incomplete, which must count as an error and
             // not as a height made of one byte.
             qv_test_write_file(f + "terrain.hf", b.substr(0, b.size() - 1));
         },
         "Error reading heights"},
        {"no terrain.png",
         [](track_files*, const std::string& f) {
             // A header line without the colon sends the loader to terrain.png, which the next
             // step removes.
             qv_test_write_file(f + "terrain.hf", "7 2 0 1\n");
             std::filesystem::remove(f + "terrain.png");
         },
         "Can't read '@trk/terrain.png'"},
        {"terrain.png that is no picture",
         [](track_files*, const std::string& f) {
             qv_test_write_file(f + "terrain.hf", "7 2 0 1\n");
             qv_test_write_file(f + "terrain.png", "\x89PNG\r\n\x1a\n rubbish");
         },
         "Can't read '@trk/terrain.png'"},
        {"no shading at all", [](track_files*, const std::string& f) { std::filesystem::remove(f + "shadingx2.ppm"); },
         "Can't open '@trk/shading.ppm'"},
        {"shading that is no picture",
         [](track_files*, const std::string& f) { qv_test_write_file(f + "shadingx2.ppm", "P6\n-1 x\n"); },
         "Error reading shading"},
        {"shading of the wrong size",
         [](track_files*, const std::string& f) {
             // V - 1 by V is the 256x257 of the expected message: width first, then height.
             qv_test_write_file(f + "shadingx2.ppm", track_files::ppm(V - 1, V, 'x'));
         },
         "Bad shading dimensions (256x257)"},
        {"shadows that are no picture",
         [](track_files*, const std::string& f) { qv_test_write_file(f + "shadows.pgm", "P5\nrubbish"); },
         "Error reading shadows"},
        {"neither tileinfo nor texturelist",
         [](track_files*, const std::string& f) { std::filesystem::remove(f + "tileinfo"); },
         "Can't open '@trk/texturelist'"},
        {"no tilemap", [](track_files*, const std::string& f) { std::filesystem::remove(f + "tilemap"); },
         "Can't open '@trk/tilemap'"},
        {"short tilemap",
         [](track_files*, const std::string& f) { qv_test_write_file(f + "tilemap", std::string(N * N - 1, '\0')); },
         "Error reading tilemap"},
    };
    for (const auto& c : cases) {
        // Some cases add files, such as terrain.png or shadows.pgm, that write() would not remove,
        // so the folder is made anew for each.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        files.write(folder);
        c.change(&files, folder);
        mark = msg_ring.next;
        // Calls terrain_load directly, because load() would write the folder again and undo the
        // damage.
        EXPECT_EQ(terrain_load(t.get(), "@trk", TERRAIN_TEX_COPY), 0) << c.what;
        EXPECT_NE(messages().find(c.message), std::string::npos) << c.what << ": " << messages();
        EXPECT_TRUE(record_is_empty(t.get())) << c.what;
    }
}

// A damaged copy in the user folder shadows the track the data folder
// ships: each refusal or warning keeps its own text and is followed by the
// line naming the copy that was read, so that the player can find it.
TEST_F(TerrainFiles, ADamagedCopyIsNamedWithItsFolder)
{
    // Search folder 0 is the user folder and comes before folder 1, the data folder. The sound
    // track goes into the second and a single damaged file into the first.
    const std::string shipped = std::string(fs_search_folder(1)) + "trk/";
    const std::string user = fs_search_folder(0);
    // The same bytes that write() puts into terrain.hf, kept here so that a case can cut one off
    // the end.
    const std::string inline_hf = files.header + "\n:" + files.inline_bytes();
    const struct {
        const char* what;
        const char* file;  // the damaged copy in the user folder's "trk"
        std::string bytes;
        // The result expected from terrain_load: the unknown word in the tile list is only a
        // warning, so that case returns 1.
        int loads;
        std::vector<std::string> said;  // the last messages of the load
    } cases[] = {
        {"a header that does not scan",
         "terrain.hf",
         "seven\n",
         0,
         {"Bad height field parameters\n", "Error reading heights\n"}},
        {"inline heights cut short",
         "terrain.hf",
         inline_hf.substr(0, inline_hf.size() - 1),
         0,
         {"Error reading heights\n"}},
        {"a packed copy, named as found",
         "terrain.hf.gz",
         gzip_encode("7 2 5 1\n"),
         0,
         {"Bad height field parameters\n", "Error reading heights\n"}},
        {"a height picture that is none",
         "terrain.png",
         "\x89PNG\r\n\x1a\n rubbish",
         0,
         {"Can't read '@trk/terrain.png'\n"}},
        {"shading that is no picture", "shadingx2.ppm", "P6\n-1 x\n", 0, {"Error reading shading\n"}},
        {"shading of the wrong size",
         "shadingx2.ppm",
         track_files::ppm(V - 1, V, 'x'),
         0,
         {"Bad shading dimensions (256x257)\n"}},
        {"shadows of the wrong size, told in the log", "shadows.pgm", track_files::pgm(V, V - 2, 'x'), 0, {}},
        {"a tile map cut short", "tilemap", std::string(N * N - 1, '\0'), 0, {"Error reading tilemap\n"}},
        {"a tile list with a word it does not know",
         "tileinfo",
         files.tileinfo + "bogus 1\n",
         1,
         {"tileinfo warning: Unknown identifier 'bogus'\n"}},
    };
    for (const auto& c : cases) {
        // Both copies are removed, since a damaged file left in the user folder by the previous
        // case would go on hiding the sound one.
        std::filesystem::remove_all(shipped);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(shipped);
        // A damaged terrain.png is only noticed if terrain.hf has no samples of its own, so for
        // that case the shipped track is written with its heights in a picture.
        files.inline_heights = std::string(c.file) != "terrain.png";
        files.write(shipped);
        fs_put(folder + c.file, c.bytes);
        mark = msg_ring.next;
        EXPECT_EQ(terrain_load(t.get(), "@trk", TERRAIN_TEX_COPY), c.loads) << c.what;
        std::vector<std::string> expected = c.said;
        // The path is the one found on disk, so the packed height file is named with its .gz
        // ending.
        expected.push_back("File \"trk/" + std::string(c.file) + "\" in the user folder (" + user + ")");
        std::vector<std::string> said = fs_messages_since(mark);
        // Only the tail of the messages is compared, because a load may say other things before.
        // This check keeps the subtraction from end() below inside the vector.
        ASSERT_GE(said.size(), expected.size()) << c.what;
        EXPECT_EQ(std::vector<std::string>(said.end() - long(expected.size()), said.end()), expected) << c.what;
        terrain_free(t.get());
    }
    files.inline_heights = true;
    std::filesystem::remove_all(shipped);

    // A sound folder names nothing.
    mark = msg_ring.next;
    // load() writes a whole folder under the user folder again; the shipped copy is gone by now,
    // so nothing else can be read.
    ASSERT_EQ(load(TERRAIN_TEX_COPY), 1);
    for (const std::string& line : fs_messages_since(mark))
        EXPECT_EQ(line.find("File \""), std::string::npos) << line;
}

TEST_F(TerrainFiles, ShadingPrefersTheHalvedFileAndHalvesTheOther)
{
    // An odd value shows the rounding: 201 stays 201 when taken as it is and becomes 100 when
    // halved.
    files.shadingx2 = track_files::ppm(V, V, char(201));
    files.shading = track_files::ppm(V, V, char(50));
    ASSERT_EQ(load(), 1) << messages();
    EXPECT_EQ(t->shading[0], 201) << "shadingx2.ppm as it is";
    EXPECT_EQ(t->shading[3 * V * V - 1], 201);

    terrain_free(t.get());
    // Clearing the string alone would leave the file on disk, and the loader would go on
    // preferring it over shading.ppm.
    std::filesystem::remove(folder + "shadingx2.ppm");
    files.shadingx2.clear();
    files.shading = track_files::ppm(V, V, char(201));
    ASSERT_EQ(load(), 1) << messages();
    EXPECT_EQ(t->shading[0], 100) << "shading.ppm halved";
    EXPECT_EQ(t->shading[3 * V * V - 1], 100);
}

TEST_F(TerrainFiles, ShadowsAreStoredAsDepth)
{
    std::string pgm = track_files::pgm(V, V, char(255));
    // The samples are the last V * V bytes, so what is left in front is the length of the header.
    size_t body = pgm.size() - size_t(V) * V;
    // The file holds brightness and the record holds 255 minus it: 255 becomes 0, 0 becomes 255
    // and 200 becomes 55.
    pgm[body + 1] = 0;
    pgm[body + 2] = char(200);
    files.shadows = pgm;
    ASSERT_EQ(load(), 1) << messages();
    EXPECT_EQ(t->shadows[0], 0) << "fully lit";
    EXPECT_EQ(t->shadows[1], 255);
    EXPECT_EQ(t->shadows[2], 55);

    terrain_free(t.get());
    // Two rows short, which gives the 257x255 expected in the log.
    files.shadows = track_files::pgm(V, V - 2, char(255));
    size_t log_before = log_text().size();
    EXPECT_EQ(load(), 0);
    EXPECT_NE(log_text().find("Bad shadow dimensions (257x255)", log_before), std::string::npos);
    EXPECT_EQ(messages().find("Bad shadow dimensions"), std::string::npos) << "the log only";
    EXPECT_TRUE(record_is_empty(t.get()));
}

TEST_F(TerrainFiles, TileMapEntriesBeyondTheTypesAreLowered)
{
    // Five types without any texture, numbered 0 to 4. Entries of 5 and above are lowered to 4,
    // the last type, while 4 and 1 stay as they are.
    files.tileinfo = "addtile\naddtile\naddtile\naddtile\naddtile\n";
    files.tilemap[0] = char(200);
    files.tilemap[1] = char(4);
    files.tilemap[2] = char(255);
    ASSERT_EQ(load(), 1) << messages();
    ASSERT_EQ(t->tile_count, 5);
    EXPECT_EQ(t->tilemap[0], 4);
    EXPECT_EQ(t->tilemap[1], 4);
    EXPECT_EQ(t->tilemap[2], 4);
    EXPECT_EQ(t->tilemap[3], 1);

    terrain_free(t.get());
    // The older texturelist is only read when there is no tileinfo, so the file has to leave the
    // disk too.
    std::filesystem::remove(folder + "tileinfo");
    files.tileinfo.clear();
    files.texturelist = "0.8 5 15 trk/dirt.ppm\n";
    ASSERT_EQ(load(), 1) << messages();
    EXPECT_EQ(t->tile_count, 1) << "the older list";
    // With a single type, 0 is the only index allowed, so the 200 in the file comes down to 0.
    EXPECT_EQ(t->tilemap[0], 0);
}

TEST_F(TerrainFiles, LevelOfDetailToleranceStaysPositive)
{
    // A NaN compares false with every number, so a plain check for "less than the minimum" would
    // let it through; that is why it stands beside 0 and -1.
    for (float tolerance : {0.0f, -1.0f, std::nanf("")}) {
        g_settings.ground_lod_tolerance = tolerance;
        ASSERT_EQ(load(), 1) << messages();
        EXPECT_FLOAT_EQ(t->lod_tolerance, TERRAIN_MIN_LOD_TOLERANCE) << tolerance;
        for (int k = 0; k < terrain_node_count(LEVELS); k++)
            ASSERT_TRUE(std::isfinite(t->node_error[k])) << tolerance << " node " << k;
        terrain_free(t.get());
    }
}

TEST_F(TerrainFiles, DecalsWithTheirAnglesAndTheirFaults)
{
    files.has_decals = true;
    // A line holds [x z], angle, size, aspect and texture name. Of the seven, the first, fourth
    // and fifth are kept. The last is well formed but follows the malformed one, where reading
    // ends, so the count must be 3.
    files.decals = "[10 20] 0.5 8 2 @trk/mark.ppm\n"
                   "[30 40] 0 0 1 @trk/mark.ppm\n"  // size 0: dropped
                   "[30 40] 0 4 0 @trk/mark.ppm\n"  // aspect 0: dropped
                   "[50 60] 1 4 1 @trk/gone.ppm\n"  // no texture: kept by name
                   "[ 70 80 ] -1 3 1.5 @trk/mark.ppm\n"
                   "[90 nan] 0 1 1 @trk/mark.ppm\n"  // malformed: reading ends
                   "[1 2] 0 1 1 @trk/mark.ppm\n";
    for (int mode : {TERRAIN_TEX_SOFT, TERRAIN_TEX_COPY}) {
        ASSERT_EQ(load(mode), 1) << messages();
        ASSERT_EQ(t->decal_list.count, 3) << mode;
        const decal* d = static_cast<const decal*>(t->decal_list.data);
        EXPECT_FLOAT_EQ(d[0].x, 10.0f);
        EXPECT_FLOAT_EQ(d[0].z, 20.0f);
        EXPECT_FLOAT_EQ(d[0].sin_angle, std::sin(0.5f));
        EXPECT_FLOAT_EQ(d[0].cos_angle, std::cos(0.5f));
        EXPECT_FLOAT_EQ(d[0].size, 8.0f);
        EXPECT_FLOAT_EQ(d[0].aspect, 2.0f);
        // The soft mode keeps a decal's pixels in memory and no GL texture; the copying mode does
        // the reverse. The decal whose file is gone has neither.
        if (mode == TERRAIN_TEX_SOFT) {
            EXPECT_NE(d[0].image, nullptr);
            EXPECT_EQ(d[0].image_width, 2);
            EXPECT_EQ(d[0].texture, 0);
            EXPECT_EQ(d[1].image, nullptr);
        } else {
            EXPECT_NE(d[0].texture, 0);
            EXPECT_EQ(d[0].image, nullptr);
            EXPECT_EQ(d[1].texture, 0);
        }
        EXPECT_STREQ(d[1].texture_file, "@trk/gone.ppm");
        EXPECT_FLOAT_EQ(d[2].angle, -1.0f);
        // Adds up the entries of all the grid's buckets. A decal may be listed in more than one,
        // so three is a lower bound and not the exact sum.
        int listed = 0;
        for (auto& row : t->decal_grid)
            for (growable_array& bucket : row)
                listed += bucket.count;
        EXPECT_GE(listed, 3) << "every decal is in the grid";
        terrain_free(t.get());
    }
}

TEST_F(TerrainFiles, DecalLayersBesideTheTextureWithTerrainShaders)
{
    // The shader path needs this setting, dynamic lighting and a mode other than the soft one;
    // with any of them absent the layers would not be loaded.
    g_settings.terrain_shaders_wanted = 1;
    track_lighting.dynamic_lighting = 1;
    files.has_decals = true;
    files.decals = "[10 20] 0 8 1 @trk/spot.ppm\n[10 20] 0 8 1 @trk/plain\n";
    // The layers are found by name: "_tnorm" or "_tspec" goes between the base name and the
    // extension. One is a .ppm and the other a .png, so both endings are tried. load() does not
    // clear the folder, so these files survive it.
    qv_test_write_file(folder + "spot.ppm", TILE_PPM);
    qv_test_write_file(folder + "spot_tnorm.ppm", TILE_PPM);
    const uint8_t rgb[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(img_write_png_rgb((folder + "spot_tspec.png").c_str(), rgb, 2, 2), 1);
    ASSERT_EQ(load(TERRAIN_TEX_COPY), 1) << messages();
    ASSERT_EQ(t->terrain_shaders, 1);
    ASSERT_EQ(t->decal_list.count, 2);
    const decal* d = static_cast<const decal*>(t->decal_list.data);
    EXPECT_STREQ(tex_name(d[0].normal_texture), "@trk/spot_tnorm.ppm") << "the .ppm after the .png";
    EXPECT_STREQ(tex_name(d[0].spec_texture), "@trk/spot_tspec.png");
    EXPECT_EQ(d[1].normal_texture, 0) << "a name without an extension";
    EXPECT_EQ(d[1].spec_texture, 0);
}

// What every mode makes: the mode itself, tile size, low-detail textures
// holding the shading (or the normal map), checker clip textures, black
// blocks, and the shader layers only where the shader path is on.
TEST_F(TerrainFiles, EachTextureModeMakesItsTextures)
{
    // A shading with a gradient, so that the low-detail textures show where
    // each pixel came from.
    files.header = "8 2 0 65535";  // two low-detail textures per side
    // Eight levels give 256 tiles and 513 vertices per side. The constants N and V and the
    // fixture's height() are for seven levels and do not fit this terrain.
    const int n8 = 256, v8 = 513;
    files.samples.assign(size_t(v8) * v8, 0);
    files.tilemap.assign(size_t(n8) * n8, '\0');
    files.shadingx2 = "P6\n513 513\n255\n";
    // Red holds the column and green the row, both modulo 256, so a pixel read back tells which
    // vertex it was copied from. Column 300, for example, has red 44.
    for (int j = 0; j < v8; j++)
        for (int i = 0; i < v8; i++) {
            files.shadingx2 += char(i & 0xff);
            files.shadingx2 += char(j & 0xff);
            files.shadingx2 += char(7);
        }
    g_settings.ground_mipmaps = 1;
    g_settings.terrain_shaders_wanted = 1;

    // Tile sizes above 256 only for framebuffer objects.
    struct {
        // Shaders are expected only with dynamic lighting and a mode other than the soft one. The
        // requested 320 pixels drop to 256 except with framebuffer objects, while 128 is kept in
        // every mode.
        int requested;
        int setting_px;
        int dynamic_lighting;
        int mode;
        int tile_px;
        int shaders;
        const char* message;
    } cases[] = {
        {TERRAIN_TEX_SOFT, 320, 1, TERRAIN_TEX_SOFT, 256, 0, "Terrain texture rendering with TexSubImage"},
        {TERRAIN_TEX_COPY, 320, 0, TERRAIN_TEX_COPY, 256, 0, "Terrain texture rendering with CopyTexSubImage"},
        {TERRAIN_TEX_COPY, 128, 1, TERRAIN_TEX_COPY, 128, 1, "Terrain texture rendering with CopyTexSubImage"},
        {TERRAIN_TEX_FBO, 320, 0, TERRAIN_TEX_FBO, 320, 0, "Terrain texture rendering with framebuffer objects"},
        {TERRAIN_TEX_FBO, 128, 1, TERRAIN_TEX_FBO, 128, 1, "Terrain texture rendering with framebuffer objects"},
    };
    ASSERT_TRUE(g_gl_caps.framebuffer_object) << "Mesa offers framebuffer objects";
    for (const auto& c : cases) {
        g_settings.ground_tile_px = c.setting_px;
        track_lighting.dynamic_lighting = c.dynamic_lighting;
        ASSERT_EQ(load(c.requested), 1) << messages();
        EXPECT_EQ(t->tex_mode, c.mode);
        EXPECT_EQ(t->tile_px, c.tile_px);
        EXPECT_EQ(t->terrain_shaders, c.shaders);
        EXPECT_NE(messages().find(c.message), std::string::npos) << messages();
        EXPECT_EQ(t->framebuffer != 0, c.mode == TERRAIN_TEX_FBO);
        EXPECT_EQ(t->normal_map != nullptr, c.shaders == 1);

        for (int b = 0; b < TERRAIN_CLIP_LEVELS; b++)
            for (int r = 0; r < 4; r++)
                for (int k = 0; k < 4; k++) {
                    // glIsTexture is true only for a name that has been bound as a texture, so a
                    // name that was merely reserved would fail here.
                    EXPECT_TRUE(glIsTexture(GLuint(t->clip_tex[b][r][k])));
                    EXPECT_EQ(t->clip_norm_tex[b][r][k] != 0, c.shaders == 1);
                    EXPECT_EQ(t->clip_spec_tex[b][r][k] != 0, c.shaders == 1);
                }
        EXPECT_EQ(t->block_norm_tex != nullptr, c.shaders == 1);
        int w = 0, h = 0;
        // At 64 tiles per block there are 4 x 4 blocks, and 15 is the last of them.
        std::vector<uint8_t> block = texture_pixels(t->block_tex[15], &w, &h);
        EXPECT_EQ(w, c.tile_px);
        EXPECT_EQ(std::count(block.begin(), block.end(), 0), long(block.size())) << "blocks start black";

        // Level 2: squares of 16 pixels at brightness 170.
        std::vector<uint8_t> clip = texture_pixels(t->clip_tex[2][1][3], &w, &h);
        ASSERT_EQ(w, c.tile_px);
        // Four pixels fix the pattern: (0, 0) is dark, (16, 0) bright, (16, 16) dark again, and
        // (15, 16), just left of it, bright. A wrong square size or phase would break at least
        // one.
        EXPECT_EQ(clip[0], 0);
        EXPECT_EQ(clip[3 * 16], 170);
        EXPECT_EQ(clip[3 * (16 * w + 16)], 0);
        EXPECT_EQ(clip[3 * (16 * w + 15)], 170);
        if (c.mode == TERRAIN_TEX_SOFT)
            save_picture("terrain_clip_level2.png", clip, w, h);

        if (c.mode == TERRAIN_TEX_SOFT) {
            EXPECT_EQ(t->lowdetail_tex, nullptr) << "the soft mode has none";
        } else {
            // Two per side, so four textures in all, indexed r * 2 + k.
            ASSERT_EQ(t->lowdetail_count, 2);
            EXPECT_FLOAT_EQ(t->lowdetail_texel, 1.0f / 256.0f);
            std::vector<uint8_t> low = texture_pixels(t->lowdetail_tex[1 * 2 + 0], &w, &h);
            EXPECT_EQ(w, 512);
            // With shaders the textures hold the normal map, otherwise the shading. Both have
            // three bytes per vertex, so the same comparison serves for either.
            EXPECT_EQ(h, 256);
            // Pixel (px, py) of texture (r 1, k 0) is vertex (px - 64, 384 - 64 + py) clamped.
            const uint8_t* source = c.shaders ? t->normal_map : t->shading;
            for (int py : {0, 10, 255})
                for (int px : {0, 63, 64, 200, 511}) {
                    // Columns 0, 63 and 64 all come from vertex column 0, and 511 comes from 447.
                    // Row 255 would be vertex row 575 and is clamped to 512, so the repeated
                    // border is checked on two sides.
                    int i = std::min(std::max(px - 64, 0), 512), j = std::min(320 + py, 512);
                    for (int ch = 0; ch < 3; ch++)
                        ASSERT_EQ(low[3 * (size_t(py) * w + px) + ch], source[3 * (j * v8 + i) + ch])
                            << px << "," << py << " mode " << c.mode;
                }
            if (c.shaders)
                save_picture("terrain_lowdetail_normals.png", low, w, h);
            // One bit per texture, rounded up to whole bytes: four textures need (4 + 7) / 8 = 1
            // byte.
            for (int k = 0; k < (4 + 7) / 8; k++)
                EXPECT_EQ(t->lowdetail_dirty[k], 0);
        }
        if (c.shaders) {
            // Flat ground: the normal points straight up.
            EXPECT_EQ(t->normal_map[0], 128);
            EXPECT_EQ(t->normal_map[1], 255) << "fully lit";
            EXPECT_EQ(t->normal_map[2], 128);
        }

        // The names are copied out first, since terrain_free clears them from the record and they
        // could not be asked about afterwards.
        texture_id first = t->clip_tex[0][0][0], block0 = t->block_tex[0];
        terrain_free(t.get());
        EXPECT_TRUE(record_is_empty(t.get()));
        EXPECT_FALSE(glIsTexture(GLuint(first))) << "freed with the terrain";
        EXPECT_FALSE(glIsTexture(GLuint(block0)));
        terrain_free(t.get());
        EXPECT_TRUE(record_is_empty(t.get())) << "a second free changes nothing";
    }
}

// Cells so large that the smoothed normals overflow: the normal map takes
// them as 0, as the relighting does, instead of converting a non-number.
TEST_F(TerrainFiles, NormalMapOfNormalsThatAreNoNumber)
{
    g_settings.terrain_shaders_wanted = 1;
    track_lighting.dynamic_lighting = 1;
    // The square of 1e20 is 1e40, beyond the largest float, so the lengths in the normal
    // calculation become infinite and the division gives a NaN.
    files.header = "7 1e20 0 100";
    ASSERT_EQ(load(TERRAIN_TEX_COPY), 1) << messages();
    ASSERT_NE(t->normal_map, nullptr);
    float n[3];
    terrain_vertex_normal(t.get(), 10, 20, n);
    // Without this check the test would still pass if the normals stopped overflowing, and would
    // then prove nothing.
    ASSERT_TRUE(std::isnan(n[0])) << "the case this is about";
    const uint8_t* at = t->normal_map + 3 * (20 * V + 10);
    EXPECT_EQ(at[0], 128);
    EXPECT_EQ(at[1], 255);
    EXPECT_EQ(at[2], 128);
    // Copied because terrain_relight writes into the same array. The load and the relighting must
    // agree byte for byte even for such normals.
    std::vector<uint8_t> loaded(t->normal_map, t->normal_map + 3 * V * V);
    terrain_relight(t.get(), 0, 0, V - 1, V - 1);
    EXPECT_EQ(std::vector<uint8_t>(t->normal_map, t->normal_map + 3 * V * V), loaded);
}

TEST_F(TerrainFiles, CheckerTextureFiltersFollowTheMode)
{
    // One real load sets up the record; the cases below only switch tex_mode in it and make single
    // textures.
    ASSERT_EQ(load(TERRAIN_TEX_COPY), 1) << messages();
    struct {
        int mipmaps;
        int mode;
        GLint filter;
    } cases[] = {
        {0, TERRAIN_TEX_SOFT, GL_NEAREST},
        {1, TERRAIN_TEX_SOFT, GL_LINEAR_MIPMAP_NEAREST},
        {1, TERRAIN_TEX_COPY, g_gl_caps.generate_mipmap ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST},
        {1, TERRAIN_TEX_FBO, GL_LINEAR_MIPMAP_NEAREST},
    };
    for (const auto& c : cases) {
        g_settings.ground_mipmaps = c.mipmaps;
        t->tex_mode = c.mode;
        texture_id id = terrain_make_checker_texture(t.get(), 4, 85);
        ASSERT_NE(id, 0);
        glBindTexture(GL_TEXTURE_2D, GLuint(id));
        GLint filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        EXPECT_EQ(filter, c.filter) << c.mode << " mipmaps " << c.mipmaps;
        int w, h;
        std::vector<uint8_t> px = texture_pixels(id, &w, &h);
        EXPECT_EQ(w, 128);
        // Squares of 4 pixels at brightness 85: pixel (4, 0) lies in a bright square and (4, 4) in
        // a dark one.
        EXPECT_EQ(px[3 * 4], 85);
        EXPECT_EQ(px[3 * (4 * w + 4)], 0);
        // This texture is not entered in the record, so terrain_free would not delete it.
        GLuint name = GLuint(id);
        glDeleteTextures(1, &name);
    }
    // Back to the mode of the load, so that TearDown frees the terrain as the kind that was really
    // built.
    t->tex_mode = TERRAIN_TEX_COPY;
}

TEST(TrackOpenFile, OnlyRequiredFilesAreReported)
{
    static char name[] = "opened";
    std::string folder = fresh_track_folder(name);
    qv_test_write_file(folder + "here", "x");
    int mark = msg_ring.next;
    stream* s = track_open_file("@opened", "here", "rb", 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(fs_getc(s), 'x');
    fs_close(s);
    // The last argument says whether the file is required. With 0 its absence is a normal answer:
    // null and no message.
    EXPECT_EQ(track_open_file("@opened", "gone", "rb", 0), nullptr);
    // The mark was set before the first call, so this covers both the file that opened and the
    // optional one that did not.
    EXPECT_EQ(messages_since(mark), "");
    EXPECT_EQ(track_open_file("@opened", "gone", "rb", 1), nullptr);
    EXPECT_EQ(messages_since(mark), "Can't open '@opened/gone'\n");
}

// Save -> load: the same tile map, decals and shading, the heights
// quantised between the recomputed range.
TEST_F(TerrainFiles, SaveThenLoadGivesTheTerrainBack)
{
    files.has_decals = true;
    files.decals = "[10 20] 0.5 8 2 @trk/mark.ppm\n[50 60] 1 4 1 @trk/gone.ppm\n";
    for (size_t k = 0; k < files.tilemap.size(); k++)
        files.tilemap[k] = char(k % 2);
    // Fills the picture from its end with changing bytes and stops 20 bytes from the front. The
    // header takes 15 of those, so it stays whole and the first 5 pixel bytes keep their old
    // value.
    for (size_t k = 0; k < files.shadingx2.size() - 20; k++)
        files.shadingx2[files.shadingx2.size() - 1 - k] = char(k * 7);
    files.header = "7 2 -100 100";
    for (int mode : {TERRAIN_TEX_SOFT, TERRAIN_TEX_COPY}) {
        ASSERT_EQ(load(mode), 1) << messages();
        // Heights that no longer match the header's range (as after editing).
        t->heights[5] = 250.0f;
        t->heights[6] = -300.0f;
        // Copies are needed because terrain_free releases the arrays before the comparison.
        std::vector<float> heights(t->heights, t->heights + V * V);
        std::vector<uint8_t> shading(t->shading, t->shading + 3 * V * V);
        std::vector<uint8_t> tilemap(t->tilemap, t->tilemap + N * N);
        ASSERT_EQ(terrain_save(t.get()), 1) << messages();
        EXPECT_FLOAT_EQ(t->max_height, 250.0f);
        EXPECT_FLOAT_EQ(t->min_height, -300.0f);
        std::string hf = qv_test_read_file(folder + "terrain.hf");
        // No colon follows, so the next load takes its heights from the terrain.png that the save
        // wrote.
        EXPECT_EQ(hf, "7 2.000000 -300.000000 250.000000\n") << "no inline samples";
        terrain_free(t.get());

        mark = msg_ring.next;
        // load() would write the original files over the saved ones, so the loader is called
        // directly.
        ASSERT_EQ(terrain_load(t.get(), "@trk", mode), 1) << messages();
        // The range is now 250 - (-300) = 550, so one step of a 16-bit sample is about 0.0084.
        // Rounding to a step must stay within that.
        const float step = 550.0f / 65535.0f;
        for (int k = 0; k < V * V; k++)
            ASSERT_NEAR(t->heights[k], heights[k], step) << k;
        // Bytes above 127 could not come back through shading.ppm, where they are doubled and cut
        // off at 255, so this equality also depends on the full values in shadingx2.ppm being
        // read.
        EXPECT_EQ(std::vector<uint8_t>(t->shading, t->shading + 3 * V * V), shading);
        EXPECT_EQ(std::vector<uint8_t>(t->tilemap, t->tilemap + N * N), tilemap);
        EXPECT_EQ(qv_test_read_file(folder + "decals"),
                  "[10.000000 20.000000] 0.500000 8.000000 2.000000 @trk/mark.ppm\n"
                  "[50.000000 60.000000] 1.000000 4.000000 1.000000 @trk/gone.ppm\n")
            << "the decal without a texture is written back";
        ASSERT_EQ(t->decal_list.count, 2);
        // shading.ppm holds the doubled bytes, saturated.
        std::string full = qv_test_read_file(folder + "shading.ppm");
        std::string head = "P6\n257 257\n255\n";
        ASSERT_EQ(full.substr(0, head.size()), head);
        // Doubling stops at 255: a stored 100 is written as 200, a stored 200 as 255.
        for (size_t k : {size_t(0), size_t(1000), size_t(3 * V * V - 1)})
            EXPECT_EQ(uint8_t(full[head.size() + k]), std::min(2 * shading[k], 255)) << k;
        terrain_free(t.get());
        // Removed so that the next mode has to write its own picture instead of passing with this
        // one.
        std::filesystem::remove(folder + "terrain.png");
    }
}

TEST_F(TerrainFiles, FlatTerrainSavesEverySampleAsZero)
{
    // Lowest and highest height are equal, so the span is 0 and a sample cannot be found by
    // dividing by it. Each one is saved as 0, and the load gives back 12.5 + 0.
    files.header = "7 2 12.5 12.5";
    ASSERT_EQ(load(), 1) << messages();
    EXPECT_FLOAT_EQ(height(100, 100), 12.5f);
    ASSERT_EQ(terrain_save(t.get()), 1) << messages();
    unsigned short* samples = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(img_read_png_gray16((folder + "terrain.png").c_str(), &samples, &w, &h), 1);
    ASSERT_EQ(w, V);
    ASSERT_EQ(h, V);
    EXPECT_EQ(std::count(samples, samples + V * V, 0), V * V);
    // The reader hands over a malloc'd array, which the caller has to release.
    std::free(samples);
    terrain_free(t.get());
    mark = msg_ring.next;
    ASSERT_EQ(terrain_load(t.get(), "@trk", TERRAIN_TEX_SOFT), 1) << messages();
    EXPECT_FLOAT_EQ(height(0, 0), 12.5f);
    EXPECT_FLOAT_EQ(height(V - 1, V - 1), 12.5f);
}

TEST_F(TerrainFiles, WithoutADecalListNoDecalFileIsWritten)
{
    ASSERT_EQ(load(), 1) << messages();
    ASSERT_EQ(terrain_save(t.get()), 1) << messages();
    EXPECT_FALSE(std::filesystem::exists(folder + "decals"));
    EXPECT_TRUE(std::filesystem::exists(folder + "tilemap"));
}

// The editor's save of a track the data folder ships, with the user folder
// read-only: nothing is written, nothing in the data folder changes (where
// a save would shadow the shipped track for every later run), and the
// player is told which file could not be written where.
TEST_F(TerrainFiles, ASaveWithTheUserFolderReadOnlyLeavesTheDataFolder)
{
    const std::string data = fs_search_folder(1);
    // Without a copy in the user folder, the load below must find the track in the data folder.
    std::filesystem::remove_all(data + "trk");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(data + "trk");
    files.write(data + "trk/");
    mark = msg_ring.next;
    ASSERT_EQ(terrain_load(t.get(), "@trk", TERRAIN_TEX_COPY), 1) << messages();
    // Makes the terrain differ from the files, so that a save into the data folder would show in
    // the byte comparison.
    t->heights[0] = 500.0f;
    const std::vector<std::string> shipped = fs_files_below(data + "trk");
    std::vector<std::string> bytes;
    for (const std::string& f : shipped)
        bytes.push_back(qv_test_read_file(data + "trk/" + f));
    mark = msg_ring.next;
    // Declared outside the block, since the folder is read-only only until the block ends and the
    // checks and the clean-up run after that.
    int saved;
    {
        fs_read_only_folder read_only(fs_search_folder(0));
        saved = terrain_save(t.get());
    }
    EXPECT_EQ(saved, 0);
    EXPECT_FALSE(std::filesystem::exists(folder));
    ASSERT_EQ(fs_files_below(data + "trk"), shipped);
    for (size_t k = 0; k < shipped.size(); k++)
        EXPECT_EQ(qv_test_read_file(data + "trk/" + shipped[k]), bytes[k]) << shipped[k];
    // The list is compared whole: the save stops at its first file, so no message about a later
    // one may follow.
    EXPECT_EQ(fs_messages_since(mark),
              (std::vector<std::string>{"Can't write \"trk/terrain.hf\" in the user folder (" +
                                            std::string(fs_search_folder(0)) + "): Permission denied",
                                        "Can't open 'terrain.hf'\n"}));
    std::filesystem::remove_all(data + "trk");
}

// A disk that fills up at each point of the save: the save says so, the
// files before the failing one are new, the failing one and those after it
// keep their old contents, and a new height range never stands beside old
// heights.
TEST_F(TerrainFiles, FailedSaveKeepsTheOldFiles)
{
    files.has_decals = true;
    files.decals = "[10 20] 0.5 8 2 @trk/mark.ppm\n";
    files.header = "7 2 0 100";
    ASSERT_EQ(load(), 1) << messages();
    ASSERT_EQ(terrain_save(t.get()), 1);  // terrain.png exists from here on
    // In the order in which the save goes through them; the cases below rely on it.
    const char* names[] = {"terrain.hf", "terrain.png", "shading.ppm", "tilemap"};
    auto snapshot = [&] {
        std::vector<std::string> all;
        for (const char* n : names)
            all.push_back(qv_test_read_file(folder + n));
        return all;
    };
    const std::vector<std::string> old = snapshot();
    // The limit applies to the size of each single file, so the files must grow in this order for
    // a limit to let the earlier ones through and stop a chosen one.
    ASSERT_LT(old[0].size(), old[1].size());
    ASSERT_LT(old[1].size(), old[2].size());
    // Heights, tile map and shading are all changed, so any file that was wrongly rewritten would
    // differ from its old bytes.
    t->heights[0] = 500.0f;  // a new range and new samples
    for (int k = 0; k < N * N; k++)
        t->tilemap[k] = 0;
    t->shading[0] ^= 0x10;
    // The first limit is one byte too small for terrain.hf. The second lets it pass, with 10 bytes
    // to spare for a longer number in the range, but stops the picture; terrain.hf must then stay
    // old too. The third admits both and stops the shading.
    struct {
        rlim_t limit;
        const char* message;
        bool heights_new;
    } cases[] = {
        {old[0].size() - 1, "Can't write 'terrain.hf'", false},
        {old[0].size() + 10, "Can't write 'terrain.png'", false},
        {old[2].size() - 1, "Can't write 'shading.ppm'", true},
    };
    for (const auto& c : cases) {
        mark = msg_ring.next;
        int saved;
        {
            // The limit ends with this block; it would otherwise also stop the restoring of the
            // old files below.
            file_size_limit full(c.limit);
            saved = terrain_save(t.get());
        }
        std::vector<std::string> now = snapshot();
        EXPECT_EQ(saved, 0) << c.message;
        EXPECT_NE(messages().find(c.message), std::string::npos) << c.message << ": " << messages();
        EXPECT_EQ(now[0] != old[0], c.heights_new) << c.message;
        EXPECT_EQ(now[1] != old[1], c.heights_new) << c.message;
        EXPECT_EQ(now[2], old[2]) << c.message;
        EXPECT_EQ(now[3], old[3]) << "the tile map is written later, " << c.message;
        // Puts the first save's files back, so that every case starts from the same folder.
        for (size_t k = 0; k < now.size(); k++)
            qv_test_write_file(folder + names[k], old[k]);
    }
    // Now the folder itself refuses new files, so the save fails on opening its first file and not
    // on writing it. The returned paths are removed again below.
    std::vector<std::string> blocked = block_track_folder();
    mark = msg_ring.next;
    EXPECT_EQ(terrain_save(t.get()), 0);
    EXPECT_NE(messages().find("Can't open 'terrain.hf'"), std::string::npos);
    for (const std::string& b : blocked)
        std::filesystem::remove(b);
}

// The editor's round: the ground reshaped and relit, saved, and loaded again
// with the same tile map, decals and shading.
TEST_F(TerrainFiles, DeformedTerrainSavesAndLoadsAgain)
{
    // Sets a known lighting, since the relighting below computes the shading that is saved and
    // compared.
    track_lighting_defaults();
    files.has_decals = true;
    files.decals = "[100 120] 0.25 16 1.5 @trk/mark.ppm\n";
    for (size_t k = 0; k < files.tilemap.size(); k++)
        files.tilemap[k] = char((k / 7) % 2);
    for (int mode : {TERRAIN_TEX_SOFT, TERRAIN_TEX_FBO}) {
        ASSERT_EQ(load(mode), 1) << messages();
        terrain_deform(t.get(), 200.0f, 210.0f, 30.0f, 12.0f);
        // The bounds include the last vertex, so this relights the whole terrain.
        terrain_relight(t.get(), 0, 0, V - 1, V - 1);
        ASSERT_EQ(t->modified, 1);
        std::vector<float> heights(t->heights, t->heights + V * V);
        std::vector<uint8_t> shading(t->shading, t->shading + 3 * V * V);
        std::vector<uint8_t> tilemap(t->tilemap, t->tilemap + N * N);
        ASSERT_EQ(terrain_save(t.get()), 1) << messages();
        terrain_free(t.get());

        mark = msg_ring.next;
        // Loads what the save left on disk; load() would first put the flawless original files
        // back.
        ASSERT_EQ(terrain_load(t.get(), "@trk", mode), 1) << messages();
        EXPECT_EQ(t->modified, 0);
        // The range was recomputed by the save, so the step is taken from the loaded record and
        // not from the header.
        const float step = (t->max_height - t->min_height) / 65535.0f;
        for (int k = 0; k < V * V; k++)
            ASSERT_NEAR(t->heights[k], heights[k], step) << k;
        // load() had put the unlit default shading into shadingx2.ppm, which the loader prefers.
        // If the save left that file as it was, the old shading would come back here instead of
        // the relit one.
        EXPECT_EQ(std::vector<uint8_t>(t->shading, t->shading + 3 * V * V), shading);
        EXPECT_EQ(std::vector<uint8_t>(t->tilemap, t->tilemap + N * N), tilemap);
        ASSERT_EQ(t->decal_list.count, 1);
        const decal* d = static_cast<const decal*>(t->decal_list.data);
        EXPECT_FLOAT_EQ(d->x, 100.0f);
        EXPECT_FLOAT_EQ(d->size, 16.0f);
        EXPECT_FLOAT_EQ(d->angle, 0.25f);
        terrain_free(t.get());
        std::filesystem::remove(folder + "terrain.png");
    }
}

namespace {

// The digest the build compiled into the program.
std::string built_digest()
{
    std::string header = qv_test_read_file(std::string(QV_BIN_DIR) + "/../generated/qv_base_digest.h");
    size_t q = header.find("DIGEST \"");
    return q == std::string::npos ? "" : header.substr(q + 8, 40);
}

// Tests on the generated "starter" track. The data is installed, its digest set and the file
// system started once, in that order, for all tests of the suite. A save puts a copy into the user
// folder that would hide the installed track, so that copy is removed before and after each test.
class StarterTrack : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        install_generated_data();
        ASSERT_EQ(fs_set_base_digest(built_digest().c_str()), 1);
        ASSERT_EQ(fs_startup(), 1);
    }
    std::unique_ptr<terrain> t{new terrain};
    settings saved_settings = g_settings;
    std::string saved_copy;  // the user folder's copy written by a save

    void SetUp() override
    {
        REQUIRE_GL();
        terrain_reset(t.get());
        // The relighting is compared with the stored shading, so the track's own lighting must be
        // in force before a test runs.
        track_read_lighting("@starter/lighting");
        // Static because track_folder keeps pointing at it after SetUp returns; TearDown sets the
        // pointer back to null.
        static char name[] = "starter";
        track_folder = name;
        saved_copy = std::string(fs_search_folder(0)) + "starter";
        std::filesystem::remove_all(saved_copy);
    }
    void TearDown() override
    {
        terrain_free(t.get());
        g_settings = saved_settings;
        track_lighting_defaults();
        track_folder = nullptr;
        std::filesystem::remove_all(saved_copy);
    }
};

}  // namespace

TEST_F(StarterTrack, LoadsInEveryTextureMode)
{
    g_settings.terrain_shaders_wanted = 1;
    for (int mode : {TERRAIN_TEX_SOFT, TERRAIN_TEX_COPY, TERRAIN_TEX_FBO}) {
        int mark = msg_ring.next;
        ASSERT_EQ(terrain_load(t.get(), "@starter", mode), 1) << messages_since(mark);
        EXPECT_EQ(t->tex_mode, mode);
        // 513 vertices per side means at least eight levels.
        EXPECT_GE(t->verts_per_side, 513);
        EXPECT_GE(t->tile_count, 1);
        const int n = 1 << t->levels;
        // Each entry is used as an index into the tile types, so one at or above tile_count would
        // read past them.
        for (int k = 0; k < n * n; k++)
            ASSERT_LT(t->tilemap[k], t->tile_count) << k;
        // The soft mode holds the pixels of a tile type in memory, the others a GL texture.
        for (int k = 0; k < t->tile_count; k++)
            EXPECT_TRUE(mode == TERRAIN_TEX_SOFT ? t->tile_pixels[k] != nullptr : t->tile_tex[k] != 0) << k;
        EXPECT_EQ(t->terrain_shaders, track_lighting.dynamic_lighting && mode != TERRAIN_TEX_SOFT);
        // The stored shading is what relighting the loaded heights gives.
        const int V = t->verts_per_side;
        // terrain_relight overwrites the shading in place, so the loaded bytes are copied first.
        std::vector<uint8_t> shading(t->shading, t->shading + 3 * V * V);
        terrain_relight(t.get(), 0, 0, V - 1, V - 1);
        EXPECT_EQ(std::vector<uint8_t>(t->shading, t->shading + 3 * V * V), shading) << mode;
        terrain_free(t.get());
    }
}

TEST_F(StarterTrack, DeformedRelitSavedAndLoadedAgain)
{
    int mark = msg_ring.next;
    ASSERT_EQ(terrain_load(t.get(), "@starter", TERRAIN_TEX_COPY), 1) << messages_since(mark);
    const int V = t->verts_per_side;
    const int n = 1 << t->levels;
    const float middle = t->world_size / 2.0f;
    // Two separate changes, one of them off the centre, so that the saved heights are not
    // symmetric.
    terrain_deform(t.get(), middle, middle, 20.0f, -3.0f);
    terrain_deform(t.get(), middle + 50.0f, middle, 8.0f, 2.0f);
    ASSERT_EQ(t->modified, 1);
    std::vector<float> heights(t->heights, t->heights + V * V);
    std::vector<uint8_t> shading(t->shading, t->shading + 3 * V * V);
    std::vector<uint8_t> tilemap(t->tilemap, t->tilemap + n * n);
    // Three along the course, six on the sand patch.
    const int DECALS = 9;
    // Checked before the loop, which reads exactly this many entries from the list.
    ASSERT_EQ(t->decal_list.count, DECALS);
    std::vector<decal> decals(DECALS);
    for (int k = 0; k < DECALS; k++)
        decals[k] = *static_cast<const decal*>(truv_array_at(&t->decal_list, k));
    // Writes to the user folder, which is searched first, so the load below reads this copy and
    // not the installed track.
    ASSERT_EQ(terrain_save(t.get()), 1) << messages_since(mark);
    terrain_free(t.get());

    mark = msg_ring.next;
    ASSERT_EQ(terrain_load(t.get(), "@starter", TERRAIN_TEX_COPY), 1) << messages_since(mark);
    const float step = (t->max_height - t->min_height) / 65535.0f;
    for (int k = 0; k < V * V; k++)
        ASSERT_NEAR(t->heights[k], heights[k], step) << k;
    EXPECT_EQ(std::vector<uint8_t>(t->shading, t->shading + 3 * V * V), shading);
    EXPECT_EQ(std::vector<uint8_t>(t->tilemap, t->tilemap + n * n), tilemap);
    ASSERT_EQ(t->decal_list.count, DECALS) << "the decals come back";
    for (int k = 0; k < DECALS; k++) {
        const decal* d = static_cast<const decal*>(truv_array_at(&t->decal_list, k));
        // The decal file holds six decimals, so a value can come back slightly changed; the
        // tolerances allow for that and for float rounding.
        EXPECT_NEAR(d->x, decals[k].x, 1e-3f) << k;
        EXPECT_NEAR(d->z, decals[k].z, 1e-3f) << k;
        EXPECT_NEAR(d->angle, decals[k].angle, 1e-5f) << k;
        EXPECT_EQ(d->texture, decals[k].texture) << k;
    }
}
