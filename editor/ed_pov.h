// The track as a POV-Ray scene: statue meshes, statues, billboards and the
// ground as a height field, written to the track folder's "track.pov".
#pragma once

struct stream;

// 1 when "track.pov" was written whole, 0 otherwise.
int ed_export_pov();
void ed_pov_identifier(stream* s, const char* file_name);
