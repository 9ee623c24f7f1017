// The bike setup menus: what only the tests reach.
#pragma once

// Where the Stability row spreads a new whole value over the advanced
// settings (setup_apply_stability; tests put their own).
extern int (*menu_setup_apply_stability)(int stability);
