// A ".series" file: the name, entrants, plates and events on the installed
// tracks, read as at start-up, then every recorded event scored and the
// next event's grid built.
#include "core/game_globals.h"
#include "fuzz_files.h"
#include "game/race/series.h"
#include "track/track_list.h"

// seed: archive:*.series
// seed: text:"\"Cup\"\n2 Amateur\n20 21\n1\nOne starter 0 3\n10 5 1\n1 0\n"
// seed: text:"x\n159 Pro\n20\n-1\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_files({{"fuzz.series", std::string(reinterpret_cast<const char*>(data), size), false},
                {"starter/terrain.hf", "x", false},
                {"paddock/terrain.hf", "x", false}});
    g_settings.verbose = 1;
    track_list_build();
    series_load_all();
    for (int i = 0; i < series_count; i++) {
        series* s = &series_list[i];
        if (s->entrant_count < 0 || s->entrant_count > SERIES_MAX_ENTRANTS || s->recorded != 0)
            __builtin_trap();
        int32_t lineup[SERIES_SLOTS];
        series_event_lineup(s, lineup);
    }
    series_free_all();
    return 0;
}
