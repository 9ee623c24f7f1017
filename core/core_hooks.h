// Calls from the core up into the subsystems above it. The core may not
// include them, so each upward call is an entry here that the subsystem
// owning it fills once at start-up; an empty entry means nothing to do, and
// the core keeps its own default.
#pragma once

struct core_hooks {
    // The ambient light lit meshes get back after a self-lit mesh: the
    // scene's global ambient and the sun light's ambient, rgb each. The track
    // fills it from its lighting; empty, the track defaults stand.
    void (*model_ambient)(float global_ambient[3], float ambient[3]);

    // Where text_draw sends its glyph batches (four vertices, texture
    // coordinates and colours and six indices a quad); empty, they are drawn
    // with text_draw_quads.
    void (*text_quads)(int quads, const float* vertices, const float* texcoords, const float* colors,
                       const unsigned* indices);
};

extern core_hooks g_core_hooks;
