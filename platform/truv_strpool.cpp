#include "platform/truv_strpool.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// One pooled name; the text follows the link in the same block.
struct pool_entry {
    pool_entry* next;
    char text[1];
};

// Kept in ascending byte order, so a lookup stops at the first greater entry.
pool_entry* g_pool;
std::mutex g_pool_mutex;

}  // namespace

const char* truv_str_intern(const char* text)
{
    if (!text)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_pool_mutex);
    pool_entry** link = &g_pool;
    for (; *link; link = &(*link)->next) {
        int order = std::strcmp((*link)->text, text);
        if (order == 0)
            return (*link)->text;
        if (order > 0)
            break;
    }
    size_t length = std::strlen(text);
    pool_entry* entry = static_cast<pool_entry*>(std::malloc(offsetof(pool_entry, text) + length + 1));
    if (!entry)
        return nullptr;
    std::memcpy(entry->text, text, length + 1);
    entry->next = *link;
    *link = entry;
    return entry->text;
}
