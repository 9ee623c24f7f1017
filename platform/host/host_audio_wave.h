// Our stand-in for the wave output device: an SDL audio device in queue mode.
// A written header's bytes are queued; the header counts as done once SDL has
// taken them from the queue (handed to the device, not necessarily heard).
// Resetting clears the queue, which makes every written header done.
//
// One thread at a time uses a device (the waveOut audio thread while it runs,
// the game thread before and after).
#pragma once
#include <cstdint>

enum : uint32_t {
    HOST_WHDR_DONE = 1,
    HOST_WHDR_PREPARED = 2,
    HOST_WHDR_INQUEUE = 0x10,
};

struct host_wave_header {
    uint8_t* data;
    uint32_t buffer_length;
    uint32_t bytes_recorded;
    uintptr_t user;
    uint32_t flags;
    uint32_t loops;
    host_wave_header* next;
    uint64_t queue_end;  // the device's: queued total once this one is out
};

struct host_wave_caps {
    char product_name[32];
    int channels;
};

struct host_wave_out;

// The default output device; 0 when there is no audio at all.
int host_wave_get_caps(host_wave_caps* caps);

// Unsigned 8-bit PCM at the given rate and channel count, playing at once.
// Null on failure.
host_wave_out* host_wave_open(int rate, int channels);
void host_wave_close(host_wave_out* out);

// 1 on success, 0 on failure.
int host_wave_prepare(host_wave_out* out, host_wave_header* header);
int host_wave_unprepare(host_wave_out* out, host_wave_header* header);
int host_wave_write(host_wave_out* out, host_wave_header* header);
// Brings the header's done flag up to date and returns it (0 or 1).
int host_wave_done(host_wave_out* out, host_wave_header* header);
int host_wave_reset(host_wave_out* out);
