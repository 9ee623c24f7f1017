// The racing-line files: one "ct03" text file per track and robot skill,
// "@<track folder>/lines_novice" (or "lines_amateur", "lines_expert"), so
// the learned lines go to the user folder and a track's shipped lines are
// found in the data folder until then. Reading never fails a race: a
// missing, foreign or damaged file leaves the store with what was read
// soundly before the damage, the rest empty.
#pragma once

struct line_slot;
struct stream;

// Writes the whole store to the track's file of that name, only while
// learning is on. A file that cannot be written keeps the old one, and the
// message lines say so.
void lines_write_file(const char* file);

// Reads one slot record into the slot, or passes over it for a null slot.
// 1 when the record was sound; 0 when it was not (a count or number out of
// range, too few values, a point that does not scan), the slot then as it
// was and the stream left inside the record.
int lines_read_segment(stream* s, line_slot* slot);

// How a row that holds more records than its slots is read: the read stops
// there (our own files never hold more), or race start's way, the extra
// records are read and dropped and the read goes on.
enum lines_overflow : int { LINES_OVERFLOW_STOP = 0, LINES_OVERFLOW_DROP = 1 };

// Reads the track's file of that name into the store (emptied by the
// caller): the k-th record of a row into slot k. A file whose row count is
// not the store's is ignored; a record that does not read ends the read.
// With verbose logging each row's record count is logged. Returns the
// number of rows read whole.
int lines_read_file_as(const char* file, lines_overflow overflow);
int lines_read_file(const char* file);  // LINES_OVERFLOW_STOP
