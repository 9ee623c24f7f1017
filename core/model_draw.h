// Model drawing: level-of-detail choice by the distance from the frame's eye,
// materials per mesh, skinning and environment coordinates on the processor
// when the shader programs are off, display list, vertex array or immediate
// drawing, triangle outlines for the editor, and the POV-Ray mesh writer for
// the editor's track export. Callers load the model transform, textures and
// shader slot first.
#pragma once

struct model;
struct stream;

// Meshes drawn since the scene last zeroed these (heads-up statistics).
extern int model_vertices_drawn;
extern int model_triangles_drawn;

// The lit meshes of the level chosen for `position`; `eye` and `rotation`
// (row-major 3x3) only matter to the environment pass.
void model_draw_skinned(model* m, const float* eye, const float* position, const float* rotation,
                        const float* bone_centres, const float* bone_translations, const float* bone_rotations,
                        int bone_count);
void model_draw(model* m, const float* eye, const float* position, const float* rotation);

// Only the environment meshes (shininess -1) of the chosen level.
void model_draw_env_skinned(model* m, const float* eye, const float* position, const float* rotation,
                            const float* bone_centres, const float* bone_translations, const float* bone_rotations,
                            int bone_count);
void model_draw_env(model* m, const float* eye, const float* position, const float* rotation);

// The level of detail drawn for a model at `position` (scene_eye, lod_bias
// and lod_scale of the settings).
model* model_choose_lod(model* m, const float* position);

void model_draw_arrays(model* mesh);
void model_draw_immediate(model* mesh);
// One mesh without materials: list, else immediate or arrays; counted.
void model_draw_plain(model* mesh);

// Skins one mesh on the processor from its bind pose, its bound following the
// skinned vertices; nothing with shaders on or when the count differs from the
// mesh's. 1 when it skinned.
int model_skin(model* mesh, const float* centres, const float* translations, const float* rotations, int bone_count);

// Reflection texture coordinates of an environment mesh, written into its
// texcoords (the processor path of the environment pass).
void model_env_coords(model* mesh, const float* eye, const float* position, const float* rotation);

void model_draw_outline(model* mesh);

// One mesh as a POV-Ray "mesh2" object, untransformed.
void model_write_pov(model* mesh, stream* s);
