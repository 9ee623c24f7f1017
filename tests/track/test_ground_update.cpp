// The ground texture compositor on the generated starter track under Mesa:
// the three modes compose the same area within a tolerance; the texture
// budget per update counted through wrappers of the GL calls that write
// textures (one texture per update, three layers with terrain shaders, no
// texture made after the load); the clip windows moving by one texture and
// by four or more; the order in which stamped textures are redrawn; the
// low-detail refresh; the decal workaround's subdivision; and the copy
// mode's window too small for it, and a framebuffer that cannot be used.
#include "starter_gl.h"
#include "track/decal_grid.h"
#include "track/ground_dirty.h"
#include "track/ground_gl.h"
#include "track/ground_mmx.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// What the wrapped GL calls counted.
struct gl_counts {
    int textures_made;
    int copies;    // glCopyTexSubImage2D
    int uploads;   // glTexSubImage2D of a level 0
    int attaches;  // a texture attached to the framebuffer
    int vertices;  // glVertex3f
};
gl_counts counts;

PFNGLFRAMEBUFFERTEXTURE2DEXTPROC real_attach = nullptr;
void APIENTRY counting_attach(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)
{
    if (texture)
        counts.attaches++;
    real_attach(target, attachment, textarget, texture, level);
}

template <typename F>
F real_gl(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
void glGenTextures(GLsizei n, GLuint* textures)
{
    static auto real = real_gl<void (*)(GLsizei, GLuint*)>("glGenTextures");
    counts.textures_made += n;
    real(n, textures);
}
void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                         GLsizei height)
{
    static auto real =
        real_gl<void (*)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei)>("glCopyTexSubImage2D");
    counts.copies++;
    real(target, level, xoffset, yoffset, x, y, width, height);
}
void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* pixels)
{
    static auto real = real_gl<void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)>(
        "glTexSubImage2D");
    if (level == 0)
        counts.uploads++;
    real(target, level, xoffset, yoffset, width, height, format, type, pixels);
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z)
{
    static auto real = real_gl<void (*)(GLfloat, GLfloat, GLfloat)>("glVertex3f");
    counts.vertices++;
    real(x, y, z);
}
}

namespace {

class GroundUpdate : public StarterGl {
protected:
    void SetUp() override
    {
        StarterGl::SetUp();
        real_attach = gl_ext.glFramebufferTexture2DEXT;
        gl_ext.glFramebufferTexture2DEXT = counting_attach;
        counts = {};
    }
    void TearDown() override
    {
        gl_ext.glFramebufferTexture2DEXT = real_attach;
        StarterGl::TearDown();
    }
    // Textures written, whichever way the mode writes them.
    static int written() { return counts.copies + counts.uploads + counts.attaches; }

    int blocks() const { return (1 << (t->levels - 6)) * (1 << (t->levels - 6)); }
};

double mean_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t k = 0; k < a.size(); k++)
        sum += std::abs(int(a[k]) - int(b[k]));
    return sum / double(a.size());
}

}  // namespace

TEST_F(GroundUpdate, EveryModeComposesTheSameArea)
{
    // The block and a clip-sized area round the start line, which hold the
    // start line and the puddle across the grid border.
    struct area {
        int tx, tz, n;
    } areas[] = {{192, 128, 64}, {212, 126, 4}};
    std::vector<uint8_t> soft[2];
    for (int mode : {TERRAIN_TEX_SOFT, TERRAIN_TEX_COPY, TERRAIN_TEX_FBO}) {
        ASSERT_NO_FATAL_FAILURE(load(mode));
        for (int a = 0; a < 2; a++) {
            const texture_id target = t->block_tex[0];
            ground_compose(t.get(), target, 0, 0, areas[a].tx, areas[a].tz, areas[a].n);
            int side = 0;
            std::vector<uint8_t> px = texture_pixels(target, &side);
            ASSERT_EQ(side, t->tile_px);
            if (mode == TERRAIN_TEX_SOFT) {
                soft[a] = px;
                continue;
            }
            SCOPED_TRACE(testing::Message() << "mode " << mode << " area " << a);
            // Nearest against filtered tiles and shading: close on average,
            // and nowhere far off over most of the picture.
            EXPECT_LT(mean_difference(px, soft[a]), 10.0);
            int far = 0;
            for (size_t k = 0; k < px.size(); k++)
                far += std::abs(int(px[k]) - int(soft[a][k])) > 60;
            EXPECT_LT(far, int(px.size() / 50));
            if (a == 1)
                save_picture(mode == TERRAIN_TEX_COPY ? "ground_area_copy.png" : "ground_area_fbo.png", px, side, side);
        }
    }
    save_picture("ground_area_soft.png", soft[1], 128, 128);
}

TEST_F(GroundUpdate, OneTexturePerUpdateAndNoNewTexturesAfterTheLoad)
{
    struct budget_case {
        int mode;
        bool shaders;
    } cases[] = {{TERRAIN_TEX_SOFT, false},
                 {TERRAIN_TEX_COPY, false},
                 {TERRAIN_TEX_FBO, false},
                 {TERRAIN_TEX_COPY, true},
                 {TERRAIN_TEX_FBO, true}};
    for (const budget_case& c : cases) {
        if (c.shaders && !starter_gl_environment::shaders)
            continue;
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.shaders ? " with terrain shaders" : ""));
        ASSERT_NO_FATAL_FAILURE(load(c.mode, c.shaders));
        const int layers = c.shaders ? 3 : 1;
        counts = {};
        place_viewer(900.0f, 50.0f, 1100.0f);
        ground_update(t.get());
        EXPECT_EQ(written(), (blocks() + 1) * layers) << "every block and one clip tile";
        // One clip tile per call while any is missing: levels 1 to 5.
        for (int call = 0; call < 5 * 16 - 1; call++) {
            counts.copies = counts.uploads = counts.attaches = 0;
            ground_update(t.get());
            ASSERT_EQ(written(), layers) << call;
            top_view();
        }
        counts.copies = counts.uploads = counts.attaches = 0;
        ground_update(t.get());
        EXPECT_EQ(written(), 0) << "all ready, nothing stamped";
        // A stamped texture is one more.
        t->block_dirty[2] = t->frame_stamp;
        ground_update(t.get());
        EXPECT_EQ(written(), layers);
        EXPECT_EQ(counts.textures_made, 0);
    }
}

TEST_F(GroundUpdate, WindowsMoveByOneTextureAndByFourOrMore)
{
    ASSERT_NO_FATAL_FAILURE(load(TERRAIN_TEX_SOFT));
    terrain* tr = t.get();
    const int L = tr->levels;
    // A viewer cell where level 3's window moves by one texture for a step
    // of 16 cells in x while levels 4 and 5 stay.
    int cell_x = -1;
    for (int x = 200; x < 300 && cell_x < 0; x++)
        if (terrain_clip_origin(x + 16, 3, L) == terrain_clip_origin(x, 3, L) + 1 &&
            terrain_clip_origin(x + 16, 4, L) == terrain_clip_origin(x, 4, L) &&
            terrain_clip_origin(x + 16, 5, L) == terrain_clip_origin(x, 5, L))
            cell_x = x;
    ASSERT_GE(cell_x, 0);
    place_viewer(float(cell_x) * tr->cell_size + 1.0f, 50.0f, 1000.0f);
    settle();
    texture_id before[TERRAIN_CLIP_LEVELS][4][4];
    std::memcpy(before, tr->clip_tex, sizeof before);
    tr->block_dirty[0] = 5;

    place_viewer(float(cell_x + 16) * tr->cell_size + 1.0f, 50.0f, 1000.0f);
    ground_update(tr);
    int ready3 = 0, ready1 = 0;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            ready3 += tr->clip_ready[3][r][c];
            ready1 += tr->clip_ready[1][r][c];
            // Level 3: the pictures that stayed moved one slot left with
            // their textures; levels 4 and 5 did not move.
            if (c < 3) {
                EXPECT_EQ(tr->clip_tex[3][r][c], before[3][r][c + 1]) << r << "," << c;
            }
            EXPECT_EQ(tr->clip_tex[5][r][c], before[5][r][c]);
            EXPECT_EQ(tr->clip_ready[5][r][c], 1);
        }
    EXPECT_EQ(ready3, 13) << "12 stayed, the first entering one composed";
    EXPECT_EQ(ready1, 0) << "level 1 moved by four: every slot entered";
    // Names are reused, never made: each level keeps its sixteen.
    for (int b = 0; b < TERRAIN_CLIP_LEVELS; b++) {
        std::set<texture_id> was(&before[b][0][0], &before[b][0][0] + 16),
            is(&tr->clip_tex[b][0][0], &tr->clip_tex[b][0][0] + 16);
        EXPECT_EQ(was, is) << b;
    }
    // Entering tiles come before the stamped block: 3 more of level 3, 8
    // of level 2 (moved by two), 16 of level 1.
    int calls = 0;
    while (tr->block_dirty[0] != 0 && calls < 100) {
        ground_update(tr);
        calls++;
    }
    EXPECT_EQ(calls, 3 + 8 + 16 + 1);

    // terrain_update_all: every window composed again, the same names.
    std::memcpy(before, tr->clip_tex, sizeof before);
    terrain_update_all(tr);
    counts = {};
    ground_update(tr);
    for (int b = 1; b < TERRAIN_CLIP_LEVELS; b++) {
        int ready = 0;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                ready += tr->clip_ready[b][r][c];
        EXPECT_EQ(ready, b == 5 ? 1 : 0) << b;
        std::set<texture_id> was(&before[b][0][0], &before[b][0][0] + 16),
            is(&tr->clip_tex[b][0][0], &tr->clip_tex[b][0][0] + 16);
        EXPECT_EQ(was, is) << b;
    }
    EXPECT_EQ(counts.textures_made, 0);
}

TEST_F(GroundUpdate, StampedTexturesAreRedrawnOldestFirstFinerFirst)
{
    ASSERT_NO_FATAL_FAILURE(load(TERRAIN_TEX_SOFT));
    terrain* tr = t.get();
    place_viewer(1000.0f, 50.0f, 1000.0f);
    settle();
    tr->clip_dirty[3][2][2] = 60;
    tr->clip_dirty[2][1][1] = 50;
    tr->block_dirty[5] = 50;
    tr->clip_dirty[1][0][3] = 50;
    tr->block_dirty[3] = 40;
    struct step {
        const char* what;
        int* entry;
    } order[] = {{"the oldest, a block", &tr->block_dirty[3]},
                 {"a tie: the finest level first", &tr->clip_dirty[1][0][3]},
                 {"then the coarser clip tile", &tr->clip_dirty[2][1][1]},
                 {"blocks after clip tiles", &tr->block_dirty[5]},
                 {"the newest", &tr->clip_dirty[3][2][2]}};
    for (size_t k = 0; k < std::size(order); k++) {
        ground_update(tr);
        EXPECT_EQ(*order[k].entry, 0) << order[k].what;
        for (size_t later = k + 1; later < std::size(order); later++)
            EXPECT_NE(*order[later].entry, 0) << order[k].what << ": " << order[later].what << " waits";
    }
    // With clip levels off only blocks are composed.
    g_settings.ground_min_level = 6;
    terrain_update_all(tr);
    tr->block_dirty[1] = 9;
    counts = {};
    ground_update(tr);
    EXPECT_EQ(tr->block_dirty[1], 0);
    EXPECT_EQ(counts.uploads, 1);
}

TEST_F(GroundUpdate, LowDetailRefreshRebuildsWhatIsFlaggedAndStampsWhatLiesOnIt)
{
    ASSERT_NO_FATAL_FAILURE(load(TERRAIN_TEX_COPY));
    terrain* tr = t.get();
    place_viewer(1000.0f, 50.0f, 1000.0f);
    settle();
    const int total = tr->lowdetail_count * tr->lowdetail_count;
    ASSERT_GE(total, 4);
    counts = {};
    tr->lowdetail_cursor = 1;
    ground_refresh_lowdetail(tr, 0);
    EXPECT_EQ(counts.uploads, 0);
    EXPECT_EQ(tr->lowdetail_cursor, 1) << "all the way round";

    // Shading changed under the viewer: flagged in the GL modes only by the
    // low-detail bits, then the textures over it by the rebuild.
    tr->frame_stamp = 5;
    ground_mark_dirty(tr, 250, 250, 260, 260);
    EXPECT_EQ(tr->block_dirty[0], 0) << "no stamp directly in a GL mode";
    terrain_update_step(tr);
    EXPECT_EQ(counts.uploads, 1);
    EXPECT_NE(tr->block_dirty[0], 0);
    int stamped = 0;
    for (int b = 1; b < TERRAIN_CLIP_LEVELS; b++)
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                stamped += tr->clip_dirty[b][r][c] != 0;
    EXPECT_GT(stamped, 0);
}

TEST_F(GroundUpdate, TheWorkaroundCutsBigDecalsAndIsDecidedByTheRenderer)
{
    EXPECT_EQ(ground_renderer_needs_workaround("ATI Radeon X1270"), 1);
    EXPECT_EQ(ground_renderer_needs_workaround("Mesa DRI ATI Radeon X1270 20090101"), 1);
    EXPECT_EQ(ground_renderer_needs_workaround("ATI Radeon X1300"), 0);
    EXPECT_EQ(ground_renderer_needs_workaround(nullptr), 0);

    ASSERT_NO_FATAL_FAILURE(load(TERRAIN_TEX_FBO));
    ground_update(t.get());
    EXPECT_EQ(ati_x1270_workaround, 0) << "Mesa is not that chip";
    // One decal alone in the middle of the terrain.
    terrain* tr = t.get();
    for (int k = tr->decal_list.count - 1; k >= 0; k--) {
        ground_decal_remove(tr, k);
        ground_decal_renumber(tr, k + 1, -1);
    }
    tr->decal_list.count = 1;
    decal* d = static_cast<decal*>(truv_array_at(&tr->decal_list, 0));
    d->x = d->z = 1024.0f;
    d->angle = d->sin_angle = 0.0f;
    d->cos_angle = 1.0f;
    d->aspect = 1.0f;
    ground_decal_insert(tr, 0);
    struct cut_case {
        float size;
        int quads;
    } cuts[] = {{256.0f, 1}, {300.0f, 4}, {600.0f, 16}};
    for (int on : {0, 1}) {
        ati_x1270_workaround = on;
        for (const cut_case& c : cuts) {
            d->size = c.size;
            ground_gl_begin(tr, tr->block_tex[0]);
            counts.vertices = 0;
            ground_gl_draw_decals(tr, 64, 64, 64, 0);
            ground_gl_finish(tr, tr->block_tex[0]);
            EXPECT_EQ(counts.vertices, 4 * (on ? c.quads : 1)) << c.size << " workaround " << on;
        }
    }
    ati_x1270_workaround = 0;

    // A decal whose texture failed to load (kept by name, texture 0) is left
    // out of the drawing.
    d->texture = 0;
    ground_gl_begin(tr, tr->block_tex[0]);
    counts.vertices = 0;
    ground_gl_draw_decals(tr, 64, 64, 64, 0);
    ground_gl_finish(tr, tr->block_tex[0]);
    EXPECT_EQ(counts.vertices, 0);
}

TEST_F(GroundUpdate, CopyModeInATooSmallWindowComposesByFramebufferOrInSoftware)
{
    ASSERT_NO_FATAL_FAILURE(load(TERRAIN_TEX_COPY));
    terrain* tr = t.get();
    ground_compose(tr, tr->block_tex[0], 0, 0, 192, 128, 64);
    int side = 0;
    std::vector<uint8_t> copied = texture_pixels(tr->block_tex[0], &side);

    // The client area as a smaller window would report it.
    window* real = game_window;
    struct saved_size {
        window* w;
        int width, height;
        ~saved_size()
        {
            w->client_width = width;
            w->client_height = height;
        }
    } restore{real, real->client_width, real->client_height};
    real->client_width = 100;
    real->client_height = 400;

    counts = {};
    mark = msg_ring.next;
    ground_compose(tr, tr->block_tex[1], 0, 0, 192, 128, 64);
    ground_compose(tr, tr->block_tex[1], 0, 0, 192, 128, 64);
    EXPECT_EQ(counts.attaches, 2);
    EXPECT_EQ(counts.copies, 0);
    EXPECT_EQ(messages(), "Window smaller than the ground textures (100x400, textures 128): composing them with "
                          "framebuffer objects\n")
        << "said once";
    EXPECT_LT(mean_difference(texture_pixels(tr->block_tex[1], &side), copied), 1.0);

    // Without framebuffer objects: in software, from the tile pictures.
    GLuint fb = tr->framebuffer;
    gl_ext.glDeleteFramebuffersEXT(1, &fb);
    tr->framebuffer = 0;
    const int had = g_gl_caps.framebuffer_object;
    g_gl_caps.framebuffer_object = 0;
    counts = {};
    ground_compose(tr, tr->block_tex[2], 0, 0, 192, 128, 64);
    g_gl_caps.framebuffer_object = had;
    EXPECT_EQ(counts.copies + counts.attaches, 0);
    EXPECT_EQ(counts.uploads, 1);
    EXPECT_LT(mean_difference(texture_pixels(tr->block_tex[2], &side), copied), 10.0);
}

namespace {
GLenum APIENTRY unsupported_framebuffer(GLenum)
{
    return GL_FRAMEBUFFER_UNSUPPORTED_EXT;
}
}  // namespace

TEST_F(GroundUpdate, AnIncompleteFramebufferIsFoundAtLoadAndTheCopyModeUsed)
{
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC real_check = gl_ext.glCheckFramebufferStatusEXT;
    gl_ext.glCheckFramebufferStatusEXT = unsupported_framebuffer;
    g_settings.ground_tile_px = 512;
    track_read_lighting("@starter/lighting");
    mark = msg_ring.next;
    int loaded = terrain_load(t.get(), "@starter", TERRAIN_TEX_FBO);
    gl_ext.glCheckFramebufferStatusEXT = real_check;
    ASSERT_EQ(loaded, 1) << messages();
    EXPECT_EQ(t->tex_mode, TERRAIN_TEX_COPY);
    EXPECT_EQ(t->framebuffer, 0u);
    EXPECT_EQ(t->tile_px, 256) << "the copy mode's cap";
    EXPECT_EQ(messages(), "Terrain texture rendering with framebuffer objects\nFramebuffer error 8cdd\n"
                          "Terrain texture rendering with CopyTexSubImage\n");
    counts = {};
    place_viewer(1000.0f, 50.0f, 1000.0f);
    ground_update(t.get());
    EXPECT_EQ(counts.attaches, 0);
    EXPECT_EQ(counts.copies, blocks() + 1);
}
