/*
 * Keeps a linked list of name-to-target pairs behind one mutex; adding and resolving share the
 * same lookup. Entries are never changed or freed, so a returned target stays valid after the lock
 * is dropped.
 */
#include "platform/truv_alias.h"

#include "platform/truv_log.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// One block holds the link and both texts.
struct alias {
    alias* next;
    const char* name;
    const char* target;
};

alias* g_aliases;  // newest first
std::mutex g_alias_mutex;

const char* resolve_locked(const char* name)
{
    for (alias* a = g_aliases; a; a = a->next)
        if (std::strcmp(a->name, name) == 0)
            return a->target;
    return name;
}

}  // namespace

const char* truv_alias_resolve(const char* name)
{
    std::lock_guard<std::mutex> lock(g_alias_mutex);
    return resolve_locked(name);
}

int truv_alias_add(const char* name, const char* target)
{
    std::lock_guard<std::mutex> lock(g_alias_mutex);
    // Compares pointers, not text: the lookup hands back the caller's own pointer only when no
    // entry matches, so a name aliased to identical text still counts as taken.
    if (resolve_locked(name) != name) {
        truv_log("Second alias for '%s' ('%s') ignored\n", name, target);
        return 0;
    }
    size_t name_length = std::strlen(name) + 1;
    size_t target_length = std::strlen(target) + 1;
    alias* a = static_cast<alias*>(std::malloc(sizeof(alias) + name_length + target_length));
    if (!a) {
        truv_log("Can't alias %s to %s -- out of memory\n", name, target);
        return 0;
    }
    // The texts sit right behind the struct, each copied with its terminating zero.
    char* texts = reinterpret_cast<char*>(a + 1);
    std::memcpy(texts, name, name_length);
    std::memcpy(texts + name_length, target, target_length);
    a->name = texts;
    a->target = texts + name_length;
    a->next = g_aliases;
    g_aliases = a;
    return 1;
}
