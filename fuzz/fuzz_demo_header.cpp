// Demo headers: the input is "@demos/fuzz.qvdemo" beside an installed track
// "starter", opened as the Playback screen opens a demo. Whatever the
// header holds, the counts stay in bounds and every name the demo keeps is
// an installed track, a known bike or a listed texture variant.
#include "bike/bike_info.h"
#include "bike/race_session.h"
#include "core/game_globals.h"
#include "fuzz_files.h"
#include "game/race/demo.h"
#include "track/track_list.h"

#include <cstring>

// seed: text:"QV05 2 7680 3 1700\nstarter\nkx125||||\n12\ncrf250(2008)|@rider_body-alt1.png||@wheels-alt2.png|@rider_head-alt1.png\n7\n"
// seed: text:"QV4 1 100\nstarter\nyz125|||\n123456\n"
// seed: text:"QV05 161 0 0 0\n../starter\n|\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_files({{"starter/terrain.hf", "x"},
                {"rider_body-alt1.png", "x"},
                {"wheels-alt2.png", "x"},
                {"demos/fuzz.qvdemo", std::string(reinterpret_cast<const char*>(data), size), true}});
    g_settings.step_length = 1.0 / 128;
    track_list_build();
    demo_file_name = "@demos/fuzz.qvdemo";
    if (demo_open_read()) {
        if (demo_rider_count < 0 || demo_rider_count > DEMO_RIDERS || (demo_version != 4 && demo_version != 5))
            __builtin_trap();
        if (!demo_track_folder || track_list_find(demo_track_folder) < 0)
            __builtin_trap();
        if (g_race.duration_ticks < 0 || g_race.laps < 0 || g_race.start_tick < 0)
            __builtin_trap();
        for (int k = 0; k < demo_rider_count; k++) {
            demo_rider_description d = {};
            if (!demo_rider(k, &d) || !d.plate || std::strlen(d.plate) > 3)
                __builtin_trap();
            if (d.bike && !bike_info_find(d.bike))
                __builtin_trap();
            for (const char* name : {d.gear, d.helmet, d.bike_graphics, d.wheels})
                if (name && name[0] != '@')
                    __builtin_trap();
        }
    } else if (demo_reading() || demo_rider_count != 0) {
        __builtin_trap();
    }
    demo_close_read();
    return 0;
}
