// Recorded races. A demo file (".qvdemo") is a text header — the line
// "QV05 riders duration laps start-tick", the track folder, and per recorded
// rider a "bike|gear|bike graphics|wheels|helmet" line and a plate line —
// followed by one row per race step: one packed rider frame per recorded
// rider, in slot order (39 bytes each; old version-4 demos carry 26).
//
// Recording writes "@demos/default.qvdemo" (in a time trial the track
// folder's "lastlap.qvdemo"); the name set by "namedemo" is given to it when
// it closes. Playback reads the demo chosen by the Playback screen or the
// command line (in a time trial the track folder's "fastlap.qvdemo", the
// ghost). The race writes and plays the rows; this module owns the files,
// the header, the rider descriptions and skipping.
//
// A header is outside input: a rider count outside 0..160, a negative
// duration, lap count or start tick, a version other than 4 or 5, a header
// line without its line end or a track that is not installed refuse the
// demo; a bike or texture name that is not a known bike or a listed
// texture variant is read as the bike's default.
#pragma once

#include <cstdint>

// The most riders a demo header may name.
const int DEMO_RIDERS = 160;

// Header lines are read into a buffer of this many bytes.
const int DEMO_LINE_BYTES = 1024;

// Opens the demo to play and reads its header; 1 with the demo state, the
// race's duration, laps and start tick from the header. 0 when it does not
// open or the header is refused (the race is then left as it was).
int demo_open_read();

// The track folder of the demo last opened (an installed track), or null.
extern const char* demo_track_folder;

// Closes the demo being read, if any, and forgets its riders.
void demo_close_read();

// Opens the demo file for recording and writes the header of the riders now
// in their slots; nothing when the file cannot be made.
void demo_open_write();

// Closes the demo being recorded, if any, and gives it the save name. 0 when
// a recording was open and did not reach the disk whole (the file it was to
// replace stays as it was), else 1.
int demo_close_write();

// Closes the demo being recorded when it was opened online. Its header
// names the riders of the online race; once the client is offline those
// rows no longer come, so the client closes it as it disconnects and the
// file keeps whole rows only.
void demo_close_online_recording();

// Moves playback by a signed number of seconds: seeks (back always; forward
// too unless --accurate-skip runs the race ahead). Only during pure
// playback: a demo read, none written, every rider a demo rider.
void demo_skip(double seconds);

// 1 while a demo is being recorded, and while one is being played.
int demo_writing();
int demo_reading();

// Riders the demo being played holds (0 without one), and the frame
// version its frames are in.
extern int32_t demo_rider_count;
extern int32_t demo_version;

// The file offset of the first row of the demo being played.
extern int64_t demo_header_length;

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

// Online: the frames of every recorded rider for this tick (it comes with
// online races).
void demo_write_net_frames();

// Reads up to `length` bytes of the demo being played; the count read.
int demo_read_bytes(uint8_t* out, int length);

// One row of the demo into the demo riders (the slots holding remote
// riders, in slot order): each rider's frame is unpacked and its engine
// heard, or, once the demo has ended for it, it stays where it is, silent.
// Frames of demo riders without a slot are read past.
void demo_play_row();

// The demo the Playback screen chose ("@demos/....qvdemo"), or null; the
// command line's file argument stands in while it is null.
extern const char* demo_file_name;

// The name "namedemo" gave the demo being recorded (".qvdemo" included),
// empty for none; used and cleared when the demo closes.
extern char demo_save_name[DEMO_LINE_BYTES];
