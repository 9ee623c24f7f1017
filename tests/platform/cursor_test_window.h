// A real GL window for the pointer tests, with its "cursor" axes: the real
// pointer is parked outside it first, and what its showing queued is taken,
// so that only the pointer messages a test pushes move the cursor.
#pragma once
#include "platform/host/host_test.h"
#include "platform/truv_axis.h"
#include "platform/truv_clock.h"
#include "platform/truv_event.h"
#include "platform/truv_window.h"

struct cursor_test_window {
    window* w = nullptr;
    axis* x = nullptr;
    axis* y = nullptr;

    // False when the window or its axes cannot be opened.
    bool open(const char* title, int width, int height)
    {
        host_test_park_pointer();
        w = truv_gl_window_open(title, width, height, 24, 0, 16, 0, 0);
        if (!w)
            return false;
        x = truv_axis_open(w, "cursor-x");
        y = truv_axis_open(w, "cursor-y");
        uint32_t code;
        int pressed;
        for (int64_t until = truv_clock_ms() + 200; truv_clock_ms() < until;)
            if (!truv_event_next(w, &code, &pressed))
                truv_sleep(0, 5000);
        return x && y;
    }
    void close()
    {
        truv_axis_close(x);
        truv_axis_close(y);
        truv_gl_window_close(w);
        w = nullptr;
        x = y = nullptr;
    }
};
