/*
 * Puts the software mixer behind the driver table so that sound is rendered into memory only when
 * a block is asked for. Opening allocates a device record and one buffer block and fills in the
 * mixer settings. Each block read runs the mixer over that record and hands back its output
 * buffer. The sample functions just cast the opaque handle to a voice and pass it on to the
 * mixer's voice calls.
 */
#include "platform/truv_audio_readback.h"

#include "platform/truv_log.h"
#include "platform/truv_mixer.h"
#include "platform/truv_options.h"

#include <cstdlib>

namespace {

struct readback_device {
    mix_record mix;
    // The one allocation behind mix.left, mix.right and mix.output, kept so that closing can free
    // all three together.
    void* block;  // left and right accumulators, then the output
};

readback_device* as_device(audio_device* d)
{
    return reinterpret_cast<readback_device*>(d);
}

voice* as_voice(audio_sample* s)
{
    return reinterpret_cast<voice*>(s);
}

audio_sample* as_sample(voice* v)
{
    return reinterpret_cast<audio_sample*>(v);
}

// The plain open slot brings no rate or block length, so it fails; this driver opens through
// open_readback.
audio_device* readback_open_window(window*)
{
    return nullptr;
}

void readback_close(audio_device* device)
{
    readback_device* d = as_device(device);
    if (!d)
        return;
    std::free(d->block);
    std::free(d);
}

int readback_update(audio_device*)
{
    // No work is due between blocks, as mixing happens in the block read; 1 reports an open
    // device.
    return 1;
}

const uint8_t* readback_read_block(audio_device* device)
{
    readback_device* d = as_device(device);
    if (!d)
        return nullptr;
    truv_mixer_render(&d->mix);
    // This is the device's own buffer: the next read renders into it again and closing frees it,
    // so a caller that keeps the samples must copy them.
    return d->mix.output;
}

audio_sample* readback_create(audio_device* device, int length, const void* data, int rate)
{
    readback_device* d = as_device(device);
    return d ? as_sample(truv_voice_create(&d->mix, length, data, rate)) : nullptr;
}

audio_sample* readback_duplicate(audio_sample* s)
{
    return as_sample(truv_voice_duplicate(as_voice(s)));
}
void readback_free(audio_sample* s)
{
    truv_voice_free(as_voice(s));
}
int readback_play(audio_sample* s)
{
    return truv_voice_play(as_voice(s));
}
int readback_stop(audio_sample* s)
{
    return truv_voice_stop(as_voice(s));
}
int readback_frequency(audio_sample* s, int hz)
{
    return truv_voice_set_frequency(as_voice(s), hz);
}
int readback_volume(audio_sample* s, int v)
{
    return truv_voice_set_volume(as_voice(s), v);
}
int readback_pan(audio_sample* s, int p)
{
    return truv_voice_set_pan(as_voice(s), p);
}
int readback_loop(audio_sample* s, int f)
{
    return truv_voice_set_loop(as_voice(s), f);
}
int readback_position(audio_sample* s)
{
    return truv_voice_position(as_voice(s));
}
int readback_write(audio_sample* s, int length, const void* data, int position)
{
    return truv_voice_write(as_voice(s), length, data, position);
}

}  // namespace

audio_device* truv_readback_open(window*, int rate, int block_frames)
{
    truv_log("Opening readback audio...\n");
    // A block must hold a frame and fit the one allocation below.
    if (rate < 1 || block_frames < 1 || block_frames > (1 << 26)) {
        truv_log("Bad readback rate or block length\n");
        return nullptr;
    }
    // calloc leaves the mixer fields that are not set below at zero.
    readback_device* d = static_cast<readback_device*>(std::calloc(1, sizeof(readback_device)));
    // Ten bytes a frame: a 4-byte int for each of the two accumulators and two output bytes. At
    // the limit of 1 << 26 frames that is 671,088,640 bytes, which still fits a 32-bit size_t.
    void* block = std::malloc(size_t(10) * size_t(block_frames));
    // Either allocation may have failed; free ignores null, so both can be released without asking
    // which.
    if (!d || !block) {
        std::free(d);
        std::free(block);
        truv_log("Malloc failed\n");
        return nullptr;
    }
    uint8_t* bytes = static_cast<uint8_t*>(block);
    d->block = block;
    // The int arrays come first because they need the alignment malloc gives. For 1024 frames,
    // right starts at byte 4096 and output at 8192.
    d->mix.left = reinterpret_cast<int*>(bytes);
    d->mix.right = reinterpret_cast<int*>(bytes + 4 * size_t(block_frames));
    d->mix.output = bytes + 8 * size_t(block_frames);
    d->mix.voice_limit = truv_option_int("sound-channels", 16);
    d->mix.stereo = 1;
    d->mix.rate = rate;
    d->mix.samples_per_block = block_frames;
    d->mix.bits16 = 0;
    truv_log("Audio opened!\n");
    return reinterpret_cast<audio_device*>(d);
}

// The initialisers are positional and must follow the slot order of audio_driver. Several
// neighbours share a signature, so swapping two of them would still compile.
const audio_driver truv_readback_driver = {
    readback_open_window, truv_readback_open, readback_close,    readback_update, readback_read_block, readback_create,
    readback_duplicate,   readback_free,      readback_play,     readback_stop,   readback_frequency,  readback_volume,
    readback_pan,         readback_loop,      readback_position, readback_write,
};
