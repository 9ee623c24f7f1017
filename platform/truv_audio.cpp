/*
 * Routes every sound call through the operation table of the one driver that opened, and supplies
 * the reference-counted sample blocks with their circular write. Opening tries the enabled drivers
 * in turn and records the first that succeeds in g_current; the calls that follow forward through
 * that pointer. With no driver current they give 0 or null, so the game can run silent without
 * checking. Closing clears the pointer, after which sample calls, freeing included, do nothing.
 */
#include "platform/truv_audio.h"

#include "platform/truv_audio_readback.h"
#include "platform/truv_dsound.h"
#include "platform/truv_log.h"
#include "platform/truv_options.h"
#include "platform/truv_waveout.h"

#include <cstdlib>
#include <cstring>

namespace {

// The driver that opened, or none. All calls come from the game thread.
const audio_driver* g_current = nullptr;

}  // namespace

const audio_driver* truv_audio_current_driver()
{
    return g_current;
}

audio_device* truv_audio_open(window* win)
{
    if (g_current)
        return nullptr;
    audio_device* device = nullptr;
    if (truv_option_bool("dsnd", 1)) {
        // g_current is set only after open has succeeded, so a failed DirectSound attempt leaves
        // it null and waveOut gets its turn.
        device = truv_dsound_driver.open(win);
        if (device)
            g_current = &truv_dsound_driver;
    }
    if (!device && truv_option_bool("waveout", 1)) {
        device = truv_waveout_driver.open(win);
        if (device)
            g_current = &truv_waveout_driver;
    }
    return device;
}

audio_device* truv_audio_open_readback(window* win, int rate, int block_frames)
{
    // Opening over another driver would lose it (and with waveOut its thread).
    if (g_current) {
        truv_log("Audio already open\n");
        return nullptr;
    }
    audio_device* device = truv_readback_driver.open_readback(win, rate, block_frames);
    if (device)
        g_current = &truv_readback_driver;
    return device;
}

void truv_audio_close(audio_device* device)
{
    if (!g_current) {
        truv_log("Can't close audio, not open\n");
        return;
    }
    // The table is copied and g_current cleared before the driver shuts down, so a call made
    // during the close already finds no driver.
    const audio_driver* driver = g_current;
    g_current = nullptr;
    driver->close(device);
}

int truv_audio_update(audio_device* device)
{
    return g_current ? g_current->update(device) : 0;
}

const uint8_t* truv_audio_read_block(audio_device* device)
{
    return g_current ? g_current->read_block(device) : nullptr;
}

audio_sample* truv_sample_create(audio_device* device, int length, const void* data, int rate)
{
    return g_current ? g_current->sample_create(device, length, data, rate) : nullptr;
}

audio_sample* truv_sample_duplicate(audio_sample* sample)
{
    // && binds tighter than ?:, so a null sample gives null here without reaching the driver.
    return g_current && sample ? g_current->sample_duplicate(sample) : nullptr;
}

void truv_sample_free(audio_sample* sample)
{
    if (g_current && sample)
        g_current->sample_free(sample);
}

int truv_sample_play(audio_sample* sample)
{
    return g_current && sample ? g_current->sample_play(sample) : 0;
}

int truv_sample_stop(audio_sample* sample)
{
    return g_current && sample ? g_current->sample_stop(sample) : 0;
}

int truv_sample_set_frequency(audio_sample* sample, int hz)
{
    return g_current && sample ? g_current->sample_set_frequency(sample, hz) : 0;
}

int truv_sample_set_volume(audio_sample* sample, int volume)
{
    return g_current && sample ? g_current->sample_set_volume(sample, volume) : 0;
}

int truv_sample_set_pan(audio_sample* sample, int pan)
{
    return g_current && sample ? g_current->sample_set_pan(sample, pan) : 0;
}

int truv_sample_set_loop(audio_sample* sample, int flag)
{
    return g_current && sample ? g_current->sample_set_loop(sample, flag) : 0;
}

int truv_sample_position(audio_sample* sample)
{
    return g_current && sample ? g_current->sample_position(sample) : 0;
}

int truv_sample_write(audio_sample* sample, int length, const void* data, int position)
{
    return g_current && sample ? g_current->sample_write(sample, length, data, position) : 0;
}

audio_data* audio_data_create(int length, const void* data)
{
    if (length < 1)
        return nullptr;
    // Header and bytes share one allocation, with bytes() pointing just past the header, so a
    // single free releases both.
    audio_data* block = static_cast<audio_data*>(std::malloc(sizeof(audio_data) + size_t(length)));
    if (!block)
        return nullptr;
    block->refs = 1;
    block->length = length;
    if (data)
        std::memcpy(block->bytes(), data, size_t(length));
    else
        std::memset(block->bytes(), 128, size_t(length));
    return block;
}

void audio_data_retain(audio_data* data)
{
    data->refs++;
}

void audio_data_release(audio_data* data)
{
    // Null is accepted here but not by retain. The count is a plain integer, so threads sharing a
    // block need their own locking.
    if (data && --data->refs == 0)
        std::free(data);
}

// Example: n 10, length 13, position 4. The first 3 source bytes would be overwritten anyway, so
// they are skipped: start 7, length 10, and source byte 3 lands at 7, just where a full write
// would have put it.
bool audio_circular_span(int n, int* length, const uint8_t** source, int* position)
{
    if (n < 1 || *length < 1 || !*source)
        return false;
    // 64 bits, because a position near INT_MAX plus the skipped bytes would overflow an int.
    int64_t start = *position;
    if (*length > n) {
        start += *length - n;
        *source += *length - n;
        *length = n;
    }
    // % keeps the sign of the dividend: with n 10, position -3 stays -3 and becomes 7 by adding n.
    start %= n;
    if (start < 0)
        start += n;
    *position = int(start);
    return true;
}

void audio_data_write(audio_data* data, int length, const void* source, int position)
{
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const int n = data->length;
    if (!audio_circular_span(n, &length, &src, &position))
        return;
    // At most two copies are needed, as the span is no longer than the data. With n 10, position 7
    // and length 5, 3 bytes go to the end and 2 to the start.
    int first = n - position < length ? n - position : length;
    std::memcpy(data->bytes() + position, src, size_t(first));
    if (length > first)
        std::memcpy(data->bytes(), src + first, size_t(length - first));
}
