// Process-wide aliases of input names, one level deep: "joystick-a-x" may
// stand for "Joystick1.axis[0]", but a target is never looked up again.
#pragma once

// 1, or 0 when the name already has an alias (logged, the first one stays) or
// memory ran out.
int truv_alias_add(const char* name, const char* target);

// The target of the newest alias with exactly this name, else the name itself.
const char* truv_alias_resolve(const char* name);
