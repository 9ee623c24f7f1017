/*
 * Checks how a display mode is chosen and how the mode list is built. The pick tests pass
 * hand-made lists, closed by an all-zero entry, to truv_display_pick and compare the size it
 * writes out. The list tests pass a registry mode and reported modes to truv_display_make_list,
 * walk the result to its end entry and free it. The last test reads the shared system list, which
 * stays with the library and must not be freed.
 */
#include "platform/truv_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

struct pick_case {
    const char* what;
    std::vector<display_mode> modes;
    int width, height;
    bool found;
    int want_width, want_height;
};

// Takes its vector by value, so the end entry goes on a copy and the const case table keeps only
// real modes.
std::vector<display_mode> ended(std::vector<display_mode> modes)
{
    modes.push_back({0, 0, 0});
    return modes;
}

TEST(DisplayPick, LeastExcessOfWidthPlusHeight)
{
    const pick_case cases[] = {
        {"1000x700 takes 1024x768 (excess 92, 1280x720 has 300)",
         {{800, 600, 32}, {1024, 768, 32}, {1280, 720, 32}, {1152, 864, 32}},
         1000,
         700,
         true,
         1024,
         768},
        {"an exact fit", {{1280, 1024, 24}, {800, 600, 24}, {640, 480, 24}}, 800, 600, true, 800, 600},
        {"a tie goes to the first listed", {{800, 600, 16}, {700, 700, 16}}, 640, 480, true, 800, 600},
        {"the same tie listed the other way", {{700, 700, 16}, {800, 600, 16}}, 640, 480, true, 700, 700},
        {"both sides must fit", {{1600, 700, 32}, {1100, 900, 32}}, 1000, 800, true, 1100, 900},
        {"larger than every mode", {{800, 600, 32}, {1024, 768, 32}}, 1920, 1080, false, 0, 0},
        {"an empty list", {}, 640, 480, false, 0, 0},
    };
    for (const pick_case& c : cases) {
        std::vector<display_mode> list = ended(c.modes);
        // Neither -1 is a wanted size, so a true result that leaves the outputs unwritten fails
        // the checks below.
        int w = -1, h = -1;
        bool found = truv_display_pick(list.data(), c.width, c.height, &w, &h);
        EXPECT_EQ(found, c.found) << c.what;
        // Without a match only the return value is checked; what the outputs then hold is left
        // open.
        if (c.found) {
            EXPECT_EQ(w, c.want_width) << c.what;
            EXPECT_EQ(h, c.want_height) << c.what;
        }
    }
    int w, h;
    // A null list counts as no match, just like one holding only the end entry.
    EXPECT_FALSE(truv_display_pick(nullptr, 640, 480, &w, &h));
}

struct list_case {
    const char* what;
    // When false, a null registry pointer is passed and the registry field is ignored.
    bool have_registry;
    display_mode_info registry;
    std::vector<display_mode_info> reported;
    std::vector<display_mode> want;  // without the end entry
};

TEST(DisplayList, RegistryFirstNoDuplicatesUsableDepthsOnly)
{
    // Size and depth identify a mode; the fourth number, the refresh rate, does not. So
    // 1280x1024x24 at 75 and at 60 give one entry, while 800x600 at 32 and at 16 give two. Depths
    // 4 and 12 are dropped.
    const list_case cases[] = {
        {"refresh-rate variants collapse, the registry mode is not repeated",
         true,
         {1280, 1024, 24, 60},
         {{1280, 1024, 24, 75}, {1280, 1024, 24, 60}, {1024, 768, 24, 85}, {1024, 768, 24, 60}, {800, 600, 16, 60}},
         {{1280, 1024, 24}, {1024, 768, 24}, {800, 600, 16}}},
        {"odd depths are left out, the registry one too",
         true,
         {1024, 768, 12, 60},
         {{1024, 768, 12, 60}, {1024, 768, 8, 60}, {640, 480, 4, 60}, {640, 480, 15, 60}, {640, 480, 32, 60}},
         {{1024, 768, 8}, {640, 480, 15}, {640, 480, 32}}},
        {"same size at another depth is another mode",
         false,
         {},
         {{800, 600, 32, 60}, {800, 600, 16, 60}, {800, 600, 32, 72}},
         {{800, 600, 32}, {800, 600, 16}}},
        {"nothing reported", false, {}, {}, {}},
    };
    for (const list_case& c : cases) {
        display_mode* list =
            truv_display_make_list(c.have_registry ? &c.registry : nullptr, c.reported.data(), int(c.reported.size()));
        // Even with nothing reported there is a list, holding just the end entry.
        ASSERT_NE(list, nullptr) << c.what;
        std::vector<display_mode> got;
        const display_mode* m = list;
        // The walk stops only where all three fields are zero.
        for (; m->width || m->height || m->bits_per_pixel; ++m)
            got.push_back(*m);
        // Must stop the test on a mismatch, since the loop below indexes both vectors by the size
        // of one.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].width, c.want[i].width) << c.what << " #" << i;
            EXPECT_EQ(got[i].height, c.want[i].height) << c.what << " #" << i;
            EXPECT_EQ(got[i].bits_per_pixel, c.want[i].bits_per_pixel) << c.what << " #" << i;
        }
        // The caller owns a made list and releases it with free.
        std::free(list);
    }
}

// The system's own list, under the test X server.
TEST(DisplayList, SystemListStartsWithTheDesktopMode)
{
    const display_mode* modes = truv_display_modes();
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(truv_display_modes(), modes);  // built once
    int dw, dh;
    ASSERT_TRUE(truv_display_desktop_size(&dw, &dh));
    EXPECT_EQ(modes[0].width, dw);
    EXPECT_EQ(modes[0].height, dh);
    // Compares each mode with those after it, so every pair is seen once.
    for (const display_mode* a = modes; a->width; ++a)
        for (const display_mode* b = a + 1; b->width; ++b)
            EXPECT_FALSE(a->width == b->width && a->height == b->height && a->bits_per_pixel == b->bits_per_pixel);
}

}  // namespace
