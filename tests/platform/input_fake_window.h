// A window record without a native window, for tests of the input layer's
// own logic: its device list, axis names and event ring work as in a real
// window.
#pragma once
#include "platform/truv_devices.h"
#include "platform/truv_mutex.h"
#include "platform/truv_window.h"

#include <cstdlib>

inline window* fake_window_open()
{
    window* w = new window();
    w->event_mutex = truv_mutex_create();
    w->window_mutex = truv_mutex_create();
    return w;
}

inline void fake_window_close(window* w)
{
    std::free(w->axis_names);
    truv_devices_close_all(w);
    truv_mutex_destroy(w->event_mutex);
    truv_mutex_destroy(w->window_mutex);
    delete w;
}
