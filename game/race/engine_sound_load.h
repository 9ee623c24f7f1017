// Engine sound descriptions: the per-slot engine_sound record, the sound
// tables and samples an engine is built from, the built-in engines, and the
// ".braap" files that pick a table and shape an engine per bike.
//
// A ".braap" file is text, one setting a line ("#" starts a comment):
//   pipe A B GAIN FIRST LAST   exhaust pipe taps (see engine_sound_set_pipe)
//   minrpm X, lowtorque X, hightorque X
//   bias X X ...   scale X X ...   per-firing rpm offsets and factors, in turn
//   soundtable NAME               the sound table file
// A sound table file: "SOUNDTABLE rows columns", the row rpms, the column
// torques (0..1), then per cell a remap list ended by -1, the firings the
// sample holds and the raw sample file (signed 16-bit little-endian mono).
#pragma once
#include <cstdint>

struct audio_sample;
struct rider;
struct stream;

const int ENGINE_RING = 32768;  // samples
const int ENGINE_PIPE_TAPS = 16;
const int ENGINE_LIST_MAX = 100;  // bias and scale values
const int ENGINE_OSCILLATORS = 4;
const float ENGINE_SAMPLE_RATE = 44100.0f;
const float ENGINE_SOUND_SPEED = 1140.63f;  // ft/s
// A table bigger than this in rows or columns is refused.
const int SOUND_TABLE_MAX_SIDE = 1024;
// An oscillator's phase is the sample index × 1024 in 32 bits.
const int SOUND_SAMPLE_MAX = 4194304;

struct sound_cell {
    const float* samples;  // -1..1, shared through the sample cache
    int32_t sample_count;
    int32_t firings;  // engine firings the sample holds, >= 1
    uint32_t* remap;  // null = none
    int32_t remap_count;
    float row_value;     // rpm
    float column_value;  // normalised torque, 0..1
};

struct sound_table {
    sound_table* next;  // in the cache
    char* name;         // as the ".braap" file wrote it
    sound_cell* cells;  // rows × columns, row-major
    int32_t rows;
    int32_t columns;
};

struct engine_profile {
    sound_table* table;
    float firings_per_rev;  // 0.5 four-stroke, 1 two-stroke
    float low_torque;       // maps onto column value 0
    float high_torque;      // maps onto column value 1
    float min_rpm;
    int32_t tap_offset[ENGINE_PIPE_TAPS];  // ENGINE_RING minus the tap's delay
    float tap_gain[ENGINE_PIPE_TAPS];
    float bias[ENGINE_LIST_MAX];
    int32_t bias_count;
    float scale[ENGINE_LIST_MAX];
    int32_t scale_count;
};

struct engine_oscillator {
    const float* samples;
    float weight;
    uint32_t phase;  // sample index × 1024
    uint32_t step;   // samples per output sample × 1024
    // The cell's length: reads past its end take its last sample.
    int32_t sample_count;
};

struct engine_sound {
    audio_sample* stream;  // null without audio
    engine_profile profile;
    float ring[ENGINE_RING];
    float firing_frequency;  // Hz
    float volume_factor;     // 1, or 0 for a demo rider whose frames ran out
    float previous_rpm;
    int32_t write_position;  // ring index of the next sample to make
    int32_t firing_phase;    // fraction of a firing, units of 2^-24
    uint32_t firing_counter;
    engine_oscillator oscillator[ENGINE_OSCILLATORS];
};

enum engine_builtin { ENGINE_FOUR_STROKE, ENGINE_TWO_STROKE, ENGINE_50CC, ENGINE_BUILTINS };

// The built-in engines (built on first use).
const engine_profile* engine_sound_builtin(int which);

// Fills taps first to last with n + 1 taps spreading from length a (feet)
// down to a - min(a, b), sharing the gain; the other taps keep their values.
void engine_sound_set_pipe(engine_profile* p, float a, float b, float gain, int first, int last);

// The default ".braap" file of the rider's bike class, or null.
stream* engine_sound_open_default(const rider* r);

// Sets a slot up for a rider (or none): a fresh silent looping stream when
// an audio device is open, cleared synthesis state, and the profile of the
// ".braap" file that follows `name` (or the bike's texture name), else the
// class default file, else the built-in engine for the class.
void engine_sound_load(engine_sound* es, const rider* r, const char* name);

// The file names engine_sound_load tries for a texture name, in order
// (before the class default); none when the last component has no ".".
// Each stays in the texture's folder. Returns the count written (at most max).
int engine_sound_braap_names(const char* name, char names[][1024], int max);

// Reads a ".braap" file into the profile (values it does not set stay).
void engine_sound_read_braap(engine_profile* p, stream* s);

// The cached table of that name, else read and cached; null with messages
// when it cannot be read.
sound_table* engine_sound_table(const char* name);

// Frees every cached table (shutdown). Samples stay cached.
void engine_sound_free_cache();
