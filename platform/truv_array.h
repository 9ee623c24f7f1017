// The program-wide growable array: elements copied in by value, capacity
// starting at 16 and doubling when full (never 0).
#pragma once

struct growable_array {
    void* data;
    int capacity;      // elements
    int count;         // elements
    int element_size;  // bytes
};

// Makes an empty array of capacity 16; 0 when memory ran out.
int truv_array_init(growable_array* array, int element_size);

// 1, or 0 when memory ran out (the array is then unchanged). Appends a copy of
// the element, or a zero-filled one for null.
int truv_array_append(growable_array* array, const void* element);

// Removes element i (i < count), moving the later ones down a place, so the
// order stays.
void truv_array_remove(growable_array* array, int i);

// Frees the data and leaves the array without storage (capacity 0).
void truv_array_free(growable_array* array);

// The element at index i (no range check; callers keep i < count).
inline void* truv_array_at(const growable_array* array, int i)
{
    return static_cast<char*>(array->data) + (long)i * array->element_size;
}
