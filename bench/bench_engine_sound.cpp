// Engine sound synthesis: one frame for 1, 40 and 160 slots, at a typical
// frame's samples (735, a 60 Hz frame) and at the most one call makes
// (8820), against the 1/60 s a frame has. The streams play on the readback
// driver, so no sound card is needed.
#include "bike/rider.h"
#include "core/game_globals.h"
#include "game/race/engine_sound.h"
#include "platform/truv_audio.h"

#include <ode/ode.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int RUNS = 20;

// Frames of synthesis for the slots, the play position moved on by
// `samples` before each; seconds a frame.
double frame_time(std::vector<std::unique_ptr<rider>>& riders, int slots, int samples)
{
    for (int s = 0; s < slots; s++)
        engine_sound_load(&engine_sound_slots[s], riders[size_t(s)].get(), nullptr);
    double total = 0.0;
    for (int run = 0; run < RUNS; run++) {
        // The write position set so that this frame makes `samples` samples.
        for (int s = 0; s < slots; s++) {
            engine_sound* es = &engine_sound_slots[s];
            int pos = truv_sample_position(es->stream);
            es->write_position = ((pos + 4410 - samples) % ENGINE_RING + ENGINE_RING) % ENGINE_RING;
            riders[size_t(s)]->engine_speed = float((4000 + 200 * ((s + run) % 40)) / 9.549296585513721);
        }
        auto t0 = std::chrono::steady_clock::now();
        for (int s = 0; s < slots; s++)
            engine_sound_synthesize(riders[size_t(s)].get(), &engine_sound_slots[s], s, 1.0f);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    for (int s = 0; s < slots; s++)
        engine_sound_free(s);
    return total / RUNS;
}

}  // namespace

int main()
{
    dInitODE2(0);
    dWorldID world = dWorldCreate();
    game_audio = truv_audio_open_readback(nullptr, 44100, 735);
    if (!game_audio) {
        std::fprintf(stderr, "bench_engine_sound: no readback audio\n");
        return 1;
    }
    const char* classes[] = {"50", "125", "250", "250f", "450f"};
    std::vector<std::unique_ptr<rider>> riders;
    for (int s = 0; s < 160; s++) {
        riders.emplace_back(new rider());
        rider* r = riders.back().get();
        r->bike.bike_class = classes[s % 5];
        r->body[RIDER_BODY_FRAME] = dBodyCreate(world);
        dBodySetPosition(r->body[RIDER_BODY_FRAME], 10.0 * s, 0, 20);
        r->throttle = 0.7f;
    }
    const int slot_counts[] = {1, 40, 160};
    const struct {
        const char* name;
        int samples;
    } loads[] = {{"typical", 735}, {"worst", 8820}};
    for (const auto& load : loads)
        for (int slots : slot_counts) {
            double t = frame_time(riders, slots, load.samples);
            std::printf("engine_sound_frame_%s_%d_slots: %.3f ms (target: below 16.667 ms, the frame's 1/60 s)\n",
                        load.name, slots, t * 1000.0);
        }
    truv_audio_close(game_audio);
    dWorldDestroy(world);
    return 0;
}
