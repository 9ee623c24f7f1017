// Shader programs in eight numbered slots; slot 0 is the fixed-function
// pipeline. Built once at start-up; drawing code selects a slot before it
// draws. When a build fails everything is drawn fixed-function.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

enum {
    SHADER_FIXED = 0,
    SHADER_LIT = 1,
    SHADER_ENV = 2,
    SHADER_NORM_LIT = 3,
    SHADER_NORM_ENV = 4,
    SHADER_NORM_SPEC_LIT = 5,
    SHADER_TERRAIN_NORMALS = 6,
    SHADER_TERRAIN = 7,
};

enum { SHADER_MAX_BONES = 10 };

// 1 when all seven programs were built; 0 when the driver lacks vertex or
// fragment shaders or any build failed (every object is then deleted).
int shader_build_all();

// Builds one program from its two sources; the handles are stored through
// the out pointers as soon as they exist. On failure every object of every
// slot is deleted (the new ones included) and the result is 0.
int shader_build(GLhandleARB* program, GLhandleARB* vertex_shader, GLhandleARB* fragment_shader,
                 const char* vertex_source, const char* fragment_source, const char* name);

// Binds the slot's program unless it is current; slots above 7 are ignored.
void shader_use(int slot);

// Loads the row-by-row 3 x 3 matrix into "envmat" of the two environment
// programs; slot 0 is current afterwards.
void shader_set_env_matrix(const float matrix[9]);

// The skinning uniforms of the current slot (nothing while slot 0 is
// current): count bones, centres and translations three floats each,
// rotations nine floats each (column order, as OpenGL takes them).
void shader_set_bones(int count, const float* centres, const float* translations, const float* rotations);

// Detaches and deletes every object of the eight slots.
void shader_delete_all();

// The program handle of slots 1..7, else 0.
GLhandleARB shader_program(int slot);
