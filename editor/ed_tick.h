// The editor's work of one game step: hover, panning, slider drags and the
// drag of the current mode (brush cadence, handles, gates, billboard
// painting, statues, tiles, decals).
#pragma once

void ed_tick();
