// The wave output driver: an audio thread mixes 1/64 s fragments with the
// software mixer and queues them to the device, staying "sound-mixahead"
// milliseconds ahead of playback. The game thread's sound calls and the
// thread's mixing are serialised by the audio mutex.
#pragma once
#include "platform/truv_audio.h"
#include "platform/truv_mixer.h"

#include <atomic>
#include <cstdint>
#include <thread>

struct host_wave_out;
struct host_wave_header;
struct truv_mutex;

enum { WAVEOUT_FRAGMENTS = 64 };

enum : uint8_t {
    WAVEOUT_ERROR = 1,  // a write or prepare failed
    WAVEOUT_QUIT = 2,   // asked to end; the thread clears it when it has
};

// One at a time, process-wide.
struct waveout_device {
    host_wave_out* handle;     // null when closed
    std::atomic<int> written;  // fragments written
    int ahead;                 // fragments queued ahead, 1..32
    void* memory_handle;       // headers, then the fragment buffers
    uint8_t* memory;
    std::atomic<int> thread_running;
    truv_mutex* mutex;
    mix_record mix;
    std::atomic<uint8_t> flags;
    std::thread thread;
    int fragment_bytes;
};

extern const audio_driver truv_waveout_driver;

audio_device* truv_waveout_open(window* win);
void truv_waveout_close(audio_device* device);

// The audio thread's body.
void truv_waveout_thread(waveout_device* device);
