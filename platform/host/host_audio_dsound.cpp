/*
 * A software mixer behind a DirectSound-like interface: 8-bit mono buffers are resampled, scaled
 * by volume and pan and summed into 16-bit stereo for an SDL device. SDL calls mix_callback on its
 * audio thread with the device locked, and the functions that work on a live buffer take the same
 * lock through device_lock, so the two never overlap. Sound memory may be shared between
 * duplicates, while position, gains and flags belong to each buffer. Releasing a device frees its
 * buffers too. g_registry_mutex guards only the list of devices that the loss test walks.
 */
#include "platform/host/host_audio_dsound.h"

#include "platform/host/host_test.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Sound memory, shared by a buffer and its duplicates; losing it loses all.
struct ds_memory {
    // Unsigned 8-bit samples, so 128 is silence. The size is set once, at creation, so pointers
    // handed out by a lock stay good while the memory lives.
    std::vector<uint8_t> bytes;
    bool lost = false;
};

const int OUTPUT_RATE = 44100;
// 512 frames at 44100 Hz last about 11.6 ms.
const int OUTPUT_FRAMES = 512;

}  // namespace

// One voice. The gains are worked out when volume or pan is set, so the mixer has no powers to
// compute. position must stay below the memory's size, since the mixer indexes with its upper 32
// bits.
struct host_ds_buffer {
    host_dsound* ds;
    std::shared_ptr<ds_memory> memory;
    uint32_t caps;
    uint32_t rate;  // the format's
    uint32_t frequency;
    int32_t volume;
    int32_t pan;
    int gain_left;  // 1.0 = 65536
    int gain_right;
    bool playing;
    bool looping;
    bool locked;
    uint64_t position;  // bytes, 32.32 fixed point
};

struct host_dsound {
    SDL_AudioDeviceID device;
    // Owned: whatever is still listed when the device is released is deleted with it.
    std::vector<host_ds_buffer*> buffers;
    std::vector<int32_t> mix;  // left, right per frame
};

namespace {

std::mutex g_registry_mutex;
std::vector<host_dsound*> g_devices;

// SDL lets one thread take this lock more than once, so a guard may nest inside the level that
// host_dsb_lock leaves held.
struct device_lock {
    SDL_AudioDeviceID device;
    explicit device_lock(host_dsound* ds) : device(ds->device) { SDL_LockAudioDevice(device); }
    ~device_lock() { SDL_UnlockAudioDevice(device); }
};

int attenuation_gain(int32_t hundredths_db)
{
    // -100 dB is silence, as on the real device.
    if (hundredths_db <= HOST_DSBVOLUME_MIN)
        return 0;
    // Hundredths of a decibel to a gain: 0 gives 65536 and -600 gives 32846, about half.
    return int(std::lround(65536.0 * std::pow(10.0, hundredths_db / 2000.0)));
}

void update_gains(host_ds_buffer* b)
{
    // 64 bits, because two full gains multiply to 2^32. Pan only turns down the side it moves away
    // from: volume 0 with pan 600 gives left 32846 and right 65536.
    int64_t g = attenuation_gain(b->volume);
    int64_t left = g, right = g;
    if (b->pan > 0)
        left = left * attenuation_gain(-b->pan) >> 16;
    else if (b->pan < 0)
        right = right * attenuation_gain(b->pan) >> 16;
    b->gain_left = int(left);
    b->gain_right = int(right);
}

void mix_buffer(host_ds_buffer* b, int32_t* out, int frames)
{
    const std::vector<uint8_t>& bytes = b->memory->bytes;
    const uint64_t size = uint64_t(bytes.size()) << 32;
    // A 22050 Hz buffer advances half a byte per output frame, so each sample is put out twice;
    // nothing is interpolated.
    const uint64_t step = (uint64_t(b->frequency) << 32) / OUTPUT_RATE;
    for (int k = 0; k < frames; k++) {
        // Byte 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
        int64_t s = (int(bytes[size_t(b->position >> 32)]) - 128) * 256;
        out[2 * k] += int32_t((s * b->gain_left) >> 16);
        out[2 * k + 1] += int32_t((s * b->gain_right) >> 16);
        b->position += step;
        if (b->position >= size) {
            // A finished one-shot goes back to the start, so the next play begins there.
            if (!b->looping) {
                b->playing = false;
                b->position = 0;
                return;
            }
            // The remainder keeps the fraction past the end, so a loop doesn't drift, and it holds
            // even if a step were longer than the buffer.
            b->position %= size;
        }
    }
}

void SDLCALL mix_callback(void* userdata, Uint8* stream, int len)
{
    host_dsound* ds = static_cast<host_dsound*>(userdata);
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    // Two channels of two bytes make four bytes a frame.
    int frames = len / 4;
    while (frames > 0) {
        // mix has room for 512 frames; a longer request is served in pieces.
        const int chunk = std::min(frames, int(ds->mix.size() / 2));
        std::fill(ds->mix.begin(), ds->mix.begin() + 2 * chunk, 0);
        for (host_ds_buffer* b : ds->buffers)
            if (b->playing && !b->memory->lost)
                mix_buffer(b, ds->mix.data(), chunk);
        // Limited only after all buffers are summed in 32 bits, so opposite peaks can cancel
        // before anything is cut.
        for (int i = 0; i < 2 * chunk; i++)
            *out++ = int16_t(std::clamp(ds->mix[size_t(i)], -32768, 32767));
        frames -= chunk;
    }
}

host_ds_buffer* new_buffer(host_dsound* ds)
{
    // Zeroed, which means full volume, centred, stopped and at position 0.
    host_ds_buffer* b = new (std::nothrow) host_ds_buffer{};
    if (b)
        b->ds = ds;
    return b;
}

}  // namespace

host_ds_result host_dsound_create(host_dsound** out)
{
    *out = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return HOST_DSERR_NODRIVER;
    host_dsound* ds = new (std::nothrow) host_dsound{};
    if (!ds) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return HOST_DSERR_OUTOFMEMORY;
    }
    // Sized before the device opens: with an empty mix the callback's chunk would be 0 and its
    // loop would never end.
    ds->mix.assign(2 * OUTPUT_FRAMES, 0);
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = OUTPUT_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = OUTPUT_FRAMES;
    want.callback = mix_callback;
    want.userdata = ds;
    // No change of format is allowed, so SDL converts where needed and the callback can count on
    // 16-bit stereo at 44100 Hz.
    ds->device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (ds->device == 0) {
        delete ds;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return HOST_DSERR_NODRIVER;
    }
    {
        std::lock_guard<std::mutex> lock(g_registry_mutex);
        g_devices.push_back(ds);
    }
    // SDL opens a device paused; the callback starts running from here.
    SDL_PauseAudioDevice(ds->device, 0);
    *out = ds;
    return HOST_DS_OK;
}

void host_dsound_release(host_dsound* ds)
{
    if (!ds)
        return;
    {
        // Off the list first, so that the loss test can't reach a device being torn down.
        std::lock_guard<std::mutex> lock(g_registry_mutex);
        g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), ds), g_devices.end());
    }
    // Closing ends the callback, so it has to come before the buffers it reads are deleted.
    SDL_CloseAudioDevice(ds->device);
    for (host_ds_buffer* b : ds->buffers)
        delete b;
    delete ds;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

host_ds_result host_dsound_create_buffer(host_dsound* ds, const host_ds_buffer_desc* desc, host_ds_buffer** out)
{
    *out = nullptr;
    if (!ds || !desc || !desc->format)
        return HOST_DSERR_INVALIDPARAM;
    const host_ds_format* f = desc->format;
    // Tag 1 is PCM. mix_buffer takes one byte per frame, so anything but 8-bit mono is refused.
    if (f->format_tag != 1 || f->channels != 1 || f->bits_per_sample != 8 || f->block_align != 1 ||
        f->samples_per_sec < uint32_t(HOST_DSBFREQUENCY_MIN) || f->samples_per_sec > uint32_t(HOST_DSBFREQUENCY_MAX))
        return HOST_DSERR_INVALIDPARAM;
    if (desc->buffer_bytes < uint32_t(HOST_DSBSIZE_MIN) || desc->buffer_bytes > uint32_t(HOST_DSBSIZE_MAX))
        return HOST_DSERR_INVALIDPARAM;
    host_ds_buffer* b = new_buffer(ds);
    if (!b)
        return HOST_DSERR_OUTOFMEMORY;
    // Turns a failed allocation into an error code, with nothing listed yet to take back.
    try {
        b->memory = std::make_shared<ds_memory>();
        b->memory->bytes.assign(desc->buffer_bytes, 128);
    } catch (const std::bad_alloc&) {
        delete b;
        return HOST_DSERR_OUTOFMEMORY;
    }
    b->caps = desc->flags;
    b->rate = b->frequency = f->samples_per_sec;
    update_gains(b);
    // The callback walks this list, so the insertion needs the lock; by now the buffer is complete
    // and may be mixed.
    device_lock lock(ds);
    ds->buffers.push_back(b);
    *out = b;
    return HOST_DS_OK;
}

host_ds_result host_dsound_duplicate_buffer(host_dsound* ds, host_ds_buffer* original, host_ds_buffer** out)
{
    *out = nullptr;
    if (!ds || !original)
        return HOST_DSERR_INVALIDPARAM;
    host_ds_buffer* b = new_buffer(ds);
    if (!b)
        return HOST_DSERR_OUTOFMEMORY;
    device_lock lock(ds);
    // Sound and settings are taken over, but not the playback: the copy starts stopped at position
    // 0. Shared ownership keeps the memory alive whichever is released first.
    b->memory = original->memory;
    b->caps = original->caps;
    b->rate = original->rate;
    b->frequency = original->frequency;
    b->volume = original->volume;
    b->pan = original->pan;
    update_gains(b);
    ds->buffers.push_back(b);
    *out = b;
    return HOST_DS_OK;
}

void host_dsb_release(host_ds_buffer* b)
{
    if (!b)
        return;
    host_dsound* ds = b->ds;
    {
        device_lock lock(ds);
        // Gives back the level that host_dsb_lock left held; otherwise the mixer would stay
        // blocked.
        if (b->locked)
            SDL_UnlockAudioDevice(ds->device);
        ds->buffers.erase(std::remove(ds->buffers.begin(), ds->buffers.end(), b), ds->buffers.end());
    }
    delete b;
}

host_ds_result host_dsb_lock(host_ds_buffer* b, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                             void** part2, uint32_t* bytes2, uint32_t flags)
{
    device_lock lock(b->ds);
    if (b->memory->lost)
        return HOST_DSERR_BUFFERLOST;
    const uint32_t size = uint32_t(b->memory->bytes.size());
    if (flags & HOST_DSBLOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    // A buffer holds one lock at a time, and a span must start inside the memory and be no longer
    // than it.
    if (b->locked || offset >= size || bytes == 0 || bytes > size)
        return HOST_DSERR_INVALIDPARAM;
    // A span that runs past the end wraps: in 1000 bytes, offset 900 with 300 bytes gives 100 at
    // 900 and 200 at the start.
    uint8_t* data = b->memory->bytes.data();
    *part1 = data + offset;
    *bytes1 = std::min(bytes, size - offset);
    if (part2)
        *part2 = bytes > *bytes1 ? data : nullptr;
    if (bytes2)
        *bytes2 = bytes - *bytes1;
    // Held until the unlock, so that the mixer never reads a half-written span.
    SDL_LockAudioDevice(b->ds->device);
    // The guard gives back its own level on return and this one stays, so the same thread must
    // unlock before the device mixes any sound again.
    b->locked = true;
    return HOST_DS_OK;
}

// The spans are ignored, since the caller has written straight into the sound memory.
host_ds_result host_dsb_unlock(host_ds_buffer* b, void*, uint32_t, void*, uint32_t)
{
    device_lock lock(b->ds);
    if (!b->locked)
        return HOST_DSERR_INVALIDPARAM;
    b->locked = false;
    SDL_UnlockAudioDevice(b->ds->device);
    return HOST_DS_OK;
}

host_ds_result host_dsb_restore(host_ds_buffer* b)
{
    device_lock lock(b->ds);
    if (b->memory->lost) {
        // The old sound is gone for every buffer sharing the memory, so it has to be written again
        // after this.
        std::fill(b->memory->bytes.begin(), b->memory->bytes.end(), 0);
        b->memory->lost = false;
    }
    return HOST_DS_OK;
}

host_ds_result host_dsb_play(host_ds_buffer* b, uint32_t flags)
{
    device_lock lock(b->ds);
    if (b->memory->lost)
        return HOST_DSERR_BUFFERLOST;
    // The position is left alone, so a stopped buffer resumes where it was; on one already playing
    // only the looping can change.
    b->playing = true;
    b->looping = (flags & HOST_DSBPLAY_LOOPING) != 0;
    return HOST_DS_OK;
}

host_ds_result host_dsb_stop(host_ds_buffer* b)
{
    device_lock lock(b->ds);
    b->playing = false;
    return HOST_DS_OK;
}

host_ds_result host_dsb_set_current_position(host_ds_buffer* b, uint32_t position)
{
    device_lock lock(b->ds);
    // Keeps the position inside the memory, which mix_buffer relies on when it indexes.
    if (position >= b->memory->bytes.size())
        return HOST_DSERR_INVALIDPARAM;
    b->position = uint64_t(position) << 32;
    return HOST_DS_OK;
}

host_ds_result host_dsb_get_current_position(host_ds_buffer* b, uint32_t* play, uint32_t* write)
{
    device_lock lock(b->ds);
    if (b->memory->lost)
        return HOST_DSERR_BUFFERLOST;
    const uint32_t at = uint32_t(b->position >> 32);
    if (play)
        *play = at;
    // For a 22050 Hz buffer the lead is 22050 * 512 / 44100 = 256 bytes, wrapped at the buffer's
    // end.
    if (write) {
        // About one device buffer ahead of the play cursor.
        uint64_t ahead = uint64_t(b->frequency) * OUTPUT_FRAMES / OUTPUT_RATE;
        *write = uint32_t((at + ahead) % b->memory->bytes.size());
    }
    return HOST_DS_OK;
}

host_ds_result host_dsb_get_status(host_ds_buffer* b, uint32_t* status)
{
    device_lock lock(b->ds);
    uint32_t bits = 0;
    if (b->playing)
        bits |= HOST_DSBSTATUS_PLAYING;
    if (b->playing && b->looping)
        bits |= HOST_DSBSTATUS_LOOPING;
    if (b->memory->lost)
        bits |= HOST_DSBSTATUS_BUFFERLOST;
    *status = bits;
    return HOST_DS_OK;
}

host_ds_result host_dsb_set_frequency(host_ds_buffer* b, uint32_t hz)
{
    device_lock lock(b->ds);
    if (!(b->caps & HOST_DSBCAPS_CTRLFREQUENCY))
        return HOST_DSERR_CONTROLUNAVAIL;
    // Zero asks for the format's own rate, whatever was set since.
    if (hz == 0)
        hz = b->rate;
    if (hz < uint32_t(HOST_DSBFREQUENCY_MIN) || hz > uint32_t(HOST_DSBFREQUENCY_MAX))
        return HOST_DSERR_INVALIDPARAM;
    b->frequency = hz;
    return HOST_DS_OK;
}

host_ds_result host_dsb_get_frequency(host_ds_buffer* b, uint32_t* hz)
{
    device_lock lock(b->ds);
    *hz = b->frequency;
    return HOST_DS_OK;
}

host_ds_result host_dsb_set_volume(host_ds_buffer* b, int32_t volume)
{
    device_lock lock(b->ds);
    if (!(b->caps & HOST_DSBCAPS_CTRLVOLUME))
        return HOST_DSERR_CONTROLUNAVAIL;
    if (volume < HOST_DSBVOLUME_MIN || volume > HOST_DSBVOLUME_MAX)
        return HOST_DSERR_INVALIDPARAM;
    b->volume = volume;
    // Renewed under the same lock, so the next mix already uses the new volume together with the
    // current pan.
    update_gains(b);
    return HOST_DS_OK;
}

host_ds_result host_dsb_get_volume(host_ds_buffer* b, int32_t* volume)
{
    device_lock lock(b->ds);
    *volume = b->volume;
    return HOST_DS_OK;
}

host_ds_result host_dsb_set_pan(host_ds_buffer* b, int32_t pan)
{
    device_lock lock(b->ds);
    if (!(b->caps & HOST_DSBCAPS_CTRLPAN))
        return HOST_DSERR_CONTROLUNAVAIL;
    if (pan < HOST_DSBPAN_LEFT || pan > HOST_DSBPAN_RIGHT)
        return HOST_DSERR_INVALIDPARAM;
    b->pan = pan;
    update_gains(b);
    return HOST_DS_OK;
}

host_ds_result host_dsb_get_pan(host_ds_buffer* b, int32_t* pan)
{
    device_lock lock(b->ds);
    *pan = b->pan;
    return HOST_DS_OK;
}

void host_dsound_test_lose_buffers()
{
    // The registry is locked first and then each device in turn, so none can be released during
    // the walk.
    std::lock_guard<std::mutex> registry(g_registry_mutex);
    for (host_dsound* ds : g_devices) {
        device_lock lock(ds);
        for (host_ds_buffer* b : ds->buffers) {
            b->memory->lost = true;
            // Cleared as well, so a restored buffer stays silent until it is played again.
            b->playing = false;
        }
    }
}
