// An edit session on the real program: qorvath --editor --track starter run
// as a child under the test X server, driven by real X pointer and key
// events (xdotool): into the editor view, two raise strokes (press, drag,
// release), Backspace to take the second back, a pan with the right button,
// zoom keys, a third stroke, "s", and out through the quit screen. Every
// press follows its pointer move at once, as a hand gives them. The saved
// track is then loaded here and must hold the edits, and nothing where no
// stroke was (the first stroke raises no streak from where the pointer
// rested); a picture of the view goes under the build's pictures/ folder.
#include "core/fs_paths.h"
#include "core/fs_paths_test.h"
#include "core/game_globals.h"
#include "core/image_png.h"
#include "editor/ed_state.h"
#include "editor/ed_tick.h"
#include "platform/truv_clock.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "tests/editor/ed_fixture.h"
#include "track/timing_gates.h"
#include "track/track_cameras.h"
#include "track/track_list.h"
#include "track/track_loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

bool have_display()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

std::string run_text(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    pclose(p);
    return out;
}

int xdo(const std::string& args)
{
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
}

void pause_ms(int ms)
{
    usleep(useconds_t(ms) * 1000);
}

// Long enough for the program to draw a few frames: how long a button is
// held for the brush to work, and the pause a hand makes between one action
// and the next. The sanitizers slow the program down.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const int SETTLE_MS = 1500;
#else
const int SETTLE_MS = 500;
#endif

void settle(int n)
{
    pause_ms(n * SETTLE_MS);
}

bool wait_until(int ms, const std::function<bool()>& done)
{
    int64_t until = truv_clock_ms() + ms;
    while (truv_clock_ms() < until) {
        if (done())
            return true;
        pause_ms(20);
    }
    return done();
}

int wait_exit(pid_t pid, int ms)
{
    int status = 0;
    if (wait_until(ms, [&] { return waitpid(pid, &status, WNOHANG) == pid; }))
        return status;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The run's own user folder and log; the game data is the generated
// archive beside the program (no QV_HOME).
struct run_dir {
    std::string root, user, log, out, err;
};

pid_t spawn(const run_dir& d, const std::vector<std::string>& args)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QV_HOME=", 8) && std::strncmp(*e, "XDG_DATA_HOME=", 14) &&
            std::strncmp(*e, "TRUV_LOGFILE=", 13) && std::strncmp(*e, "TRUV_OPTIONS=", 13))
            env.push_back(*e);
    env.push_back("XDG_DATA_HOME=" + d.root + "/xdg");
    env.push_back("TRUV_LOGFILE=" + d.log);
    env.push_back("TRUV_OPTIONS=[msgbox:no]");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::vector<std::string> words = {std::string(QV_BIN_DIR) + "/qorvath"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, d.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, d.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int r = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    return r == 0 ? pid : 0;
}

// A window's picture through xwd, written as a PNG: the 24-bit, 32 bits a
// pixel Z-format dump an X server gives. 0 when it cannot be read.
bool save_window_picture(const std::string& wid, const std::string& xwd_path, const std::string& png_path)
{
    if (std::system(("xwd -silent -id " + wid + " -out '" + xwd_path + "'").c_str()) != 0)
        return false;
    const std::string bytes = qv_test_read_file(xwd_path);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    auto field = [&](int k) {
        const unsigned char* p = data + 4 * k;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    if (bytes.size() < 100)
        return false;
    const uint32_t header = field(0), format = field(2), width = field(4), height = field(5), order = field(7),
                   bpp = field(11), line = field(12), ncolors = field(19);
    const uint32_t masks[3] = {field(14), field(15), field(16)};
    const size_t start = size_t(header) + size_t(ncolors) * 12;
    if (format != 2 || bpp != 32 || width == 0 || height == 0 || width > 8192 || height > 8192 || line < width * 4 ||
        start + size_t(line) * height > bytes.size())
        return false;
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const unsigned char* q = data + start + size_t(y) * line + 4 * x;
            uint32_t v = order ? uint32_t(q[0]) << 24 | uint32_t(q[1]) << 16 | uint32_t(q[2]) << 8 | q[3]
                               : uint32_t(q[3]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
            // The picture writer takes rows bottom first.
            unsigned char* out = &rgb[(size_t(height - 1 - y) * width + x) * 3];
            for (int c = 0; c < 3; c++)
                out[c] = masks[c] ? (unsigned char)((v & masks[c]) >> __builtin_ctz(masks[c])) : 0;
        }
    }
    return img_write_png_rgb(png_path.c_str(), rgb.data(), int(width), int(height)) != 0;
}

// The starter's heights and timing gates as the track loader reads them
// with the user folder given (the data folder holds the generated archive).
struct starter_track {
    std::vector<float> heights;
    std::vector<timing_gate> gates;
};

starter_track load_starter(const std::string& xdg)
{
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
    install_generated_data();
    track_list_build();
    track_set_folder("starter");
    starter_track s;
    if (track_load() == 1) {
        const terrain* t = track_terrain;
        s.heights.assign(t->heights, t->heights + size_t(t->verts_per_side) * t->verts_per_side);
        s.gates.assign(track_gates, track_gates + track_gate_count);
    }
    track_free();
    track_set_folder(nullptr);
    return s;
}

// The starter is 2048 ft across in cells of 4 ft: 513 vertices a side.
const float WORLD = 2048, CELL = 4;
const int V = 513;

struct view {
    float x = WORLD / 2, z = WORLD / 2;
    double zoom = 1;
};

// The vertex under window point (sx, sy) of a W x H window at the view.
size_t vertex_under(const view& v, int W, int H, int sx, int sy)
{
    double span = WORLD / std::pow(2.0, v.zoom);
    double x = v.x + double(sx - W / 2) / H * span;
    double z = v.z + double(sy - H / 2) / H * span;
    long i = std::lround(x / CELL), j = std::lround(z / CELL);
    return size_t(std::clamp(j, 0L, long(V - 1))) * V + size_t(std::clamp(i, 0L, long(V - 1)));
}

TEST(EditorSession, EditsWithRealMouseAndKeysReloadAsEdited)
{
    if (!have_display())
        GTEST_SKIP() << "needs an X display and xdotool";
    REQUIRE_GL();
    game_window = gl_test_window();
    g_settings.terrain_render_method = 2;
    track_cameras_init();

    std::string empty = qv_test_make_dir("empty-user");
    const starter_track before = load_starter(empty);
    const std::vector<float>& original = before.heights;
    ASSERT_EQ(original.size(), size_t(V) * V);
    ASSERT_FALSE(before.gates.empty());

    run_dir d;
    d.root = qv_test_make_dir("session");
    d.user = d.root + "/xdg/Qorvath";
    std::filesystem::create_directories(d.user);
    d.log = d.root + "/log.txt";
    d.out = d.root + "/stdout.txt";
    d.err = d.root + "/stderr.txt";
    const std::string saved_statues = d.user + "/starter/statues";

    pid_t pid = spawn(d, {"--editor", "--track", "starter"});
    ASSERT_NE(pid, 0);
    bool up =
        wait_until(90000, [&] { return qv_test_read_file(d.log).find("MB texture memory used") != std::string::npos; });
    std::string wid;
    if (up) {
        std::string found = run_text("xdotool search --sync --onlyvisible --name '^Qorvath$' 2>/dev/null");
        wid = found.substr(0, found.find('\n'));
    }
    if (!up || wid.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the program did not come up\n" << qv_test_read_file(d.log) << qv_test_read_file(d.err);
    }
    xdo("windowfocus --sync " + wid);
    std::string geometry = run_text("xdotool getwindowgeometry --shell " + wid);
    int W = 0, H = 0;
    std::istringstream lines(geometry);
    for (std::string line; std::getline(lines, line);) {
        std::sscanf(line.c_str(), "WIDTH=%d", &W);
        std::sscanf(line.c_str(), "HEIGHT=%d", &H);
    }
    ASSERT_GT(W, 200);
    ASSERT_GT(H, 200);
    auto move = [&](int x, int y) {
        xdo("mousemove --window " + wid + " " + std::to_string(x) + " " + std::to_string(y));
    };
    // Far right and low: never over the panel on the left.
    const int rest_x = W * 9 / 10, rest_y = H * 9 / 10;

    // The main menu covers the start-up race; then Tab until "s" saves,
    // which only the editor view does.
    move(rest_x, rest_y);
    xdo("key Escape");
    pause_ms(500);
    bool in_editor = false;
    for (int attempt = 0; attempt < 6 && !in_editor; attempt++) {
        xdo("key s");
        in_editor = wait_until(6000, [&] { return std::filesystem::exists(saved_statues); });
        if (!in_editor) {
            xdo("key Tab");
            pause_ms(500);
        }
    }
    if (!in_editor) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "no save from the editor view\n" << qv_test_read_file(d.log);
    }
    std::filesystem::remove(saved_statues);

    // A stroke: the pointer there and the button down at once, as a hand
    // does, a little drag, hold, release.
    auto stroke = [&](int x, int y) {
        move(x, y);
        xdo("mousedown 1");
        for (int k = 1; k <= 5; k++) {
            pause_ms(60);
            move(x + 4 * k, y);
        }
        settle(2);
        xdo("mouseup 1");
        settle(1);
    };
    view v;
    const int ax = W * 6 / 10, ay = H * 4 / 10, bx = W * 8 / 10, by = H * 7 / 10;
    const size_t a = vertex_under(v, W, H, ax, ay), b = vertex_under(v, W, H, bx, by);
    stroke(ax, ay);
    stroke(bx, by);
    xdo("key BackSpace");
    settle(1);

    // Pan: the right button held while the mouse goes 150 pixels right, in
    // steps, so that the frames see it move; the view centre goes left.
    const int px = W / 2, py = H / 2;
    move(px, py);
    xdo("mousedown 3");
    for (int k = 1; k <= 15; k++) {
        pause_ms(40);
        move(px + 10 * k, py);
    }
    settle(2);
    xdo("mouseup 3");
    settle(1);
    v.x -= float(150 * (WORLD / 2) / H);
    move(rest_x, rest_y);
    xdo("key --delay 100 equal equal minus");
    settle(1);
    v.zoom = 1.5;
    const size_t c = vertex_under(v, W, H, ax, ay);
    stroke(ax, ay);

    // Zoomed out to the whole track, a gate is taken by its centre in
    // Timing Gate mode and dragged 30 pixels right: one clear of the panel
    // and of every other gate's handles.
    xdo("key --delay 100 minus minus minus 9");
    settle(1);
    v.zoom = 0;
    const float feet_per_pixel = WORLD / H, pick = std::max(WORLD * 0.01f, 1.0f) * 0.5f;
    auto screen_of = [&](float x, float z, int* sx, int* sy) {
        *sx = int(std::lround((x - v.x) / feet_per_pixel)) + W / 2;
        *sy = int(std::lround((z - v.z) / feet_per_pixel)) + H / 2;
    };
    int moved = -1, gx = 0, gy = 0;
    for (size_t k = 0; k < before.gates.size() && moved < 0; k++) {
        const timing_gate& g = before.gates[k];
        screen_of(g.centre[0], g.centre[2], &gx, &gy);
        if (gx < H * 22 / 64 + 20 || gx > W - 60 || gy < 20 || gy > H - 20)
            continue;
        bool clear = true;
        for (const timing_gate& o : before.gates) {
            if (&o == &g)
                continue;
            float len = std::hypot(o.direction[0], o.direction[2]);
            float ex = len > 0 ? o.centre[0] + o.direction[0] / len * o.radius : o.centre[0];
            float ez = len > 0 ? o.centre[2] + o.direction[2] / len * o.radius : o.centre[2];
            clear = clear && std::hypot(o.centre[0] - g.centre[0], o.centre[2] - g.centre[2]) > 4 * pick &&
                    std::hypot(ex - g.centre[0], ez - g.centre[2]) > 4 * pick;
        }
        if (clear)
            moved = int(k);
    }
    ASSERT_GE(moved, 0) << "a gate to drag in view";
    move(gx, gy);
    xdo("mousedown 1");
    for (int k = 1; k <= 6; k++) {
        pause_ms(60);
        move(gx + 5 * k, gy);
    }
    settle(2);
    xdo("mouseup 1");
    settle(1);
    const float gate_x = v.x + float(gx + 30 - W / 2) * feet_per_pixel;

    // Off the panel and "s" at once: the key is taken where the pointer is.
    move(rest_x, rest_y);
    xdo("key s");
    EXPECT_TRUE(wait_until(20000, [&] { return std::filesystem::exists(saved_statues); })) << "the final save";

    std::string pictures = qv_test_pictures_dir();
    std::string xwd = d.root + "/view.xwd";
    std::string picture = pictures + "/editor_session.png";
    std::filesystem::remove(picture);
    EXPECT_TRUE(save_window_picture(wid, xwd, picture)) << "a picture of the view";
    EXPECT_TRUE(std::filesystem::exists(picture));

    // Out through the main menu's last row and the quit screen.
    xdo("key Escape");
    pause_ms(600);
    xdo("key --delay 80 Down Down Down Down Down Down Down Down Down Down Return");
    pause_ms(800);
    xdo("key space");
    int status = wait_exit(pid, 30000);
    ASSERT_NE(status, -1) << "the quit screen did not end the program\n" << qv_test_read_file(d.log);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << qv_test_read_file(d.err);

    const starter_track after = load_starter(d.root + "/xdg");
    const std::vector<float>& edited = after.heights;
    ASSERT_EQ(edited.size(), original.size()) << "the saved track loads";
    const float step = 0.05f;  // the terrain picture's 16 bits, twice over
    EXPECT_NEAR(edited[a] - original[a], 8, step) << "the first stroke, Strength 3";
    EXPECT_NEAR(edited[c] - original[c], 8, step) << "the stroke after the pan and the zoom";
    EXPECT_NEAR(edited[b], original[b], step) << "the second stroke, taken back";
    EXPECT_NEAR(edited[0], original[0], step) << "far from every stroke";
    EXPECT_NEAR(edited[size_t(V) * V - 1], original[size_t(V) * V - 1], step);
    // No streak: the first stroke's brush began where its button went down,
    // not where the pointer rested before, so the ground on the way from the
    // resting place to the stroke is as it was, wherever no stroke reached
    // ("Radius" 64 pixels at zoom 1, and a margin).
    const view start_view;
    const double reach = 1.2 * 64 * (WORLD / 2) / H;
    auto feet = [](size_t p, size_t q) {
        return CELL * std::hypot(double(p % V) - double(q % V), double(p / V) - double(q / V));
    };
    int on_the_way = 0;
    for (int k = 1; k < 10; k++) {
        size_t q = vertex_under(start_view, W, H, rest_x + (ax - rest_x) * k / 10, rest_y + (ay - rest_y) * k / 10);
        if (feet(q, a) < reach || feet(q, b) < reach || feet(q, c) < reach)
            continue;
        on_the_way++;
        EXPECT_NEAR(edited[q], original[q], step) << "no streak from the resting pointer, " << k << "/10 of the way";
    }
    EXPECT_GT(on_the_way, 2) << "ground between the resting pointer and the first stroke";
    ASSERT_EQ(after.gates.size(), before.gates.size());
    for (size_t k = 0; k < before.gates.size(); k++) {
        const float* was = before.gates[k].centre;
        const float* now = after.gates[k].centre;
        if (int(k) == moved) {
            EXPECT_NEAR(now[0], gate_x, feet_per_pixel * 1.5f) << "the dragged gate";
            EXPECT_NEAR(now[2], was[2], feet_per_pixel * 1.5f) << "the dragged gate";
        } else {
            EXPECT_EQ(now[0], was[0]) << "gate " << k;
            EXPECT_EQ(now[2], was[2]) << "gate " << k;
        }
    }
    game_window = nullptr;
}

}  // namespace
