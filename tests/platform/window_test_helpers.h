// Helpers of the window tests.
#pragma once
#include "platform/truv_clock.h"
#include "platform/truv_window.h"

// Pumps until a frame begins: a new or switched window takes a moment to be
// shown. Null after five seconds.
inline frame_info* wait_frame(window* w)
{
    int64_t until = truv_clock_ms() + 5000;
    while (truv_clock_ms() < until) {
        truv_pump_messages(w);
        if (frame_info* f = truv_frame_begin(w))
            return f;
        truv_sleep(0, 10000);
    }
    return nullptr;
}

// The same for the frames of a software window.
inline frame_info* wait_soft_frame(window* w)
{
    int64_t until = truv_clock_ms() + 5000;
    while (truv_clock_ms() < until) {
        truv_pump_messages(w);
        if (frame_info* f = truv_soft_frame_begin(w))
            return f;
        truv_sleep(0, 10000);
    }
    return nullptr;
}
