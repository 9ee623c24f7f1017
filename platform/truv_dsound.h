// The DirectSound driver: every sound gets its own sound buffer, so the
// device mixes, resamples and pans. Our linear volume and pan are mapped to
// attenuation in hundredths of a decibel through a table. Called only from the
// game thread; no lock of its own.
#pragma once
#include "platform/truv_audio.h"

#include <cstdint>

struct host_dsound;
struct host_ds_buffer;

struct dsound_device {
    host_dsound* ds;
};

enum : uint8_t {
    DSOUND_LOOP = 1,
    DSOUND_LOOPING = 2,  // last played as a loop and not stopped since
};

struct dsound_sample {
    dsound_device* device;
    host_ds_buffer* buffer;
    audio_data* data;  // kept so that a lost buffer can be refilled
    int volume;
    int pan;
    uint8_t flags;
};

enum { DSOUND_DB_ENTRIES = 1025 };

extern const audio_driver truv_dsound_driver;

audio_device* truv_dsound_open(window* win);
audio_sample* truv_dsound_sample_create(audio_device* device, int length, const void* data, int rate);

// The decibel table: entry 0 = -10000, 1024 = 0, between 2000 log10(i / 1024).
const int16_t* truv_dsound_db_table();
// Attenuation of a linear 0..32767, interpolated in the table.
int truv_dsound_db(int x);
// The buffer volume and pan for a linear volume and pan.
void truv_dsound_levels(int volume, int pan, int* db_volume, int* db_pan);
