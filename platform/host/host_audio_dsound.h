// Our stand-in for DirectSound: static secondary sound buffers (8-bit mono
// PCM) with lock and unlock, duplicates sharing the memory, a play cursor,
// frequency, volume and pan in DirectSound's units and limits, play and stop,
// and the lost-buffer state. An SDL audio callback mixes the playing buffers;
// every call here takes the device's lock against it, and a lock of a buffer
// holds it until the unlock.
#pragma once
#include <cstdint>

typedef int32_t host_ds_result;

enum : int32_t {
    HOST_DS_OK = 0,
    HOST_DSERR_BUFFERLOST = int32_t(0x88780096u),
    HOST_DSERR_CONTROLUNAVAIL = int32_t(0x8878001Eu),
    HOST_DSERR_INVALIDPARAM = int32_t(0x80070057u),
    HOST_DSERR_OUTOFMEMORY = int32_t(0x8007000Eu),
    HOST_DSERR_NODRIVER = int32_t(0x88780078u),
};

enum : uint32_t {
    HOST_DSBCAPS_STATIC = 0x2,
    HOST_DSBCAPS_CTRLFREQUENCY = 0x20,
    HOST_DSBCAPS_CTRLPAN = 0x40,
    HOST_DSBCAPS_CTRLVOLUME = 0x80,
};

enum : uint32_t { HOST_DSBPLAY_LOOPING = 1 };
enum : uint32_t { HOST_DSBLOCK_ENTIREBUFFER = 2 };
enum : uint32_t {
    HOST_DSBSTATUS_PLAYING = 1,
    HOST_DSBSTATUS_BUFFERLOST = 2,
    HOST_DSBSTATUS_LOOPING = 4,
};

enum : int32_t {
    HOST_DSBFREQUENCY_MIN = 100,
    HOST_DSBFREQUENCY_MAX = 100000,
    HOST_DSBVOLUME_MIN = -10000,
    HOST_DSBVOLUME_MAX = 0,
    HOST_DSBPAN_LEFT = -10000,
    HOST_DSBPAN_RIGHT = 10000,
    HOST_DSBSIZE_MIN = 4,
    HOST_DSBSIZE_MAX = 0x0FFFFFFF,
};

struct host_ds_format {
    uint16_t format_tag;  // 1 = PCM
    uint16_t channels;
    uint32_t samples_per_sec;
    uint32_t avg_bytes_per_sec;
    uint16_t block_align;
    uint16_t bits_per_sample;
};

struct host_ds_buffer_desc {
    uint32_t flags;
    uint32_t buffer_bytes;
    const host_ds_format* format;
};

struct host_dsound;
struct host_ds_buffer;

// The default output device.
host_ds_result host_dsound_create(host_dsound** out);
// Closes the device; buffers still alive are released with it.
void host_dsound_release(host_dsound* ds);

// Only 8-bit mono PCM at 100..100000 Hz, 4 bytes up to DirectSound's limit.
host_ds_result host_dsound_create_buffer(host_dsound* ds, const host_ds_buffer_desc* desc, host_ds_buffer** out);
host_ds_result host_dsound_duplicate_buffer(host_dsound* ds, host_ds_buffer* original, host_ds_buffer** out);
void host_dsb_release(host_ds_buffer* buffer);

host_ds_result host_dsb_lock(host_ds_buffer* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                             void** part2, uint32_t* bytes2, uint32_t flags);
host_ds_result host_dsb_unlock(host_ds_buffer* buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
// Gives a lost buffer its memory back (contents undefined, stopped).
host_ds_result host_dsb_restore(host_ds_buffer* buffer);

host_ds_result host_dsb_play(host_ds_buffer* buffer, uint32_t flags);
host_ds_result host_dsb_stop(host_ds_buffer* buffer);
host_ds_result host_dsb_set_current_position(host_ds_buffer* buffer, uint32_t position);
host_ds_result host_dsb_get_current_position(host_ds_buffer* buffer, uint32_t* play, uint32_t* write);
host_ds_result host_dsb_get_status(host_ds_buffer* buffer, uint32_t* status);

// 100..100000 Hz, or 0 for the buffer's own rate; needs CTRLFREQUENCY.
host_ds_result host_dsb_set_frequency(host_ds_buffer* buffer, uint32_t hz);
host_ds_result host_dsb_get_frequency(host_ds_buffer* buffer, uint32_t* hz);
// Hundredths of a decibel, -10000..0.
host_ds_result host_dsb_set_volume(host_ds_buffer* buffer, int32_t volume);
host_ds_result host_dsb_get_volume(host_ds_buffer* buffer, int32_t* volume);
// -10000 (right silent) .. 10000 (left silent).
host_ds_result host_dsb_set_pan(host_ds_buffer* buffer, int32_t pan);
host_ds_result host_dsb_get_pan(host_ds_buffer* buffer, int32_t* pan);
