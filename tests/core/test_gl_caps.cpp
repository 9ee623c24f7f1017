// OpenGL capability detection: the string rules, then a real context.
#include "core/gl_caps.h"
#include "gl_test_context.h"

#include <gtest/gtest.h>

#include <string>

TEST(GlCapsStrings, ExtensionMustBeAWholeWord)
{
    // In the first row the wanted name turns up first as the start of a longer word, so a search
    // that gave up after that hit would miss the real entry at the end. The second row drops that
    // entry and must give 0; the third has the name as the tail of a longer word. A null list or
    // an empty name counts as absent.
    struct Case {
        const char* list;
        const char* name;
        int present;
    } cases[] = {
        {"GL_ARB_multitexture_ex GL_X GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture_ex GL_X", "GL_ARB_multitexture", 0},
        {"XGL_ARB_multitexture GL_X", "GL_ARB_multitexture", 0},
        {"GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_A GL_ARB_multitexture ", "GL_ARB_multitexture", 1},
        {"GL_A GL_B", "GL_A GL_B", 0},  // a name with a blank never counts
        {"GL_A", "", 0},
        {nullptr, "GL_A", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gl_extension_present(c.list, c.name), c.present) << (c.list ? c.list : "(null)") << " / " << c.name;
}

TEST(GlCapsStrings, VersionAndFlags)
{
    // Plain strings stand in for a driver here, so no context is needed. Only the first two
    // numbers of the version count: "2.1.2 NVIDIA 169.21" gives 2 and 1.
    gl_caps_from_strings("Vendor", "Renderer", "2.1.2 NVIDIA 169.21",
                         "GL_SGIS_generate_mipmap GL_ARB_fragment_shader GL_ARB_multitexture");
    EXPECT_EQ(g_gl_caps.major_version, 2);
    EXPECT_EQ(g_gl_caps.minor_version, 1);
    EXPECT_EQ(g_gl_caps.generate_mipmap, 1);
    EXPECT_EQ(g_gl_caps.multitexture, 1);
    EXPECT_EQ(g_gl_caps.fragment_shader, 1);
    // Neither this extension nor the framebuffer one is in the list above, so both flags must be
    // 0.
    EXPECT_EQ(g_gl_caps.vertex_shader, 0);
    EXPECT_EQ(g_gl_caps.framebuffer_object, 0);
    EXPECT_STREQ(g_gl_caps.vendor, "Vendor");

    // The second call must also clear what the first one set: multitexture goes from 1 back to 0.
    // A version that does not start with a number gives 0.0, and null strings become the text
    // "NULL".
    gl_caps_from_strings(nullptr, nullptr, "OpenGL ES", nullptr);
    EXPECT_EQ(g_gl_caps.major_version, 0);
    EXPECT_EQ(g_gl_caps.minor_version, 0);
    EXPECT_STREQ(g_gl_caps.extensions, "NULL");
    EXPECT_STREQ(g_gl_caps.vendor, "NULL");
    EXPECT_STREQ(g_gl_caps.renderer, "NULL");
    EXPECT_EQ(g_gl_caps.multitexture, 0);
    EXPECT_EQ(gl_texture_units, 1);  // only a real context's count replaces it
}

TEST(GlCapsContext, MesaReportsWhatTheGameUses)
{
    REQUIRE_GL();
    gl_detect_caps();
    const gl_caps& c = g_gl_caps;
    // "NULL" is what a missing string is stored as, so anything else came from the driver.
    EXPECT_STRNE(c.vendor, "NULL");
    EXPECT_STRNE(c.renderer, "NULL");
    EXPECT_GE(c.major_version, 2);
    EXPECT_EQ(c.multitexture, 1);
    EXPECT_EQ(c.vertex_shader, 1);
    EXPECT_EQ(c.fragment_shader, 1);
    EXPECT_EQ(c.framebuffer_object, 1);
    EXPECT_EQ(c.generate_mipmap, 1);
    EXPECT_GE(gl_texture_units, 4);
    // The flags follow the string, so they agree with a direct look.
    EXPECT_EQ(c.multitexture, gl_extension_present(c.extensions, "GL_ARB_multitexture"));
    EXPECT_NE(gl_ext.glActiveTextureARB, nullptr);
    EXPECT_NE(gl_ext.glMultiTexCoord4ivARB, nullptr);
    EXPECT_NE(gl_ext.glGenerateMipmapEXT, nullptr);
    EXPECT_NE(gl_ext.glUniformMatrix3fvARB, nullptr);
    EXPECT_NE(gl_ext.glGetVertexAttribPointervARB, nullptr);

    // The entry points work: switching the active unit shows in the state.
    gl_ext.glActiveTextureARB(GL_TEXTURE2_ARB);
    // Starts at 0, which is not GL_TEXTURE2_ARB, so a query that writes nothing fails the check.
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ(unit, GL_TEXTURE2_ARB);
    // The active unit is context state, so unit 0, the GL default, is selected again for whatever
    // uses this context next.
    gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
}
