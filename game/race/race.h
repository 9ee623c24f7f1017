// The race the game runs: starting one from a line-up, one race step, the
// time-trial restart, the running order and results, and what the main
// program reads of the race state.
#pragma once

#include <cstdint>

struct rider;

// The racing-line set in use (line_set) and the learning switch are the
// bike side's, which reads them.
#include "bike/race_session.h"

// What race_start puts in each of the 160 slots.
#include "game/net/lineup.h"

// The line-up the main program starts races with (start-up and the --warp
// restart).
extern int32_t race_lineup[LINEUP_SLOTS];

// The race's own fields under the names the rest of the game uses.
extern int32_t& viewed_slot;
extern int32_t& time_trial;

// The robots a line-up draws from: 80 rows, plates "20" to "99".
const int ROBOT_ROSTER_ROWS = 80;
struct robot_roster_row {
    char plate[3];
    const char* personality;
    const char* bike;
    // Texture variant numbers, 0 = the bike's default: riding gear, helmet,
    // bike graphics, wheel graphics.
    int8_t gear, helmet, graphics, wheels;
};
extern const robot_roster_row robot_roster[ROBOT_ROSTER_ROWS];

// The texture of a roster row's variant: "@rider_body-alt1.png" and the
// like, the bike's own texture with "-alt<n>" for bike graphics; an empty
// text for none. `which` is 0 gear, 1 helmet, 2 bike graphics, 3 wheels.
void race_roster_texture(char* out, int size, const robot_roster_row& row, int which);

// Builds a race from the line-up (null: a time trial) and loads its track;
// 0 when the track cannot be loaded.
int race_start(const int32_t* lineup, int playback, int record, int32_t duration_ticks, int32_t laps, int32_t line_set);

// Reads the racing-line file of the set (0..2) into the emptied store of the
// loaded track, thins the crowded first-lap rows and analyses the store.
void race_prepare_lines(int32_t set);

// Turns the race into a time-trial run: only slot 0 stays, placed just
// before the end of the first lap.
void race_place_practice_rider();

// One race tick of every rider.
void race_step();

// The 39-byte frame of the slot's rider at race time `tick`, from its
// history of received frames.
void race_get_history_frame(int slot, uint8_t out[39], int32_t tick);

// For sort_heap over rider pointers: the faster frame body first.
int race_compare_speed(const void* a, const void* b);

// 1 when the rider is too slow through the section ending at gate g (g >= 1)
// against the field ahead of it.
int race_is_stalled(const rider* r, int32_t g);

// The running order, the halfway and finish laps, the race end, and once
// the race is over the penalties, the results order and "@results.txt".
void race_update_results();
// The leader's completed laps by its gates, without dividing by a lap of
// no gates.
int game_laps_completed(int gates, int first_lap_gates, int lap_gates_count);

// For sort_heap over order entries: more gates, then the earlier last gate,
// then the lower slot.
int race_compare_order(const void* a, const void* b);

// The field's average ticks from gate a (-1 = the race clock's zero) to
// gate b; one minute when no rider rode it.
int32_t race_avg_section_time(int32_t a, int32_t b);

// The race length as text ("%d minutes + %d laps", "%d minutes", "%d laps").
void race_format_length(char* buffer, int size);

// The race's entry in the bike subsystem's hooks (the gate update asks for
// the results through it). Called once at start-up.
void race_fill_bike_hooks();
// Fills the network client's race start and end of an online recording.
void race_fill_net_hooks();

// The race tick and the gate drop's tick.
int32_t race_current_tick();
int32_t race_gate_drop_tick();
