// The racing-line files of a track, one per robot skill.
#pragma once

// Writes the loaded track's racing-line store under the file name when
// learning is on (its body comes later).
void lines_write_file(const char* name);
