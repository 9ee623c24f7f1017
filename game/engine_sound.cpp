#include "game/engine_sound.h"

void engine_sound_synthesize(rider* r, int slot, float volume)
{
}

int engine_sound_playing(int slot)
{
    return 0;
}

void engine_sound_free(int slot)
{
}

void engine_sound_free_cache()
{
}
