// The race-server client: the connection wanted and the state the rest of
// the game reads of it. Offline is net_socket == -1.
#pragma once

#include <cstdint>

extern int32_t net_socket;            // -1 = offline
extern const char* net_connect_host;  // "host[:port]" to connect to, null = none wanted
extern const char* net_password;      // null = none
extern int32_t net_own_gate;          // 160 = no place in the race (warm-up)
extern int32_t net_tick_estimate;     // the server's tick as we estimate it, 0 before the first
extern double net_fake_lag;           // seconds, 0..1
extern int32_t net_fake_loss;         // percent, 0..100
// Set by the server's "no_arcade" command: the arcade aids stay off.
extern int32_t no_arcade;

// The client's work of one step (its body comes later).
void net_client_step();

// Leaves the server, when connected (its body comes later).
void net_disconnect();
