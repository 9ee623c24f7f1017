// The race server's command texts, which reach the client in its reliable
// messages: the arcade aids switched off, the off-course bias and scale, the
// crash-recovery (knockout) table, and the answers to a file offer.
#pragma once

#include "game/net/net_msg.h"

#include <cstdint>

enum net_command_kind {
    NET_CMD_NONE = 0,
    NET_CMD_NO_ARCADE,
    NET_CMD_OFF_COURSE_BIAS,
    NET_CMD_OFF_COURSE_SCALE,
    NET_CMD_KNOCKOUT,
    NET_CMD_SEND_READY,
    NET_CMD_SEND_DENIED,
};
struct net_command {
    int kind;
    float value;  // bias or scale, always finite
    int32_t knockout[NET_KNOCKOUT_ENTRIES];
};
// Reads one server command text; the first form that matches wins, anything
// else (a non-finite number included) is NET_CMD_NONE. Knockout numbers are
// kept within the range that a down time of 512 steps plus the number can
// hold.
int net_parse_command(const char* text, net_command* out);
