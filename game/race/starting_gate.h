// The starting gate's pieces: raised for a race, falling at the drop, and
// lying as placed where no step will move them.
#pragma once

// Every piece at lift 1 for the race about to run, posed raised, or lying
// as placed when `raised` is 0 (a time trial, an online race until its
// first step).
void starting_gate_set(int raised);

// One race step of the gate: until 10 s after the drop (127 steps later in
// an online warm-up), each piece still up falls by 8 lifts a second, except
// while a rider touches it at this very tick within 16 steps of the drop.
void starting_gate_lower();
