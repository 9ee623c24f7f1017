// The race's riders to and from the demos, one tick at a time: race start
// records and plays a race's first frames through these, the race step
// every later one.
#pragma once

// Appends the tick's frames of the recorded riders to the demo being
// written: offline every local and robot rider in slot order, online what
// the network gave.
void race_record_demo_frames();

// Gives each demo rider its next frame from the demo being played, and its
// engine sound as heard or silenced when the demo has run out; frames of
// riders without a slot are read past.
void race_play_demo_frames();
