/*
 * Feeds small camera scripts to the reader through a file in the test folder and checks the two
 * globals it fills, the camera list and the table from gate to camera. Order within a script
 * matters: fov, autofovsize and gate lines apply to the addcamera that comes after them.
 */
#include "qv_test.h"
#include "track/track_cameras.h"

#include <gtest/gtest.h>

namespace {

const track_camera& camera_at(int i)
{
    return *static_cast<const track_camera*>(truv_array_at(&track_cameras, i));
}

void read(const std::string& text)
{
    std::string path = qv_test_dir() + "/cameras";
    qv_test_write_file(path, text);
    track_read_cameras(path.c_str());
}

TEST(Cameras, CamerasAndGates)
{
    // Gates 3 and 4 get camera 0, the next one added, and gate 7 gets camera 1. The last addcamera
    // has two numbers instead of three and adds nothing.
    read("fov -60\n"
         "autofovsize -12.5\n"
         "  gate 3 4 300 5\n"
         "addcamera 10 5 20\n"
         "gate 7\n"
         "gatekeeper 9\n"
         "addcamera 1 2 3\n"
         "a line about nothing\n"
         "addcamera 1 2\n");
    ASSERT_EQ(track_cameras.count, 2);
    const track_camera& a = camera_at(0);
    EXPECT_FLOAT_EQ(a.position[0], 10.0f);
    EXPECT_FLOAT_EQ(a.position[1], 5.0f) << "height above the ground, here at 0";
    EXPECT_FLOAT_EQ(a.position[2], 20.0f);
    EXPECT_FLOAT_EQ(a.fov, 60.0f);
    EXPECT_FLOAT_EQ(a.autofovsize, 12.5f);
    EXPECT_EQ(a.yaw, 0);
    const track_camera& b = camera_at(1);
    EXPECT_FLOAT_EQ(b.fov, 90.0f) << "fov applies to the next camera only";
    EXPECT_FLOAT_EQ(b.autofovsize, 0.0f);

    EXPECT_EQ(camera_for_gate[3], 0);
    EXPECT_EQ(camera_for_gate[4], 0);
    EXPECT_EQ(camera_for_gate[5], -1) << "reading stopped at 300";
    EXPECT_EQ(camera_for_gate[7], 1);
    EXPECT_EQ(camera_for_gate[9], -1) << "not the word gate";

    // A new read starts over; a missing file leaves no cameras.
    read("gate 1\n");
    // A gate line stores the index the next camera would take, here 0, even when none follows.
    EXPECT_EQ(track_cameras.count, 0);
    EXPECT_EQ(camera_for_gate[1], 0);
    EXPECT_EQ(camera_for_gate[3], -1);
    track_read_cameras((qv_test_dir() + "/no-such-cameras").c_str());
    EXPECT_EQ(track_cameras.count, 0);
    EXPECT_EQ(camera_for_gate[1], -1);
}

}  // namespace
