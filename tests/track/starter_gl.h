// The generated starter track under a real OpenGL context (Xvfb with Mesa
// under scripts/test): one window per test program, big enough for the
// back-buffer copy of the ground textures, the shader programs built, the
// track loaded in a chosen texture mode, the ground textures settled around
// a viewer, and pictures read back and saved.
#pragma once

#include "core/fs_paths.h"
#include "core/fs_startup.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "core/msg.h"
#include "core/shader.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"
#include "track/ground_update.h"
#include "track/terrain_draw.h"
#include "track/terrain_error.h"
#include "track/terrain_files.h"
#include "track/terrain_update.h"
#include "track/track_lighting.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

constexpr int STARTER_WINDOW = 512;

class starter_gl_environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        shader_delete_all();
        truv_gl_window_close(win);
        win = nullptr;
    }
    static window* win;
    static int shaders;
};

inline window* starter_gl_environment::win = nullptr;
inline int starter_gl_environment::shaders = 0;

// The window with its capabilities and shader programs, and the game data;
// null without a display.
inline window* starter_gl_window()
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!start_generated_data())
            return nullptr;
        window* w = truv_gl_window_open("terrain test", STARTER_WINDOW, STARTER_WINDOW, 32, 8, 24, 0, 0);
        if (!w)
            return nullptr;
        starter_gl_environment::win = w;
        ::testing::AddGlobalTestEnvironment(new starter_gl_environment);
        gl_detect_caps();
        starter_gl_environment::shaders = shader_build_all();
    }
    return starter_gl_environment::win;
}

class StarterGl : public ::testing::Test {
protected:
    std::unique_ptr<terrain> t{new terrain};
    settings saved_settings = g_settings;
    int mark = 0;

    void SetUp() override
    {
        if (!starter_gl_window())
            GTEST_FAIL() << "no OpenGL window (is DISPLAY set?)";
        terrain_reset(t.get());
        game_window = starter_gl_environment::win;
        mark = msg_ring.next;
    }
    void TearDown() override
    {
        terrain_free(t.get());
        g_settings = saved_settings;
        track_lighting_defaults();
        game_window = nullptr;
    }

    // Loads the starter track in the mode, with terrain shaders when asked
    // (the shader programs must have been built).
    void load(int mode, bool shaders = false)
    {
        terrain_free(t.get());
        track_read_lighting("@starter/lighting");
        track_lighting.dynamic_lighting = shaders ? 1 : 0;
        g_settings.terrain_shaders_wanted = shaders ? 1 : 0;
        mark = msg_ring.next;
        ASSERT_EQ(terrain_load(t.get(), "@starter", mode), 1) << messages();
        ASSERT_EQ(t->terrain_shaders, shaders ? 1 : 0);
    }

    std::string messages() const
    {
        std::string all;
        for (int k = mark; k != msg_ring.next; k = (k + 1) % MSG_RING_LINES)
            all += msg_ring.lines[k];
        return all;
    }

    void place_viewer(float x, float y, float z, float dx = 0, float dy = 0, float dz = 0)
    {
        t->viewer[0] = x;
        t->viewer[1] = y;
        t->viewer[2] = z;
        t->view_dir[0] = dx;
        t->view_dir[1] = dy;
        t->view_dir[2] = dz;
    }

    // Ground updates until every clip tile around the viewer is ready and
    // nothing waits for a redraw.
    int settle(int most = 400)
    {
        int calls = 0;
        for (; calls < most; calls++) {
            ground_update(t.get());
            bool missing = false;
            for (int b = g_settings.ground_min_level; b < TERRAIN_CLIP_LEVELS; b++)
                for (int r = 0; r < 4; r++)
                    for (int c = 0; c < 4; c++)
                        missing = missing || !t->clip_ready[b][r][c] || t->clip_dirty[b][r][c];
            if (!missing)
                break;
        }
        return calls + 1;
    }

    // A lit scene for the terrain shaders: the sun as light 0, no fog.
    static void ground_lighting()
    {
        const float sun[4] = {-0.5f, 0.8f, -0.35f, 0.0f};
        const float white[4] = {0.85f, 0.82f, 0.75f, 1.0f};
        const float ambient[4] = {0.45f, 0.46f, 0.5f, 1.0f};
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glLightfv(GL_LIGHT0, GL_POSITION, sun);
        glPopMatrix();
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_SPECULAR, white);
        const float one[4] = {1, 1, 1, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, one);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, one);
        glFogf(GL_FOG_DENSITY, 0.0f);
    }

    // The whole terrain from straight above, world x to the right and z up
    // the picture, over a magenta background.
    std::vector<uint8_t> top_view()
    {
        glViewport(0, 0, STARTER_WINDOW, STARTER_WINDOW);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, t->world_size, 0.0, t->world_size, -1000.0, 1000.0);
        glMatrixMode(GL_MODELVIEW);
        // Eye coordinates (x, z, y): the height is the depth.
        const float swap[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        glLoadMatrixf(swap);
        ground_lighting();
        glDisable(GL_DEPTH_TEST);
        terrain_draw(t.get());
        return read_window();
    }

    // A look from a rider's height over the course.
    std::vector<uint8_t> rider_view(const float eye[3], const float at[3])
    {
        glViewport(0, 0, STARTER_WINDOW, STARTER_WINDOW);
        glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-0.7, 0.7, -0.7, 0.7, 1.0, 5000.0);
        glMatrixMode(GL_MODELVIEW);
        float f[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
        float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        for (float& c : f)
            c /= len;
        // side = f x up, up' = side x f
        float s[3] = {-f[2], 0.0f, f[0]};
        float sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
        s[0] /= sl;
        s[2] /= sl;
        float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
        const float m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0, s[2], u[2], -f[2], 0, 0, 0, 0, 1};
        glLoadMatrixf(m);
        glTranslatef(-eye[0], -eye[1], -eye[2]);
        ground_lighting();
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        place_viewer(eye[0], eye[1], eye[2], f[0], f[1], f[2]);
        terrain_draw(t.get());
        glDisable(GL_DEPTH_TEST);
        return read_window();
    }

    static std::vector<uint8_t> read_window()
    {
        std::vector<uint8_t> px(size_t(STARTER_WINDOW) * STARTER_WINDOW * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, STARTER_WINDOW, STARTER_WINDOW, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }

    // Level 0 of a texture as RGB rows.
    static std::vector<uint8_t> texture_pixels(texture_id id, int* side)
    {
        glBindTexture(GL_TEXTURE_2D, GLuint(id));
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, side);
        std::vector<uint8_t> px(size_t(*side) * *side * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return px;
    }

    // Saves rows read bottom to top (as glReadPixels gives them and as the
    // writer wants them) under the build's pictures/ folder.
    static void save_picture(const std::string& name, const std::vector<uint8_t>& rgb, int w, int h)
    {
        std::string dir = qv_test_pictures_dir();
        EXPECT_EQ(img_write_png_rgb((dir + "/" + name).c_str(), rgb.data(), w, h), 1);
    }
};
