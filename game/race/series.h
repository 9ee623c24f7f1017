// Points series: championships of several events against a fixed field of
// robot entrants known by their plate numbers. Every ".series" file the
// file layer knows is read at start-up; a series' progress (the finishing
// positions of the events run so far) lives in its standings file in the
// user folder, "@" + the series file's name + "_standings", one line of
// 1-based positions per recorded event.
//
// Scoring: each event gives moto points by finishing position; an event
// whose first series-point value is nonzero closes an overall, ranking the
// entrants by the moto points gathered since the previous overall (ties
// go to the better finish in the closing event) and giving series points
// by that rank.
#pragma once

#include <cstdint>

const int SERIES_SLOTS = 160;         // points by position or rank, and the line-up
const int SERIES_FILE_POINTS = 40;    // point values a file gives per table
const int SERIES_MAX_ENTRANTS = 159;  // robots; the player makes the 160th

struct series_event {
    char* name;
    int32_t track_index;  // into the track list
    int32_t minutes;
    int32_t laps;
    int32_t moto_points[SERIES_SLOTS];    // by finishing position
    int32_t series_points[SERIES_SLOTS];  // by overall rank; a nonzero first value closes an overall
    // Per entrant index (robots 0..n-1 in file order, the player n): the
    // 0-based finishing position (n = not placed) and the overall rank.
    int32_t positions[SERIES_SLOTS];
    int32_t overall_ranks[SERIES_SLOTS];
};

struct series {
    char* name;
    char* standings_path;
    int32_t event_count;
    series_event* events;
    int32_t recorded;      // events with stored positions, 0..event_count
    int32_t difficulty;    // racing-line set: 0 novice, 1 amateur, 2 expert
    int32_t entrant_count; // robots, at most SERIES_MAX_ENTRANTS
    int32_t* plates;       // entrant_count plate numbers
};

// One row of the standings table the event screen sorts.
struct series_standing {
    int32_t entrant;
    int32_t points;
    int32_t rank;  // the last overall rank
};

extern series* series_list;  // series_count records, null when none loaded
extern int series_count;
extern int series_selected;       // the series the menus show
extern int series_running;        // the series whose event is raced and will be recorded, -1 = none
extern int series_started_event;  // the event index started for it, -1 = none

// Loads every series the file layer lists (start-up); 1.
int series_load_all();

// Starts the next event of the selected series as a race; 0 when every
// event is recorded (or there is no series).
int series_start_event();

// The line-up of the series' next event: on the first event the robots in
// file order and the player behind them; later the field of the event
// before, the unplaced first and its winner last, on the grid's places.
void series_event_lineup(const series* s, int32_t lineup[SERIES_SLOTS]);

// Records the running series' event from the race's results (or its
// running order when left unfinished) and rewrites the standings file.
void series_record_results();

// For sort_heap: more series points first, then the better last rank.
int series_compare_standings(const void* a, const void* b);

// Recomputes the overall ranks of the recorded events.
void series_compute_ranks(series* s);

// Frees every series (the program's end, and tests loading again).
void series_free_all();
