// A series' standings file in the user folder beside a generated series:
// the recorded events read, their overall ranks computed and the next
// event's grid built from the last of them.
#include "core/game_globals.h"
#include "fuzz_files.h"
#include "game/race/series.h"
#include "track/track_list.h"

#include <string>

// seed: text:"3 1 4 2 \n1 3 2 4 \n"
// seed: text:"1 2 3 4\n4 3 2\n"
// seed: text:"0 -1 99999999999 4 \n"

namespace {

// Three robots and the player, three events, the last closing an overall.
std::string series_text()
{
    std::string points;
    for (int i = 0; i < 40; i++)
        points += std::to_string(40 - i) + " ";
    std::string none(80, ' ');
    for (int i = 0; i < 40; i++)
        none[2 * i] = '0';
    std::string s = "Fuzz\n3 Novice\n20 21 22\n3\n";
    for (int e = 0; e < 3; e++)
        s += "E" + std::to_string(e) + " starter 0 3\n" + points + "\n" + (e == 2 ? points : none) + "\n";
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_files({{"fuzz.series", series_text(), false},
                {"starter/terrain.hf", "x", false},
                {"fuzz.series_standings", std::string(reinterpret_cast<const char*>(data), size), true}});
    track_list_build();
    series_load_all();
    if (series_count != 1)
        __builtin_trap();
    series* s = &series_list[0];
    if (s->recorded < 0 || s->recorded > s->event_count)
        __builtin_trap();
    for (int e = 0; e < s->recorded; e++)
        for (int c = 0; c <= s->entrant_count; c++)
            if (s->events[e].positions[c] < 0 || s->events[e].positions[c] > s->entrant_count)
                __builtin_trap();
    int32_t lineup[SERIES_SLOTS];
    series_event_lineup(s, lineup);
    series_free_all();
    return 0;
}
