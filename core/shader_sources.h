// The shader programs' source files (core/shaders), built into the program.
#pragma once

struct shader_source_file {
    const char* name;  // file name, e.g. "object.vert"
    const char* text;
};

// Ends with a record of nulls.
extern const shader_source_file shader_source_files[];
