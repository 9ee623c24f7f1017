/*
 * Manages a heap block of equal-sized elements that grows on append and does not shrink on
 * removal. Growth may move the block, so element pointers taken earlier must not be used after an
 * append.
 */
#include "platform/truv_array.h"

#include <cstdlib>
#include <cstring>

int truv_array_init(growable_array* array, int element_size)
{
    array->count = 0;
    array->element_size = element_size;
    array->data = std::malloc(size_t(16) * size_t(element_size > 0 ? element_size : 1));
    array->capacity = array->data ? 16 : 0;
    return array->data != nullptr;
}

int truv_array_append(growable_array* array, const void* element)
{
    if (array->element_size <= 0)
        return 0;
    if (array->count >= array->capacity) {
        // Capacity is 0 after a failed init or a free; 8 doubled below gives 16 again, and realloc
        // of null allocates afresh.
        int capacity = array->capacity > 0 ? array->capacity : 8;
        // Keeps the doubled capacity within an int: 0x3fffffff becomes 0x7ffffffe.
        if (capacity > 0x3fffffff)
            return 0;
        size_t bytes = size_t(array->element_size) * size_t(capacity) * 2;
        void* data = std::realloc(array->data, bytes);
        if (!data)
            return 0;
        array->data = data;
        array->capacity = capacity * 2;
    }
    void* slot = truv_array_at(array, array->count);
    if (element)
        std::memcpy(slot, element, size_t(array->element_size));
    else
        std::memset(slot, 0, size_t(array->element_size));
    array->count++;
    return 1;
}

void truv_array_remove(growable_array* array, int i)
{
    char* base = static_cast<char*>(array->data);
    size_t size = size_t(array->element_size);
    // With count 5 and i 1, three elements move down; source and destination can overlap, hence
    // memmove.
    std::memmove(base + size_t(i) * size, base + size_t(i + 1) * size, size_t(array->count - i - 1) * size);
    array->count--;
}

void truv_array_free(growable_array* array)
{
    std::free(array->data);
    array->data = nullptr;
    array->capacity = 0;
    array->count = 0;
}
