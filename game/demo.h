// Recorded races: playing a demo file and recording one.
#pragma once

// Opens the demo named by the file argument to check it; 1 with
// demo_track_folder set (its body comes later).
int demo_open_read();

// The track folder of the demo last opened.
extern const char* demo_track_folder;

// Closes the demo being read, if any (its body comes later).
void demo_close_read();

// Closes the demo being recorded, if any (its body comes later).
void demo_close_write();

// Moves playback by the given seconds (its body comes later).
void demo_skip(double seconds);
