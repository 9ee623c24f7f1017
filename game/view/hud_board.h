// The results board of the heads-up display: once the leader has finished,
// the unofficial and then the final results (position, plate, laps, gap,
// best lap), the total race time and a red line for each rider penalised for
// cutting the track. It is laid out in the widget kit's text frame.
#pragma once

struct order_entry;

// The results board at the text frame's top left; false when it is not
// shown.
bool hud_draw_results_board(int slot);

// The results board's red line for a penalised entry ("PLATE penalized
// [laps] seconds for cutting track"): 1 with the line when the entry's
// tick is later than its rider's real last gate, else 0.
int hud_penalty_text(const order_entry* e, char* out, int size);
