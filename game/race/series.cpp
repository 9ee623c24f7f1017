#include "game/race/series.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_gates.h"
#include "core/fs_index.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/mem.h"
#include "core/msg.h"
#include "game/net/net_client.h"
#include "game/race/race.h"
#include "game/race/race_results.h"
#include "game/settings/config.h"
#include "platform/truv_log.h"
#include "track/track_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

series* series_list = nullptr;
int series_count = 0;
int series_selected = 0;
int series_running = -1;
int series_started_event = -1;

namespace {

const int TEXT_ITEM_CHARS = 1023;
const char* const SERIES_SUFFIX = ".series";
const int64_t UNRANKED = -1000000;

// The fewest bytes one event can take in a file: two one-character names
// and 82 one-digit numbers, each followed by a blank.
const long long EVENT_MIN_BYTES = 2 * (2 + 2 + 2 * SERIES_FILE_POINTS);

char* copy_text(const std::string& text)
{
    char* out = static_cast<char*>(mem_alloc(int(text.size()) + 1));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

bool is_blank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A double-quoted string without quotes, or one word; at most 1023
// characters. False at the end of the data, for an unclosed quote or a
// longer item.
bool read_text_item(stream* s, std::string* out)
{
    out->clear();
    while (is_blank(fs_peekc(s)))
        fs_getc(s);
    int c = fs_peekc(s);
    if (c < 0)
        return false;
    if (c == '"') {
        fs_getc(s);
        while ((c = fs_getc(s)) != '"') {
            if (c < 0 || out->size() == size_t(TEXT_ITEM_CHARS))
                return false;
            out->push_back(char(c));
        }
        return true;
    }
    while ((c = fs_peekc(s)) >= 0 && !is_blank(c)) {
        if (out->size() == size_t(TEXT_ITEM_CHARS))
            return false;
        out->push_back(char(fs_getc(s)));
    }
    return true;
}

bool read_int(stream* s, int32_t* out)
{
    int v = 0;
    if (fs_scanf(s, "%d", &v) != 1)
        return false;
    *out = v;
    return true;
}

int32_t difficulty_of(const char* word)
{
    if (std::strcmp(word, "Novice") == 0)
        return 0;
    if (std::strcmp(word, "Amateur") == 0)
        return 1;
    return 2;
}

void free_events(series* s)
{
    for (int e = 0; s->events && e < s->event_count; e++)
        std::free(s->events[e].name);
    std::free(s->events);
    s->events = nullptr;
    s->event_count = 0;
}

void free_series(series* s)
{
    free_events(s);
    std::free(s->name);
    std::free(s->standings_path);
    std::free(s->plates);
    *s = series{};
}

// The most events a file could hold: what its remaining bytes could fill,
// and what one allocation can hold.
int64_t event_limit(stream* f)
{
    int64_t limit = INT_MAX / int64_t(sizeof(series_event));
    long long left = fs_remaining(f);
    if (left >= 0 && left / EVENT_MIN_BYTES < limit)
        limit = left / EVENT_MIN_BYTES;
    return limit;
}

// One event: name, track folder, minutes and laps, then the 40 moto and
// 40 series point values. The name is taken only when the event is whole.
bool read_event(stream* f, series_event* e)
{
    std::string name, folder;
    if (!read_text_item(f, &name) || !read_text_item(f, &folder))
        return false;
    e->track_index = track_list_find(folder.c_str());
    if (e->track_index < 0)
        return false;
    // Negative lengths would make a race that no one can finish or one
    // that is over before it starts.
    if (!read_int(f, &e->minutes) || !read_int(f, &e->laps) || e->minutes < 0 || e->laps < 0)
        return false;
    for (int i = 0; i < SERIES_FILE_POINTS; i++)
        if (!read_int(f, &e->moto_points[i]))
            return false;
    for (int i = 0; i < SERIES_FILE_POINTS; i++)
        if (!read_int(f, &e->series_points[i]))
            return false;
    if (g_settings.verbose)
        truv_log("  event %s (%s)\n", folder.c_str(), name.c_str());
    e->name = copy_text(name);
    return true;
}

// The series file up to its standings; false (everything freed) when any
// part is missing or out of range.
bool read_series(stream* f, const char* file_name, series* s)
{
    std::string name, word;
    if (!read_text_item(f, &name))
        return false;
    if (g_settings.verbose)
        truv_log("series %s (%s)\n", file_name, name.c_str());
    int32_t n = 0;
    if (!read_int(f, &n) || !read_text_item(f, &word))
        return false;
    // A negative count must not size anything; 160 entrants leave no slot
    // for the player.
    if (n < 0 || n > SERIES_MAX_ENTRANTS)
        return false;
    s->name = copy_text(name);
    s->difficulty = difficulty_of(word.c_str());
    s->entrant_count = n;
    s->plates = static_cast<int32_t*>(mem_alloc(int(sizeof(int32_t)) * (n > 0 ? n : 1)));
    for (int i = 0; i < n; i++)
        // The plate becomes the line-up code 1000 + plate: a negative one
        // would name another kind of rider.
        if (!read_int(f, &s->plates[i]) || s->plates[i] < 0 || s->plates[i] > INT32_MAX - 1000)
            return false;
    int32_t events = 0;
    if (!read_int(f, &events) || events < 0 || events > event_limit(f))
        return false;
    s->events = static_cast<series_event*>(mem_alloc(int(sizeof(series_event)) * (events > 0 ? events : 1)));
    std::memset(s->events, 0, sizeof(series_event) * size_t(events > 0 ? events : 1));
    s->event_count = events;
    for (int e = 0; e < events; e++) {
        if (!read_event(f, &s->events[e])) {
            if (g_settings.verbose)
                truv_log("series %s: event %d unreadable, series skipped\n", file_name, e + 1);
            return false;
        }
    }
    return true;
}

// The 1-based positions of entrants 0..n on one line, all in 1..n + 1.
bool parse_standings_line(const char* line, int n, int32_t* positions)
{
    const char* p = line;
    for (int c = 0; c <= n; c++) {
        char* end = nullptr;
        errno = 0;
        long long v = std::strtoll(p, &end, 10);
        if (end == p || errno == ERANGE || v < 1 || v > n + 1)
            return false;
        positions[c] = int32_t(v - 1);
        p = end;
    }
    return true;
}

// Reads the recorded events; the first short, overlong or out-of-range
// line ends them.
void read_standings(series* s)
{
    s->recorded = 0;
    stream* f = fs_open(s->standings_path, "rb");
    if (!f)
        return;
    // n + 1 numbers of at most 11 characters and a blank each.
    char line[SERIES_SLOTS * 12 + 64];
    int32_t positions[SERIES_SLOTS];
    while (s->recorded < s->event_count && fs_gets(f, line, sizeof line)) {
        size_t len = std::strlen(line);
        bool whole = (len > 0 && line[len - 1] == '\n') || fs_peekc(f) < 0;
        if (!whole || !parse_standings_line(line, s->entrant_count, positions))
            break;
        std::memcpy(s->events[s->recorded].positions, positions, sizeof(int32_t) * size_t(s->entrant_count + 1));
        s->recorded++;
    }
    fs_close(f);
}

void write_standings(const series* s)
{
    stream* f = fs_open(s->standings_path, "wb");
    if (!f) {
        msg_printf("Can't write '%.900s'\n", s->standings_path);
        return;
    }
    for (int e = 0; e < s->recorded; e++) {
        for (int c = 0; c <= s->entrant_count; c++)
            fs_printf(f, "%d ", s->events[e].positions[c] + 1);
        fs_printf(f, "\n");
    }
    if (!fs_close(f))
        msg_printf("Can't write '%.900s'\n", s->standings_path);
}

bool ends_with(const char* name, const char* suffix)
{
    size_t a = std::strlen(name), b = std::strlen(suffix);
    return a >= b && std::strcmp(name + a - b, suffix) == 0;
}

// The time a rider's missed gates cost (the results' course-cutting
// penalty before any lap is taken away), in ticks.
int64_t cut_penalty(const rider* r)
{
    int64_t penalty = 0;
    int32_t prev = 0, missed = 0;
    const int32_t second = int32_t(1.0 / g_settings.step_length);
    for (int32_t m = 0; m < rider_get_gate_count(r); m++) {
        int32_t t = rider_gate_tick(r, m);
        if (t == -1) {
            missed++;
            continue;
        }
        if (missed >= 1) {
            int64_t allowed = int64_t(race_avg_section_time(m - missed - 1, m)) + second;
            if (allowed > int64_t(t) - prev)
                penalty += allowed - (int64_t(t) - prev);
        }
        missed = 0;
        prev = t;
    }
    return penalty;
}

int32_t tick_count(int32_t minutes)
{
    double ticks = double(minutes) * 60.0 / g_settings.step_length;
    return ticks >= double(INT32_MAX) ? INT32_MAX : int32_t(ticks);
}

// The grid slot of the j-th rider placed for an event after the first.
int32_t grid_slot(int n, int j)
{
    static const int32_t FULL[40] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,  17, 2,  18, 1,  19, 0,
                                     20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
    if (n <= 14)
        return 6 + 2 * j;
    // Past the 40 places of the gate the field continues behind it.
    return j < 40 ? FULL[j] : j;
}

}  // namespace

void series_compute_ranks(series* s)
{
    const int n = s->entrant_count;
    int64_t totals[SERIES_SLOTS] = {};
    for (int l = 0; l < s->recorded; l++) {
        series_event& e = s->events[l];
        for (int c = 0; c <= n; c++) {
            int32_t p = e.positions[c];
            if (p < 0 || p > n)
                p = n;
            totals[c] += e.moto_points[p];
        }
        for (int c = 0; c < SERIES_SLOTS; c++)
            e.overall_ranks[c] = 0;
        if (e.series_points[0] == 0)
            continue;
        // Ranked entrants are left out by a flag, not by their total: after
        // the first overall everyone starts again from UNRANKED, and an
        // entrant who scored nothing since would tie with the ranked ones
        // and let one of them be ranked twice.
        bool ranked[SERIES_SLOTS] = {};
        for (int r = 0; r <= n; r++) {
            int h = -1;
            for (int c = 0; c <= n; c++)
                if (!ranked[c] &&
                    (h < 0 || totals[c] > totals[h] || (totals[c] == totals[h] && e.positions[c] < e.positions[h])))
                    h = c;
            e.overall_ranks[h] = r;
            ranked[h] = true;
        }
        for (int c = 0; c <= n; c++)
            totals[c] = UNRANKED;
    }
}

int series_load_all()
{
    series_free_all();
    const char* const* names = fs_list_names();
    int wanted = 0;
    for (int i = 0; names && names[i]; i++)
        if (ends_with(names[i], SERIES_SUFFIX))
            wanted++;
    if (wanted > 0) {
        series_list = static_cast<series*>(mem_alloc(int(sizeof(series)) * wanted));
        std::memset(series_list, 0, sizeof(series) * size_t(wanted));
    }
    for (int i = 0; names && names[i] && series_count < wanted; i++) {
        if (!ends_with(names[i], SERIES_SUFFIX))
            continue;
        std::string path = std::string("@") + names[i];
        stream* f = fs_open(path.c_str(), "rb");
        if (!f)
            continue;
        series* s = &series_list[series_count];
        bool ok = read_series(f, names[i], s);
        fs_close(f);
        if (!ok) {
            free_series(s);
            continue;
        }
        s->standings_path = copy_text(path + "_standings");
        read_standings(s);
        series_compute_ranks(s);
        series_count++;
    }
    if (series_count == 0) {
        std::free(series_list);
        series_list = nullptr;
    }
    series_selected = 0;
    series_running = -1;
    series_started_event = -1;
    return 1;
}

void series_free_all()
{
    for (int i = 0; i < series_count; i++)
        free_series(&series_list[i]);
    std::free(series_list);
    series_list = nullptr;
    series_count = 0;
    series_selected = 0;
    series_running = -1;
    series_started_event = -1;
}

void series_record_results()
{
    if (series_running < 0)
        return;
    if (series_running >= series_count || series_list[series_running].recorded != series_started_event ||
        series_started_event >= series_list[series_running].event_count) {
        series_running = -1;
        series_started_event = -1;
        return;
    }
    series* s = &series_list[series_running];
    series_event& e = s->events[s->recorded];
    const int n = s->entrant_count;
    const order_entry* order = g_race.results_final ? g_race.results_order : g_race.running_order;
    int count = g_race.running_order_count;
    if (count < 0 || count > RIDER_SLOTS)
        count = 0;
    for (int c = 0; c < SERIES_SLOTS; c++)
        e.positions[c] = n;
    int32_t next = 0;
    for (int k = 0; k < count; k++) {
        int32_t slot = order[k].slot;
        if (slot < 0 || slot >= RIDER_SLOTS || !g_race.rider_table[slot].r)
            continue;
        rider* r = g_race.rider_table[slot].r;
        if (g_race.rider_table[slot].kind == RIDER_LOCAL) {
            // Left unfinished, the player counts only with a clean finish.
            if (g_race.results_final || (rider_is_finished(r) && cut_penalty(r) == 0))
                e.positions[n] = next++;
        }
        const char* plate = rider_get_plate_text(r);
        char text[16];
        for (int c = 0; c < n; c++) {
            std::snprintf(text, sizeof text, "%d", s->plates[c]);
            if (std::strcmp(text, plate) == 0) {
                e.positions[c] = next++;
                break;
            }
        }
    }
    s->recorded++;
    series_compute_ranks(s);
    series_running = -1;
    series_started_event = -1;
    write_standings(s);
}

void series_event_lineup(const series* s, int32_t lineup[SERIES_SLOTS])
{
    const int n = s->entrant_count;
    for (int i = 0; i < SERIES_SLOTS; i++)
        lineup[i] = LINEUP_EMPTY;
    if (s->recorded == 0) {
        for (int i = 0; i < n; i++)
            lineup[i] = 1000 + s->plates[i];
        lineup[n] = LINEUP_HUMAN;
        return;
    }
    const int32_t* p = s->events[s->recorded - 1].positions;
    int j = 0;
    for (int q = n; q >= 0; q--) {
        for (int i = 0; i < n; i++)
            if (std::min(p[i], n) == q)
                lineup[grid_slot(n, j++)] = 1000 + s->plates[i];
        if (std::min(p[n], n) == q)
            lineup[grid_slot(n, j++)] = LINEUP_HUMAN;
    }
}

int series_start_event()
{
    if (series_selected < 0 || series_selected >= series_count)
        return 0;
    series* s = &series_list[series_selected];
    if (s->recorded >= s->event_count)
        return 0;
    const series_event& e = s->events[s->recorded];
    int32_t lineup[LINEUP_SLOTS];
    series_event_lineup(s, lineup);
    cfg_track.value = e.track_index;
    if (net_socket != -1)
        net_disconnect();
    race_start(lineup, 0, cfg_record.value == CFG_YES, tick_count(e.minutes), e.laps, s->difficulty);
    return 1;
}

int series_compare_standings(const void* a, const void* b)
{
    const series_standing* x = static_cast<const series_standing*>(a);
    const series_standing* y = static_cast<const series_standing*>(b);
    if (x->points != y->points)
        return y->points < x->points ? -1 : 1;
    return x->rank < y->rank ? -1 : (x->rank > y->rank ? 1 : 0);
}
