/*
 * Defines the shared hook table, with every entry empty at first.
 */
#include "game/net/net_hooks.h"

net_hooks g_net_hooks = {};
