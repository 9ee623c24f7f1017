// The track files' harnesses: a small flat terrain, the track folder "trk"
// in the user folder holding the input as one named track file, and the
// further parts of the input as the files "trk/a", "trk/b" and "trk/c" (for
// the textures, models and shapes the file names), so that the seeds can
// name them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Writes the files and starts the file layer and the object lists afresh;
// returns the track file's name as the track loader passes it.
std::string fuzz_track_files(const char* file, const uint8_t* data, size_t size);

// Releases what the readers made, as a track change does: the track, then
// the textures, models and shapes it no longer uses.
void fuzz_track_done();

// The starter track's course for the racing-line harnesses: 8 gates, every
// one a switch point, so 16 rows, and the line store allocated for them.
void fuzz_lines_course();
