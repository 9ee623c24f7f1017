// The software mixer behind the waveOut and readback drivers. Sounds become
// voices resampled once, at creation, to the output rate. Each voice feeds one
// node per channel whose loudness is a level 0..31; nodes sit in one list per
// level so that a block mixes loudest first and only the loudest, up to the
// voice limit, are heard (the rest keep advancing silently). Level changes and
// restarts wait for the sound's next zero crossing so that nothing clicks.
//
// No lock of its own: the waveOut driver calls everything under its audio
// mutex, the readback driver runs on the game thread.
#pragma once
#include <cstdint>

struct audio_data;

struct mix_record {
    uint8_t* output;  // one block, interleaved left, right when stereo
    int* left;        // accumulator of one block
    int* right;       // stereo only
    int voice_limit;
    int stereo;
    int rate;               // output rate, Hz
    int samples_per_block;  // frames
    int bits16;             // 0 for both drivers: unsigned 8-bit output
};

struct voice;

struct mix_node {
    voice* owner;
    mix_node* next;
    mix_node* prev;
    uint8_t* position;   // current byte of the data
    uint32_t fraction;   // fixed-point part of the position
    uint8_t level;       // 0..31
    uint8_t last_level;  // the level used in the previous block
};

enum : uint8_t {
    VOICE_LOOP = 1,
    VOICE_PLAYING = 2,  // linked into the level lists
    VOICE_RIGHT = 4,    // has a right channel (stereo record)
    VOICE_RESTART = 8,
    VOICE_FINISHED = 16,
};

struct voice {
    mix_node left;
    mix_node right;
    int device_rate;  // the record's rate at creation
    int frequency;    // Hz through the data; = device_rate for normal pitch
    int volume;       // 0..32767
    int pan;          // -32768..32767
    uint8_t flags;
    audio_data* data;
};

enum { MIX_LEVELS = 32 };

// Resamples and copies the data (rate 0 = the record's rate); the voice is
// stopped, at full volume, centred, not looping. 0 for an empty sample, one
// that resamples to nothing, or when memory ran out.
voice* truv_voice_create(mix_record* mix, int length, const void* data, int rate);
voice* truv_voice_duplicate(voice* v);
void truv_voice_free(voice* v);
int truv_voice_play(voice* v);
// The voice fades at its next zero crossing and leaves the lists at the end of
// the next block.
int truv_voice_stop(voice* v);
int truv_voice_set_frequency(voice* v, int hz);
int truv_voice_set_volume(voice* v, int volume);
int truv_voice_set_pan(voice* v, int pan);
int truv_voice_set_loop(voice* v, int flag);
int truv_voice_position(voice* v);
int truv_voice_write(voice* v, int length, const void* source, int position);

// Mixes one block of mix->samples_per_block frames into mix->output.
void truv_mixer_render(mix_record* mix);

// The scaling table entry of level 1..31 for an unsigned sample byte.
int truv_mixer_table(int level, uint8_t sample);

// Left and right levels of a volume and pan, as the voices use them.
void truv_mixer_levels(int volume, int pan, int* left, int* right);
