// What drawing the ground costs on the starter track at 1280 x 720 under
// the driver at hand (Mesa's software renderer in scripts/bench): frames per
// second and ground polygons per frame of the level-of-detail mesh (one
// ground update and one terrain draw per frame), the same views drawn as one
// full-resolution mesh of the whole terrain, the ratio of the two rates,
// the compose time of a clip tile and of a block in each texture mode, and
// the first build of every block of an 11-level terrain.
#include "bench/bench_start.h"
#include "core/fs_paths.h"
#include "core/fs_startup.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "core/shader.h"
#include "platform/truv_window.h"
#include "track/ground_update.h"
#include "track/terrain_draw.h"
#include "track/terrain_files.h"
#include "track/terrain_query.h"
#include "track/terrain_update.h"
#include "track/track_lighting.h"

#include <GL/gl.h>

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

constexpr int WIDTH = 1280, HEIGHT = 720;
// The camera rides once round the middle of the track in this many frames,
// some 30 ft a frame.
constexpr int VIEWS = 120;
constexpr int BIG_LEVELS = 11;

using bench_clock = std::chrono::steady_clock;

double seconds_since(bench_clock::time_point start)
{
    return std::chrono::duration<double>(bench_clock::now() - start).count();
}

// A camera riding round the middle of the track, 6 ft above the ground,
// looking ahead and a little down.
void view(terrain* t, int k, float eye[3], float dir[3])
{
    const float a = 6.2831853f * float(k) / VIEWS;
    const float c = t->world_size * 0.5f;
    eye[0] = c + 620.0f * std::cos(a);
    eye[2] = c + 450.0f * std::sin(a);
    eye[1] = terrain_height_at(t, eye[0], eye[2]) + 6.0f;
    dir[0] = -std::sin(a);
    dir[1] = -0.08f;
    dir[2] = std::cos(a);
    const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    for (int i = 0; i < 3; i++)
        dir[i] /= len;
}

void camera(const float eye[3], const float f[3])
{
    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double x = std::tan(110.0 * 3.14159265 / 360.0) * 0.75 * WIDTH / HEIGHT * 1.0;
    glFrustum(-x, x, -x * HEIGHT / WIDTH, x * HEIGHT / WIDTH, 1.0, 6000.0);
    glMatrixMode(GL_MODELVIEW);
    float s[3] = {-f[2], 0.0f, f[0]};
    const float sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
    s[0] /= sl;
    s[2] /= sl;
    const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    const float m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
    glLoadMatrixf(m);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
}

// The whole terrain at full resolution, one vertex array per block with its
// block texture: what the level of detail saves.
struct full_mesh {
    std::vector<std::vector<float>> positions, tex_coords;
    std::vector<unsigned> indices;

    explicit full_mesh(const terrain* t)
    {
        const int per_side = 1 << (t->levels - 6);
        const int V = t->verts_per_side;
        for (int bz = 0; bz < per_side; bz++)
            for (int bx = 0; bx < per_side; bx++) {
                std::vector<float> p, st;
                for (int j = 0; j <= 128; j++)
                    for (int i = 0; i <= 128; i++) {
                        const int vx = bx * 128 + i, vz = bz * 128 + j;
                        p.insert(p.end(),
                                 {float(vx) * t->cell_size, t->heights[vz * V + vx], float(vz) * t->cell_size});
                        st.insert(st.end(), {float(i) / 128.0f, float(j) / 128.0f});
                    }
                positions.push_back(std::move(p));
                tex_coords.push_back(std::move(st));
            }
        for (int j = 0; j < 128; j++)
            for (int i = 0; i < 128; i++) {
                const unsigned a = unsigned(j * 129 + i);
                indices.insert(indices.end(), {a, a + 1, a + 130, a, a + 130, a + 129});
            }
    }

    void draw(const terrain* t) const
    {
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        for (size_t k = 0; k < positions.size(); k++) {
            glBindTexture(GL_TEXTURE_2D, GLuint(t->block_tex[k]));
            glVertexPointer(3, GL_FLOAT, 0, positions[k].data());
            glTexCoordPointer(2, GL_FLOAT, 0, tex_coords[k].data());
            glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
        }
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
};

void settle(terrain* t)
{
    for (int k = 0; k < 200; k++)
        ground_update(t);
}

// Frames per second of the views, each frame one ground update and one
// draw; the polygons per frame through `polys`.
double lod_rate(terrain* t, int frames, double* polys)
{
    float eye[3], dir[3];
    long long total = 0;
    auto start = bench_clock::now();
    for (int f = 0; f < frames; f++) {
        view(t, f % VIEWS, eye, dir);
        for (int i = 0; i < 3; i++) {
            t->viewer[i] = eye[i];
            t->view_dir[i] = dir[i];
        }
        ground_update(t);
        camera(eye, dir);
        terrain_draw(t);
        terrain_update_step(t);
        glFinish();
        total += t->ground_polys;
    }
    *polys = double(total) / frames;
    return frames / seconds_since(start);
}

double full_rate(terrain* t, const full_mesh& mesh, int frames)
{
    float eye[3], dir[3];
    auto start = bench_clock::now();
    for (int f = 0; f < frames; f++) {
        view(t, (f * VIEWS / frames) % VIEWS, eye, dir);
        camera(eye, dir);
        mesh.draw(t);
        glFinish();
    }
    return frames / seconds_since(start);
}

const char* mode_name(int mode)
{
    return mode == TERRAIN_TEX_SOFT ? "software" : mode == TERRAIN_TEX_COPY ? "back-buffer copy" : "framebuffer object";
}

// Milliseconds per composed clip tile (the windows of the two coarsest
// levels, composed first after a load) and per block.
void compose_times(terrain* t, int mode)
{
    t->viewer[0] = t->viewer[2] = t->world_size * 0.5f;
    ground_update(t);  // every block and the first tile
    glFinish();
    int tiles = 0;
    auto start = bench_clock::now();
    for (int k = 0; k < 2 * 16 - 1; k++, tiles++)
        ground_update(t);
    glFinish();
    const double tile_ms = seconds_since(start) * 1e3 / tiles;
    const int blocks = (1 << (t->levels - 6)) * (1 << (t->levels - 6));
    start = bench_clock::now();
    for (int k = 0; k < blocks; k++)
        ground_compose(t, t->block_tex[k], t->block_norm_tex ? t->block_norm_tex[k] : 0,
                       t->block_spec_tex ? t->block_spec_tex[k] : 0, 64 * (k % 4), 64 * (k / 4), 64);
    glFinish();
    const double block_ms = seconds_since(start) * 1e3 / blocks;
    std::printf(
        "ground compose per clip tile of levels 4 and 5, %s%s: %.2f ms (target: one per frame, within the frame)\n",
        mode_name(mode), t->terrain_shaders ? " with terrain shaders" : "", tile_ms);
    std::printf("ground compose per block, %s%s: %.2f ms (target: one per frame, within the frame)\n", mode_name(mode),
                t->terrain_shaders ? " with terrain shaders" : "", block_ms);
}

bool write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

bool write_big_track(const std::string& folder)
{
    std::filesystem::create_directories(folder);
    const int n = 1 << BIG_LEVELS;
    const int v = 2 * n + 1;
    std::string hf = std::to_string(BIG_LEVELS) + " 2 0 300\n:";
    hf.reserve(hf.size() + size_t(v) * v * 2);
    for (int j = 0; j < v; j++)
        for (int i = 0; i < v; i++) {
            const unsigned s = unsigned(32767.5 + 32767.0 * std::sin(i * 0.011) * std::cos(j * 0.007));
            hf += char(s & 0xff);
            hf += char(s >> 8);
        }
    std::string shading = "P6\n" + std::to_string(v) + " " + std::to_string(v) + "\n255\n";
    shading.append(size_t(v) * v * 3, char(100));
    return write_file(folder + "terrain.hf", hf) && write_file(folder + "shadingx2.ppm", shading) &&
           write_file(folder + "tileinfo", "texture @starter/dirt.png\naddtile\n") &&
           write_file(folder + "tilemap", std::string(size_t(n) * n, '\0'));
}

}  // namespace

int main()
{
    if (!bench_start_data("bench_terrain_draw"))
        return 1;
    window* w = truv_gl_window_open("bench", WIDTH, HEIGHT, 24, 0, 24, 0, 0);
    if (!w) {
        std::fprintf(stderr, "bench_terrain_draw: no OpenGL window\n");
        return 1;
    }
    game_window = w;
    gl_detect_caps();
    const int shaders = shader_build_all();
    std::unique_ptr<terrain> t(new terrain);
    terrain_reset(t.get());

    // The level of detail against the full mesh, in the default mode.
    track_read_lighting("@starter/lighting");
    if (!terrain_load(t.get(), "@starter", TERRAIN_TEX_FBO)) {
        std::fprintf(stderr, "bench_terrain_draw: can't load the starter track\n");
        return 1;
    }
    float eye[3], dir[3];
    view(t.get(), 0, eye, dir);
    for (int i = 0; i < 3; i++)
        t->viewer[i] = eye[i];
    settle(t.get());
    double polys = 0;
    lod_rate(t.get(), 10, &polys);  // warm up
    const double lod = lod_rate(t.get(), VIEWS, &polys);
    full_mesh mesh(t.get());
    full_rate(t.get(), mesh, 2);
    const double full = full_rate(t.get(), mesh, VIEWS / 12);
    const int cells = (t->verts_per_side - 1) * (t->verts_per_side - 1);
    std::printf("terrain frame rate, starter track at %dx%d: %.1f frames/s (target: none named; the ratio below)\n",
                WIDTH, HEIGHT, lod);
    std::printf("terrain ground polygons per frame: %.0f (target: far below the full mesh's %d)\n", polys, 2 * cells);
    std::printf("terrain full-resolution mesh frame rate: %.1f frames/s (target: none named)\n", full);
    std::printf("terrain level-of-detail frame rate over the full mesh's: %.1fx (target: at least 5x)\n", lod / full);
    terrain_free(t.get());

    for (int mode : {TERRAIN_TEX_SOFT, TERRAIN_TEX_COPY, TERRAIN_TEX_FBO})
        for (int with_shaders = 0; with_shaders <= (mode != TERRAIN_TEX_SOFT && shaders ? 1 : 0); with_shaders++) {
            track_lighting.dynamic_lighting = with_shaders;
            g_settings.terrain_shaders_wanted = with_shaders;
            if (!terrain_load(t.get(), "@starter", mode))
                return 1;
            compose_times(t.get(), mode);
            terrain_free(t.get());
        }
    track_lighting.dynamic_lighting = 0;
    g_settings.terrain_shaders_wanted = 0;

    // Every block of an 11-level terrain in the first update after its load.
    std::string big = std::string(fs_search_folder(0)) + "bench_big_ground/";
    if (!write_big_track(big))
        return 1;
    for (int mode : {TERRAIN_TEX_SOFT}) {
        if (!terrain_load(t.get(), "@bench_big_ground", mode))
            return 1;
        t->viewer[0] = t->viewer[2] = 100.0f;
        glFinish();
        auto start = bench_clock::now();
        ground_update(t.get());
        glFinish();
        const int blocks = (1 << (BIG_LEVELS - 6)) * (1 << (BIG_LEVELS - 6));
        std::printf("ground first build of all %d blocks, 11 levels, %s: %.0f ms (target: none named; once after "
                    "a load)\n",
                    blocks, mode_name(mode), seconds_since(start) * 1e3);
        terrain_free(t.get());
    }
    std::filesystem::remove_all(big);
    truv_gl_window_close(w);
    return 0;
}
