/*
 * Supplies the robots of a line-up from a fixed table in which each plate appears once. A caller
 * shuffles an index array, then picks with `used` counting up from 0; a pick may first swap a
 * wanted row into that position. Positions below `used` are never touched again, so no row comes
 * up twice in a race. The texture names for a picked row are built separately, from its look
 * digits.
 */
#include "game/race/race_roster.h"

#include "bike/bike_info.h"
#include "core/rand.h"
#include "game/net/lineup.h"
#include "game/settings/bike_setup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

// Plates "20" to "99" in row order; the digits of each plate's look are
// riding gear, helmet, bike graphics and wheel graphics (0 = none).
const robot_roster_row robot_roster[ROBOT_ROSTER_ROWS] = {
    {"20", "vexa", "kx125", 1, 1, 0, 0},  {"21", "vexa", "kx125", 2, 2, 0, 0},
    {"22", "vexa", "kx125", 3, 3, 0, 0},  {"23", "vexa", "kx125", 1, 0, 1, 1},
    {"24", "vexa", "kx125", 1, 0, 0, 0},  {"25", "vexa", "yz125", 2, 1, 0, 0},
    {"26", "vexa", "yz125", 3, 2, 0, 0},  {"27", "vexa", "yz125", 1, 2, 1, 1},
    {"28", "vexa", "yz125", 1, 3, 0, 0},  {"29", "vexa", "yz125", 2, 1, 0, 0},
    {"30", "vexa", "cr125", 3, 0, 0, 0},  {"31", "vexa", "cr125", 1, 1, 1, 1},
    {"32", "vexa", "cr125", 1, 2, 0, 0},  {"33", "vexa", "cr125", 2, 3, 0, 0},
    {"34", "vexa", "cr125", 3, 1, 0, 0},  {"35", "vexa", "rm125", 1, 0, 1, 1},
    {"36", "vexa", "rm125", 1, 1, 0, 0},  {"37", "vexa", "rm125", 2, 2, 0, 0},
    {"38", "vexa", "rm125", 3, 3, 0, 0},  {"39", "vexa", "rm125", 0, 1, 0, 0},
    {"40", "orun", "crf250", 1, 1, 0, 0}, {"41", "orun", "crf250", 2, 2, 0, 0},
    {"42", "orun", "crf250", 3, 3, 0, 0}, {"43", "orun", "crf250", 0, 0, 0, 0},
    {"44", "orun", "crf250", 1, 2, 0, 0}, {"45", "orun", "kx250f", 2, 3, 0, 0},
    {"46", "orun", "kx250f", 3, 1, 0, 0}, {"47", "orun", "kx250f", 0, 1, 0, 0},
    {"48", "orun", "kx250f", 1, 3, 0, 0}, {"49", "orun", "kx250f", 2, 1, 0, 0},
    {"50", "orun", "rmz250", 3, 2, 0, 0}, {"51", "orun", "rmz250", 0, 0, 0, 0},
    {"52", "orun", "rmz250", 1, 1, 0, 0}, {"53", "orun", "rmz250", 2, 2, 0, 0},
    {"54", "orun", "yz250f", 3, 3, 0, 0}, {"55", "orun", "yz250f", 0, 1, 0, 0},
    {"56", "orun", "yz250f", 1, 2, 0, 0}, {"57", "orun", "yz250f", 2, 3, 0, 0},
    {"58", "orun", "yz250f", 3, 1, 0, 0}, {"59", "orun", "yz250f_se(2006)", 0, 0, 0, 0},
    {"60", "vexa", "crf250", 1, 3, 0, 0}, {"61", "vexa", "crf250", 2, 1, 0, 0},
    {"62", "vexa", "crf250", 3, 2, 0, 0}, {"63", "vexa", "crf250", 0, 1, 0, 0},
    {"64", "vexa", "crf250", 1, 1, 0, 0}, {"65", "vexa", "kx250f", 2, 2, 0, 0},
    {"66", "vexa", "kx250f", 3, 3, 0, 0}, {"67", "vexa", "kx250f", 0, 0, 0, 0},
    {"68", "vexa", "kx250f", 1, 2, 0, 0}, {"69", "vexa", "kx250f", 2, 3, 0, 0},
    {"70", "vexa", "rmz250", 3, 1, 0, 0}, {"71", "vexa", "rmz250", 0, 1, 0, 0},
    {"72", "vexa", "rmz250", 1, 3, 0, 0}, {"73", "vexa", "rmz250", 2, 1, 0, 0},
    {"74", "vexa", "rmz250", 3, 2, 0, 0}, {"75", "vexa", "yz250f", 0, 0, 0, 0},
    {"76", "vexa", "yz250f", 1, 1, 0, 0}, {"77", "vexa", "yz250f", 2, 2, 0, 0},
    {"78", "vexa", "yz250f", 3, 3, 0, 0}, {"79", "vexa", "yz250f_se(2006)", 0, 0, 0, 0},
    {"80", "tolk", "crf250", 1, 1, 1, 1}, {"81", "tolk", "crf250", 2, 2, 2, 2},
    {"82", "tolk", "crf250", 1, 1, 1, 1}, {"83", "tolk", "crf250", 2, 2, 2, 2},
    {"84", "tolk", "crf250", 1, 1, 1, 1}, {"85", "tolk", "kx250f", 1, 1, 1, 1},
    {"86", "tolk", "kx250f", 2, 2, 2, 2}, {"87", "tolk", "kx250f", 1, 1, 1, 1},
    {"88", "tolk", "kx250f", 2, 2, 2, 2}, {"89", "tolk", "kx250f", 1, 1, 1, 1},
    {"90", "tolk", "yz250f", 1, 1, 1, 1}, {"91", "tolk", "yz250f", 2, 2, 2, 2},
    {"92", "tolk", "yz250f", 1, 1, 1, 1}, {"93", "tolk", "yz250f", 2, 2, 2, 2},
    {"94", "tolk", "yz250f", 1, 1, 1, 1}, {"95", "tolk", "rmz250", 1, 1, 1, 1},
    {"96", "tolk", "rmz250", 2, 2, 2, 2}, {"97", "tolk", "rmz250", 1, 1, 1, 1},
    {"98", "tolk", "rmz250", 2, 2, 2, 2}, {"99", "tolk", "rmz250", 1, 1, 1, 1},
};

void race_roster_texture(char* out, int size, const robot_roster_row& row, int which)
{
    // Stays empty when the digit is 0 or no texture is known, so the caller can tell that this
    // part has no alternate look.
    out[0] = 0;
    switch (which) {
    case 0:
        if (row.gear > 0)
            std::snprintf(out, size_t(size), "@rider_body-alt%d.png", row.gear);
        break;
    case 1:
        if (row.helmet > 0)
            std::snprintf(out, size_t(size), "@rider_head-alt%d.png", row.helmet);
        break;
    case 2:
        if (row.graphics > 0) {
            // The table's bike name goes through bike_alias before the lookup; an unknown bike, or
            // one without a texture file, leaves the name empty.
            const bike_info* b = bike_info_find(bike_alias(row.bike));
            if (b && b->bike_texture_file) {
                std::string t = b->bike_texture_file;
                // The suffix goes before the last dot: "@frame.png" with graphics 2 becomes
                // "@frame-alt2.png". Without a dot, rfind gives npos, substr keeps the whole name
                // and the suffix ends it.
                size_t dot = t.rfind('.');
                std::string ext = dot == std::string::npos ? "" : t.substr(dot);
                t = t.substr(0, dot);
                std::snprintf(out, size_t(size), "%s-alt%d%s", t.c_str(), row.graphics, ext.c_str());
            }
        }
        break;
    default:
        if (row.wheels > 0)
            std::snprintf(out, size_t(size), "@wheels-alt%d.png", row.wheels);
        break;
    }
}

namespace {

// Finds a roster row from position `used` + 1 up by the test and swaps it
// into position `used`; searched from the end as the shuffle left it.
template <typename test_fn>
void bring_forward(int* order, int used, test_fn test)
{
    // Position `used` itself is not tested: if it already fits, it is still replaced when a later
    // row fits too, and stays when none does. Swapping rather than overwriting keeps the array a
    // permutation, so the displaced row can still be picked later.
    for (int i = ROBOT_ROSTER_ROWS - 1; i > used; i--) {
        if (test(robot_roster[order[i]])) {
            std::swap(order[i], order[used]);
            return;
        }
    }
}

}  // namespace

void race_roster_shuffle(int order[ROBOT_ROSTER_ROWS])
{
    for (int i = 0; i < ROBOT_ROSTER_ROWS; i++)
        order[i] = i;
    for (int i = ROBOT_ROSTER_ROWS - 1; i >= 1; i--) {
        // j is below i, never equal to it, so every swap moves two different entries and no row
        // ends at the index it started from. At i = 1 the only choice is 0.
        int j = int((rand_next() >> 16) % uint32_t(i));
        std::swap(order[i], order[j]);
    }
}

// `used` must be below ROBOT_ROSTER_ROWS and is not advanced here; that is up to the caller. The
// result refers to the constant table, so it stays valid when the order changes.
const robot_roster_row& race_roster_pick(int order[ROBOT_ROSTER_ROWS], int used, int32_t code, const char* plate)
{
    if (code == LINEUP_ROBOT_2STROKE || code == LINEUP_ROBOT_4STROKE) {
        // The class is read from the bike's name: "125" is found in "kx125", "250" in
        // "yz250f_se(2006)". Only the 20 rows with plates 20 to 39 are 125s; once they are used
        // up, the search finds nothing and the row at `used` is returned whatever its class.
        const char* needle = code == LINEUP_ROBOT_2STROKE ? "125" : "250";
        bring_forward(order, used,
                      [&](const robot_roster_row& row) { return std::strstr(row.bike, needle) != nullptr; });
    } else if (code >= LINEUP_PLATE_BASE) {
        // The plate is compared as text and has to be a valid string for these codes; the other
        // codes never read it. A plate that is not in the table, or already picked, also falls
        // back to the row at `used`.
        bring_forward(order, used, [&](const robot_roster_row& row) { return std::strcmp(row.plate, plate) == 0; });
    }
    return robot_roster[order[used]];
}
