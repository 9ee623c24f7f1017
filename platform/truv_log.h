// The diagnostic log: one time-stamped line per call, in the file that
// TRUV_LOGFILE names (or that the first, configuring message names).
#pragma once

#if defined(__GNUC__)
#define TRUV_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define TRUV_PRINTF(a, b)
#endif

// Appends one line. Callers pass whole lines ending in "\n". A null format
// closes the log. A first message beginning "TRUV_LOGFILE=" names the file
// (the rest of the text is taken literally, never as a format) and is not
// written. A message starting with the character 0x13 is a command: "FLUSH" or
// "NOFLUSH" after it switch flushing every line on or off.
void truv_log(const char* format, ...) TRUV_PRINTF(1, 2);

// Closes the log if open. Once the first message has opened the log (or found
// none configured), nothing reopens it for the rest of the run.
void truv_log_close();

// Writes the line prefix "[h:mm:ss.cc] " of a time value into out (at least
// 64 bytes).
void truv_log_stamp(char* out, int seconds, int microseconds);

// Logs "Error: %s\n" and keeps the text (the caller's pointer) as the last error.
void truv_log_error(const char* text);

// The last text given to truv_log_error, "Unknown" before any.
const char* truv_last_error();
