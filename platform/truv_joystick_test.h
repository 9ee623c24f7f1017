// Game controllers: what only the tests reach, kept out of the module's own header.
#pragma once

struct input_device;

// The device's stamp adjustment in milliseconds (0 for another kind).
int truv_dinput_adjustment(input_device* device);
