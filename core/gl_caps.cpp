/*
 * Fills one global record with what the OpenGL driver reports: its identity strings, version
 * numbers and extension flags, plus the texture unit count and the extension entry points.
 * Detection reads the driver's strings, hands them to a string-only step that does the parsing,
 * then queries the units and fetches the pointers. It needs a current GL context; until it runs,
 * the record holds "NULL" texts and one texture unit.
 */
#include "core/gl_caps.h"

#include "platform/truv_gl_proc.h"
#include "platform/truv_log.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

gl_caps initial_caps()
{
    gl_caps c{};
    c.extensions = c.version = c.renderer = c.vendor = "NULL";
    // -1 is GL's "no such uniform" location; 0 would be a valid one.
    for (int i = 0; i < GL_SHADER_SLOTS; i++)
        c.loc_nbones[i] = c.loc_bone_c[i] = c.loc_bone_t[i] = c.loc_bone_r[i] = -1;
    return c;
}

}  // namespace

gl_caps g_gl_caps = initial_caps();
int gl_texture_units = 1;
gl_entry_points gl_ext;

namespace {

// Our own copies: the record's texts stay valid whatever the driver does
// with its strings later.
std::string s_extensions = "NULL", s_version = "NULL", s_renderer = "NULL", s_vendor = "NULL";

const char* keep(std::string& store, const char* text)
{
    store = text ? text : "NULL";
    // The pointer lasts only until the same store is assigned again, so every call must refresh
    // the record's field too.
    return store.c_str();
}

}  // namespace

int gl_extension_present(const char* extensions, const char* name)
{
    // A name with a space could match across two neighbouring words.
    if (!extensions || !name || !*name || std::strchr(name, ' '))
        return 0;
    size_t len = std::strlen(name);
    // A name may also start a longer one ("GL_ARB_multitexture" inside
    // "GL_ARB_multitexture_ex"): only a whole word counts.
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
        // The start test comes first so that at[-1] is never read before the text.
        bool starts = at == extensions || at[-1] == ' ';
        bool ends = at[len] == '\0' || at[len] == ' ';
        if (starts && ends)
            return 1;
    }
    return 0;
}

void gl_caps_from_strings(const char* vendor, const char* renderer, const char* version, const char* extensions)
{
    gl_caps& c = g_gl_caps;
    c.vendor = keep(s_vendor, vendor);
    c.renderer = keep(s_renderer, renderer);
    c.version = keep(s_version, version);
    c.extensions = keep(s_extensions, extensions);

    // Zeroed first because sscanf leaves unmatched numbers alone: "2.1 Mesa" gives 2 and 1, "NULL"
    // keeps 0 and 0.
    c.major_version = 0;
    c.minor_version = 0;
    std::sscanf(c.version, "%d.%d", &c.major_version, &c.minor_version);

    c.generate_mipmap = gl_extension_present(extensions, "GL_SGIS_generate_mipmap");
    c.framebuffer_object = gl_extension_present(extensions, "GL_EXT_framebuffer_object");
    c.multitexture = gl_extension_present(extensions, "GL_ARB_multitexture");
    c.fragment_shader = gl_extension_present(extensions, "GL_ARB_fragment_shader");
    c.vertex_shader = gl_extension_present(extensions, "GL_ARB_vertex_shader");
}

void gl_detect_caps()
{
    gl_caps_from_strings(reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
                         reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                         reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                         reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));

    if (g_gl_caps.multitexture) {
        // Stays 1 if the query fails and writes nothing.
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        truv_log("%d texture units\n", int(units));
        gl_texture_units = units;
    }

    // Fetched whatever the flags say; callers test the flags first.
#define GL_ENTRY_POINT_FETCH(type, name) gl_ext.name = reinterpret_cast<type>(truv_gl_proc_address(#name));
    GL_ENTRY_POINTS(GL_ENTRY_POINT_FETCH)
#undef GL_ENTRY_POINT_FETCH
}
