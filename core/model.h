// Models (".zm"): the triangle meshes of bikes, riders, gear, track objects
// and statues. A file gives a chain of meshes linked by `next`; a model with
// levels of detail ("_lod<n>" siblings of its file) is a chain of such mesh
// chains linked by `next_lod`. Loaded models are cached by name and stamped
// with a generation so that a track change can purge what it no longer uses.
// Drawing is in core/model_draw.h.
#pragma once

// Shininess values with a meaning of their own.
const float MODEL_SHININESS_ENV = -1.0f;       // drawn by the environment pass
const float MODEL_SHININESS_SELF_LIT = -2.0f;  // colour becomes light 0's ambient

// One mesh: one allocation holding this header, then its arrays in the order
// below, then the triangles and a copy of the file path.
struct model {
    char* name;             // file path the mesh was loaded from
    model* next;            // next mesh of the same file
    int generation;         // cache stamp (first mesh of a cached model)
    int env_pass;           // shininess -1; on the first mesh: any mesh of the file
    unsigned display_list;  // 0 = drawn directly every time
    int vertex_count;       // V
    int triangle_count;     // T
    int bone_count;         // B, 0 unskinned
    float color[4];         // r, g, b; alpha 1 unless shininess < 0
    float shininess;
    float* positions;    // 3 per vertex; 2V when skinned (result, then bind pose)
    float* normals;      // likewise
    float* tangents;     // likewise
    float* texcoords;    // u, 1 - v
    float* weights;      // 4 per vertex, skinned only (sum 1)
    int* bone_indices;   // 4 per vertex, skinned only
    int* triangles;      // 3 vertex indexes per triangle
    float lod_distance;  // 0 on the base; 2^n on the "_lod<n>" level
    model* next_lod;     // next level, ascending distance
    float bound[4];      // sphere round every vertex (as last skinned): centre, radius; radius 0: none
};

// Bumped with the texture generation before a new track loads.
extern int model_generation;

// The cached or newly loaded model with its levels of detail, or null.
model* model_get(const char* name);

// A new mesh chain, not cached, or null.
model* model_load(const char* path);

struct stream;
// One mesh block from the stream (bone count from the file header), or null
// when the block cannot be read completely or its counts are out of range.
model* model_read_mesh(stream* s, const char* path, int bone_count);

void model_compute_tangents(model* mesh);
// The sphere round the mesh's vertices as they are now (as loaded, or as
// last skinned), into `bound`.
void model_compute_bound(model* mesh);
const char* model_name(const model* m);

// 1 when the reflections setting is on and the model has environment meshes.
int model_has_env_pass(const model* m);

// Releases cached models stamped neither 0 nor model_generation.
void model_purge();

// Releases a mesh chain and its display lists.
void model_free_meshes(model* mesh);

// Releases a level-of-detail chain, each level's meshes included.
void model_free_lods(model* m);

// Releases every cached model, whatever its stamp, and empties the cache.
void model_free_all();
