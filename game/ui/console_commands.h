// The console's commands: display switches, camera keyframes, named setups
// and demos, the track information file, files to the server, engine pipes.
// A command word matches exactly, as a prefix of what was typed, or as a
// whole word; the text right after it is its arguments.
//
// Typed text is only ever data: it is never a format, a name given to a
// setup or demo stays inside "@setups/" or "@demos/", and numbers are read
// in the C locale with anything non-finite taken as no number.
#pragma once

// Runs the command line without its leading '/' or '\'; 1 when it was
// handled, 0 when no command matched or the command refused it.
int console_run_command(const char* command);
