// Riders dressed from the generated game data alone: every bike of the
// table, and every texture variant the data lists, gets all its models,
// shapes and textures without a warning or a fallback.
#include "bike/rider.h"
#include "core/font.h"
#include "core/model.h"
#include "core/msg.h"
#include "core/rider_assets.h"
#include "core/shape.h"
#include "core/tex_manager.h"
#include "physics_fixture.h"
#include "platform/truv_array.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RiderAssets : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!gl_test_window())
            return;
        install_generated_data();
        font_load_all();
    }
    void SetUp() override { REQUIRE_GL(); }
};

// Every piece a rider is drawn and collided with, and what a missing one
// would have said.
void expect_dressed(const rider* r, int mark, const std::string& what)
{
    const model* models[] = {r->frame_model,       r->fork_upper_model,  r->fork_lower_model,  r->swingarm_model,
                             r->front_wheel_model, r->rear_wheel_model,  r->head_model,        r->body_model,
                             r->body_fp_model,     r->side_plates_model, r->front_plate_model, r->plate_model};
    for (const model* m : models)
        EXPECT_NE(m, nullptr) << what;
    const sphere_set* shapes[] = {r->frame_shape, r->fork_upper_shape,  r->fork_lower_shape, r->swingarm_shape,
                                  r->rider_shape, r->front_wheel_shape, r->rear_wheel_shape};
    for (const sphere_set* s : shapes) {
        ASSERT_NE(s, nullptr) << what;
        EXPECT_GT(s->count, 0) << what << ": " << s->name;
    }
    const texture_id textures[] = {r->bike_texture, r->wheels_texture, r->helmet_texture, r->body_texture,
                                   r->plate_texture};
    for (texture_id t : textures)
        EXPECT_NE(t, 0) << what;
    for (int i = mark; i != msg_ring.next; i = (i + 1) % MSG_RING_LINES)
        ADD_FAILURE() << what << " said: " << msg_ring.lines[i];
}

TEST_F(RiderAssets, EveryBikeOfTheTable)
{
    for (int i = 0; bike_info_table[i]; i++) {
        const bike_info* b = bike_info_table[i];
        const int mark = msg_ring.next;
        rider* r = rider_create(b->name, i, "23", nullptr, nullptr, nullptr, nullptr);
        expect_dressed(r, mark, b->name);
        EXPECT_EQ(r->bike_texture, tex_load(b->bike_texture_file)) << b->name;
        EXPECT_EQ(r->frame_model, model_get(b->frame_model_file)) << b->name;
        rider_free(r);
    }
}

// A variant the data offers is worn as chosen, with its own models where
// its name asks for them.
TEST_F(RiderAssets, EveryListedVariantIsWornAsChosen)
{
    struct {
        const char* prefix;
        int which;  // 0 body, 1 helmet, 2 wheels
    } kinds[] = {{"rider_body-", 0}, {"rider_head-", 1}, {"wheels-", 2}};
    for (const auto& k : kinds) {
        growable_array paths = {}, names = {};
        tex_list_variants(&paths, &names, k.prefix);
        for (int v = 1; v < paths.count; v++) {
            const char* path = *static_cast<const char* const*>(truv_array_at(&paths, v));
            const int mark = msg_ring.next;
            rider* r = rider_create("crf450(2013)", 0, "5", k.which == 0 ? path : nullptr,
                                    k.which == 1 ? path : nullptr, nullptr, k.which == 2 ? path : nullptr);
            expect_dressed(r, mark, path);
            const texture_id worn[] = {r->body_texture, r->helmet_texture, r->wheels_texture};
            EXPECT_EQ(worn[k.which], tex_load(path)) << path;
            rider_free(r);
        }
        truv_array_free(&paths);
        truv_array_free(&names);
    }
}

}  // namespace
