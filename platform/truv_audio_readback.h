// The readback driver: the software mixer rendering into memory, one block per
// call, for recording the game's sound to a file ("--record-audio").
#pragma once
#include "platform/truv_audio.h"

extern const audio_driver truv_readback_driver;

// Stereo, unsigned 8-bit, the given rate and block length; the voice limit is
// the "sound-channels" switch. 0 when memory runs out.
audio_device* truv_readback_open(window* win, int rate, int block_frames);
