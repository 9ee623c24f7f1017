// Helpers of the window tests.
#pragma once
#include "platform/truv_clock.h"
#include "platform/truv_window.h"

// Pumps until `begin` gives a frame: a new or switched window takes a moment
// to be shown. Null after five seconds.
inline frame_info* wait_frame_from(window* w, frame_info* (*begin)(window*))
{
    int64_t until = truv_clock_ms() + 5000;
    while (truv_clock_ms() < until) {
        truv_pump_messages(w);
        if (frame_info* f = begin(w))
            return f;
        truv_sleep(0, 10000);
    }
    return nullptr;
}

inline frame_info* wait_frame(window* w)
{
    return wait_frame_from(w, truv_frame_begin);
}

inline frame_info* wait_soft_frame(window* w)
{
    return wait_frame_from(w, truv_soft_frame_begin);
}
