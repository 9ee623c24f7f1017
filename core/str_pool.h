// Stored strings for names that live for the whole run.
#pragma once

// The pool's copy of the text: the same pointer for equal texts (exact,
// case-sensitive). The copy is never freed or changed. Running out of memory
// for the copy is fatal.
const char* str_intern(const char* text);
