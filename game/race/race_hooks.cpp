#include "game/race/race_hooks.h"

race_hooks g_race_hooks = {};
