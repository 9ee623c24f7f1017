// Rider and bike asset names. A texture variant is a picture named by a
// fixed prefix ("rider_body-", "rider_head-", "wheels-", a bike's own)
// followed by the variant's name; the models and maps of a variant are found
// by deriving their names from the chosen picture's name.
#pragma once

struct growable_array;
struct model;

// Refills the two parallel arrays (of const char*) with the variants of the
// prefix: entry 0 is (null, "default"), then interned "@" paths and names.
void tex_list_variants(growable_array* paths, growable_array* names, const char* prefix);

// New strings (mem_alloc, the caller frees them), or null.
char* str_replace_suffix(const char* text, const char* suffix, const char* new_suffix);
// The path with the source's "-<variant>" part put before the new extension.
char* str_variant_path(const char* path, const char* source, const char* extension);

// The model of the variant the source names, without falling back to the
// plain model once a variant path could be formed; null when missing.
model* model_load_variant(const char* path, const char* source, int warn);

// "_norm" / "_spec" maps of the first name, else of the second; 0 when the
// shaders are off or none loads.
unsigned tex_load_normal_map(const char* first, const char* second);
unsigned tex_load_spec_map(const char* first, const char* second);
