/*
 * Looks up OpenGL functions by name through SDL's loader.
 */
#include "platform/truv_gl_proc.h"

#include <SDL2/SDL.h>

void* truv_gl_proc_address(const char* name)
{
    return SDL_GL_GetProcAddress(name);
}
