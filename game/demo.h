// Recorded races: playing a demo file and recording one.
#pragma once

#include <cstdint>

// Opens the demo named by the file argument to check it; 1 with
// demo_track_folder set (its body comes later).
int demo_open_read();

// The track folder of the demo last opened.
extern const char* demo_track_folder;

// Closes the demo being read, if any, and forgets its riders (its body
// comes later).
void demo_close_read();

// Closes the demo being recorded, if any (its body comes later).
void demo_close_write();

// Moves playback by the given seconds (its body comes later).
void demo_skip(double seconds);

// Starts recording the race just set up (its body comes later).
void demo_open_write();

// 1 while a demo is being recorded, and while one is being played.
int demo_writing();
int demo_reading();

// Riders the demo being played holds (0 without one), and the frame
// version its frames are in.
extern int32_t demo_rider_count;
extern int32_t demo_version;

// How a recorded rider looked: bike, plate and the four texture variants
// (null = the bike's default).
struct demo_rider_description {
    const char* bike;
    const char* plate;
    const char* gear;
    const char* helmet;
    const char* bike_graphics;
    const char* wheels;
};

// The description of demo rider k; 0 when there is none.
int demo_rider(int k, demo_rider_description* out);

// Appends bytes to the demo being recorded; flushes it.
void demo_write_bytes(const uint8_t* data, int length);
void demo_flush();

// Online: the frames of every recorded rider for this tick (its body comes
// later).
void demo_write_net_frames();

// Reads up to `length` bytes of the demo being played; the count read.
int demo_read_bytes(uint8_t* out, int length);
