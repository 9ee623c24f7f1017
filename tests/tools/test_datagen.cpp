// The generated game data: made the same way every time, accepted by the
// start-up check, and read back through the game's own loaders.
#include "core/fs_index.h"
#include "core/fs_startup.h"
#include "core/model.h"
#include "core/shape.h"
#include "core/tex_manager.h"
#include "platform/truv_clock.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string BIN = QV_BIN_DIR;

// Starts a program with changes to the environment ("NAME=value" sets,
// "NAME" unsets) and standard output and error into files when given.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, const std::string& out = "",
            const std::string& err = "")
{
    pid_t pid = fork();
    if (pid == 0) {
        if (!out.empty())
            freopen(out.c_str(), "wb", stdout);
        if (!err.empty())
            freopen(err.c_str(), "wb", stderr);
        for (const std::string& e : env) {
            size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

int run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, const std::string& out = "",
        const std::string& err = "")
{
    pid_t pid = start(argv, env, out, err);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The digest the build compiled into the program.
std::string built_digest()
{
    std::string header = qv_test_read_file(BIN + "/../generated/qv_base_digest.h");
    size_t q = header.find("DIGEST \"");
    return q == std::string::npos ? "" : header.substr(q + 8, 40);
}

TEST(Datagen, SameBytesEveryRun)
{
    std::string dir = qv_test_make_dir("gen");
    ASSERT_EQ(run({BIN + "/datagen", dir + "/a.saf", dir + "/a.h"}), 0);
    ASSERT_EQ(run({BIN + "/datagen", dir + "/b.saf", dir + "/b.h"}), 0);
    std::string a = qv_test_read_file(dir + "/a.saf");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, qv_test_read_file(dir + "/b.saf"));
    EXPECT_EQ(a, qv_test_read_file(BIN + "/zzzz.saf")) << "the build's archive is the generator's";
    EXPECT_EQ(qv_test_read_file(dir + "/a.h"), qv_test_read_file(BIN + "/../generated/qv_base_digest.h"));

    char digest[41];
    ASSERT_EQ(fs_digest_file_head((dir + "/a.saf").c_str(), digest), 1);
    EXPECT_EQ(std::string(digest), built_digest());
    EXPECT_NE(run({BIN + "/datagen", dir + "/missing/c.saf", dir + "/c.h"}), 0) << "a failed write is a failure";
}

class GeneratedData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        install_generated_data();
        ASSERT_EQ(fs_set_base_digest(built_digest().c_str()), 1);
        ASSERT_EQ(fs_startup(), 1);
    }
};

TEST_F(GeneratedData, ShapeLoads)
{
    sphere_set* s = shape_load("@shapes/marker.shp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 3);
    EXPECT_FLOAT_EQ(s->spheres[2].y, 3.7f);
    EXPECT_FLOAT_EQ(shape_get_bound(s), 3.7f + 0.35f);
}

TEST_F(GeneratedData, MarkerModelWithItsLevel)
{
    model* m = model_get("@models/marker.zm");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->vertex_count, 24);
    EXPECT_EQ(m->triangle_count, 12);
    EXPECT_FLOAT_EQ(m->shininess, 16.0f);
    ASSERT_NE(m->next, nullptr);
    EXPECT_FLOAT_EQ(m->next->shininess, -2.0f) << "the self-lit cap";
    ASSERT_NE(m->next_lod, nullptr);
    EXPECT_STREQ(model_name(m->next_lod), "@models/marker_lod1.zm");
    EXPECT_FLOAT_EQ(m->next_lod->lod_distance, 2.0f);
    EXPECT_EQ(m->next_lod->vertex_count, 8);
    model_free_all();
}

// The game draws models with back faces culled: a triangle wound against
// the normals of its corners is culled where it should show and shows from
// behind, so the model looks inside out. Every model file of the data, each
// level of detail included, winds its faces counter-clockwise seen from
// where its normals point.
TEST_F(GeneratedData, EveryModelWindsItsFacesTowardItsNormals)
{
    int files = 0;
    for (const char* const* name = fs_list_names(); name && *name; name++) {
        std::string path = std::string("@") + *name;
        if (path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0)
            path.resize(path.size() - 3);
        if (path.size() < 3 || path.compare(path.size() - 3, 3, ".zm") != 0)
            continue;
        model* m = model_load(path.c_str());
        ASSERT_NE(m, nullptr) << path;
        files++;
        int against = 0;
        for (const model* mesh = m; mesh; mesh = mesh->next)
            for (int t = 0; t < mesh->triangle_count; t++) {
                const int* corner = &mesh->triangles[t * 3];
                const float* p[3];
                float n[3] = {0, 0, 0};
                for (int k = 0; k < 3; k++) {
                    p[k] = &mesh->positions[corner[k] * 3];
                    for (int i = 0; i < 3; i++)
                        n[i] += mesh->normals[corner[k] * 3 + i];
                }
                const float a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
                const float b[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
                const float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
                if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] < 1e-12f)
                    continue;  // no area, nothing to cull
                against += c[0] * n[0] + c[1] * n[1] + c[2] * n[2] <= 0.0f;
            }
        EXPECT_EQ(against, 0) << path << ": faces wound against their normals";
        model_free_meshes(m);
    }
    EXPECT_GT(files, 40) << "the bikes, the rider, the statues and the marker";
}

TEST_F(GeneratedData, RoostSpriteIsALightClodFadingToItsRim)
{
    // Ground types without a texture of their own throw this one.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ASSERT_EQ(tex_load_image("@roost.png", &pixels, &width, &height), 1);
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 32);
    const unsigned char* centre = pixels + (16 * 32 + 16) * 4;
    const unsigned char* corner = pixels;
    EXPECT_GE(centre[0], 200) << "light, so the roost colour tints it";
    EXPECT_GE(centre[3], 200);
    EXPECT_EQ(corner[3], 0);
}

bool wait_for_text(const std::string& path, const std::string& text, int ms)
{
    for (int64_t until = truv_clock_ms() + ms; truv_clock_ms() < until; usleep(20000))
        if (qv_test_read_file(path).find(text) != std::string::npos)
            return true;
    return false;
}

uint32_t be32(const std::string& b, size_t at)
{
    return (uint32_t)(unsigned char)b[at] << 24 | (uint32_t)(unsigned char)b[at + 1] << 16 |
           (uint32_t)(unsigned char)b[at + 2] << 8 | (unsigned char)b[at + 3];
}

// Pixels of an X window dump of a 24-bit screen (four bytes a pixel, as
// Xvfb stores them), as 0xRRGGBB; empty when the dump is of another kind.
std::vector<uint32_t> xwd_pixels(const std::string& dump, int* width, int* height)
{
    if (dump.size() < 100 || be32(dump, 4) != 7 || be32(dump, 12) != 24)
        return {};
    size_t header = be32(dump, 0), colours = be32(dump, 76), stride = be32(dump, 48);
    *width = (int)be32(dump, 16);
    *height = (int)be32(dump, 20);
    if (stride < (size_t)*width * 4)
        return {};
    bool msb = be32(dump, 28) == 1;
    size_t at = header + colours * 12;
    if (dump.size() < at + stride * *height)
        return {};
    std::vector<uint32_t> out;
    for (int y = 0; y < *height; y++)
        for (int x = 0; x < *width; x++) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&dump[at + y * stride + x * 4]);
            uint32_t v = msb ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
                             : (uint32_t)p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0];
            out.push_back(v & 0xffffff);
        }
    return out;
}

// The built program finds the generated data beside it, starts and draws
// its line of text; a private X server keeps other windows off the picture.
TEST(Program, StartsWithTheGeneratedDataAndDrawsText)
{
    std::string dir = qv_test_make_dir("program");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t server = fork();
    if (server == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    // The server writes the number and then the line feed, and stops when
    // the second write finds the pipe closed.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "no private X server";
    std::string display = ":" + number;

    std::string log = dir + "/log.txt";
    pid_t game = start({BIN + "/qorvath"}, {"QV_HOME", "DISPLAY=" + display, "TRUV_LOGFILE=" + log});
    bool drawn = wait_for_text(log, "First frame drawn", 20000);
    // A loaded machine may take a while to show the first frames of a
    // full-screen window: look again until the label is there.
    std::string dump_path = dir + "/screen.xwd";
    int dumped = -1;
    int w = 0, h = 0;
    int label = 0, x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    for (int attempt = 0; drawn && attempt < 40 && label <= 100; attempt++) {
        usleep(300000);
        dumped = run({"/usr/bin/xwd", "-root", "-silent", "-display", display}, {}, dump_path);
        if (dumped != 0)
            break;
        std::vector<uint32_t> px = xwd_pixels(qv_test_read_file(dump_path), &w, &h);
        // The title screen shows the title picture, which has no plain
        // greys; its build label is light grey, one line of it at the
        // bottom (its shadow makes it a little taller than its ink). The
        // main menu over it has grey buttons and a notice along the
        // bottom, so only the label's corner is looked at.
        label = 0, x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = h - h / 16; y < h && !px.empty(); y++)
            for (int x = w - w / 8; x < w; x++) {
                uint32_t v = px[(size_t)y * w + x];
                int r = v >> 16 & 255, g = v >> 8 & 255, b = v & 255;
                if (std::min({r, g, b}) > 170 && std::max({r, g, b}) < 215 && std::max({r, g, b}) - std::min({r, g, b}) < 8) {
                    label++;
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
    }
    kill(game, SIGTERM);
    int status = 0;
    waitpid(game, &status, 0);
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);

    ASSERT_TRUE(drawn) << qv_test_read_file(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(dumped, 0);
    EXPECT_GT(label, 100);
    EXPECT_LT(y1 - y0, 32) << "one line";
    EXPECT_GT(x1 - x0, 64) << "of several letters";
}

TEST(Program, WithoutGameDataItSaysSo)
{
    std::string dir = qv_test_make_dir("nodata");
    std::string err = dir + "/stderr.txt";
    int status = run({BIN + "/qorvath"}, {"QV_HOME=" + dir, "TRUV_LOGFILE=" + dir + "/log.txt"}, "", err);
    EXPECT_EQ(status, 1);
    std::string text = qv_test_read_file(err);
    EXPECT_NE(text.find("Problem starting Qorvath"), std::string::npos) << text;
    EXPECT_NE(text.find("Can't find game data"), std::string::npos) << text;
}

}  // namespace
