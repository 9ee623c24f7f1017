/*
 * Wraps a heap-allocated std::recursive_mutex behind an opaque pointer; lock and unlock ignore a
 * null pointer, and lock then returns 0.
 */
#include "platform/truv_mutex.h"

#include <mutex>
#include <new>

struct truv_mutex {
    std::recursive_mutex m;
};

truv_mutex* truv_mutex_create()
{
    return new (std::nothrow) truv_mutex;
}

void truv_mutex_destroy(truv_mutex* mutex)
{
    delete mutex;
}

int truv_mutex_lock(truv_mutex* mutex)
{
    if (!mutex)
        return 0;
    mutex->m.lock();
    return 1;
}

void truv_mutex_unlock(truv_mutex* mutex)
{
    if (mutex)
        mutex->m.unlock();
}
