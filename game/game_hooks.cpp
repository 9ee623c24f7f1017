/*
 * Holds the one hook table, zeroed so that each entry starts empty.
 */
#include "game/game_hooks.h"

game_hooks g_game_hooks = {};
