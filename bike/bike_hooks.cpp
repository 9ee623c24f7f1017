/*
 * Holds the single hook table, constant-initialised so that its entries start null.
 */
#include "bike/bike_hooks.h"

bike_hooks g_bike_hooks = {};
