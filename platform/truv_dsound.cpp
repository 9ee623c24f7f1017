/*
 * Plays each sound through its own DirectSound buffer while a copy of its bytes stays in
 * audio_data, so that a buffer the system takes away can be restored and filled again. Creating or
 * duplicating a sound yields a dsound_sample, which callers hold as an opaque audio_sample and
 * hand back through truv_dsound_driver. Playing and writing notice a lost buffer and refill it
 * through ds_fill. Volume and pan are kept together in the sample because both feed the
 * attenuation that truv_dsound_levels works out.
 */
#include "platform/truv_dsound.h"

#include "platform/host/host_audio_dsound.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

int16_t g_db_table[DSOUND_DB_ENTRIES];
bool g_db_ready = false;

dsound_sample* as_sample(audio_sample* s)
{
    return reinterpret_cast<dsound_sample*>(s);
}

audio_device* ds_open_readback(window*, int, int)
{
    return nullptr;
}

// Samples point back to the device and ds_duplicate reaches through that pointer, so duplicate
// nothing after this. Null is accepted.
void ds_close(audio_device* device)
{
    dsound_device* d = reinterpret_cast<dsound_device*>(device);
    if (!d)
        return;
    host_dsound_release(d->ds);
    std::free(d);
}

int ds_update(audio_device*)
{
    return 1;
}

const uint8_t* ds_read_block(audio_device*)
{
    return nullptr;
}

// Also undoes a half-built sample: calloc leaves the buffer null until it exists, hence the test
// before its release. The data is released by reference, since duplicates share it.
void ds_free(audio_sample* sample)
{
    dsound_sample* s = as_sample(sample);
    if (!s)
        return;
    if (s->buffer)
        host_dsb_release(s->buffer);
    audio_data_release(s->data);
    std::free(s);
}

// Fills a locked span (which may wrap into a second part) and unlocks it.
int copy_and_unlock(dsound_sample* s, const uint8_t* src, void* p1, uint32_t n1, void* p2, uint32_t n2)
{
    std::memcpy(p1, src, n1);
    if (p2 && n2)
        std::memcpy(p2, src + n1, n2);
    return host_dsb_unlock(s->buffer, p1, n1, p2, n2) == HOST_DS_OK;
}

// Copies the kept data into the whole buffer. A lost buffer is restored first
// and then filled, so that it never plays what the loss left in it.
int ds_fill(dsound_sample* s)
{
    void *p1, *p2;
    uint32_t n1, n2;
    host_ds_result r = host_dsb_lock(s->buffer, 0, 0, &p1, &n1, &p2, &n2, HOST_DSBLOCK_ENTIREBUFFER);
    if (r == HOST_DSERR_BUFFERLOST) {
        if (host_dsb_restore(s->buffer) != HOST_DS_OK)
            return 0;
        r = host_dsb_lock(s->buffer, 0, 0, &p1, &n1, &p2, &n2, HOST_DSBLOCK_ENTIREBUFFER);
    }
    if (r != HOST_DS_OK)
        return 0;
    return copy_and_unlock(s, s->data->bytes(), p1, n1, p2, n2);
}

// 1 when playing, 0 when the buffer was lost and a refill may help, -1 for other failures. Rewinds
// first, so a repeated play starts over from the beginning. DSOUND_LOOPING changes only once the
// play succeeded, which lets ds_recover know what was running before the loss.
int ds_start(dsound_sample* s)
{
    if (host_dsb_set_current_position(s->buffer, 0) != HOST_DS_OK)
        return -1;
    const bool loop = (s->flags & DSOUND_LOOP) != 0;
    host_ds_result r = host_dsb_play(s->buffer, loop ? uint32_t(HOST_DSBPLAY_LOOPING) : 0u);
    if (r == HOST_DSERR_BUFFERLOST)
        return 0;
    if (r != HOST_DS_OK)
        return -1;
    s->flags = uint8_t(loop ? s->flags | DSOUND_LOOPING : s->flags & ~DSOUND_LOOPING);
    return 1;
}

// A lost buffer: restore and refill it, and start again a loop that was
// playing (an engine sound is played once and must not fall silent).
int ds_recover(dsound_sample* s)
{
    if (!ds_fill(s))
        return 0;
    if (s->flags & DSOUND_LOOPING)
        return ds_start(s) == 1;
    return 1;
}

// One retry, and only after a loss that ds_fill could repair; -1 is final.
int ds_play(audio_sample* sample)
{
    dsound_sample* s = as_sample(sample);
    int r = ds_start(s);
    if (r == 0 && ds_fill(s))
        r = ds_start(s);
    return r == 1;
}

int ds_stop(audio_sample* sample)
{
    dsound_sample* s = as_sample(sample);
    // Cleared even if the stop fails, so that ds_recover does not bring a stopped loop back.
    s->flags &= uint8_t(~DSOUND_LOOPING);
    return host_dsb_stop(s->buffer) == HOST_DS_OK;
}

int ds_set_frequency(audio_sample* sample, int hz)
{
    if (hz < 0)
        return 0;
    return host_dsb_set_frequency(as_sample(sample)->buffer, uint32_t(hz)) == HOST_DS_OK;
}

int ds_apply_levels(dsound_sample* s)
{
    int volume, pan;
    truv_dsound_levels(s->volume, s->pan, &volume, &pan);
    bool ok = host_dsb_set_volume(s->buffer, volume) == HOST_DS_OK;
    // The call stands before ok so that the pan is set even when the volume was refused.
    ok = host_dsb_set_pan(s->buffer, pan) == HOST_DS_OK && ok;
    return ok;
}

int ds_set_volume(audio_sample* sample, int volume)
{
    dsound_sample* s = as_sample(sample);
    s->volume = volume;
    return ds_apply_levels(s);
}

int ds_set_pan(audio_sample* sample, int pan)
{
    dsound_sample* s = as_sample(sample);
    // At -32768 the sum pan + 32767 in truv_dsound_levels would be negative; the clamp keeps both
    // ends symmetrical.
    s->pan = pan < -32767 ? -32767 : pan > 32767 ? 32767 : pan;
    return ds_apply_levels(s);
}

// Takes effect at the next ds_start; a sound already playing goes on as it was.
int ds_set_loop(audio_sample* sample, int flag)
{
    dsound_sample* s = as_sample(sample);
    s->flags = uint8_t(flag ? s->flags | DSOUND_LOOP : s->flags & ~DSOUND_LOOP);
    return 1;
}

int ds_position(audio_sample* sample)
{
    uint32_t play = 0;
    if (host_dsb_get_current_position(as_sample(sample)->buffer, &play, nullptr) != HOST_DS_OK)
        return 0;
    return int(play);
}

int ds_write(audio_sample* sample, int length, const void* data, int position)
{
    dsound_sample* s = as_sample(sample);
    // The kept copy goes first, with the caller's own values, because audio_circular_span below
    // may alter length, source and position.
    audio_data_write(s->data, length, data, position);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    if (!audio_circular_span(s->data->length, &length, &src, &position))
        return 1;
    void *p1, *p2;
    uint32_t n1, n2;
    host_ds_result r = host_dsb_lock(s->buffer, uint32_t(position), uint32_t(length), &p1, &n1, &p2, &n2, 0);
    if (r == HOST_DSERR_BUFFERLOST)
        return ds_recover(s);  // the kept data already holds these bytes
    if (r != HOST_DS_OK)
        return 0;
    return copy_and_unlock(s, src, p1, n1, p2, n2);
}

audio_sample* ds_duplicate(audio_sample* sample)
{
    dsound_sample* original = as_sample(sample);
    dsound_sample* s = static_cast<dsound_sample*>(std::calloc(1, sizeof(dsound_sample)));
    if (!s)
        return nullptr;
    s->device = original->device;
    s->data = original->data;
    // Counted before the duplication can fail, since ds_free gives one reference back on the error
    // path too.
    audio_data_retain(s->data);
    s->flags = original->flags & DSOUND_LOOP;
    if (host_dsound_duplicate_buffer(s->device->ds, original->buffer, &s->buffer) != HOST_DS_OK) {
        ds_free(reinterpret_cast<audio_sample*>(s));
        return nullptr;
    }
    return reinterpret_cast<audio_sample*>(s);
}

}  // namespace

const int16_t* truv_dsound_db_table()
{
    if (!g_db_ready) {
        // Set by hand because log10(0) has no finite value.
        g_db_table[0] = -10000;
        for (int i = 1; i < DSOUND_DB_ENTRIES - 1; i++)
            g_db_table[i] = int16_t(std::log10(i / 1024.0 * 100000.0) * 2000.0 - 10000.0);
        g_db_table[DSOUND_DB_ENTRIES - 1] = 0;
        g_db_ready = true;
    }
    return g_db_table;
}

// The upper bits choose an entry and the low five bits the share of the way to the next: 16 gives
// entry 0 and 16/32, halfway from -10000 to -6020, so -8010. The highest index is 1023, so i + 1
// stays inside the table.
int truv_dsound_db(int x)
{
    if (x < 0)
        return -10000;
    if (x > 32767)
        return 0;
    const int16_t* table = truv_dsound_db_table();
    int i = x >> 5, f = x & 31;
    return table[i] + (((table[i + 1] - table[i]) * f) >> 5);
}

// Volume 32767 at pan 0 scales to 16383, which gives -603, with no pan attenuation. At pan 32767
// it scales to 32766, which gives 0, and the pan becomes 10000. The product is 64-bit because a
// large volume times 32767 would not fit an int.
void truv_dsound_levels(int volume, int pan, int* db_volume, int* db_pan)
{
    int a;
    if (pan >= 0) {
        *db_pan = -truv_dsound_db(32767 - pan);
        a = pan;
    } else {
        *db_pan = truv_dsound_db(pan + 32767);
        a = -pan;
    }
    // Centre plays at half the linear volume, a hard pan at the full volume
    // on the side that remains.
    *db_volume = truv_dsound_db(int((int64_t(a / 2) + 16384) * volume / 32768));
}

audio_device* truv_dsound_open(window*)
{
    dsound_device* d = static_cast<dsound_device*>(std::calloc(1, sizeof(dsound_device)));
    if (!d)
        return nullptr;
    if (host_dsound_create(&d->ds) != HOST_DS_OK) {
        std::free(d);
        return nullptr;
    }
    return reinterpret_cast<audio_device*>(d);
}

audio_sample* truv_dsound_sample_create(audio_device* device, int length, const void* data, int rate)
{
    dsound_device* d = reinterpret_cast<dsound_device*>(device);
    if (!d || !data || length < 1)
        return nullptr;
    dsound_sample* s = static_cast<dsound_sample*>(std::calloc(1, sizeof(dsound_sample)));
    if (!s)
        return nullptr;
    s->device = d;
    s->volume = 32767;
    s->pan = 0;
    s->data = audio_data_create(length, data);
    if (!s->data) {
        ds_free(reinterpret_cast<audio_sample*>(s));
        return nullptr;
    }

    host_ds_format format{};
    format.format_tag = 1;
    format.channels = 1;
    format.bits_per_sample = 8;
    format.samples_per_sec = uint32_t(rate ? rate : 22050);
    format.block_align = 1;
    // One channel of one byte per frame, so bytes and samples count the same and length serves as
    // the buffer size.
    format.avg_bytes_per_sec = format.samples_per_sec;
    host_ds_buffer_desc desc{};
    desc.buffer_bytes = uint32_t(length);
    desc.flags = HOST_DSBCAPS_STATIC | HOST_DSBCAPS_CTRLPAN | HOST_DSBCAPS_CTRLVOLUME;
    // A sound made at a fixed rate keeps it.
    if (rate == 0)
        desc.flags |= HOST_DSBCAPS_CTRLFREQUENCY;
    desc.format = &format;
    if (host_dsound_create_buffer(d->ds, &desc, &s->buffer) != HOST_DS_OK || !ds_fill(s)) {
        ds_free(reinterpret_cast<audio_sample*>(s));
        return nullptr;
    }
    return reinterpret_cast<audio_sample*>(s);
}

// Filled by position, so the order must follow the fields of audio_driver.
const audio_driver truv_dsound_driver = {
    truv_dsound_open, ds_open_readback, ds_close,    ds_update, ds_read_block,    truv_dsound_sample_create,
    ds_duplicate,     ds_free,          ds_play,     ds_stop,   ds_set_frequency, ds_set_volume,
    ds_set_pan,       ds_set_loop,      ds_position, ds_write,
};
