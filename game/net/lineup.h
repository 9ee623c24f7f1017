// What a line-up holds: a code for each of its 160 slots, as the server's
// race start and race_start read them.
#pragma once

#include <cstdint>

enum lineup_code : int32_t {
    LINEUP_EMPTY = 0,
    LINEUP_HUMAN = 1,
    LINEUP_ROBOT = 2,
    LINEUP_ROBOT_2STROKE = 3,
    LINEUP_ROBOT_4STROKE = 4,
    LINEUP_REMOTE = 5,
    // 1000 + n: the robot whose plate number is n (series entrants).
    LINEUP_PLATE_BASE = 1000,
};

const int LINEUP_SLOTS = 160;
