/*
 * Holds the hook table, empty until filled, and null-checks loading-progress calls.
 */
#include "game/race/race_hooks.h"

race_hooks g_race_hooks = {};

void race_loading_progress(const char* text)
{
    if (g_race_hooks.loading_progress)
        g_race_hooks.loading_progress(text);
}
