/*
 * Prepares what the engine synthesis plays: a profile of pipe taps, torque range and rpm lists,
 * pointing at a table of samples. Loading a slot resets its synthesis state, copies a built-in
 * profile chosen by bike class, then lets the first ".braap" text that opens change that copy. A
 * "soundtable" line in the text leads to a table file, whose cells in turn name raw sample files.
 * Tables and samples are kept in two caches shared by the slots, and profiles hold plain pointers
 * into them. The table cache may therefore be emptied only when no profile naming one of its
 * tables will be synthesised again.
 */
#include "game/race/engine_sound_load.h"

#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_draw.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/mem.h"
#include "core/msg.h"
#include "core/str_pool.h"
#include "platform/truv_array.h"
#include "platform/truv_audio.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const double PI = 3.14159265358979323846;
const int WAVE_SAMPLES = 1024;

// The cache owns the samples; table cells copy the pointer and count, so one file can serve many
// cells and tables.
struct cached_sample {
    const char* name;  // interned
    float* samples;
    int32_t count;
};

growable_array sample_cache;
// A list linked through next, newest first. The built-in tables are never put on it, so free_table
// does not meet their static names and cells.
sound_table* table_cache;

bool builtins_made;
float four_stroke_wave[2][WAVE_SAMPLES];  // column 0 at a quarter, column 1 full
float two_stroke_wave[2][WAVE_SAMPLES];
sound_cell four_stroke_cells[2];
sound_cell two_stroke_cells[2];
char four_stroke_name[] = "default_four_stroke";
char two_stroke_name[] = "default_two_stroke";
// One row and two columns: rpm alters only how often the wave fires, while torque blends the two
// columns.
sound_table four_stroke_table = {nullptr, four_stroke_name, four_stroke_cells, 1, 2};
sound_table two_stroke_table = {nullptr, two_stroke_name, two_stroke_cells, 1, 2};
engine_profile builtins[ENGINE_BUILTINS];

// The column values 0 and 1 are the ends of the torque position the synthesis passes in, so low
// torque plays the quarter wave, high torque the full one, and torque between them a mix.
void builtin_cells(sound_cell cells[2], float wave[2][WAVE_SAMPLES])
{
    for (int c = 0; c < 2; c++)
        cells[c] = {wave[c], WAVE_SAMPLES, 1, nullptr, 0, 0.0f, float(c)};
}

void builtin_profile(engine_profile* p, sound_table* table, float firings, float low, float high, float a, float b,
                     float gain)
{
    std::memset(p, 0, sizeof *p);
    p->table = table;
    p->firings_per_rev = firings;
    p->low_torque = low;
    p->high_torque = high;
    p->min_rpm = 1000.0f;
    engine_sound_set_pipe(p, a, b, gain, 0, 15);
    // A single bias of 0 and a single scale of 1 leave the rpm of every firing as it is until a
    // file gives other lists.
    p->bias[0] = 0.0f;
    p->bias_count = 1;
    p->scale[0] = 1.0f;
    p->scale_count = 1;
}

// Must run before builtins is read; the flag makes later calls cost nothing.
void make_builtins()
{
    if (builtins_made)
        return;
    builtins_made = true;
    for (int i = 0; i < WAVE_SAMPLES; i++) {
        double g = i / 1023.0;
        // The offset puts the sine near 0.5 in size at both ends of the wave, so this part starts
        // and ends close to 0 and joins the next firing without a step.
        double four = (std::fabs(std::sin(3.0 * PI * g + 0.5246)) - 0.5) * 0.5;
        double two = 0.0;
        // The burst fills the first quarter only: two cycles for the four-stroke, one for the
        // two-stroke. Its factor falls from 1 to 0 at g = 0.25, so it stops without a jump.
        if (g < 0.25) {
            four += std::sin(16.0 * PI * g) * (1.0 - 4.0 * g);
            two = std::sin(8.0 * PI * g) * (1.0 - 4.0 * g);
        }
        four_stroke_wave[0][i] = float(four * 0.25);
        four_stroke_wave[1][i] = float(four);
        two_stroke_wave[0][i] = float(two * 0.25);
        two_stroke_wave[1][i] = float(two);
    }
    builtin_cells(four_stroke_cells, four_stroke_wave);
    builtin_cells(two_stroke_cells, two_stroke_wave);
    builtin_profile(&builtins[ENGINE_FOUR_STROKE], &four_stroke_table, 0.5f, -2.5f, 2.5f, 5.0f, 0.9182072f, -0.85f);
    builtin_profile(&builtins[ENGINE_TWO_STROKE], &two_stroke_table, 1.0f, -3.5f, 3.5f, 1.75f, 0.3f, -0.75f);
    // The same wave as the two-stroke, but full at a lower torque: 1.5 lies at (1.5 + 3.5) / 5 = 1
    // here, against 5 / 7, about 0.71, in the two-stroke profile.
    builtin_profile(&builtins[ENGINE_50CC], &two_stroke_table, 1.0f, -3.5f, 1.5f, 1.75f, 0.3f, -0.75f);
}

// A raw signed 16-bit little-endian mono file, from the sample cache or read
// into it; null when it cannot be opened, holds no sample, or is longer than
// an oscillator can play.
const cached_sample* sample_file(const char* name)
{
    if (!sample_cache.element_size && !truv_array_init(&sample_cache, sizeof(cached_sample)))
        mem_fatal_out_of_memory();
    // Interned names are equal exactly when their pointers are, which is why the search below
    // compares no text.
    const char* key = str_intern(name);
    for (int i = 0; i < sample_cache.count; i++) {
        const cached_sample* c = static_cast<const cached_sample*>(truv_array_at(&sample_cache, i));
        if (c->name == key)
            return c;
    }
    stream* s = fs_open(name, "rb");
    if (!s)
        return nullptr;
    std::vector<unsigned char> bytes;
    unsigned char chunk[8192];
    bool too_long = false;
    for (;;) {
        int n = fs_read(s, chunk, sizeof chunk);
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        // Checked after each chunk, so an oversized file is dropped early instead of being read
        // whole into memory.
        if (bytes.size() / 2 > size_t(SOUND_SAMPLE_MAX)) {
            too_long = true;
            break;
        }
    }
    fs_close(s);
    // An odd last byte is ignored: 5 bytes give 2 samples.
    int count = int(bytes.size() / 2);
    if (too_long || count < 1)
        return nullptr;
    float* samples = static_cast<float*>(mem_alloc(count * int(sizeof(float))));
    for (int i = 0; i < count; i++) {
        // The low byte comes first: bytes 00 80 make 0x8000, which is -32768 and becomes -1.0. The
        // largest value, 32767, stays just below 1.
        int16_t v = int16_t(uint16_t(bytes[2 * size_t(i)] | (bytes[2 * size_t(i) + 1] << 8)));
        samples[i] = float(v) / 32768.0f;
    }
    cached_sample c = {key, samples, count};
    // Only files that were read get here, so a missing or refused one is tried again the next time
    // it is named.
    if (!truv_array_append(&sample_cache, &c))
        mem_fatal_out_of_memory();
    return static_cast<const cached_sample*>(truv_array_at(&sample_cache, sample_cache.count - 1));
}

// Frees the remap lists, cells and name, but not the samples, which belong to the sample cache. It
// also takes a table whose name or cells are still null.
void free_table(sound_table* t)
{
    if (!t)
        return;
    if (t->cells)
        for (int i = 0; i < t->rows * t->columns; i++)
            std::free(t->cells[i].remap);
    std::free(t->cells);
    std::free(t->name);
    std::free(t);
}

// Strictly rising, as the synthesis divides by the difference of neighbouring values; two equal
// ones would give zero. A list of one value passes.
bool rising(const std::vector<float>& v)
{
    for (size_t i = 1; i < v.size(); i++)
        if (!(v[i] > v[i - 1]))
            return false;
    return true;
}

// One cell's remap list, firings and sample; messages and false on failure.
bool read_cell(stream* s, sound_cell* cell, int row, int column)
{
    std::vector<uint32_t> remap;
    // The list is whole numbers ended by -1, so "-1" alone means no remap.
    for (;;) {
        int v;
        if (fs_scanf(s, "%d", &v) != 1) {
            msg_printf("(%d, %d) Bad remap entry\n", row, column);
            return false;
        }
        if (v == -1)
            break;
        remap.push_back(uint32_t(v));
    }
    float firings;
    char file[1024];
    if (fs_scanf(s, "%f %1023s", &firings, file) != 2) {
        msg_printf("(%d, %d) Error reading '%.512s'\n", row, column, "");
        return false;
    }
    // A cell must hold at least one firing: the synthesis takes the firing
    // number modulo the firings.
    const cached_sample* sample = nullptr;
    // The upper bound keeps the conversion to int32_t below in range, and a NaN fails both
    // comparisons. A fraction is cut off: 2.9 counts as 2 firings.
    if (firings >= 1.0f && firings < 2147483648.0f)
        sample = sample_file(file);
    if (!sample) {
        msg_printf("(%d, %d) Error reading '%.512s'\n", row, column, file);
        return false;
    }
    cell->samples = sample->samples;
    cell->sample_count = sample->count;
    cell->firings = int32_t(firings);
    // Without a list the pointer stays null and the synthesis takes the firing number itself,
    // modulo the firings.
    if (!remap.empty()) {
        cell->remap = static_cast<uint32_t*>(mem_alloc(int(remap.size() * sizeof(uint32_t))));
        // Entries are brought into range here: with 3 firings, an entry of 7 becomes 1.
        for (size_t i = 0; i < remap.size(); i++)
            cell->remap[i] = remap[i] % uint32_t(cell->firings);
        cell->remap_count = int32_t(remap.size());
    }
    return true;
}

sound_table* read_table(const char* name)
{
    stream* s = fs_open(name, "rb");
    if (!s) {
        msg_printf("Error reading '%.512s'\n", name);
        return nullptr;
    }
    sound_table* t = static_cast<sound_table*>(mem_alloc(sizeof(sound_table)));
    std::memset(t, 0, sizeof *t);
    // The sides are limited before anything is sized by them. After these counts the file holds
    // all row values, all column values, then the cells row by row.
    bool ok = fs_scanf(s, " SOUNDTABLE %d %d", &t->rows, &t->columns) == 2 && t->rows >= 1 && t->columns >= 1 &&
              t->rows <= SOUND_TABLE_MAX_SIDE && t->columns <= SOUND_TABLE_MAX_SIDE;
    std::vector<float> row_values, column_values;
    for (int i = 0; ok && i < t->rows; i++) {
        float v;
        ok = fs_scanf(s, "%f", &v) == 1;
        row_values.push_back(v);
    }
    for (int i = 0; ok && i < t->columns; i++) {
        float v;
        ok = fs_scanf(s, "%f", &v) == 1;
        column_values.push_back(v);
    }
    ok = ok && rising(row_values) && rising(column_values);
    if (!ok) {
        // Keep the counts out of free_table's reach: no cells were made.
        t->rows = t->columns = 0;
        free_table(t);
        fs_close(s);
        msg_printf("Error reading '%.512s'\n", name);
        return nullptr;
    }
    int cells = t->rows * t->columns;
    t->cells = static_cast<sound_cell*>(mem_alloc(cells * int(sizeof(sound_cell))));
    // Cleared first so that free_table can run on a table whose reading stopped halfway: the cells
    // not reached have a null remap.
    std::memset(t->cells, 0, size_t(cells) * sizeof(sound_cell));
    for (int r = 0; ok && r < t->rows; r++)
        for (int c = 0; ok && c < t->columns; c++) {
            sound_cell* cell = &t->cells[r * t->columns + c];
            cell->row_value = row_values[size_t(r)];
            cell->column_value = column_values[size_t(c)];
            ok = read_cell(s, cell, r, c);
        }
    fs_close(s);
    if (!ok) {
        free_table(t);
        msg_printf("Error reading '%.512s'\n", name);
        return nullptr;
    }
    size_t n = std::strlen(name);
    // The copied name is the key engine_sound_table searches by, so it must be the name exactly as
    // asked for.
    t->name = static_cast<char*>(mem_alloc(int(n + 1)));
    std::memcpy(t->name, name, n + 1);
    return t;
}

// The word at the start of the line (after blank space), followed by blank
// space or the end; the rest of the line, or null.
const char* after_word(const char* line, const char* word)
{
    while (*line == ' ' || *line == '\t')
        line++;
    size_t n = std::strlen(word);
    if (std::strncmp(line, word, n) != 0)
        return nullptr;
    // The word must end here: "bias 1" matches "bias", "biased 1" does not.
    char c = line[n];
    if (c && !std::isspace(static_cast<unsigned char>(c)))
        return nullptr;
    return line + n;
}

// Up to ENGINE_LIST_MAX finite numbers into the list; a line without any
// leaves the list as it was (an empty list cannot be taken in turn).
void read_list(const char* p, float* list, int32_t* count)
{
    // Read aside first, so the old list is replaced only once at least one number is known to be
    // good.
    float values[ENGINE_LIST_MAX];
    int n = 0;
    while (n < ENGINE_LIST_MAX) {
        float v;
        int used = 0;
        if (std::sscanf(p, "%f%n", &v, &used) != 1 || !std::isfinite(v))
            break;
        values[n++] = v;
        // The %n count moves past the number just read: " 1 2.5 x" yields 1 and 2.5, then stops at
        // the x.
        p += used;
    }
    if (n == 0)
        return;
    std::copy(values, values + n, list);
    *count = n;
}

// The number of leading values that are finite.
int finite_prefix(int n, const float* values)
{
    for (int i = 0; i < n; i++)
        if (!std::isfinite(values[i]))
            return i;
    return n;
}

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

}  // namespace

// A number outside the built-ins gives the nearest one.
const engine_profile* engine_sound_builtin(int which)
{
    make_builtins();
    return &builtins[std::clamp(which, 0, ENGINE_BUILTINS - 1)];
}

// Spreads the taps first to last over delays falling from length a to a less the smaller of a and
// b, and leaves other taps alone. With a = 5, b = 0.9182072 and taps 0 to 15, tap 0 reaches back
// 386 samples and tap 15, at length 4.0817928, 315.
void engine_sound_set_pipe(engine_profile* p, float a, float b, float gain, int first, int last)
{
    first = std::clamp(first, 0, ENGINE_PIPE_TAPS - 1);
    last = std::clamp(last, first, ENGINE_PIPE_TAPS - 1);
    int n = last - first;
    double m = std::min(a, b);
    for (int i = first; i <= last; i++) {
        double x = i - first;
        double length = a;
        // A single tap keeps the whole length a; the division would be 0 / 0.
        if (n > 0) {
            double f = x / n;
            length = a - (x + f * f) * m / (n + 1);
        }
        double d = std::trunc(2.0 * length * 44100.0 / 1140.63);
        // The ring reaches back at most its length; a pipe beyond that (or
        // a negative one) reads the nearest sample it can.
        d = std::clamp(std::isfinite(d) ? d : 0.0, 0.0, double(ENGINE_RING - 1));
        // Stored as the ring length less the delay, so adding the write position and masking gives
        // the sample d places back without a negative index.
        p->tap_offset[i] = ENGINE_RING - int32_t(d);
        // The gain is shared out, so the taps add up to it however many there are: -0.85 over 16
        // taps is -0.053125 each.
        p->tap_gain[i] = float(gain / (n + 1));
    }
}

// The caller closes the stream. Null for a rider without a class, a class not listed or a file
// that does not open; the built-in profile then stands.
stream* engine_sound_open_default(const rider* r)
{
    const char* cls = r ? rider_get_bike_class(r) : nullptr;
    if (!cls)
        return nullptr;
    const char* file = nullptr;
    if (!std::strcmp(cls, "50"))
        file = "@default50.braap";
    else if (!std::strcmp(cls, "125"))
        file = "@default125.braap";
    else if (!std::strcmp(cls, "250f"))
        file = "@default250f.braap";
    else if (!std::strcmp(cls, "250"))
        file = "@default250.braap";
    else if (!std::strcmp(cls, "450f"))
        file = "@default450f.braap";
    return file ? fs_open(file, "rb") : nullptr;
}

// Lists the names to try from the most specific on, dropping one dash part at a time:
// "@x/a-b-c.png" gives "@x/a-b-c.braap", "@x/a-b.braap" and "@x/a.braap". A file name without a
// dot gives none.
int engine_sound_braap_names(const char* name, char names[][1024], int max)
{
    if (!name)
        return 0;
    size_t length = std::strlen(name);
    // Dots and dashes in folder names must not count, so both searches stop at the start of the
    // file name.
    size_t start = 0;
    for (size_t i = 0; i < length; i++)
        if (is_separator(name[i]))
            start = i + 1;
    const char* dot = std::strrchr(name + start, '.');
    if (!dot)
        return 0;
    size_t stem = size_t(dot - name);
    int count = 0;
    for (;;) {
        // The 7 is ".braap" and its closing zero. A first name that does not fit ends the list at
        // once, empty.
        if (count >= max || stem + 7 > 1024)
            return count;
        std::memcpy(names[count], name, stem);
        std::memcpy(names[count] + stem, ".braap", 7);
        count++;
        size_t dash = stem;
        while (dash > start && name[dash - 1] != '-')
            dash--;
        if (dash == start)
            return count;
        stem = dash - 1;
    }
}

void engine_sound_read_braap(engine_profile* p, stream* s)
{
    // Silences taps 0 to 15, so the built-in pipe does not linger under the file's own. Several
    // "pipe" lines may then each fill a different range of taps.
    engine_sound_set_pipe(p, 1.0f, 1.0f, 0.0f, 0, 15);
    // Kept so that the range can be put back at the end, when the file's lines, which may come in
    // either order, have all been read.
    float low = p->low_torque, high = p->high_torque;
    char line[1024];
    while (fs_gets(s, line, sizeof line)) {
        if (char* hash = std::strchr(line, '#'))
            *hash = 0;
        // Values missing from the line keep these defaults: "pipe 3" changes only the first.
        float v[3] = {5.0f, 0.9182072f, -0.85f};
        int taps[2] = {0, 15};
        const char* rest;
        int n = std::sscanf(line, "pipe %f %f %f %d %d", &v[0], &v[1], &v[2], &taps[0], &taps[1]);
        if (n >= 1) {
            // A number that is not finite ends the values read.
            int finite = finite_prefix(std::min(n, 3), v);
            // For "pipe 3 nan -0.5" only the 3 is kept; the numbers after it and the taps go back
            // to their defaults. With "pipe nan" nothing is left and the pipe stays as it was.
            if (finite < std::min(n, 3)) {
                const float defaults[3] = {5.0f, 0.9182072f, -0.85f};
                for (int i = finite; i < 3; i++)
                    v[i] = defaults[i];
                taps[0] = 0;
                taps[1] = 15;
                n = finite;
            }
            if (n >= 1) {
                engine_sound_set_pipe(p, v[0], v[1], v[2], taps[0], taps[1]);
                continue;
            }
        }
        float x;
        if (std::sscanf(line, "minrpm %f", &x) == 1 && std::isfinite(x))
            p->min_rpm = x;
        else if (std::sscanf(line, "lowtorque %f", &x) == 1 && std::isfinite(x))
            p->low_torque = x;
        else if (std::sscanf(line, "hightorque %f", &x) == 1 && std::isfinite(x))
            p->high_torque = x;
        else if ((rest = after_word(line, "bias")))
            read_list(rest, p->bias, &p->bias_count);
        else if ((rest = after_word(line, "scale")))
            read_list(rest, p->scale, &p->scale_count);
        else if ((rest = after_word(line, "soundtable"))) {
            // The rest still holds the blanks after the word and the line's end, which would
            // otherwise become part of the file name; blanks inside the name stay.
            std::string name(rest);
            size_t a = name.find_first_not_of(" \t\r\n\v\f");
            size_t b = name.find_last_not_of(" \t\r\n\v\f");
            name = a == std::string::npos ? std::string() : name.substr(a, b - a + 1);
            // A table that does not read has said so; the previous one stays.
            if (sound_table* t = engine_sound_table(name.c_str()))
                p->table = t;
        }
    }
    // Equal ends would divide by zero when torque is placed between them.
    if (p->low_torque == p->high_torque) {
        p->low_torque = low;
        p->high_torque = high;
    }
}

// The cache keeps ownership, and equal names share one table. A table that fails to read is not
// remembered, so each request reads it and prints its messages again.
sound_table* engine_sound_table(const char* name)
{
    for (sound_table* t = table_cache; t; t = t->next)
        if (!std::strcmp(t->name, name))
            return t;
    sound_table* t = read_table(name);
    if (!t)
        return nullptr;
    t->next = table_cache;
    table_cache = t;
    return t;
}

// Samples stay cached, so a table read again later finds them without opening their files.
void engine_sound_free_cache()
{
    while (table_cache) {
        sound_table* next = table_cache->next;
        free_table(table_cache);
        table_cache = next;
    }
}

// Any earlier stream of the slot must be freed beforehand, since the pointer is overwritten here.
void engine_sound_load(engine_sound* es, const rider* r, const char* name)
{
    make_builtins();
    es->stream = nullptr;
    // Without audio the stream stays null and engine_sound_synthesize returns at once, but the
    // rest of the state is still set up.
    if (game_audio) {
        static unsigned char silence[ENGINE_RING];
        std::memset(silence, 128, sizeof silence);
        es->stream = truv_sample_create(game_audio, ENGINE_RING, silence, 0);
        if (es->stream) {
            // It loops because the synthesis keeps writing round the same buffer ahead of the play
            // position, and it starts at volume 0 until the first synthesised frame sets the
            // volume.
            truv_sample_set_loop(es->stream, 1);
            truv_sample_set_volume(es->stream, 0);
            truv_sample_play(es->stream);
        }
    }
    // The pipe taps read back from this ring, so sound left in it would echo into the new engine.
    std::fill(es->ring, es->ring + ENGINE_RING, 0.0f);
    // Must be above 0, or the firing phase would not advance and no firing would come. At 10 Hz
    // the first one comes after about 4410 samples.
    es->firing_frequency = 10.0f;
    es->volume_factor = 1.0f;
    es->previous_rpm = 1000.0f;
    es->write_position = 11025;
    es->firing_phase = 0;
    es->firing_counter = 0;
    // Null samples keep the oscillators silent until the first firing sets them.
    std::memset(es->oscillator, 0, sizeof es->oscillator);

    const char* cls = r ? rider_get_bike_class(r) : nullptr;
    // A class ending in "f" is a four-stroke, as is a missing one: "250f" and null get that
    // profile, "250" and an empty class the two-stroke.
    int which = ENGINE_FOUR_STROKE;
    if (cls && !std::strcmp(cls, "50"))
        which = ENGINE_50CC;
    else if (cls && !(*cls && cls[std::strlen(cls) - 1] == 'f'))
        which = ENGINE_TWO_STROKE;
    // A copy, so what the file changes stays with this slot and the built-in is intact for the
    // next.
    es->profile = builtins[which];

    if (!name && r)
        name = rider_get_bike_texture_name(r);
    // Static to keep 16 KB off the stack; the names last only until the next load.
    static char names[16][1024];
    int tries = engine_sound_braap_names(name, names, 16);
    stream* s = nullptr;
    for (int i = 0; i < tries && !s; i++)
        s = fs_open(names[i], "rb");
    if (!s)
        s = engine_sound_open_default(r);
    if (!s)
        return;
    engine_sound_read_braap(&es->profile, s);
    fs_close(s);
}
