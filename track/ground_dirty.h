// Flags ground textures for redraw after the shading under them changed or a
// decal over them came or went. Nothing is redrawn here: the compositor later
// composes what is flagged, oldest stamp first.
//
// In the software texture mode the blocks and the clip-window tiles over the
// area get the current frame_stamp; in the GL modes only the low-detail
// textures over it get their lowdetail_dirty bit (bit k of byte k / 8 for
// texture k, lowest bit first), and their rebuild flags what lies on them. A
// stamp goes only into an entry that holds 0, so an entry keeps the stamp of
// its first flagging until it is redrawn; a block not built yet (-1) stays so.
#pragma once

#include "track/terrain.h"

// Flags the textures over the inclusive cell rectangle x0..x1 by z0..z1.
void ground_mark_dirty(terrain* t, int x0, int z0, int x1, int z1);

// Flags the blocks and clip tiles under decal `index` of decal_list, in every
// texture mode: decals are composed into those, not into low-detail textures.
void ground_mark_decal_dirty(terrain* t, int index);

// Flags the blocks and clip tiles over the inclusive cell rectangle, in
// every texture mode (the rebuild of a low-detail texture flags what lies on
// it so).
void ground_mark_textures(terrain* t, int x0, int z0, int x1, int z1);
