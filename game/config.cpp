/*
 * Defines the settings with their starting values, each kept inside the choice or slider record
 * that edits it, so the game and the widget share one value. A choice holds an index into its
 * label list, which has to stay below the count beside it; a slider holds a number with its step
 * and limits. Two small helpers fill in the fields that settings of the same kind have in common.
 */
#include "game/config.h"

namespace {

const char* const NO_YES[] = {"No", "Yes"};
const char* const SKILLS[] = {"Novice", "Amateur", "Expert"};
const char* const TEXTURE_DIMS[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
const char* const COMPRESS[] = {"No", "Yes", "Always"};
// The order must match the CFG_RENDER_ values, which serve as indexes here.
const char* const RENDER_METHODS[] = {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy",
                                      "Shaders/Direct"};

// The count of 2 matches NO_YES, so the value must be CFG_NO or CFG_YES.
ui_choice no_yes(const char* label, int value)
{
    return ui_choice{label, NO_YES, 2, value, {}};
}

ui_slider slider(const char* label, double value, double step, double min, double max)
{
    return ui_slider{label, value, step, min, max, {}, 0, 0};
}

}  // namespace

int cfg_draw_fps = 0;
int cfg_draw_time = 0;
int cfg_draw_ping = 1;
int cfg_spy = 0;

const char* cfg_track_name = "rabbithill";

// With no labels and a count of 0 there is no valid index yet, so the list has to be set before a
// label is looked up.
ui_choice cfg_track = {"Track", nullptr, 0, 0, {}};
ui_choice cfg_record = no_yes("Record Demo", CFG_NO);
ui_choice cfg_skill = {"Robot Skill", SKILLS, 3, 0, {}};
ui_slider cfg_minutes = slider("Minutes", 0, 1, 0, 60);
ui_slider cfg_laps = slider("Laps", 5, 1, 0, 50);
ui_choice cfg_time_trial_abort = no_yes("Backing Up Aborts Attempt", CFG_YES);

ui_choice cfg_video_mode = {"Video Mode", nullptr, 0, 0, {}};
ui_choice cfg_hide_rider = no_yes("Hide 1st Person Rider", CFG_NO);
ui_choice cfg_rigid_camera = no_yes("Rigid 3rd person camera", CFG_NO);
ui_slider cfg_fov = slider("Field Of View", 110, 1, 10, 170);
ui_slider cfg_third_person_height = slider("3rd Person Height", 5, 1, 0, 20);
ui_slider cfg_third_person_distance = slider("3rd Person Distance", 10, 1, 5, 40);
ui_slider cfg_volume = slider("Volume", 10, 1, 0, 10);

// The twelve detail settings start at the Compatibility preset, which
// start-up puts in force again before the configuration is read.
ui_slider cfg_ground_detail = slider("Ground Geometric Detail", 70, 1, 0, 100);
ui_slider cfg_ground_texture_detail = slider("Ground Texture Levels", 9, 1, 0, 10);
// Index 1 of the six labels, so the starting size is 64x64.
ui_choice cfg_ground_texture_dim = {"Ground Texture Resolution", TEXTURE_DIMS, 6, 1, {}};
ui_choice cfg_ground_mipmaps = no_yes("Enable Ground Mipmaps", CFG_YES);
ui_choice cfg_texture_compress = {"Compress Textures", COMPRESS, 3, 0, {}};
ui_choice cfg_render_texture = {"Terrain Rendering Method", RENDER_METHODS, 5, CFG_RENDER_SOFTWARE, {}};
ui_choice cfg_use_shader = no_yes("Use Shader Programs", CFG_YES);
ui_slider cfg_model_detail = slider("Model Geometric Detail", 50, 1, 0, 100);
ui_slider cfg_model_texture_detail = slider("Model Texture Detail", 9, 1, 0, 10);
ui_slider cfg_roost_density = slider("Roost Density", 1000, 10, 0, 1000);
ui_choice cfg_lens_flare = no_yes("Enable Lens Flares", CFG_YES);
ui_choice cfg_reflections = no_yes("Enable Reflections", CFG_YES);

void config_read()
{
}

void config_write()
{
}
