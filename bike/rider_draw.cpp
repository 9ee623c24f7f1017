#include "bike/rider_draw.h"

#include "bike/rider.h"
#include "core/tex_manager.h"

float rider_draw_alpha = 1.0f;

void rider_draw(rider* r, int view_mode, const float eye[3]) {}

void rider_draw_push_body(dBodyID body, float position[3], float rotation[9]) {}

void rider_draw_bind3(texture_id diffuse, texture_id normal_map, texture_id spec_map) {}

void rider_draw_bind2(texture_id normal_map) {}

void rider_draw_marker(const float p[3], const float colour[3], float height) {}

const char* rider_get_body_texture_name(const rider* r)
{
    return tex_name(r->body_texture);
}

const char* rider_get_helmet_texture_name(const rider* r)
{
    return tex_name(r->helmet_texture);
}

const char* rider_get_bike_texture_name(const rider* r)
{
    return tex_name(r->bike_texture);
}

const char* rider_get_wheels_texture_name(const rider* r)
{
    return tex_name(r->wheels_texture);
}
