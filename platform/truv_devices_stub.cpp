// Placeholder until the input devices land: a window without devices.
#include "platform/truv_devices.h"

void truv_devices_open(window*) {}
void truv_devices_poll(window*) {}
void truv_devices_close_all(window*) {}
void truv_device_add(window*, input_device*) {}
int truv_alias_add(const char*, const char*)
{
    return 1;
}
