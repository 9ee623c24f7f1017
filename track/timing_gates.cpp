/*
 * Reads a track's course text into the global gate, lap and starting-gate arrays, and writes those
 * arrays back as text. A read first drops the old course, then takes the optional starting-gate
 * section, and the line that ended it is passed on as the header the checkpoint section must begin
 * with. Gates and lap entries gather in temporary arrays and reach the globals only as a complete
 * course. Both laps share lap_gates, so lap_first_count is also the offset of the normal lap.
 */
#include "track/timing_gates.h"

#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/mem.h"
#include "platform/truv_array.h"
#include "platform/truv_log.h"
#include "track/line_store.h"
#include "track/track_globals.h"
#include "track/track_objects.h"
#include "track/track_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

timing_gate* track_gates = nullptr;
int track_gate_count = 0;
int* lap_gates = nullptr;
int lap_first_count = 0;
int lap_normal_count = 0;
int lap_first_segments = 0;
int lap_normal_segments = 0;
start_gate_piece start_gate[START_GATE_MAX];
int start_gate_count = 0;

namespace {

const char* const PIECE_DEFAULTS[3] = {"@startgate.zm", "@startgate.ppm", "@startgate.shp"};

// A section header: after white space, the word and then white space or the end.
bool is_header(const char* text, const char* header)
{
    text = track_skip_space(text);
    size_t n = std::strlen(header);
    // The character after the word must end it, so "checkpoints:5" is no header.
    return std::strncmp(text, header, n) == 0 && (text[n] == '\0' || track_is_space(text[n]));
}

// One piece line: "[ x y z ] heading [model [texture [shape]]]". Returns the
// numbers read (four for a usable piece).
int parse_piece(const char* line, float v[4], std::string names[3])
{
    const char* p = track_skip_space(line);
    if (*p != '[')
        return 0;
    p++;
    int n = track_scan_floats(p, v, 3, &p);
    if (n < 3)
        return n;
    p = track_skip_space(p);
    if (*p != ']')
        return n;
    p++;
    if (track_scan_floats(p, &v[3], 1, &p) < 1)
        return 3;
    // Names are optional from the right: once the line ends, the remaining strings become empty
    // and read_pieces puts the defaults in.
    for (int k = 0; k < 3; k++) {
        p = track_skip_space(p);
        const char* start = p;
        while (*p && !track_is_space(*p) && p - start < 1023)
            p++;
        names[k].assign(start, size_t(p - start));
    }
    return 4;
}

float wrap_heading(float h)
{
    // Headings already in range return unchanged, which also keeps +pi from turning into -pi.
    // Others move by whole turns: 4.0 gives v = 1.1366, whose fraction 0.1366 times 2 pi, less pi,
    // is -2.283, the same direction as 4.0 - 2 pi.
    if (h >= float(-M_PI) && h <= float(M_PI))
        return h;
    double v = (double(h) + M_PI) / (2.0 * M_PI);
    return float((v - std::floor(v)) * (2.0 * M_PI) - M_PI);
}

// Reads the starting-gate pieces, one per line, and returns the line that
// ended them (empty at the end of the file).
std::string read_pieces(stream* s)
{
    char line[1024];
    while (fs_gets(s, line, sizeof line)) {
        if (is_header(line, "checkpoints:"))
            return line;
        float v[4];
        std::string names[3];
        // A line that is not a full piece, a blank one included, ends the section too. It is not
        // the checkpoint header, so read_course then reads no gates, while the pieces placed so
        // far stay.
        if (parse_piece(line, v, names) < 4)
            return line;
        // Pieces beyond the last slot are passed over: their statues would
        // have no piece to turn them.
        if (start_gate_count >= START_GATE_MAX)
            continue;
        float h = wrap_heading(v[3]);
        const char* n[3];
        for (int k = 0; k < 3; k++)
            n[k] = names[k].empty() ? PIECE_DEFAULTS[k] : names[k].c_str();
        start_gate_piece* piece = &start_gate[start_gate_count++];
        // The point is kept as given, without the statue's setback. With heading 0 and z = 10 the
        // statue stands at z = 7, yet a save writes 10, so loading and saving again does not move
        // the piece.
        piece->position[0] = v[0];
        piece->position[1] = v[1];
        piece->position[2] = v[2];
        piece->heading = h;
        piece->open_state = 0.0f;
        // The statue stands 3 ft behind the given point along the heading.
        piece->statue_index =
            track_add_statue(v[0] - 3.0f * std::sin(h), v[1], v[2] - 3.0f * std::cos(h), h, n[0], n[1], n[2]);
    }
    return "";
}

// Reads lap-list integers into the list (at most LAP_LIST_MAX; further ones
// are passed over). Returns false when the list could not grow.
bool read_lap_list(stream* s, growable_array* list, int* count, int* segments)
{
    int e;
    while (fs_scanf(s, "%d", &e) == 1) {
        if (*count >= LAP_LIST_MAX)
            continue;
        if (!truv_array_append(list, &e))
            return false;
        (*count)++;
        // A negative entry counts as a switch point, in agreement with normalised_entry, which
        // turns it into plain gate 0.
        if (e < LAP_GATE_NO_SWITCH)
            (*segments)++;
    }
    return true;
}

// Clamps the gate index but keeps the no-switch flag, so the segment counts taken earlier stay
// right. With 10 gates, 12 becomes 9, 100012 becomes 100009 and -3 becomes 0.
int normalised_entry(int e, int gate_count)
{
    if (e < 0)
        return 0;
    int flag = e >= LAP_GATE_NO_SWITCH ? LAP_GATE_NO_SWITCH : 0;
    int index = e % LAP_GATE_NO_SWITCH;
    if (index > gate_count - 1)
        index = gate_count - 1;
    return flag + index;
}

template <typename T>
T* copy_out(const growable_array* list)
{
    T* out = static_cast<T*>(mem_alloc(int(sizeof(T)) * list->count));
    std::memcpy(out, list->data, sizeof(T) * size_t(list->count));
    return out;
}

// Gates and lap lists of one read, kept only when the course is complete.
void read_course(stream* s, const std::string& header)
{
    if (!is_header(header.c_str(), "checkpoints:"))
        return;
    growable_array gates, laps;
    if (!truv_array_init(&gates, sizeof(timing_gate)))
        return;
    if (!truv_array_init(&laps, sizeof(int))) {
        truv_array_free(&gates);
        return;
    }
    bool ok = true;
    timing_gate g;
    std::memset(&g, 0, sizeof g);
    while (ok && fs_scanf(s, "%f [ %f %f %f ] [ %f %f %f ] ", &g.radius, &g.centre[0], &g.centre[1], &g.centre[2],
                          &g.direction[0], &g.direction[1], &g.direction[2]) == 7) {
        // Gates past the limit are parsed and dropped, so the section is still read to its end;
        // lap entries naming them are later clamped to the last kept gate.
        if (gates.count < TIMING_GATE_MAX)
            ok = truv_array_append(&gates, &g) != 0;
    }
    int first = 0, normal = 0, s1 = 0, s2 = 0;
    char word[81] = "";
    if (ok && fs_scanf(s, " %80s ", word) == 1 && std::strcmp(word, "firstlap:") == 0) {
        ok = read_lap_list(s, &laps, &first, &s1);
        if (fs_scanf(s, " %80s ", word) != 1)
            word[0] = '\0';
    }
    // The first lap has to come before the normal lap. A file with only a normal lap leaves first
    // at 0 and is rejected below.
    if (ok && std::strcmp(word, "normallap:") == 0)
        ok = read_lap_list(s, &laps, &normal, &s2);

    int gate_count = gates.count;
    for (int k = 0; k < laps.count; k++) {
        int* e = static_cast<int*>(truv_array_at(&laps, k));
        *e = normalised_entry(*e, gate_count);
    }
    // Each lap needs an entry and a switch point of its own. Laps "0 100001 2" and "0 1" give s1 =
    // 2 and s2 = 2, so the line store gets four rows.
    if (ok && gate_count && first && normal && s1 && s2) {
        track_gates = copy_out<timing_gate>(&gates);
        track_gate_count = gate_count;
        lap_gates = copy_out<int>(&laps);
        lap_first_count = first;
        lap_normal_count = normal;
        lap_first_segments = s1;
        lap_normal_segments = s2;
        lines_store_alloc(s1 + s2);
        if (g_settings.verbose)
            truv_log("Found %d timing gates, first lap has %d gates, normal lap has %d\n", gate_count, first, normal);
    }
    truv_array_free(&gates);
    truv_array_free(&laps);
}

}  // namespace

void track_free_timing_gates()
{
    // std::free accepts null, and the pointers are cleared below, so a second call frees neither
    // array again.
    std::free(track_gates);
    std::free(lap_gates);
    track_gates = nullptr;
    lap_gates = nullptr;
    track_gate_count = 0;
    lap_first_count = lap_normal_count = 0;
    lap_first_segments = lap_normal_segments = 0;
    start_gate_count = 0;
    lines_store_free();
}

void track_read_timing_gates(const char* path)
{
    track_free_timing_gates();
    stream* s = fs_open(path, "rb");
    if (!s)
        return;
    char word[81] = "";
    std::string current;
    // The trailing blank in the format eats the line break, so read_pieces begins on the first
    // piece line.
    if (fs_scanf(s, " %80s ", word) == 1)
        current = word;
    if (current == "startinggate:")
        current = read_pieces(s);
    read_course(s, current);
    fs_close(s);
}

int track_save_timing_gates()
{
    stream* s = track_save_open("timing_gates");
    if (!s)
        return 0;
    if (start_gate_count > 0) {
        fs_printf(s, "startinggate:\n");
        for (int k = 0; k < start_gate_count; k++) {
            const start_gate_piece* p = &start_gate[k];
            fs_printf(s, "[%f %f %f] %f", p->position[0], p->position[1], p->position[2], p->heading);
            const char* names[3] = {PIECE_DEFAULTS[0], PIECE_DEFAULTS[1], PIECE_DEFAULTS[2]};
            if (p->statue_index >= 0 && p->statue_index < track_statues.count)
                track_statue_names(static_cast<const statue*>(truv_array_at(&track_statues, p->statue_index)), names);
            // Names are read back by position, so a single changed name makes all three be
            // written.
            bool defaults = true;
            for (int n = 0; n < 3; n++)
                defaults = defaults && std::strcmp(names[n], PIECE_DEFAULTS[n]) == 0;
            if (defaults)
                fs_printf(s, "\n");
            else
                fs_printf(s, " %s %s %s\n", names[0], names[1], names[2]);
        }
    }
    if (track_gate_count > 0) {
        fs_printf(s, "checkpoints:\n");
        for (int k = 0; k < track_gate_count; k++) {
            const timing_gate* g = &track_gates[k];
            fs_printf(s, "%f [%f %f %f] [%f %f %f]\n", g->radius, g->centre[0], g->centre[1], g->centre[2],
                      g->direction[0], g->direction[1], g->direction[2]);
        }
    }
    if (lap_first_count > 0) {
        fs_printf(s, "firstlap:\n");
        for (int k = 0; k < lap_first_count; k++)
            fs_printf(s, "%d ", lap_gates[k]);
        fs_printf(s, "\n");
    }
    if (lap_normal_count > 0) {
        fs_printf(s, "normallap:\n");
        for (int k = 0; k < lap_normal_count; k++)
            fs_printf(s, "%d ", lap_gates[lap_first_count + k]);
        fs_printf(s, "\n");
    }
    return track_save_close(s, "timing_gates");
}
