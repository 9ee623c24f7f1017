// A window record without a native window, for tests of the input layer's
// own logic: its device list, axis names and event ring work as in a real
// window.
#pragma once
#include "platform/truv_array.h"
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

// As window open does: the devices, with their axis names collected.
inline void fake_window_open_devices(window* w)
{
    growable_array list;
    truv_array_init(&list, sizeof(const char*));
    w->axis_list = &list;
    truv_devices_open(w);
    truv_array_append(&list, nullptr);
    w->axis_names = static_cast<const char**>(list.data);
    w->axis_list = nullptr;
}

inline void fake_window_close(window* w)
{
    std::free(w->axis_names);
    truv_devices_close_all(w);
    truv_mutex_destroy(w->event_mutex);
    truv_mutex_destroy(w->window_mutex);
    delete w;
}
