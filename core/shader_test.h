// Shader programs: what only the tests reach, kept out of the module's own header.
#pragma once

// Replaces the text of one source file of core/shaders (null
// puts the built-in text back).
void shader_replace_source_for_tests(const char* file_name, const char* text);
