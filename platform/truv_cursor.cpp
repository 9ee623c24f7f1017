#include "platform/truv_cursor.h"

#include "platform/host/host_window.h"
#include "platform/truv_devices.h"
#include "platform/truv_strpool.h"
#include "platform/truv_window.h"

#include <cstdlib>

namespace {

// The pointer is always there to read: watching and opening always succeed.
int cursor_ready(input_device*)
{
    return 1;
}

void cursor_close(input_device*) {}

// While the game acts on the event it fetched last, the pointer is where it
// was when that event happened; else where it is now.
int cursor_read(input_device* device, int index)
{
    const window* w = device->owner;
    int x, y;
    if (w->event_in_hand) {
        x = w->pointer_in_hand[0];
        y = w->pointer_in_hand[1];
    } else {
        host_window_cursor(w->native, &x, &y);
    }
    return index == 0 ? x : y;
}

void cursor_poll(input_device*) {}

void cursor_destroy(input_device* device)
{
    std::free(device);
}

}  // namespace

int truv_cursor_device_add(window* w)
{
    const char* name = truv_str_intern("cursor");
    input_device* device = static_cast<input_device*>(std::calloc(1, sizeof(input_device)));
    if (!name || !device) {
        std::free(device);
        return 0;
    }
    device->owner = w;
    device->name = name;
    device->id = truv_device_make_id(w, name);
    device->axis_count = 2;
    device->ops = {cursor_ready, cursor_ready, cursor_close, cursor_read, cursor_poll, cursor_destroy};
    truv_device_add(w, device);
    truv_alias_add("cursor-x", "cursor.axis[0]");
    truv_alias_add("cursor-y", "cursor.axis[1]");
    return 1;
}
