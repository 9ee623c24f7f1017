// Demo rows: the input is a whole demo (header and rows) played into one
// demo rider as the race plays it, row after row to past its end, with
// skips back and ahead between. Rows that end early silence the rider; the
// rider stays at a finite place whatever the frames hold.
#include "fuzz_rider.h"
#include "game/race/demo.h"
#include "game/race/engine_sound.h"
#include "track/track_list.h"

// seed: text:"QV05 1 0 1 0\nstarter\nkx125||||\n1\n\xff\xff\x7f\xff\xff\x0b\xff\xff\x7f\xff\xff\xff\x7f\xff\x7f\xff\x7f\x7f\xff\xc8\x80\x0a\x14\x82\x00\x40\xff\xff\x83\xcc\xcc\x0c\xff\xff\x7b\x47\xfa\xff\x7f"
// seed: text:"QV04 2 0 1 0\nstarter\n|||\n1\n|||\n2\n\xff\xff\x7f\xff\xff\x0b\xff\xff\x7f\xff\xff\xff\x7f\xff\x7f\xff\x7f\x7f\xff\xc8\x80\x0a\x14\x82\x00\x40"
// A zero byte in the first line, and rows sought after the skips.
// seed: text:"QV 4 1 0\x001 0\nstarter\n\n\n\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xd5`\x14\x82\x00@~~~~\xee~~~~~~~~~\xff\xff\xff\x06~~~|||\n1\n|||\n2\n\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xffy\xd5`\x14\x82\x00@\n2\n\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xd5`\x14\x82\x00@\xd5`\x14\x82\x00@\n2\n\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xd5`\x14\x82\x00@\xff\xff\x06~~~|||\n1\n|||\n2\n\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xffy\xd5`\x14\x82\x00@\n2\n\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xd5\x00@\xd5`\x14\x82\x00@\n2\n\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xd5`\x14\x82\x00@\x82\x00@"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rider* r = fuzz_rider::the_rider();
    rider_reset(r);
    fuzz_files({{"starter/terrain.hf", "x"},
                {"demos/fuzz.qvdemo", std::string(reinterpret_cast<const char*>(data), size), true}});
    track_list_build();
    g_race.rider_table[0] = {r, RIDER_REMOTE};
    demo_file_name = "@demos/fuzz.qvdemo";
    if (demo_open_read()) {
        g_race.tick = 0;
        // Past the end of every row, also after the skips below have gone
        // back (by up to ten rows) and forward again.
        int rows = int(size / FRAME_BYTES_V4) + 16;
        for (int k = 0; k < rows; k++) {
            demo_play_row();
            fuzz_rider::check_finite(r);
            g_race.tick++;
            if (k == rows / 2) {
                demo_skip(-0.05);
                demo_skip(0.02);
                fuzz_rider::check_finite(r);
            }
        }
        if (engine_sound_slots[0].volume_factor != 0.0f && demo_rider_count > 0)
            __builtin_trap();
    }
    demo_close_read();
    g_race.rider_table[0] = {nullptr, RIDER_REMOTE};
    return 0;
}
