// The game's own bitmap glyphs: 5 x 7 cells for the printable ASCII
// characters, drawn for this game. The font pictures are rendered from them.
#pragma once

const int GLYPH_COLUMNS = 5;
const int GLYPH_ROWS = 7;

// The seven rows of a character from '!' to '~' ('#' = ink, '.' = blank),
// or null for any other character.
const char* const* glyph_rows(char c);

// Leftmost and rightmost inked column (0..4); both -1 for a blank glyph.
void glyph_ink_columns(char c, int* first, int* last);
