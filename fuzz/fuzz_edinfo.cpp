// The track's "edinfo" file, read as the editor's start reads it, and every
// gradient it gives evaluated as the brushes and the view evaluate it: no
// value may come out infinite or NaN, whatever the file's points are.
#include "core/fs_stream.h"
#include "editor/ed_gradient.h"
#include "editor/ed_state.h"
#include "fuzz_track.h"
#include "track/track_globals.h"

#include <cmath>

// seed: text:"add_gradient 10.5 20.25 60 -3.125\nadd_point 1 0 1.5\nadd_point 0 12.25 7\nadd_point 1 49.5 -2\nadd_gradient 0 0 0 100\nadd_point 0 0 0\nadd_gradient 5 5 6 6\n"
// seed: text:"add_point 1 5 5\n  \tadd_gradient\t1 2 3 4\r\nadd_point 7 0 1\nadd_point 1 0 4\nadd_point 1 -3 2\nadd_gradient 1 2 3\nadd_point 1 2\nadd_gradientx 1 2 3 4\nadd_point nan 1 1\nadd_point 1 inf 2\nadd_point 0 1e40 3\n"
// seed: text:"add_gradient 0 0 1 0\nadd_point 1 0 0\nadd_point 1 1e-30 3e8\nadd_point 1 2e-30 6e8\n"
// seed: text:"add_gradient 4 4 4 4\nadd_point 1 0 3\nadd_gradient 0 0 1 0\nadd_point 1 0 0\nadd_point 1 1e-30 1e30\nadd_point 1 1e10 -3e38\nadd_point 1 2e10 3e38\nadd_point 1"

namespace {

void check(float v)
{
    if (!std::isfinite(v))
        __builtin_trap();
}

void evaluate_selected()
{
    const ed_gradient* g = ed_selected_gradient();
    int n = g->points.count;
    for (int i = -1; i <= n; i++) {
        check(ed_profile_slope(i));
        for (float s : {0.0f, 0.25f, 0.5f, 1.0f})
            check(ed_profile_segment_eval(i, s));
    }
    for (int i = 0; i < n; i++) {
        float t = static_cast<const ed_profile_point*>(truv_array_at(&g->points, i))->t;
        for (float dt : {-1.0f, 0.0f, 0.5f})
            check(ed_profile_eval(t + dt));
    }
    const float xs[] = {g->start_x, g->end_x, g->start_x - 7, (g->start_x + g->end_x) / 2};
    const float zs[] = {g->start_z, g->end_z, g->start_z + 3, (g->start_z + g->end_z) / 2};
    for (float x : xs)
        for (float z : zs) {
            float h;
            ed_gradient_sample_linear(x, z, &h);
            check(h);
            ed_gradient_sample_radial(x, z, &h);
            check(h);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string name = fuzz_track_files("edinfo", data, size);
    ed_state.terr = track_terrain;
    ed_state.selected_gradient = -1;
    ed_state.selected_point = -1;
    truv_array_init(&ed_state.gradients, int(sizeof(ed_gradient)));
    if (stream* s = fs_open(name.c_str(), "rb")) {
        ed_read_edinfo(s);
        fs_close(s);
    }
    for (int i = 0; i < ed_state.gradients.count; i++) {
        ed_state.selected_gradient = i;
        evaluate_selected();
    }
    ed_gradient_free_all();
    ed_state.terr = nullptr;
    fuzz_track_done();
    return 0;
}
