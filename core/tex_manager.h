// Textures and CPU-side pictures by file name, cached so that anything may
// ask for a texture as often as it likes. The kind of file is told by its
// first word: PPM, Z6/Z7, PNG, "ANIM1" animations or "LINK" aliases. Wrap
// hints in the name ("-repeat.", "-hrepeat.", "-vrepeat.") choose repeating,
// a leading "!" loads without the texture detail reduction.
//
// Entries are stamped with the generation that last used them; 0 means
// loaded before the first track and kept for the whole run. After a track
// change tex_purge drops what the new track did not ask for.
#pragma once

#include "core/tex_upload.h"

// Raised by the race set-up before it loads a new track.
extern int tex_generation;

// The texture of that name, loaded on first use; 0 when it cannot be loaded.
texture_id tex_load(const char* name);

// The picture of that name as an RGBA chain, fitted to power-of-two sides
// and reduced by the detail setting. The pixels belong to the cache and stay
// valid until the purge that removes them. 1, or 0 with the outputs
// untouched.
int tex_load_image(const char* name, unsigned char** pixels, int* width, int* height);

// The cached name of a texture (without "!", after alias replacement), or
// null.
const char* tex_name(texture_id id);

// The info text of a PNG texture, or null.
const char* tex_info(texture_id id);

// The cached name of the picture holding exactly these pixels, or null.
const char* tex_image_name(const unsigned char* pixels);

// Advances every running animation to the tick (1/128 s) and re-uploads
// frames that changed; the last changed texture stays bound.
void tex_anim_update(int tick);

// (Re)starts the animation of that texture at the tick.
void tex_anim_start(texture_id id, int tick);

// Pauses the animation of that texture; it keeps its frame.
void tex_anim_stop(texture_id id);

// Releases textures and pictures stamped neither 0 nor with the current
// generation, and the animations whose texture went with them.
void tex_purge();
