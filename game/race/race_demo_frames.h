// The race's riders into the demo being recorded, one tick at a time: race
// start records a race's first frames through it, the race step every
// later one. (Playing a demo back is the demo's own demo_play_row.)
#pragma once

// Appends the tick's frames of the recorded riders to the demo being
// written: offline every local and robot rider in slot order, online what
// the network gave.
void race_record_demo_frames();
