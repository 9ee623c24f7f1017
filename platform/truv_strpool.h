// The process-wide pool of names: every key, device, button and axis name the
// input layer hands out is a pooled copy, so equal names share one pointer for
// the whole run and callers may keep them forever.
#pragma once

// The pooled copy of the text, or null when memory ran out.
const char* truv_str_intern(const char* text);
