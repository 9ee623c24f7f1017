// A small kit of rider assets written by the tests into the data folder,
// over the generated archive: every model, shape and texture crf450(2013)
// names, plus a few texture variants, so a test knows exactly which files
// exist. The generated archive still gives the plate fonts.
#pragma once

#include "core/font.h"
#include "core/fs_paths.h"
#include "core/fs_paths_test.h"
#include "core/image_png.h"
#include "core/model.h"
#include "core/shape.h"
#include "core/tex_manager.h"
#include "physics_fixture.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"

#include <filesystem>
#include <string>

namespace kit {

// One triangle in the plain model format.
inline const char* TRIANGLE = "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";

inline std::string data_dir()
{
    return std::getenv("QV_HOME");
}

inline void put(const std::string& name, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(data_dir() + "/" + name).parent_path());
    qv_test_write_file(data_dir() + "/" + name, text);
}

inline void put_picture(const std::string& name, unsigned char grey)
{
    unsigned char rgb[4 * 4 * 3];
    for (unsigned char& c : rgb)
        c = grey;
    std::filesystem::create_directories(std::filesystem::path(data_dir() + "/" + name).parent_path());
    img_write_png_rgb((data_dir() + "/" + name).c_str(), rgb, 4, 4);
}

inline const char* MODELS[] = {
    "crf450v2013_frame.zm",
    "crf450v2013_fork_upper.zm",
    "crf450v2013_fork_lower.zm",
    "crf450v2013_swingarm.zm",
    "crf450v2013_side_plates.zm",
    "crf450v2013_front_plate.zm",
    "front_wheel.zm",
    "rear_wheel.zm",
    "rider_head.zm",
    "rider_body.zm",
    "rider_body_fp.zm",
    "rider_plate.zm",
    // A wheels variant with both its wheels, a helmet variant without its head.
    "front_wheel-blue.zm",
    "rear_wheel-blue.zm",
};
inline const char* SHAPES[] = {
    "generic_frame.shp", "generic_fork_upper.shp", "generic_fork_lower.shp", "generic_swingarm.shp",
    "generic_rider.shp", "front_wheel.shp",        "rear_wheel.shp",
};
inline const char* TEXTURES[] = {
    "crf450v2013.png",
    "wheels.png",
    "rider_head.png",
    "rider_body.png",
    // A variant's models carry the part of its name between its first two
    // dashes.
    "crf450v2013-red-paint.png",
    "wheels-blue-rim.png",
    "rider_head-visor-x.png",
    "rider_body-red.png",
};

// Writes the kit and starts the file layer afresh over it.
inline void install()
{
    install_generated_data();
    for (const char* m : MODELS)
        put(m, TRIANGLE);
    for (const char* s : SHAPES)
        put(s, "1\n0 0 0 0.5 1 2500 250\n");
    unsigned char grey = 40;
    for (const char* t : TEXTURES)
        put_picture(t, grey += 20);
    fs_reset_for_tests();
}

}  // namespace kit

// Every rider test: a GL window for the textures and plates, the kit, the
// plate fonts, and textures stamped with a generation so tests can purge
// what they made.
class RiderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!gl_test_window())
            return;
        kit::install();
        font_load_all();
        tex_generation = 1;
        model_generation = 1;
    }
    void SetUp() override { REQUIRE_GL(); }
};
