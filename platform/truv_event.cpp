#include "platform/truv_event.h"

#include "platform/host/host_window.h"
#include "platform/truv_clock.h"
#include "platform/truv_devices.h"
#include "platform/truv_mutex.h"
#include "platform/truv_window.h"

void truv_evq_push(event_ring* ring, uint32_t code, int pressed, int seconds, int microseconds)
{
    if (ring->count >= EVENT_RING_SIZE)
        return;
    uint32_t slot = (ring->head + ring->count) % EVENT_RING_SIZE;
    ring->codes[slot] = pressed ? code : (code | EV_RELEASED);
    ring->seconds[slot] = seconds;
    ring->microseconds[slot] = microseconds;
    ring->count++;
}

int truv_evq_pop(event_ring* ring, uint32_t* code, int* pressed, int* seconds, int* microseconds)
{
    if (ring->count == 0)
        return 0;
    uint32_t slot = ring->head;
    uint32_t stored = ring->codes[slot];
    if (code)
        *code = stored & ~uint32_t(EV_RELEASED);
    if (pressed)
        *pressed = (stored & EV_RELEASED) ? 0 : 1;
    if (seconds)
        *seconds = ring->seconds[slot];
    if (microseconds)
        *microseconds = ring->microseconds[slot];
    ring->head = (ring->head + 1) % EVENT_RING_SIZE;
    ring->count--;
    return 1;
}

int truv_evq_pop_until(event_ring* ring, uint32_t* code, int* pressed, int seconds, int microseconds)
{
    if (ring->count == 0)
        return 0;
    uint32_t slot = ring->head;
    if (truv_time_diff_seconds(seconds, microseconds, ring->seconds[slot], ring->microseconds[slot]) < 0)
        return 0;
    return truv_evq_pop(ring, code, pressed, nullptr, nullptr);
}

void truv_event_post_at(window* w, uint32_t code, int pressed, int seconds, int microseconds)
{
    // The messages before this one have all been handled, the pointer's
    // motion among them: the pointer is where it was when this event
    // happened.
    int x, y;
    host_window_cursor(w->native, &x, &y);
    truv_mutex_lock(w->event_mutex);
    if (w->events.count < EVENT_RING_SIZE) {
        uint32_t slot = (w->events.head + w->events.count) % EVENT_RING_SIZE;
        w->event_pointer[slot][0] = x;
        w->event_pointer[slot][1] = y;
        w->event_pointed[slot] = 1;
    }
    truv_evq_push(&w->events, code, pressed, seconds, microseconds);
    truv_mutex_unlock(w->event_mutex);
}

void truv_event_post(window* w, uint32_t code, int pressed)
{
    int s, u;
    truv_clock(&s, &u);
    truv_event_post_at(w, code, pressed, s, u);
}

namespace {

// Under the event mutex: pops, and keeps where the pointer was for the event
// taken.
template <class Pop>
int pop_noting(window* w, Pop pop)
{
    truv_mutex_lock(w->event_mutex);
    uint32_t slot = w->events.head;
    int got = pop(&w->events);
    w->event_in_hand = got && w->event_pointed[slot];
    if (w->event_in_hand) {
        w->pointer_in_hand[0] = w->event_pointer[slot][0];
        w->pointer_in_hand[1] = w->event_pointer[slot][1];
    }
    // A device's button pushed into this slot later notes no pointer.
    if (got)
        w->event_pointed[slot] = 0;
    truv_mutex_unlock(w->event_mutex);
    return got;
}

// One fetch: pump, try the ring, and when it is empty let the watched devices
// post what they have and try once more.
template <class Pop>
int fetch(window* w, Pop pop)
{
    truv_pump_messages(w);
    if (pop_noting(w, pop))
        return 1;
    truv_devices_poll(w);
    return pop_noting(w, pop);
}

}  // namespace

int truv_event_next(window* w, uint32_t* code, int* pressed)
{
    return fetch(w, [&](event_ring* r) { return truv_evq_pop(r, code, pressed, nullptr, nullptr); });
}

int truv_event_next_timed(window* w, uint32_t* code, int* pressed, int* seconds, int* microseconds)
{
    return fetch(w, [&](event_ring* r) { return truv_evq_pop(r, code, pressed, seconds, microseconds); });
}

int truv_event_next_until(window* w, uint32_t* code, int* pressed, int seconds, int microseconds)
{
    return fetch(w, [&](event_ring* r) { return truv_evq_pop_until(r, code, pressed, seconds, microseconds); });
}
