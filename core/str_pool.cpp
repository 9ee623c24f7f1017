#include "core/str_pool.h"

#include "core/mem.h"
#include "platform/truv_array.h"

#include <cstring>

namespace {
growable_array g_pool;  // of const char*
bool g_pool_ready = false;
}  // namespace

const char* str_intern(const char* text)
{
    if (!g_pool_ready)
        g_pool_ready = truv_array_init(&g_pool, sizeof(const char*)) != 0;
    if (g_pool_ready) {
        for (int i = 0; i < g_pool.count; i++) {
            const char* stored = *static_cast<const char**>(truv_array_at(&g_pool, i));
            if (std::strcmp(stored, text) == 0)
                return stored;
        }
    }
    size_t len = std::strlen(text);
    if (len >= 0x7fffffff)
        mem_fatal_out_of_memory();
    char* copy = static_cast<char*>(mem_alloc(static_cast<int>(len + 1)));
    std::memcpy(copy, text, len + 1);
    // A pool that cannot grow still hands out the copy; it just is not shared.
    if (g_pool_ready)
        truv_array_append(&g_pool, &copy);
    return copy;
}
