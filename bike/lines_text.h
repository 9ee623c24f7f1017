// The text of a racing-line file ("ct03"): the row count, then per row the
// count of its non-empty slots and each of them as its nine numbers and its
// points, one item per line. Plain formatting with no files behind it, so
// that the data generator writes the lines a track ships byte for byte as
// the game writes the lines it learns.
#pragma once

#include "track/line_store.h"

#include <string>

// Appends the file text of `rows` rows of slots (row after row, LINE_SLOTS
// each) to out.
void lines_file_text(std::string* out, const line_slot* store, int rows);
