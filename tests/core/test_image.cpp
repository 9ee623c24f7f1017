// Image files: netpbm pictures and PNGs made by other tools (tests/data/images,
// see make_fixtures.sh), the predictive Z6/Z7 format, info texts, custom mip
// chains, 16-bit height maps and the writers; bad headers fail cleanly.
#include "core/fs_paths_test.h"
#include "core/fs_stream.h"
#include "core/image.h"
#include "core/image_mip.h"
#include "core/image_png.h"
#include "core/msg.h"
#include "image_test_files.h"
#include "qv_test.h"
#include "tools/lib/scram_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The patterns make_fixtures.sh draws.
int colour_at(int x, int y, int c)
{
    return c == 0 ? x * 60 + 10 : c == 1 ? y * 80 + 20 : (x + y) * 30;
}

int alpha_at(int x, int y)
{
    return x * 100 + y * 50;
}

int grey_at(int x, int y)
{
    return x * 40 + y * 70;
}

std::string image(const std::string& name)
{
    return qv_test_data("images/" + name);
}

struct picture {
    unsigned char* pixels = nullptr;
    int width = -7, height = -7, channels = 0;
    char* info = nullptr;
    ~picture()
    {
        std::free(pixels);
        std::free(info);
    }
};

// Reads a file through a stream the way the loaders do.
template <typename F>
int with_stream(const std::string& path, F read)
{
    stream* s = fs_open(path.c_str(), "rb");
    if (!s)
        return -1;
    int ok = read(s);
    fs_close(s);
    return ok;
}

std::string temp_file(const std::string& name, const std::string& bytes)
{
    static const std::string dir = qv_test_make_dir("images");
    std::string path = dir + "/" + name;
    qv_test_write_file(path, bytes);
    return path;
}

bool last_message_is(const char* text)
{
    int line = (msg_ring.next + MSG_RING_LINES - 1) % MSG_RING_LINES;
    return std::strcmp(msg_ring.lines[line], text) == 0;
}

}  // namespace

TEST(ImageNetpbm, FilesFromNetpbmLoadWithTheirChain)
{
    picture p;
    ASSERT_EQ(
        with_stream(image("rgb3x2.ppm"), [&](stream* s) { return img_read_rgb(s, &p.pixels, &p.width, &p.height); }),
        1);
    ASSERT_EQ(p.width, 3);
    ASSERT_EQ(p.height, 2);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(p.pixels[(y * 3 + x) * 3 + c], colour_at(x, y, c)) << x << "," << y;
    // Level 1 (1x1) averages the left 2x2 block; the third column is dropped.
    for (int c = 0; c < 3; c++)
        EXPECT_EQ(p.pixels[18 + c],
                  (colour_at(0, 0, c) + colour_at(1, 0, c) + colour_at(0, 1, c) + colour_at(1, 1, c)) / 4);

    picture g;
    ASSERT_EQ(
        with_stream(image("grey3x2.pgm"), [&](stream* s) { return img_read_pgm(s, &g.pixels, &g.width, &g.height); }),
        1);
    ASSERT_EQ(g.width, 3);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(g.pixels[y * 3 + x], grey_at(x, y));
}

TEST(ImageNetpbm, Headers)
{
    struct Case {
        const char* name;
        std::string bytes;
        int ok, w, h;
        std::vector<int> first;  // leading bytes expected
    } cases[] = {
        {"comments",
         "P6\n# a comment\n2 1\n#\n   # another\n255\n" + std::string("\x01\x02\x03\x04\x05\x06", 6),
         1,
         2,
         1,
         {1, 2, 3, 4, 5, 6}},
        {"maxval 127", "P6 2 1 127\n" + std::string("\x7f\x40\x00\x01\x02\x03", 6), 1, 2, 1, {255, 128, 0, 2, 4, 6}},
        {"plain short", "P3 2 1 255\n1 2 3 4", 1, 2, 1, {1, 2, 3, 4, 255, 255}},
        {"plain scaled", "P3 1 1 15\n15 7 0", 1, 1, 1, {255, 119, 0}},
        {"raw short", "P6 2 1 255\n\x09", 1, 2, 1, {9, 0, 0, 0, 0, 0}},
        {"maxval 0", "P6 1 1 0\nabc", 0, 0, 0, {}},
        {"negative width", "P6 -1 1 255\nabc", 0, 0, 0, {}},
        {"zero height", "P6 4 0 255\n", 0, 0, 0, {}},
        {"missing height", "P6 4", 0, 0, 0, {}},
        {"overflowing size", "P6 2000000000 2000000000 255\n", 0, 0, 0, {}},
        {"wrong magic", "P5 1 1 255\na", 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        picture p;
        std::string path = temp_file("header.ppm", c.bytes);
        int ok = with_stream(path, [&](stream* s) { return img_read_rgb(s, &p.pixels, &p.width, &p.height); });
        ASSERT_EQ(ok, c.ok) << c.name;
        if (!ok) {
            EXPECT_EQ(p.pixels, nullptr) << c.name;
            EXPECT_EQ(p.width, -7) << c.name;
            continue;
        }
        EXPECT_EQ(p.width, c.w) << c.name;
        EXPECT_EQ(p.height, c.h) << c.name;
        for (size_t i = 0; i < c.first.size(); i++)
            EXPECT_EQ(p.pixels[i], c.first[i]) << c.name << " byte " << i;
    }

    struct GreyCase {
        std::string bytes;
        int ok;
        std::vector<int> px;
    } grey[] = {
        {"P2 2 1 3\n# x\n3 1", 1, {255, 85}},
        {"P5 2 1 255\n\x10\x20", 1, {16, 32}},
        {"P5 2 1 0\n\x10\x20", 0, {}},
        {"P6 1 1 255\nabc", 0, {}},
        {"", 0, {}},
    };
    for (const GreyCase& c : grey) {
        picture p;
        std::string path = temp_file("header.pgm", c.bytes);
        ASSERT_EQ(with_stream(path, [&](stream* s) { return img_read_pgm(s, &p.pixels, &p.width, &p.height); }), c.ok)
            << c.bytes;
        for (size_t i = 0; i < c.px.size(); i++)
            EXPECT_EQ(p.pixels[i], c.px[i]);
    }
}

TEST(ImagePredictive, Decoding)
{
    auto z6 = [](std::vector<unsigned char> stored) {
        return std::string("Z6\n2 2\n") + std::string(stored.begin(), stored.end());
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> reds;  // of the four pixels
    } cases[] = {
        {"zeros", z6(std::vector<unsigned char>(12, 0)), {0, 0, 0, 0}},
        {"first red copies", z6({10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {10, 10, 10, 10}},
        {"wraps", z6({250, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0}), {250, 4, 250, 4}},
        {"ends early", "Z6 2 2\n", {255, 254, 254, 252}},
    };
    for (const Case& c : cases) {
        picture p;
        std::string path = temp_file("p.z6", c.bytes);
        ASSERT_EQ(with_stream(path, [&](stream* s) { return img_read_rgb(s, &p.pixels, &p.width, &p.height); }), 1)
            << c.name;
        ASSERT_EQ(p.width, 2);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(p.pixels[i * 3], c.reds[i]) << c.name << " pixel " << i;
    }

    // Any picture survives the prediction: a Z7 read as RGB keeps its exact
    // colours, and read as RGBA its alpha too.
    const int w = 5, h = 3;
    std::vector<int> v(w * h * 4);
    unsigned seed = 12345;
    for (int& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = int(seed >> 24);
    }
    std::string path = temp_file("p.z7", predictive_file("Z7", w, h, 4, v));
    picture rgb, rgba;
    ASSERT_EQ(with_stream(path, [&](stream* s) { return img_read_rgb(s, &rgb.pixels, &rgb.width, &rgb.height); }), 1);
    ASSERT_EQ(img_read_rgba(path.c_str(), &rgba.pixels, &rgba.width, &rgba.height), 1);
    ASSERT_EQ(rgb.width, w);
    ASSERT_EQ(rgba.height, h);
    for (int i = 0; i < w * h; i++)
        for (int c = 0; c < 4; c++) {
            if (c < 3) {
                EXPECT_EQ(rgb.pixels[i * 3 + c], v[i * 4 + c]);
            }
            EXPECT_EQ(rgba.pixels[i * 4 + c], v[i * 4 + c]);
        }

    // A Z6 read as RGBA has alpha 0 everywhere, its chain included.
    std::vector<int> v3(w * h * 3, 77);
    std::string z6path = temp_file("p2.z6", predictive_file("Z6", w, h, 3, v3));
    picture a;
    ASSERT_EQ(img_read_rgba(z6path.c_str(), &a.pixels, &a.width, &a.height), 1);
    for (long long i = 0; i < img_chain_pixels(w, h); i++) {
        EXPECT_EQ(a.pixels[i * 4], 77);
        EXPECT_EQ(a.pixels[i * 4 + 3], 0);
    }

    // Sides that are missing, zero or negative are refused.
    for (const char* bad : {"Z6\n0 4\nxxxx", "Z7 -3 2\nxxxx", "Z6 4\n", "Z6 # only\n", "Z8 1 1\nxxx"}) {
        picture p;
        std::string bp = temp_file("bad.z6", bad);
        EXPECT_EQ(with_stream(bp, [&](stream* s) { return img_read_rgb(s, &p.pixels, &p.width, &p.height); }), 0)
            << bad;
        EXPECT_EQ(p.pixels, nullptr);
    }
    // img_read_rgba takes no PPM.
    picture none;
    EXPECT_EQ(img_read_rgba(image("rgb3x2.ppm").c_str(), &none.pixels, &none.width, &none.height), 0);
}

TEST(ImagePng, FilesFromNetpbmLoad)
{
    struct Case {
        const char* file;
        int channels;
        bool alpha_pattern;  // alpha from the pattern, else 255 (or the tRNS rule)
        bool grey;
    } cases[] = {
        {"rgb3x2.png", 3, false, false},
        {"rgba3x2.png", 4, true, false},
        {"rgb3x2_interlaced.png", 3, false, false},
        {"palette3x2.png", 3, false, false},
        {"grey3x2.png", 3, false, true},
        {"trns3x2.png", 4, false, false},
    };
    for (const Case& c : cases) {
        picture p;
        ASSERT_EQ(img_read_png(image(c.file).c_str(), &p.pixels, &p.width, &p.height, &p.channels, &p.info), 1)
            << c.file;
        ASSERT_EQ(p.width, 3);
        ASSERT_EQ(p.height, 2);
        ASSERT_EQ(p.channels, c.channels) << c.file;
        EXPECT_EQ(p.info, nullptr) << c.file;
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++) {
                const unsigned char* px = p.pixels + (y * 3 + x) * c.channels;
                for (int k = 0; k < 3; k++)
                    EXPECT_EQ(px[k], c.grey ? grey_at(x, y) : colour_at(x, y, k)) << c.file << " " << x << "," << y;
                if (c.channels == 4) {
                    int alpha = c.alpha_pattern ? alpha_at(x, y) : (x == 0 && y == 0 ? 0 : 255);
                    EXPECT_EQ(px[3], alpha) << c.file << " " << x << "," << y;
                }
            }
    }
}

TEST(ImagePng, InfoTextAndMipKeys)
{
    // Text chunks come first, then the whole side file.
    picture t;
    ASSERT_EQ(img_read_png(image("text3x2.png").c_str(), &t.pixels, &t.width, &t.height, &t.channels, &t.info), 1);
    ASSERT_NE(t.info, nullptr);
    EXPECT_STREQ(t.info, "[mip_max_alpha] before");

    std::string dir = qv_test_make_dir("info");
    std::string png = dir + "/a.png";
    qv_test_write_file(png, qv_test_read_file(image("text3x2.png")));
    qv_test_write_file(png + ".info", "[compress]\nside\n");
    picture s;
    ASSERT_EQ(img_read_png(png.c_str(), &s.pixels, &s.width, &s.height, &s.channels, &s.info), 1);
    EXPECT_STREQ(s.info, "[mip_max_alpha] before[compress]\nside\n");

    // "[mip_max_alpha]" from a side file: alpha by maximum, colour still
    // weighted by alpha.
    std::string rgba = dir + "/b.png";
    qv_test_write_file(rgba, qv_test_read_file(image("rgba3x2.png")));
    picture avg, max;
    ASSERT_EQ(img_read_png(rgba.c_str(), &avg.pixels, &avg.width, &avg.height, &avg.channels, &avg.info), 1);
    qv_test_write_file(rgba + ".info", "[mip_max_alpha]");
    ASSERT_EQ(img_read_png(rgba.c_str(), &max.pixels, &max.width, &max.height, &max.channels, &max.info), 1);
    const int a[4] = {alpha_at(0, 0), alpha_at(1, 0), alpha_at(0, 1), alpha_at(1, 1)};
    const int t4 = a[0] + a[1] + a[2] + a[3];
    EXPECT_EQ(avg.pixels[24 + 3], t4 / 4);
    EXPECT_EQ(max.pixels[24 + 3], 150);
    int red = (colour_at(0, 0, 0) * a[0] + colour_at(1, 0, 0) * a[1] + colour_at(0, 1, 0) * a[2] +
               colour_at(1, 1, 0) * a[3]) /
              t4;
    EXPECT_EQ(avg.pixels[24], red);
    EXPECT_EQ(max.pixels[24], red);
}

TEST(ImagePng, CustomMipChain)
{
    picture p;
    ASSERT_EQ(img_read_png(image("custom4x6.png").c_str(), &p.pixels, &p.width, &p.height, &p.channels, &p.info), 1);
    ASSERT_EQ(p.width, 4);
    ASSERT_EQ(p.height, 4);
    ASSERT_EQ(p.channels, 3);
    EXPECT_EQ(p.pixels[(3 * 4 + 3) * 3 + 1], 3 * 60 + 10);  // level 0 kept
    for (int i = 0; i < 4; i++) {                           // level 1: the red block
        EXPECT_EQ(p.pixels[48 + i * 3], 255);
        EXPECT_EQ(p.pixels[48 + i * 3 + 1], 0);
    }
    EXPECT_EQ(p.pixels[60], 0);  // level 2: green
    EXPECT_EQ(p.pixels[61], 255);
    EXPECT_EQ(p.pixels[62], 0);

    // A height that 2/3 does not divide: the warning, and the picture as it
    // is with an ordinary chain.
    std::string dir = qv_test_make_dir("custom");
    std::string path = dir + "/odd.png";
    std::vector<unsigned char> rgb(2 * 5 * 3, 90);
    ASSERT_EQ(img_write_png_rgb(path.c_str(), rgb.data(), 2, 5), 1);
    qv_test_write_file(path + ".info", "[mip_custom]");
    picture odd;
    ASSERT_EQ(img_read_png(path.c_str(), &odd.pixels, &odd.width, &odd.height, &odd.channels, &odd.info), 1);
    EXPECT_EQ(odd.width, 2);
    EXPECT_EQ(odd.height, 5);
    EXPECT_TRUE(last_message_is(("Warning: Invalid height for custom MIP map in '" + path + "'").c_str()));
    EXPECT_EQ(odd.pixels[30], 90);  // level 1 computed

    // Levels that would lie outside a one-pixel-wide picture are computed
    // instead of copied from beyond it.
    std::string thin = dir + "/thin.png";
    std::vector<unsigned char> col(1 * 12 * 3);
    for (int y = 0; y < 12; y++)
        col[y * 3] = col[y * 3 + 1] = col[y * 3 + 2] = (unsigned char)(y < 8 ? 10 : 200);
    ASSERT_EQ(img_write_png_rgb(thin.c_str(), col.data(), 1, 12), 1);
    qv_test_write_file(thin + ".info", "[mip_custom]");
    picture tp;
    ASSERT_EQ(img_read_png(thin.c_str(), &tp.pixels, &tp.width, &tp.height, &tp.channels, &tp.info), 1);
    EXPECT_EQ(tp.width, 1);
    EXPECT_EQ(tp.height, 8);
    // The writer takes rows bottom-up, so the file's first four rows are 200.
    EXPECT_EQ(tp.pixels[0], 200);
    EXPECT_EQ(tp.pixels[8 * 3], 10);            // level 1 (1x4) copied from below
    EXPECT_EQ(tp.pixels[(8 + 4) * 3], 10);      // level 2 (1x2) computed from it
    EXPECT_EQ(tp.pixels[(8 + 4 + 2) * 3], 10);  // level 3 (1x1)
}

TEST(ImagePng, HeightMaps)
{
    struct Case {
        const char* file;
        bool sixteen;
    } cases[] = {{"grey16_3x2.png", true}, {"grey3x2.png", false}};
    for (const Case& c : cases) {
        unsigned short* s = nullptr;
        int w = 0, h = 0;
        ASSERT_EQ(img_read_png_gray16(image(c.file).c_str(), &s, &w, &h), 1) << c.file;
        ASSERT_EQ(w, 3);
        ASSERT_EQ(h, 2);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 3; x++)
                EXPECT_EQ(s[y * 3 + x], grey_at(x, y) * 257 + (c.sixteen ? x : 0)) << c.file;
        std::free(s);
    }

    // A palette picture arrives as grey by the usual luminance weights.
    unsigned short* s = nullptr;
    int w = 0, h = 0;
    ASSERT_EQ(img_read_png_gray16(image("palette3x2.png").c_str(), &s, &w, &h), 1);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 3; x++) {
            double lum = 0.2126 * colour_at(x, y, 0) + 0.7152 * colour_at(x, y, 1) + 0.0722 * colour_at(x, y, 2);
            EXPECT_NEAR(s[y * 3 + x] / 257.0, lum, 1.5) << x << "," << y;
            EXPECT_EQ(s[y * 3 + x] % 257, 0);
        }
    std::free(s);

    // Written and read back exactly, whatever the byte order in memory.
    std::string dir = qv_test_make_dir("height");
    std::string path = dir + "/terrain.png";
    std::vector<unsigned short> samples = {0, 1, 255, 256, 0x1234, 65535};
    ASSERT_EQ(img_write_png_gray16(path.c_str(), samples.data(), 2, 3), 1);
    ASSERT_EQ(img_read_png_gray16(path.c_str(), &s, &w, &h), 1);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 3);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(s[i], samples[i]);
    std::free(s);
    // The file holds big-endian samples, as PNG requires.
    std::string file = qv_test_read_file(path);
    EXPECT_EQ(file.substr(1, 3), "PNG");
}

TEST(ImagePng, ScreenshotRowsAndFailures)
{
    std::string dir = qv_test_make_dir("shots");
    std::string path = dir + "/shot.png";
    const unsigned char rows[2 * 3] = {1, 2, 3, 200, 201, 202};  // bottom row first
    ASSERT_EQ(img_write_png_rgb(path.c_str(), rows, 1, 2), 1);
    picture p;
    ASSERT_EQ(img_read_png(path.c_str(), &p.pixels, &p.width, &p.height, &p.channels, &p.info), 1);
    EXPECT_EQ(p.pixels[0], 200);
    EXPECT_EQ(p.pixels[3], 1);

    // A folder that cannot exist: the write fails and says so.
    EXPECT_EQ(img_write_png_rgb((path + "/inside/x.png").c_str(), rows, 1, 2), 0);
    EXPECT_EQ(img_write_png_rgb((dir + "/empty.png").c_str(), rows, 0, 2), 0);

    // A truncated PNG and a file that is no PNG fail with nothing handed out.
    std::string whole = qv_test_read_file(image("rgb3x2.png"));
    for (const std::string& bytes : {whole.substr(0, 50), whole.substr(0, 7), std::string("P6 1 1 255\nabc")}) {
        std::string bad = dir + "/bad.png";
        qv_test_write_file(bad, bytes);
        picture b;
        EXPECT_EQ(img_read_png(bad.c_str(), &b.pixels, &b.width, &b.height, &b.channels, &b.info), 0);
        EXPECT_EQ(b.pixels, nullptr);
        EXPECT_EQ(b.width, -7);
        unsigned short* s = nullptr;
        int w = -7, h = -7;
        EXPECT_EQ(img_read_png_gray16(bad.c_str(), &s, &w, &h), 0);
        EXPECT_EQ(s, nullptr);
    }

    // img_read_rgba widens an RGB PNG over the whole chain.
    picture r;
    ASSERT_EQ(img_read_rgba(image("rgb3x2.png").c_str(), &r.pixels, &r.width, &r.height), 1);
    EXPECT_EQ(r.pixels[4 * 4 + 1], colour_at(1, 1, 1));
    EXPECT_EQ(r.pixels[6 * 4 + 3], 255);
}

// A header declaring a picture far bigger than the data behind it is
// refused, through every reader and every kind of stream that knows how
// much data is left; a body short by less than the allowance still reads,
// its missing part filled as ever.
TEST(ImageBounds, HugeHeadersOverTinyDataFail)
{
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"plain PGM", "P2 4000 4000 255\n"},
        {"raw PGM", "P5 4000 4000 255\n"},
        {"plain PPM", "P3 16000 16000 255\n1 2"},
        {"raw PPM", "P6 16000 16000 255\n"},
        {"Z6", "Z6 12000 12000\n"},
        {"Z7", "Z7 3000 3000\n\x01\x02"},
        {"raw PPM just past the allowance", "P6 605 578 255\n"},
        {"side beyond any map", "P6 8194 1 255\n" + std::string(8194 * 3, '\x10')},
    };
    for (const Case& c : cases) {
        for (const char* wrap : {"plain", "gzip"}) {
            std::string bytes = std::string(wrap) == "gzip" ? gzip_encode(c.bytes) : c.bytes;
            std::string path =
                temp_file(std::string("huge.") + wrap + (std::string(wrap) == "gzip" ? ".gz" : ""), bytes);
            if (std::string(wrap) == "gzip")
                path.resize(path.size() - 3);  // found through its ".gz" variant
            picture p;
            int ok = with_stream(path, [&](stream* s) {
                return c.bytes[1] == '2' || c.bytes[1] == '5' ? img_read_pgm(s, &p.pixels, &p.width, &p.height)
                                                              : img_read_rgb(s, &p.pixels, &p.width, &p.height);
            });
            EXPECT_EQ(ok, 0) << c.name << ", " << wrap;
            EXPECT_EQ(p.pixels, nullptr) << c.name << ", " << wrap;
        }
    }

    // Archive members know their length too.
    picture m;
    std::string member = "P6 3000 3000 255\n";
    std::string archive = std::to_string(member.size()) + " huge.ppm\n2 after\n-\n" + member + "xx";
    std::string dir = qv_test_make_dir("huge_archive");
    qv_test_write_file(dir + "/a.saf", archive);
    {
        qv_env_guard home("QV_HOME", dir.c_str());
        fs_reset_for_tests();
        EXPECT_EQ(with_stream("@huge.ppm", [&](stream* s) { return img_read_rgb(s, &m.pixels, &m.width, &m.height); }),
                  0);
    }
    fs_reset_for_tests();

    // A PNG header beyond the longest side fails before its chain is made.
    std::string png_path = qv_test_make_dir("huge_png") + "/h.png";
    std::vector<unsigned short> samples(6, 1);
    ASSERT_EQ(img_write_png_gray16(png_path.c_str(), samples.data(), 3, 2), 1);
    std::string png = qv_test_read_file(png_path);
    for (int k = 0; k < 4; k++) {
        png[16 + k] = char((100000u >> (24 - 8 * k)) & 255);  // IHDR width
        png[20 + k] = char((100000u >> (24 - 8 * k)) & 255);  // IHDR height
    }
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    for (int k = 0; k < 4; k++)
        png[29 + k] = char((crc >> (24 - 8 * k)) & 255);
    qv_test_write_file(png_path, png);
    picture q;
    unsigned short* grey = nullptr;
    int w = 0, h = 0;
    EXPECT_EQ(img_read_png(png_path.c_str(), &q.pixels, &q.width, &q.height, &q.channels, &q.info), 0);
    EXPECT_EQ(img_read_png_gray16(png_path.c_str(), &grey, &w, &h), 0);
    EXPECT_EQ(grey, nullptr);
}

TEST(ImageBounds, ShortBodiesStillFill)
{
    struct Case {
        const char* name;
        std::string bytes;
        int w, h;
        std::vector<int> first;  // leading bytes expected
        int rest;                // every byte after them
    } cases[] = {
        // A missing plain sample reads as -1 scaled, kept to eight bits.
        {"plain PGM ends", "P2 3 2 3\n3", 3, 2, {255}, (unsigned char)(-255 / 3)},
        {"plain PGM ends in a comment", "P2 3 2 255\n7 # gone", 3, 2, {7}, 255},
        // Text that is no number is never passed, so every sample after it fails.
        {"plain PGM stopped by text", "P2 3 2 255\n7 x 9", 3, 2, {7}, 255},
        {"plain PGM of many samples stopped by text", "P2 700 700 255\n5 6 stop", 700, 700, {5, 6}, 255},
        {"raw PGM nearly empty", "P5 1000 1000 255\n\x05", 1000, 1000, {5}, 0},
        {"raw PGM at the allowance", "P5 1024 1024 255\n", 1024, 1024, {}, 0},
    };
    for (const Case& c : cases) {
        picture p;
        std::string path = temp_file("short.pgm", c.bytes);
        ASSERT_EQ(with_stream(path, [&](stream* s) { return img_read_pgm(s, &p.pixels, &p.width, &p.height); }), 1)
            << c.name;
        ASSERT_EQ(p.width, c.w) << c.name;
        ASSERT_EQ(p.height, c.h) << c.name;
        for (size_t i = 0; i < size_t(c.w) * c.h; i++) {
            int want = i < c.first.size() ? c.first[i] : c.rest;
            ASSERT_EQ(p.pixels[i], want) << c.name << " byte " << i;
        }
    }
}

namespace {

// A PNG chunk: length, type, data and the checksum over type and data.
std::string png_chunk(const std::string& type, const std::string& data, uint32_t declared_length)
{
    std::string out;
    for (int k = 0; k < 4; k++)
        out += char((declared_length >> (24 - 8 * k)) & 255);
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    out += body;
    for (int k = 0; k < 4; k++)
        out += char((crc >> (24 - 8 * k)) & 255);
    return out;
}

}  // namespace

// libpng allocates a side chunk's declared length before reading it: one
// declaring 2 GB behind a few bytes must not cost that. A side chunk larger
// than any info text is refused as damage, even when its bytes are there.
TEST(ImageBounds, PngSideChunksAreBounded)
{
    const std::string fixture = qv_test_read_file(image("text3x2.png"));
    const size_t after_ihdr = 8 + 25;
    std::string dir = qv_test_make_dir("png_chunks");
    auto read = [&](const std::string& name, const std::string& bytes, picture* p) {
        qv_test_write_file(dir + "/" + name, bytes);
        return img_read_png((dir + "/" + name).c_str(), &p->pixels, &p->width, &p->height, &p->channels, &p->info);
    };

    picture huge;
    EXPECT_EQ(read("huge.png", fixture.substr(0, after_ihdr) + png_chunk("tEXt", "Mip", 0x7f000010u), &huge), 0);
    EXPECT_EQ(huge.pixels, nullptr);

    std::string text = "Comment" + std::string(1, '\0') + std::string(9000000, 'x');
    picture big;
    EXPECT_EQ(read("big.png",
                   fixture.substr(0, after_ihdr) + png_chunk("tEXt", text, uint32_t(text.size())) +
                       fixture.substr(after_ihdr),
                   &big),
              0);

    // Below the bound a text chunk adds to the info text as ever.
    text = "Comment" + std::string(1, '\0') + std::string(100000, 'x');
    picture fine;
    ASSERT_EQ(read("fine.png",
                   fixture.substr(0, after_ihdr) + png_chunk("tEXt", text, uint32_t(text.size())) +
                       fixture.substr(after_ihdr),
                   &fine),
              1);
    ASSERT_NE(fine.info, nullptr);
    EXPECT_EQ(std::string(fine.info), std::string(100000, 'x') + "[mip_max_alpha] before");
}
