/*
 * Defines the shared hook table, zero-initialised so each entry starts empty.
 */
#include "core/core_hooks.h"

core_hooks g_core_hooks = {};
