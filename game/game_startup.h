// The program from start to end: start-up in its fixed order (file layer
// and log, data checks, lists, configuration, command line, window, audio,
// first frame, bindings, physics world, a race named on the command line),
// the main loop, and the shutdown that undoes it in its own order. SIGINT
// and SIGTERM end the loop like the quit screen does.
#pragma once

// The detail settings from the configuration's values, before the options
// override them.
void game_derive_settings();

// The whole program; the exit status.
int game_main(int argc, char** argv);
