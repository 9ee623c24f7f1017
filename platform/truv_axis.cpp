/*
 * Turns an axis name into a handle on one axis of an input device. Opening resolves aliases,
 * splits the name, finds the device and counts the handle in the device's use_count, which closing
 * takes back. Reads go straight to the device's own operation.
 */
#include "platform/truv_axis.h"

#include "platform/truv_alias.h"
#include "platform/truv_array.h"
#include "platform/truv_devices.h"
#include "platform/truv_strpool.h"
#include "platform/truv_window.h"

#include <cstdlib>

axis* truv_axis_open(window* w, const char* name)
{
    if (!name)
        return nullptr;
    name = truv_alias_resolve(name);
    char device_name[TRUV_DEVICE_NAME_MAX + 1];
    int index;
    if (!truv_device_parse_name(name, "axis", "axis", device_name, &index) || index < 0)
        return nullptr;
    input_device* device = truv_device_find(w, device_name);
    if (!device || index >= device->axis_count)
        return nullptr;
    axis* a = static_cast<axis*>(std::malloc(sizeof(axis)));
    if (!a)
        return nullptr;
    a->device = device;
    a->index = index;
    // The count becomes 1 only after the device has opened, so a failed open leaves it at 0 and
    // the next user tries again.
    if (device->use_count > 0) {
        device->use_count++;
    } else if (device->ops.open(device)) {
        device->use_count = 1;
    } else {
        std::free(a);
        return nullptr;
    }
    return a;
}

void truv_axis_close(axis* a)
{
    if (!a)
        return;
    input_device* device = a->device;
    if (--device->use_count <= 0) {
        device->ops.close(device);
        device->use_count = 0;
    }
    std::free(a);
}

int truv_axis_read(axis* a)
{
    return a->device->ops.read_axis(a->device, a->index);
}

const char** truv_axis_names(window* w)
{
    return w->axis_names;
}

int truv_axis_name_add(window* w, const char* name)
{
    growable_array* list = w->axis_list;
    if (!list)
        return 0;
    // Interned strings of equal text share one pointer, so the loop below can compare addresses.
    const char* pooled = truv_str_intern(name);
    if (!pooled)
        return 0;
    for (int i = 0; i < list->count; i++)
        if (*static_cast<const char**>(truv_array_at(list, i)) == pooled)
            return 1;
    return truv_array_append(list, &pooled);
}
