/*
 * Gives the client's shared state its starting values: offline, with no host, password, lag or
 * loss.
 */
#include "game/net_client.h"

int32_t net_socket = -1;
const char* net_connect_host = nullptr;
const char* net_password = nullptr;
int32_t net_own_gate = 160;
int32_t net_tick_estimate = 0;
double net_fake_lag = 0.0;
int32_t net_fake_loss = 0;
int32_t no_arcade = 0;

void net_client_step() {}

void net_disconnect() {}
