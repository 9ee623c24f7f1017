/*
 * Sets up matrix frames for drawing over the window and fills rectangles in them. The frame
 * functions load the identity and move to z = -1, where the projection's half extents are the
 * window's edges; each pushes one matrix, which ui_panel_end must pop. The rectangles drawn at z =
 * 0 rely on the caller's frame for their depth, while ui_fill_window brings its own.
 */
#include "game/view/ui_frame.h"

#include <GL/gl.h>

screen_state_record screen_state = {640, 480, 0, 0, 1.0f, 0.75f};

void ui_panel_begin(float height, float start_x, float start_y, ui_pen* pen, ui_scale* scale)
{
    float hx = screen_state.half_width, hy = screen_state.half_height;
    float w = float(screen_state.width), h = float(screen_state.height);
    glPushMatrix();
    glLoadIdentity();
    if (hx / hy > 4.0f / 3.0f) {
        glTranslatef(-hy * 4.0f / 3.0f, hy, -1);
        float s = 2 * hy / height;
        glScalef(s, s, s);
        // The pen counts from the window's edge, so the side margin is added. In 1920 x 1080 with
        // a height of 480 it is 106.7 units, which at 2.25 pixels each is 240.
        pen->x = start_x + (hx - hy * 4.0f / 3.0f) * height / (2 * hy);
        pen->y = start_y;
        scale->x = h / height;
        scale->y = -h / height;
    } else {
        glTranslatef(-hx, 0.75f * hx, -1);
        float s = 1.5f * hx / height;
        glScalef(s, s, s);
        pen->x = start_x;
        // The bar above the panel counts as well: in 1280 x 1024 with a height of 480 it is 16
        // units, 32 pixels at a scale of 2.
        pen->y = start_y - (hy - 0.75f * hx) * height / (1.5f * hx);
        scale->x = 3 * w / (4 * height);
        scale->y = -3 * w / (4 * height);
    }
    glTranslatef(start_x, start_y, 0);
}

void ui_text_frame_begin(float rows)
{
    float hx = screen_state.half_width, hy = screen_state.half_height;
    // With 25 rows and hy = 1 a unit is 0.08 and the origin lies at y = 0.92.
    float unit = 2 * hy / rows;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(-hx, hy - unit, -1);
    glScalef(unit, unit, unit);
}

void ui_panel_end()
{
    glPopMatrix();
}

void ui_pen_advance(ui_pen* pen, float dx, float dy)
{
    // Applied inside the panel's scaling, so dx and dy are panel units for GL and the pen alike.
    glTranslatef(dx, dy, 0);
    pen->x += dx;
    pen->y += dy;
}

void ui_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1)
{
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, 0);
    glVertex3f(x0, y1, 0);
    glVertex3f(x1, y1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    // Blending ends off here, unlike in ui_fill_window, so text drawn next has to switch it on
    // again.
    glDisable(GL_BLEND);
}

void ui_fill_window(float r, float g, float b, float a)
{
    float hx = screen_state.half_width, hy = screen_state.half_height;
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3f(-hx, -hy, -1);
    glVertex3f(hx, -hy, -1);
    glVertex3f(hx, hy, -1);
    glVertex3f(-hx, hy, -1);
    glEnd();
    glPopMatrix();
}

void ui_texture_rect(texture_id texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
                     bool blended)
{
    if (blended) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    // Modulating with white keeps the texture's colours and, unlike decal mode, passes its alpha
    // on to the blend.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t1);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(s1, t1);
    glVertex3f(x1, y0, 0);
    glTexCoord2f(s1, t0);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(s0, t0);
    glVertex3f(x0, y1, 0);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}
