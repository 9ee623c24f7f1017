#pragma once
#include "platform/truv_audio.h"

extern const audio_driver truv_waveout_driver;
