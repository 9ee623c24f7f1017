/*
 * Defines the display's texture ids, all zero until they are loaded.
 */
#include "game/hud.h"

texture_id hud_textures[HUD_TEXTURES] = {};

void hud_draw_race(int slot) {}

void hud_draw_overlay(int slot) {}
