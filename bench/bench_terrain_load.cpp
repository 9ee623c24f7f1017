// What loading a terrain costs: the time of terrain_load and the peak memory
// of the process around it, for the generated starter track and for a
// terrain of 11 levels (4097 x 4097 vertices) written here; and the whole
// track_load and track_free of the starter track (terrain, objects and their
// art, digest), first with cold caches and then again. Each load runs in its
// own child process with its own window, so that one peak does not hide the
// next.
#include "bench/bench_start.h"
#include "core/fs_paths.h"
#include "core/fs_startup.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "platform/truv_window.h"
#include "track/terrain_files.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"
#include "track/track_loader.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int BIG_LEVELS = 11;

long peak_kib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

bool write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

// A rolling 11-level terrain: heights in "terrain.png", full shading, one
// ground type and its tile map.
bool write_big_track(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    const int n = 1 << BIG_LEVELS;
    const int v = 2 * n + 1;
    std::vector<unsigned short> samples(size_t(v) * v);
    for (int j = 0; j < v; j++)
        for (int i = 0; i < v; i++)
            samples[size_t(j) * v + i] =
                (unsigned short)(32767.5 + 32767.0 * std::sin(i * 0.011) * std::cos(j * 0.007));
    std::string shading = "P6\n" + std::to_string(v) + " " + std::to_string(v) + "\n255\n";
    shading.append(size_t(v) * v * 3, char(100));
    return write_file(folder + "terrain.hf", std::to_string(BIG_LEVELS) + " 2 0 300\n") &&
           img_write_png_gray16((folder + "terrain.png").c_str(), samples.data(), v, v) &&
           write_file(folder + "shadingx2.ppm", shading) && write_file(folder + "tileinfo", "addtile\n") &&
           write_file(folder + "tilemap", std::string(size_t(n) * n, '\0'));
}

// Loads the folder in a child process and prints its figures; false when the
// load failed.
bool measure(const char* label, const char* folder)
{
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        window* w = truv_gl_window_open("bench", 64, 64, 24, 0, 16, 0, 0);
        if (!w) {
            std::fprintf(stderr, "bench_terrain_load: no OpenGL window\n");
            _exit(1);
        }
        gl_detect_caps();
        std::unique_ptr<terrain> t(new terrain);
        terrain_reset(t.get());
        long before = peak_kib();
        auto start = std::chrono::steady_clock::now();
        int ok = terrain_load(t.get(), folder, TERRAIN_TEX_COPY);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        long after = peak_kib();
        if (ok) {
            std::printf("terrain_load %s: %.1f ms (target: none named; it runs behind the loading screen)\n", label,
                        seconds * 1e3);
            std::printf("terrain_load %s peak memory: %.1f MiB, %.1f MiB above the start "
                        "(target: none named; the record's arrays, the ground textures and one file image)\n",
                        label, after / 1024.0, (after - before) / 1024.0);
        }
        std::fflush(stdout);
        terrain_free(t.get());
        truv_gl_window_close(w);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The whole track of the folder, loaded and freed twice in a child process.
bool measure_track(const char* label, const char* folder)
{
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        window* w = truv_gl_window_open("bench", 64, 64, 24, 0, 16, 0, 0);
        if (!w) {
            std::fprintf(stderr, "bench_terrain_load: no OpenGL window\n");
            _exit(1);
        }
        gl_detect_caps();
        track_cameras_init();
        int ok = 1;
        for (const char* round : {"cold caches", "warm caches"}) {
            track_set_folder(folder);
            auto start = std::chrono::steady_clock::now();
            ok = ok && track_load();
            double load = seconds_since(start);
            start = std::chrono::steady_clock::now();
            track_free();
            double release = seconds_since(start);
            if (!ok)
                break;
            std::printf("track_load %s, %s: %.1f ms (target: none named; it runs behind the loading screen)\n", label,
                        round, load * 1e3);
            std::printf("track_free %s, %s: %.2f ms (target: none named; between two races)\n", label, round,
                        release * 1e3);
        }
        std::fflush(stdout);
        truv_gl_window_close(w);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main()
{
    if (!bench_start_data("bench_terrain_load"))
        return 1;
    int failed = 0;
    if (!measure("starter track", "@starter"))
        failed = 1;
    if (!measure_track("starter track", "starter"))
        failed = 1;
    std::string big = std::string(fs_search_folder(0)) + "bench_big_terrain/";
    if (!write_big_track(big)) {
        std::fprintf(stderr, "bench_terrain_load: can't write %s\n", big.c_str());
        return 1;
    }
    if (!measure("11 levels (4097 x 4097)", "@bench_big_terrain"))
        failed = 1;
    std::filesystem::remove_all(big);
    return failed;
}
