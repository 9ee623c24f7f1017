/*
 * Builds the shader programs and switches between them for drawing. shader_build_all joins each
 * slot's defines to its source texts, has shader_build compile and link the pair, and points the
 * samplers at their texture units. Handles, bone uniform locations and the current slot live in
 * g_gl_caps, which shader_use keeps in step with the program bound in OpenGL. A uniform goes to
 * the bound program, so a slot must be in use before its uniforms are set.
 */
#include "core/shader.h"

#include "core/gl_caps.h"
#include "core/shader_sources.h"
#include "core/shader_test.h"
#include "platform/truv_log.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The define strings may be empty but not null in a slot that is built, as they are appended to a
// std::string. The nulls of slot 0 are not read, because building starts at slot 1.
struct slot_source {
    const char* name;  // in logs
    const char* vertex_file;
    const char* vertex_defines;
    const char* fragment_file;
    const char* fragment_defines;
};

// Five model programs share one vertex stage and two fragment stages, told
// apart by the features they switch on.
const slot_source SLOT_SOURCES[GL_SHADER_SLOTS] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
    {"lit", "object.vert", "#define LIT 1\n", "object_lit.frag", ""},
    {"env", "object.vert", "#define COLOUR 1\n", "object_env.frag", ""},
    {"norm_lit", "object.vert", "#define LIT 1\n#define TANGENT 1\n", "object_lit.frag", "#define NORMAL_MAP 1\n"},
    {"norm_env", "object.vert", "#define COLOUR 1\n#define TANGENT 1\n", "object_env.frag", "#define NORMAL_MAP 1\n"},
    {"norm_spec_lit", "object.vert", "#define LIT 1\n#define TANGENT 1\n", "object_lit.frag",
     "#define NORMAL_MAP 1\n#define SPEC_MAP 1\n"},
    {"terrain_normals", "terrain_normals.vert", "", "terrain_normals.frag", ""},
    {"terrain", "terrain.vert", "", "terrain.frag", ""},
};

// The bone arrays of the programs are as long as the bone limit of the models.
const std::string SOURCE_PRELUDE = "#define MAX_BONE " + std::to_string(SHADER_MAX_BONES) + "\n";

// Looked up once each; never reset, the programs are built once a run.
int s_envmat_env = -1;
int s_envmat_norm_env = -1;

std::map<std::string, std::string> s_replaced_sources;

// A replaced text wins over the built-in one. An unknown file gives null, which shader_build
// treats as a failed build.
const char* source_text(const char* file)
{
    auto it = s_replaced_sources.find(file);
    if (it != s_replaced_sources.end())
        return it->second.c_str();
    for (const shader_source_file* f = shader_source_files; f->name; f++)
        if (std::strcmp(f->name, file) == 0)
            return f->text;
    return nullptr;
}

// Covers the entry points this file calls, so compile, log_info and shader_build do without tests
// of their own. A new call into gl_ext during the build belongs in this list too.
bool have_shader_entry_points()
{
    const gl_entry_points& e = gl_ext;
    return e.glCreateShaderObjectARB && e.glShaderSourceARB && e.glCompileShaderARB && e.glGetObjectParameterivARB &&
           e.glGetInfoLogARB && e.glCreateProgramObjectARB && e.glAttachObjectARB && e.glLinkProgramARB &&
           e.glDetachObjectARB && e.glDeleteObjectARB && e.glUseProgramObjectARB && e.glGetUniformLocationARB &&
           e.glUniform1iARB && e.glUniform3fvARB && e.glUniformMatrix3fvARB;
}

// Logs the object's info log when the driver wrote one.
void log_info(GLhandleARB object, const char* what, const char* name)
{
    GLint length = 0;
    gl_ext.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 0)
        return;
    // The reported length counts the terminating zero, so an empty log can come as length 1; the
    // test of the first character then keeps it out of the log.
    std::vector<GLcharARB> text(size_t(length) + 1, 0);
    GLsizei got = 0;
    gl_ext.glGetInfoLogARB(object, length, &got, text.data());
    if (text[0])
        truv_log("%s for %s:\n%s\n", what, name, text.data());
}

// The null length array tells the driver that the source ends at its zero byte. The info log is
// fetched before the status is tested, so warnings from a successful compile are written as well.
int compile(GLhandleARB object, const char* source, const char* what, const char* name)
{
    gl_ext.glShaderSourceARB(object, 1, &source, nullptr);
    gl_ext.glCompileShaderARB(object);
    log_info(object, what, name);
    GLint status = 0;
    gl_ext.glGetObjectParameterivARB(object, GL_OBJECT_COMPILE_STATUS_ARB, &status);
    return status != 0;
}

// Must run before the first build, because shader_delete_all skips zero handles: a failure in slot
// 3 then finds slots 4 to 7 empty. A location of -1 makes shader_set_bones look it up.
void clear_slots()
{
    gl_caps& c = g_gl_caps;
    for (int i = 0; i < GL_SHADER_SLOTS; i++) {
        c.programs[i] = c.vertex_shaders[i] = c.fragment_shaders[i] = 0;
        c.loc_nbones[i] = c.loc_bone_c[i] = c.loc_bone_t[i] = c.loc_bone_r[i] = -1;
    }
}

// The caller must have selected the slot already. A location of -1 means the linked program has no
// active uniform of that name.
void set_sampler(int slot, const char* uniform, int unit)
{
    int loc = gl_ext.glGetUniformLocationARB(g_gl_caps.programs[slot], uniform);
    if (loc != -1)
        gl_ext.glUniform1iARB(loc, unit);
}

// location is the caller's cache for this slot: the first call fills it and later ones reuse it.
void load_env_matrix(int slot, int* location, const float* columns)
{
    shader_use(slot);
    if (*location == -1)
        *location = gl_ext.glGetUniformLocationARB(g_gl_caps.programs[slot], "envmat");
    gl_ext.glUniformMatrix3fvARB(*location, 1, GL_FALSE, columns);
}

}  // namespace

void shader_delete_all()
{
    if (!gl_ext.glDeleteObjectARB || !gl_ext.glDetachObjectARB)
        return;
    gl_caps& c = g_gl_caps;
    // Unbound first, because OpenGL only marks a program in use for deletion and keeps it until it
    // is no longer current. Attached shaders outlive their deletion in the same way, hence the
    // detaching below.
    shader_use(SHADER_FIXED);
    for (int i = 0; i < GL_SHADER_SLOTS; i++) {
        if (c.programs[i]) {
            if (c.vertex_shaders[i])
                gl_ext.glDetachObjectARB(c.programs[i], c.vertex_shaders[i]);
            if (c.fragment_shaders[i])
                gl_ext.glDetachObjectARB(c.programs[i], c.fragment_shaders[i]);
            gl_ext.glDeleteObjectARB(c.programs[i]);
        }
        if (c.vertex_shaders[i])
            gl_ext.glDeleteObjectARB(c.vertex_shaders[i]);
        if (c.fragment_shaders[i])
            gl_ext.glDeleteObjectARB(c.fragment_shaders[i]);
        c.programs[i] = c.vertex_shaders[i] = c.fragment_shaders[i] = 0;
    }
}

// The out pointers must lead into the slots of g_gl_caps, as those of shader_build_all do: a
// failure cleans up through shader_delete_all, which looks only there. *program is not written
// until both shaders have compiled.
int shader_build(GLhandleARB* program, GLhandleARB* vertex_shader, GLhandleARB* fragment_shader,
                 const char* vertex_source, const char* fragment_source, const char* name)
{
    *vertex_shader = gl_ext.glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    *fragment_shader = gl_ext.glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    bool ok = vertex_source && fragment_source && *vertex_shader && *fragment_shader;
    ok = ok && compile(*vertex_shader, vertex_source, "vertex shader status", name);
    ok = ok && compile(*fragment_shader, fragment_source, "fragment shader status", name);
    if (ok) {
        *program = gl_ext.glCreateProgramObjectARB();
        gl_ext.glAttachObjectARB(*program, *vertex_shader);
        gl_ext.glAttachObjectARB(*program, *fragment_shader);
        gl_ext.glLinkProgramARB(*program);
        log_info(*program, "link status", name);
        GLint status = 0;
        gl_ext.glGetObjectParameterivARB(*program, GL_OBJECT_LINK_STATUS_ARB, &status);
        ok = status != 0;
    }
    if (ok)
        return 1;
    // One broken program turns them all off: drawing then stays with the
    // fixed-function pipeline throughout rather than mixing the two.
    shader_delete_all();
    return 0;
}

int shader_build_all()
{
    if (!g_gl_caps.vertex_shader || !g_gl_caps.fragment_shader || !have_shader_entry_points())
        return 0;
    clear_slots();
    gl_caps& c = g_gl_caps;
    for (int slot = 1; slot < GL_SHADER_SLOTS; slot++) {
        const slot_source& s = SLOT_SOURCES[slot];
        const char* vs = source_text(s.vertex_file);
        const char* fs = source_text(s.fragment_file);
        // The defines must come before the text that tests them: the vertex source of slot 3
        // starts with MAX_BONE 10, LIT 1 and TANGENT 1, then object.vert follows. A missing file
        // is passed on as null, not as the defines alone, so that the build fails.
        std::string vertex = SOURCE_PRELUDE + s.vertex_defines + (vs ? vs : "");
        std::string fragment = SOURCE_PRELUDE + s.fragment_defines + (fs ? fs : "");
        if (!shader_build(&c.programs[slot], &c.vertex_shaders[slot], &c.fragment_shaders[slot],
                          vs ? vertex.c_str() : nullptr, fs ? fragment.c_str() : nullptr, s.name))
            return 0;
    }

    struct sampler {
        int slot;
        const char* uniform;
        int unit;
    };
    // Samplers start at unit 0 in a freshly linked program, so only those on units 1 and 2 are
    // listed.
    const sampler samplers[] = {
        {SHADER_NORM_LIT, "nmap", 1},      {SHADER_NORM_ENV, "nmap", 1},        {SHADER_NORM_SPEC_LIT, "nmap", 1},
        {SHADER_NORM_SPEC_LIT, "smap", 2}, {SHADER_TERRAIN_NORMALS, "base", 1}, {SHADER_TERRAIN, "nmap", 1},
        {SHADER_TERRAIN, "smap", 2},
    };
    for (const sampler& s : samplers) {
        shader_use(s.slot);
        set_sampler(s.slot, s.uniform, s.unit);
        shader_use(SHADER_FIXED);
    }
    return 1;
}

// The early return relies on current_shader matching what is bound, so binding a program elsewhere
// without updating it would make a needed switch be skipped. Handle 0 in slot 0 selects the
// fixed-function pipeline.
void shader_use(int slot)
{
    gl_caps& c = g_gl_caps;
    if (slot < 0 || slot >= GL_SHADER_SLOTS || slot == c.current_shader || !gl_ext.glUseProgramObjectARB)
        return;
    gl_ext.glUseProgramObjectARB(c.programs[slot]);
    c.current_shader = slot;
    c.shader_changes++;
}

void shader_set_env_matrix(const float matrix[9])
{
    if (!gl_ext.glUniformMatrix3fvARB || !gl_ext.glGetUniformLocationARB)
        return;
    float columns[9];
    // Swaps rows and columns, so that the upload can pass GL_FALSE for transpose: matrix[1], the
    // second value of the first row, lands in columns[3].
    for (int r = 0; r < 3; r++)
        for (int k = 0; k < 3; k++)
            columns[k * 3 + r] = matrix[r * 3 + k];
    load_env_matrix(SHADER_ENV, &s_envmat_env, columns);
    load_env_matrix(SHADER_NORM_ENV, &s_envmat_norm_env, columns);
    shader_use(SHADER_FIXED);
}

void shader_set_bones(int count, const float* centres, const float* translations, const float* rotations)
{
    gl_caps& c = g_gl_caps;
    int slot = c.current_shader;
    if (slot < 1 || slot >= GL_SHADER_SLOTS || !gl_ext.glUniform1iARB)
        return;
    // nbones stands for the four locations, which are looked up together. In a program without
    // that uniform the lookup repeats on each call, and OpenGL ignores uploads to location -1.
    if (c.loc_nbones[slot] == -1) {
        GLhandleARB p = c.programs[slot];
        c.loc_nbones[slot] = gl_ext.glGetUniformLocationARB(p, "nbones");
        c.loc_bone_c[slot] = gl_ext.glGetUniformLocationARB(p, "bone_c");
        c.loc_bone_t[slot] = gl_ext.glGetUniformLocationARB(p, "bone_t");
        c.loc_bone_r[slot] = gl_ext.glGetUniformLocationARB(p, "bone_r");
    }
    // The programs hold MAX_BONE bones; more would write past their arrays.
    if (count > SHADER_MAX_BONES)
        count = SHADER_MAX_BONES;
    if (count < 0)
        count = 0;
    gl_ext.glUniform1iARB(c.loc_nbones[slot], count);
    // With no bones the three arrays are not read, so their pointers may be null.
    if (count > 0) {
        gl_ext.glUniform3fvARB(c.loc_bone_c[slot], count, centres);
        gl_ext.glUniform3fvARB(c.loc_bone_t[slot], count, translations);
        gl_ext.glUniformMatrix3fvARB(c.loc_bone_r[slot], count, GL_FALSE, rotations);
    }
}

// The result is also 0 after a failed build, when shader_delete_all has emptied the slots.
GLhandleARB shader_program(int slot)
{
    if (slot < 1 || slot >= GL_SHADER_SLOTS)
        return 0;
    return g_gl_caps.programs[slot];
}

// Takes effect at the next shader_build_all, which fetches the texts through source_text; programs
// already built stay as they are.
void shader_replace_source_for_tests(const char* file_name, const char* text)
{
    if (text)
        s_replaced_sources[file_name] = text;
    else
        s_replaced_sources.erase(file_name);
}
