// Keyboard codes: SDL's scan codes to the PC set-1 codes the game binds
// (0x100 marks an extended key), and the key-name table for 0x000..0x1FF.
#pragma once

// The set-1 code of an SDL scan code, or -1 when the key has none.
int host_keymap_set1(int sdl_scancode);

// The name of a set-1 code 0x000..0x1FF, "" when it has none.
const char* host_keymap_name(int set1_code);
