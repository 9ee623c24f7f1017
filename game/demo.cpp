#include "game/demo.h"

const char* demo_track_folder = nullptr;

int demo_open_read()
{
    return 0;
}

void demo_close_read() {}

void demo_close_write() {}

void demo_skip(double seconds) {}
