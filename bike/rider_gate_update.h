// The gate update of one rider, run once per race tick right after its
// physics step: it detects the timing gates the front wheel passes and
// fills the gate record, records the line a human rider rides and offers
// it to the line store once it can be judged, credits or blames the lines
// a robot rode, settles laps and the finish, and asks the race results to
// be brought up to date after every counted gate.
#pragma once

struct rider;

void rider_update_gates(rider* r);
