// What the heads-up display reads from the race for the slot or entry at
// hand: the rider in a slot, the running order's count and a slot's place in
// it, laps completed, the best lap, the gap to the rider ahead, the warning
// for faster riders about to lap, and a time split into its digits.
#pragma once

#include <cstdint>

struct order_entry;
struct rider;

// The rider in the slot, null for an empty slot or one out of range.
rider* hud_slot_rider(int slot);

// The running order's count, within 0 .. RIDER_SLOTS.
int hud_order_count();

// Laps completed with c gates passed (0 on a course without laps).
int32_t hud_laps_of(int32_t c);

// The slot's index in the running order, the order's count when absent.
int hud_position(int slot);

// The best lap number (2 .. laps completed, the smallest nonzero time), 0
// when at most one lap is completed.
int32_t hud_best_lap(const rider* r);

// Ticks between the entry at position i of the order and the one ahead of
// it (the second for the leader), at the last gate both have passed:
// negative for a chaser, positive for the leader, 0 when it cannot be told.
int32_t hud_gap_ticks(const order_entry* order, int count, int i);

// The warning bar's text for the viewed slot: " PLATE (seconds) " for each
// rider ahead who is up to 3 s behind on the track and about to lap it;
// empty when none. At most size - 1 characters.
void hud_lapping_warning(int slot, char* out, int size);

struct hud_time {
    int minutes, seconds, tenths, thousandths;
};
hud_time hud_split_time(double seconds);
