// OpenGL entry points by name, from the context the window made current.
#pragma once

// The address the GL loader gives for the name. The loader may hand out an
// address even for a function the driver lacks, so a non-null result says
// nothing about availability: the version and extension strings do.
void* truv_gl_proc_address(const char* name);
