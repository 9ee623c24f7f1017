// Input events: every key, character, mouse button, device button and close
// request reaches the game as a code, a pressed flag and a time stamp, queued
// in a 256-entry ring inside the window record.
#pragma once
#include <cstdint>

struct window;

// Event codes.
enum : uint32_t {
    // 0x00..0xFF: a typed character, posted as a press only.
    EV_KEY_BASE = 0x1000,     // + scan code 0x000..0x1FF
    EV_KEY_EXTENDED = 0x100,  // part of the scan code of an extended key
    EV_MOUSE_LEFT = 0x2000,
    EV_MOUSE_MIDDLE = 0x2001,
    EV_MOUSE_RIGHT = 0x2002,
    EV_CLOSE = 0xDEAD,             // the user asked to close the window
    EV_DEVICE_MASK = 0xFFFF0000u,  // device id (bits 16..30) of a device button
    EV_RELEASED = 0x80000000u,     // stored with a release inside the ring only
};

enum { EVENT_RING_SIZE = 256 };

struct event_ring {
    uint32_t head;
    uint32_t count;                   // 0..256
    uint32_t codes[EVENT_RING_SIZE];  // a release is stored as code | EV_RELEASED
    int32_t seconds[EVENT_RING_SIZE];
    int32_t microseconds[EVENT_RING_SIZE];
};

// The ring itself, without locking (callers hold the event mutex).
// A push into a full ring drops the event.
void truv_evq_push(event_ring* ring, uint32_t code, int pressed, int seconds, int microseconds);
// 1 and the oldest event, 0 when empty. Any of the outputs may be null.
int truv_evq_pop(event_ring* ring, uint32_t* code, int* pressed, int* seconds, int* microseconds);
// As truv_evq_pop, but only when the oldest event is stamped no later than
// (seconds, microseconds); a later one stays queued.
int truv_evq_pop_until(event_ring* ring, uint32_t* code, int* pressed, int seconds, int microseconds);

// Pushes an event under the window's event mutex.
void truv_event_post_at(window* w, uint32_t code, int pressed, int seconds, int microseconds);
// The same, stamped with the clock now.
void truv_event_post(window* w, uint32_t code, int pressed);

// The fetches pump the window's messages first and, when nothing is queued,
// poll the watched input devices once and look again.
int truv_event_next(window* w, uint32_t* code, int* pressed);
int truv_event_next_timed(window* w, uint32_t* code, int* pressed, int* seconds, int* microseconds);
int truv_event_next_until(window* w, uint32_t* code, int* pressed, int seconds, int microseconds);
