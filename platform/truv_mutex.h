// A recursive mutex, as the window, event and audio locks need: the window
// procedure may run under the frame lock on the same thread.
#pragma once

struct truv_mutex;

truv_mutex* truv_mutex_create();
void truv_mutex_destroy(truv_mutex* mutex);
// Waits without time-out; 1 once acquired.
int truv_mutex_lock(truv_mutex* mutex);
void truv_mutex_unlock(truv_mutex* mutex);
