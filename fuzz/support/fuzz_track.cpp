/*
 * Puts a tiny terrain and a track folder around one track file, and clears them away after the
 * reader has run. A harness calls fuzz_track_files, passes the returned name to its reader and
 * ends with fuzz_track_done. The terrain borrows static arrays from here, so it is reset before
 * the track is freed.
 */
#include "fuzz_track.h"

#include "core/model.h"
#include "core/shape.h"
#include "core/tex_manager.h"
#include "fuzz_files.h"
#include "track/line_store.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

#include <cstdlib>
#include <vector>

namespace {

// Levels 1: 2 x 2 tiles, cells of 2 ft.
const int V = 5;
// One level means 2 tiles a side, 4 cells and so 5 vertices; 4 cells of 2 ft make the 8 ft world
// size.
float g_heights[V * V];
uint8_t g_tiles[4];
char g_folder[] = "trk";
int g_generation = 1;

}  // namespace

std::string fuzz_track_files(const char* file, const uint8_t* data, size_t size)
{
    // At most four parts: the track file and three extras, which keeps k - 1 within the names
    // below.
    std::vector<std::string> parts = fuzz_parts(data, size, 4);
    static const char* const extra[] = {"a", "b", "c"};
    std::vector<fuzz_file> files = {{std::string(g_folder) + "/" + file, parts[0], true}};
    for (size_t k = 1; k < parts.size(); k++)
        files.push_back({std::string(g_folder) + "/" + extra[k - 1], parts[k], true});
    fuzz_files(files);

    terrain* t = track_terrain;
    terrain_reset(t);
    // Refilled on every run, as a slope from 0 at one corner to 4 at the opposite one.
    for (int j = 0; j < V; j++)
        for (int i = 0; i < V; i++)
            g_heights[j * V + i] = float(i + j) * 0.5f;
    t->levels = 1;
    t->verts_per_side = V;
    t->cell_size = 2.0f;
    t->tile_size = 4.0f;
    t->world_size = 8.0f;
    t->tile_count = 4;
    t->heights = g_heights;
    t->tilemap = g_tiles;
    track_folder = g_folder;
    track_objects_create();
    tex_generation = g_generation++;
    model_generation = tex_generation;
    return track_file_name(file);
}

void fuzz_track_done()
{
    // The heights and tiles are this file's own, not a load's.
    terrain_reset(track_terrain);
    track_free();
    track_folder = nullptr;
    // The counter moves on before the purges, so they run under a different generation from the
    // one the reader loaded under.
    tex_generation = g_generation++;
    model_generation = tex_generation;
    tex_purge();
    model_purge();
    shape_free_all();
}

void fuzz_lines_course()
{
    const int gates = 8;
    track_gate_count = gates;
    track_gates = static_cast<timing_gate*>(std::calloc(gates, sizeof(timing_gate)));
    lap_gates = static_cast<int*>(std::calloc(2 * gates, sizeof(int)));
    // The gates stand 100 ft apart along x, facing +x. lap_gates holds two lists of eight, the
    // first lap's and then the normal lap's, both in the order 1, 2, ... 7, 0, so a lap ends at
    // gate 0.
    for (int g = 0; g < gates; g++) {
        track_gates[g].centre[0] = 100.0f * float(g);
        track_gates[g].direction[0] = 1.0f;
        track_gates[g].radius = 30.0f;
        lap_gates[g] = lap_gates[gates + g] = (g + 1) % gates;
    }
    lap_first_count = lap_normal_count = gates;
    lap_first_segments = lap_normal_segments = gates;
    lines_store_alloc(2 * gates);
}
