/*
 * Keeps the demo state at its starting values: opening, reading and describing riders report 0,
 * the writing calls do nothing, and closing playback sets the rider count to 0.
 */
#include "game/demo.h"

const char* demo_track_folder = nullptr;
int32_t demo_rider_count = 0;
int32_t demo_version = 5;

int demo_open_read()
{
    return 0;
}

void demo_close_read()
{
    demo_rider_count = 0;
}

void demo_close_write() {}

void demo_skip(double seconds) {}

void demo_open_write() {}

int demo_writing()
{
    return 0;
}

int demo_reading()
{
    return 0;
}

int demo_rider(int k, demo_rider_description* out)
{
    return 0;
}

void demo_write_bytes(const uint8_t* data, int length) {}

void demo_flush() {}

void demo_write_net_frames() {}

int demo_read_bytes(uint8_t* out, int length)
{
    return 0;
}
