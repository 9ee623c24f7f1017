// Audio output: one small interface over three drivers (DirectSound,
// waveOut with our own software mixer, and a readback driver that mixes into
// memory for recording). Open picks a driver; every other call goes through
// that driver's table.
#pragma once
#include <cstdint>

struct window;

// Opaque handles: each driver casts them to its own device and sound records.
struct audio_device;
struct audio_sample;

// A driver's operations, in this slot order.
struct audio_driver {
    audio_device* (*open)(window* win);
    audio_device* (*open_readback)(window* win, int rate, int block_frames);
    void (*close)(audio_device* device);
    int (*update)(audio_device* device);
    const uint8_t* (*read_block)(audio_device* device);
    audio_sample* (*sample_create)(audio_device* device, int length, const void* data, int rate);
    audio_sample* (*sample_duplicate)(audio_sample* sample);
    void (*sample_free)(audio_sample* sample);
    int (*sample_play)(audio_sample* sample);
    int (*sample_stop)(audio_sample* sample);
    int (*sample_set_frequency)(audio_sample* sample, int hz);
    int (*sample_set_volume)(audio_sample* sample, int volume);
    int (*sample_set_pan)(audio_sample* sample, int pan);
    int (*sample_set_loop)(audio_sample* sample, int flag);
    int (*sample_position)(audio_sample* sample);
    int (*sample_write)(audio_sample* sample, int length, const void* data, int position);
};

// Opens the sound output: DirectSound when the "dsnd" switch is on, else (or
// when that fails) waveOut when the "waveout" switch is on. 0 when a driver is
// already open or none opens.
audio_device* truv_audio_open(window* win);

// Opens the render-to-memory driver (recording): rate in Hz, block length in
// frames. 0 when another driver is open or it cannot open.
audio_device* truv_audio_open_readback(window* win, int rate, int block_frames);

// Closes the current driver; afterwards no driver is current. Without an open
// driver it only logs.
void truv_audio_close(audio_device* device);

// Per-frame update of the current driver (1 when one is open).
int truv_audio_update(audio_device* device);

// Readback driver: mixes one block and returns it, block_frames frames of
// left, right unsigned 8-bit bytes. 0 for the other drivers.
const uint8_t* truv_audio_read_block(audio_device* device);

// Sounds: unsigned 8-bit mono PCM (128 = silence); the sound keeps its own
// copy. rate 0 means the device's rate. 0 when memory or the driver fails.
audio_sample* truv_sample_create(audio_device* device, int length, const void* data, int rate);
audio_sample* truv_sample_duplicate(audio_sample* sample);
void truv_sample_free(audio_sample* sample);
// Starts from position 0, looping when the loop flag is set.
int truv_sample_play(audio_sample* sample);
int truv_sample_stop(audio_sample* sample);
int truv_sample_set_frequency(audio_sample* sample, int hz);
// 0..32767.
int truv_sample_set_volume(audio_sample* sample, int volume);
// -32768 (left) .. 32767 (right), 0 centre.
int truv_sample_set_pan(audio_sample* sample, int pan);
int truv_sample_set_loop(audio_sample* sample, int flag);
// Current play position in bytes, 0 when not playing.
int truv_sample_position(audio_sample* sample);
// Copies length bytes into the sound's data from the byte position on,
// wrapping at its end (streaming while it plays).
int truv_sample_write(audio_sample* sample, int length, const void* data, int position);

// The driver currently open, or null.
const audio_driver* truv_audio_current_driver();

// Sound data shared between a sound and its duplicates.
struct audio_data {
    int32_t refs;
    int32_t length;
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// A block of length bytes copied from data (count 1); null when length < 1 or
// memory ran out.
audio_data* audio_data_create(int length, const void* data);
void audio_data_retain(audio_data* data);
// Count - 1; frees the block at 0.
void audio_data_release(audio_data* data);

// Where a circular write of length bytes at position lands in data of n
// bytes: a write longer than the data keeps only its last n bytes (the start
// moving on by the difference), and the start is taken modulo n. Adjusts the
// three values in place; false when nothing is to be written.
bool audio_circular_span(int n, int* length, const uint8_t** source, int* position);

// Copies into the data circularly as above.
void audio_data_write(audio_data* data, int length, const void* source, int position);
