// The on-screen message lines. Every player-facing message goes through
// msg_print, which also writes it to the log.
#pragma once

#include "platform/truv_log.h"

const int MSG_RING_LINES = 1000;
const int MSG_LINE_BYTES = 128;

struct message_ring {
    char lines[MSG_RING_LINES][MSG_LINE_BYTES];  // NUL-terminated, at most 127 characters
    int next;                                    // slot of the next message, wraps from 999 to 0
    int visible;                                 // newest lines on screen, 0..the "message_lines" setting
    double expiry;                               // game_time at which the oldest visible line goes
};

extern message_ring msg_ring;

// Logs the text and stores its first 127 characters as the newest line.
// Returns the visible line count afterwards.
int msg_print(const char* text);

// msg_print of a formatted text of at most 1023 characters (longer ones are
// cut there): callers bound each %s with a precision.
int msg_printf(const char* format, ...) TRUV_PRINTF(1, 2);

// How many messages have been shown since the start: a reader compares two
// counts to tell whether reading a file had anything to say about it.
unsigned msg_print_count();

// Empties every line (the main program, before the first frame).
void msg_clear_all();

// Once per frame: past the expiry, one more line ages out and the next goes
// five seconds later.
void msg_age_lines();
