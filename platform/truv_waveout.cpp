/*
 * Plays sound by keeping a ring of 64 fragments, each about 1/64 s long, filled by a thread of its
 * own. truv_waveout_open sizes and allocates everything in the single g_wave record and starts the
 * thread last; the thread renders a fragment, queues it, and waits while enough are ahead. The
 * sample functions in the driver table forward to the mixer under the mutex that the thread also
 * holds while rendering. Closing asks the thread to quit through a flag, waits for it, and then
 * frees what it used.
 */
#include "platform/truv_waveout.h"

#include "platform/host/host_audio_wave.h"
#include "platform/host/host_os.h"
#include "platform/truv_clock.h"
#include "platform/truv_log.h"
#include "platform/truv_mutex.h"
#include "platform/truv_options.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

waveout_device g_wave;

// The rate a fragment cannot be made below: one frame per 1/64 s.
const int MIN_RATE = 64;
const int DEFAULT_RATE = 22050;

host_wave_header* header_at(waveout_device* d, int i)
{
    return reinterpret_cast<host_wave_header*>(d->memory) + i;
}

// Fragments follow the 64 headers. With 688-byte fragments, fragment 2 starts 1376 bytes after the
// last header.
uint8_t* fragment_at(waveout_device* d, int i)
{
    return d->memory + WAVEOUT_FRAGMENTS * sizeof(host_wave_header) + size_t(i) * size_t(d->fragment_bytes);
}

// Leaves the thread member alone: it is not joinable here, since truv_waveout_close joins it.
void clear_record(waveout_device* d)
{
    d->handle = nullptr;
    d->written = 0;
    d->ahead = 0;
    d->memory_handle = nullptr;
    d->memory = nullptr;
    d->thread_running = 0;
    d->mutex = nullptr;
    d->mix = mix_record{};
    d->flags = 0;
    d->fragment_bytes = 0;
}

// An atomic or, because the closing thread can set WAVEOUT_QUIT while the audio thread sets
// WAVEOUT_ERROR.
void set_flag(waveout_device* d, uint8_t bit)
{
    d->flags.fetch_or(bit);
}

// The sound calls: the mixer's, under the audio mutex.
struct audio_lock {
    // With the device closed the mutex is null, and locking and unlocking then do nothing.
    audio_lock() { truv_mutex_lock(g_wave.mutex); }
    ~audio_lock() { truv_mutex_unlock(g_wave.mutex); }
};

voice* as_voice(audio_sample* s)
{
    return reinterpret_cast<voice*>(s);
}

audio_device* wave_open_readback(window*, int, int)
{
    return nullptr;
}

// Nothing to pump: the audio thread does the mixing and queuing.
int wave_update(audio_device*)
{
    return 1;
}

const uint8_t* wave_read_block(audio_device*)
{
    return nullptr;
}

audio_sample* wave_create(audio_device* device, int length, const void* data, int rate)
{
    waveout_device* d = reinterpret_cast<waveout_device*>(device);
    if (!d)
        return nullptr;
    audio_lock lock;
    return reinterpret_cast<audio_sample*>(truv_voice_create(&d->mix, length, data, rate));
}

audio_sample* wave_duplicate(audio_sample* s)
{
    audio_lock lock;
    return reinterpret_cast<audio_sample*>(truv_voice_duplicate(as_voice(s)));
}

void wave_free(audio_sample* s)
{
    audio_lock lock;
    truv_voice_free(as_voice(s));
}

int wave_play(audio_sample* s)
{
    audio_lock lock;
    return truv_voice_play(as_voice(s));
}

int wave_stop(audio_sample* s)
{
    audio_lock lock;
    return truv_voice_stop(as_voice(s));
}

int wave_frequency(audio_sample* s, int hz)
{
    audio_lock lock;
    return truv_voice_set_frequency(as_voice(s), hz);
}

int wave_volume(audio_sample* s, int volume)
{
    audio_lock lock;
    return truv_voice_set_volume(as_voice(s), volume);
}

int wave_pan(audio_sample* s, int pan)
{
    audio_lock lock;
    return truv_voice_set_pan(as_voice(s), pan);
}

int wave_loop(audio_sample* s, int flag)
{
    audio_lock lock;
    return truv_voice_set_loop(as_voice(s), flag);
}

int wave_position(audio_sample* s)
{
    audio_lock lock;
    return truv_voice_position(as_voice(s));
}

int wave_write(audio_sample* s, int length, const void* data, int position)
{
    audio_lock lock;
    return truv_voice_write(as_voice(s), length, data, position);
}

// Open's failures after the device opened: log, undo everything, no device.
audio_device* fail_open(const char* text)
{
    truv_log("%s", text);
    // Needs g_wave.handle to be set, as truv_waveout_close returns early without it. The pieces
    // not yet made are null, which free and truv_mutex_destroy accept.
    truv_waveout_close(reinterpret_cast<audio_device*>(&g_wave));
    return nullptr;
}

}  // namespace

audio_device* truv_waveout_open(window*)
{
    truv_log("Opening waveOut audio...\n");
    if (g_wave.handle) {
        truv_log("Audio already open\n");
        return nullptr;
    }
    clear_record(&g_wave);

    host_wave_caps caps;
    if (!host_wave_get_caps(&caps)) {
        truv_log("No audio device\n");
        return nullptr;
    }
    truv_log("Found a %s\n", caps.product_name);

    g_wave.mix.voice_limit = truv_option_int("sound-channels", 16);
    int rate = truv_option_int("sound-rate", DEFAULT_RATE);
    if (rate < MIN_RATE) {
        truv_log("unrecognized setting for %s\n", "sound-rate");
        rate = DEFAULT_RATE;
    }
    g_wave.mix.rate = rate;
    // Integer division drops the remainder: 22050 / 64 gives 344 frames, so a fragment is slightly
    // shorter than 1/64 s.
    g_wave.mix.samples_per_block = rate / 64;
    // Milliseconds become fragments in 64 bits so that a large setting cannot overflow: 125 * 64 /
    // 1000 is 8. The clamp to 32 keeps the queue within half of the ring, so the next fragment to
    // fill is not one still waiting to play.
    int64_t ahead = int64_t(truv_option_int("sound-mixahead", 125)) * 64 / 1000;
    g_wave.ahead = int(ahead < 1 ? 1 : ahead > 32 ? 32 : ahead);

    g_wave.mix.stereo = caps.channels == 2;
    const int channels = g_wave.mix.stereo ? 2 : 1;
    truv_log("Waveout rate: %d\n", rate);
    truv_log("Waveout channels: %d\n", g_wave.mix.voice_limit);
    truv_log("Waveout mixahead: %d\n", g_wave.ahead * 1000 / 64);

    g_wave.handle = host_wave_open(rate, channels);
    if (!g_wave.handle) {
        truv_log("Can't open waveOut\n");
        return nullptr;
    }

    const int frames = g_wave.mix.samples_per_block;
    // One byte per sample: 344 frames in stereo make 688 bytes.
    g_wave.fragment_bytes = frames * channels;
    size_t block = WAVEOUT_FRAGMENTS * sizeof(host_wave_header) + WAVEOUT_FRAGMENTS * size_t(g_wave.fragment_bytes);
    g_wave.memory_handle = std::calloc(1, block);
    if (!g_wave.memory_handle)
        return fail_open("GlobalAlloc() failed\n");
    g_wave.memory = static_cast<uint8_t*>(g_wave.memory_handle);

    int* acc = static_cast<int*>(std::malloc(sizeof(int) * size_t(frames) * size_t(channels)));
    if (!acc)
        return fail_open("malloc() failed\n");
    g_wave.mix.left = acc;
    // Both accumulators share one block, so close frees just left.
    g_wave.mix.right = g_wave.mix.stereo ? acc + frames : nullptr;
    g_wave.mutex = truv_mutex_create();
    if (!g_wave.mutex)
        return fail_open("Can't create mutex\n");

    try {
        g_wave.thread = std::thread(truv_waveout_thread, &g_wave);
    } catch (const std::system_error&) {
        return fail_open("Can't create thread\n");
    }
    // Set after the thread exists: close spins until a running thread clears WAVEOUT_QUIT, and
    // without a thread that would not end.
    g_wave.thread_running = 1;
    truv_log("Audio opened!\n");
    return reinterpret_cast<audio_device*>(&g_wave);
}

void truv_waveout_thread(waveout_device* d)
{
    truv_log("Audio thread begin\n");
    for (int i = 0; i < WAVEOUT_FRAGMENTS; i++) {
        host_wave_header* h = header_at(d, i);
        h->flags = HOST_WHDR_DONE;
        h->data = fragment_at(d, i);
        h->buffer_length = uint32_t(d->fragment_bytes);
        if (!host_wave_prepare(d->handle, h)) {
            truv_log("Audio thread: Can't prepare header\n");
            set_flag(d, WAVEOUT_ERROR);
        }
    }

    if (!(d->flags & WAVEOUT_QUIT)) {
        int b = 0;
        for (;;) {
            d->written++;
            d->mix.output = fragment_at(d, b);
            // Held for the rendering alone, so sound calls are not kept waiting while the thread
            // queues or sleeps.
            truv_mutex_lock(d->mutex);
            truv_mixer_render(&d->mix);
            truv_mutex_unlock(d->mutex);
            if (!host_wave_write(d->handle, header_at(d, b))) {
                truv_log("Audio thread: Write error\n");
                set_flag(d, WAVEOUT_ERROR);
            }
            b = (b + 1) % WAVEOUT_FRAGMENTS;

            // With ahead at 8, after the eighth write b is 8 and the header looked at is (8 - 8 +
            // 64) % 64 = 0, the oldest one queued. Adding the fragment count keeps the index from
            // going negative when b has wrapped.
            if (d->written >= d->ahead) {
                // The fragment written ahead - 1 writes ago must be out before
                // we mix further, so that at most `ahead` are queued.
                host_wave_header* h = header_at(d, (b - d->ahead + WAVEOUT_FRAGMENTS) % WAVEOUT_FRAGMENTS);
                if (!host_wave_done(d->handle, h)) {
                    // The first sleep of 15 ms is already taken off 1000. After about a second the
                    // device is reset, and the wait goes on with a new allowance.
                    int allowance = 985;
                    truv_sleep(0, 15000);
                    while (!host_wave_done(d->handle, h)) {
                        truv_sleep(0, 15000);
                        allowance -= 15;
                        if (allowance <= 0) {
                            // A device that stopped taking sound: drop what it
                            // holds and start over.
                            host_wave_reset(d->handle);
                            truv_log("Audio thread: Timeout on fragment %d\n", d->written.load());
                            allowance = 1000;
                        }
                    }
                }
            }
            if (d->flags & WAVEOUT_QUIT)
                break;
        }
    }

    for (int i = 0; i < WAVEOUT_FRAGMENTS; i++)
        host_wave_unprepare(d->handle, header_at(d, i));
    truv_log("Audio thread end\n");
    // The thread's last step on the record, since close waits for this bit to clear before it
    // joins.
    d->flags.fetch_and(uint8_t(~WAVEOUT_QUIT));
}

void truv_waveout_close(audio_device*)
{
    waveout_device* d = &g_wave;
    if (!d->handle) {
        truv_log("Can't close audio, not open\n");
        return;
    }
    truv_log("Closing audio\n");
    if (d->thread_running) {
        set_flag(d, WAVEOUT_QUIT);
        while (d->flags & WAVEOUT_QUIT)
            host_yield();
        d->thread.join();
        d->thread_running = 0;
    }
    truv_mutex_destroy(d->mutex);
    d->mutex = nullptr;
    // The thread is joined, so nothing more gets queued; the reset makes the device let go of the
    // fragments before their memory is freed.
    host_wave_reset(d->handle);
    std::free(d->memory_handle);
    d->memory_handle = nullptr;
    d->memory = nullptr;
    host_wave_close(d->handle);
    std::free(d->mix.left);
    d->mix.left = d->mix.right = nullptr;
    d->handle = nullptr;
}

const audio_driver truv_waveout_driver = {
    truv_waveout_open, wave_open_readback, truv_waveout_close, wave_update, wave_read_block, wave_create,
    wave_duplicate,    wave_free,          wave_play,          wave_stop,   wave_frequency,  wave_volume,
    wave_pan,          wave_loop,          wave_position,      wave_write,
};
