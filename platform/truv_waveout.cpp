#include "platform/truv_waveout.h"

namespace {
audio_device* no_open(window*) { return nullptr; }
}  // namespace

// Not built yet: never opens, so the other slots are never reached.
const audio_driver truv_waveout_driver = [] {
    audio_driver d{};
    d.open = no_open;
    return d;
}();
