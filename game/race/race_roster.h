// The robots a line-up draws from: 80 rows, plates "20" to "99", each with
// its personality, bike and look, and the order race start takes them in.
#pragma once

#include <cstdint>

const int ROBOT_ROSTER_ROWS = 80;
struct robot_roster_row {
    char plate[3];
    const char* personality;
    const char* bike;
    // Texture variant numbers, 0 = the bike's default: riding gear, helmet,
    // bike graphics, wheel graphics.
    int8_t gear, helmet, graphics, wheels;
};
extern const robot_roster_row robot_roster[ROBOT_ROSTER_ROWS];

// The texture of a roster row's variant: "@rider_body-alt1.png" and the
// like, the bike's own texture with "-alt<n>" for bike graphics; an empty
// text for none. `which` is 0 gear, 1 helmet, 2 bike graphics, 3 wheels.
void race_roster_texture(char* out, int size, const robot_roster_row& row, int which);

// The roster rows in a shuffled order, from the random generator as it
// stands: every row moves.
void race_roster_shuffle(int order[ROBOT_ROSTER_ROWS]);

// The row a robot line-up code takes at position `used` of the shuffled
// order. A 2-stroke or 4-stroke code first brings forward the row nearest
// the end whose bike is a "125" or a "250", a series code the row whose
// plate is `plate`; without a match the row at `used` as it stands.
const robot_roster_row& race_roster_pick(int order[ROBOT_ROSTER_ROWS], int used, int32_t code, const char* plate);
