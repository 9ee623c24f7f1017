/*
 * Plays PCM by copying each header's bytes into SDL's audio queue and tells when a header is done
 * by arithmetic, without a callback. A write adds its length to a running total and stores that
 * total in the header; the header is done once the total less what SDL still holds reaches that
 * mark. A header goes through prepare, write, done and unprepare, and its flags carry the state
 * between calls. A process-wide test switch can pause the output.
 */
#include "platform/host/host_audio_wave.h"

#include "platform/host/host_test.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

struct host_wave_out {
    SDL_AudioDeviceID device;
    uint64_t queued_total;  // bytes ever queued
    int stalled;            // the pause state last applied for the test hook
};

namespace {

std::atomic<int> g_stall{0};

void apply_stall(host_wave_out* out)
{
    // The switch is atomic and may be set on any thread; the device itself is paused here, on the
    // thread that uses it, and only on a change.
    int want = g_stall.load();
    if (want != out->stalled) {
        SDL_PauseAudioDevice(out->device, want);
        out->stalled = want;
    }
}

// Bytes SDL has taken from the queue so far.
uint64_t played_total(host_wave_out* out)
{
    // Two writes of 1000 bytes with 600 still queued give 1400: the header marked 1000 is done,
    // the one marked 2000 is not.
    return out->queued_total - SDL_GetQueuedAudioSize(out->device);
}

int frames_for_buffer(int rate)
{
    // A device buffer near one 1/64 s fragment keeps the done flags fine-grained.
    int frames = 64;
    // 22050 Hz allows 344 frames, so 64 doubles to 256 and stops before 512. Rates below 8192 Hz
    // keep 64.
    while (frames * 2 <= rate / 64)
        frames *= 2;
    return frames;
}

}  // namespace

int host_wave_get_caps(host_wave_caps* caps)
{
    // SDL counts these calls, so the matching quit leaves an open device running.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return 0;
    std::memset(caps, 0, sizeof *caps);
    caps->channels = 2;
    char* name = nullptr;
    SDL_AudioSpec spec;
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
        if (spec.channels == 1)
            caps->channels = 1;
    }
    const char* shown = name ? name : SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    if (shown)
        std::snprintf(caps->product_name, sizeof caps->product_name, "%s", shown);
    else
        std::snprintf(caps->product_name, sizeof caps->product_name, "%s output",
                      SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "audio");
    // The shown name may point into this string, so it is freed only after the copy.
    SDL_free(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 1;
}

host_wave_out* host_wave_open(int rate, int channels)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = Uint8(channels);
    want.samples = Uint16(frames_for_buffer(rate));
    // No callback selects queue mode. No format changes are allowed, so SDL converts and the byte
    // counts stay in the requested format.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    host_wave_out* out = new (std::nothrow) host_wave_out{device, 0, 0};
    if (!out) {
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens devices paused; starting it makes the initial stalled value of 0 true.
    SDL_PauseAudioDevice(device, 0);
    apply_stall(out);
    return out;
}

void host_wave_close(host_wave_out* out)
{
    if (!out)
        return;
    SDL_CloseAudioDevice(out->device);
    delete out;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int host_wave_prepare(host_wave_out* out, host_wave_header* header)
{
    if (!out || !header || !header->data)
        return 0;
    header->flags |= HOST_WHDR_PREPARED;
    return 1;
}

int host_wave_unprepare(host_wave_out* out, host_wave_header* header)
{
    if (!out || !header)
        return 0;
    if (header->flags & HOST_WHDR_INQUEUE) {
        host_wave_done(out, header);
        if (header->flags & HOST_WHDR_INQUEUE)
            return 0;  // still playing
    }
    header->flags &= ~HOST_WHDR_PREPARED;
    return 1;
}

int host_wave_write(host_wave_out* out, host_wave_header* header)
{
    if (!out || !header || !(header->flags & HOST_WHDR_PREPARED))
        return 0;
    apply_stall(out);
    if (SDL_QueueAudio(out->device, header->data, header->buffer_length) != 0)
        return 0;
    // Counted only after SDL accepted the bytes, or later headers would wait for data never
    // queued.
    out->queued_total += header->buffer_length;
    header->queue_end = out->queued_total;
    header->flags = (header->flags & ~HOST_WHDR_DONE) | HOST_WHDR_INQUEUE;
    return 1;
}

int host_wave_done(host_wave_out* out, host_wave_header* header)
{
    if (out && (header->flags & HOST_WHDR_INQUEUE)) {
        apply_stall(out);
        if (played_total(out) >= header->queue_end)
            header->flags = (header->flags & ~HOST_WHDR_INQUEUE) | HOST_WHDR_DONE;
    }
    return (header->flags & HOST_WHDR_DONE) ? 1 : 0;
}

int host_wave_reset(host_wave_out* out)
{
    if (!out)
        return 0;
    // Everything still queued counts as played out, as the device's own reset
    // returns every pending buffer.
    SDL_ClearQueuedAudio(out->device);
    return 1;
}

void host_wave_test_stall(int on)
{
    // Takes effect at the next open, write or done check.
    g_stall.store(on ? 1 : 0);
}
