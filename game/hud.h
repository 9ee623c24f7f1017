// The heads-up display over the race view.
#pragma once

#include "core/tex_upload.h"

// "!@tach.png", "!@shifter.png", "!@pitboard.png" and the loading screen's
// "!@title.png", loaded in the first frame.
enum { HUD_TACH, HUD_SHIFTER, HUD_PITBOARD, HUD_TITLE, HUD_TEXTURES };
extern texture_id hud_textures[HUD_TEXTURES];

// The race display of the viewed slot (its body comes later).
void hud_draw_race(int slot);

// The overlay lines over every view (its body comes later).
void hud_draw_overlay(int slot);
