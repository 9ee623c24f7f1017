// White space and numbers inside lines of the track's text files, read the
// same on every machine: C locale, '.' as the decimal point, and nothing that
// is not a finite number.
#pragma once

// White space in these files: ' ', '\t', '\n', '\v', '\f' and '\r', whatever
// the process locale is.
bool track_is_space(char c);

// The first character of the text that is not white space.
const char* track_skip_space(const char* text);

// Skips leading white space and reads one decimal real number (optional sign,
// digits with at most one '.', optional exponent). Returns the characters
// taken, white space included, or 0 when there is no number or it is not
// finite as a float; *value is then 0.
int track_scan_float(const char* text, float* value);

// Reads up to `count` numbers separated by white space, stopping at the first
// one that does not read; returns how many were read. *end, when given, is
// set just past the last number read.
int track_scan_floats(const char* text, float* values, int count, const char** end = nullptr);
