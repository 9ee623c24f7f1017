// The bike table. Everything common to all bikes, to an engine group or to
// one bike is written once; the records themselves are put together at
// compile time, so the table is constant data with no start-up code.
#include "bike/bike_info.h"

#include <array>
#include <cstring>

// The rows come in pairs mirrored in x, with the last on the centre line. The numbers hang
// together with the limb lengths set in bike_make: the outer arm rows lie one upper arm out from
// the shoulder rows (0.556 + 0.9 = 1.456), and the lower leg rows one thigh below the upper ones
// (-0.88 - 1.328 = -2.208). Change a length and these must follow. The extern gives the const
// array external linkage, which a namespace-scope const otherwise lacks.
extern const float rider_bone_centres[RIDER_BONES][3] = {
    {-1.456f, 0.875f, 0.01f}, {1.456f, 0.875f, 0.01f},   {-0.556f, 0.875f, 0.01f},
    {0.556f, 0.875f, 0.01f},  {-0.269f, -2.208f, 0.01f}, {0.269f, -2.208f, 0.01f},
    {-0.269f, -0.88f, 0.01f}, {0.269f, -0.88f, 0.01f},   {0.0f, -0.88f, 0.01f},
};

namespace {

// One curve, sampled at equal rpm steps of 500: the index times 500 is the engine speed, so the
// zero at index 24 of the big four-stroke's curve is 12000 rpm. The struct wrapper lets constexpr
// functions return a whole curve by value, which a bare array can't do.
struct torque_row {
    float v[BIKE_TORQUE_POINTS];
};

// clang-format off
// The big four-stroke at full throttle: strong from the middle, gone by 12000 rpm.
constexpr torque_row FULL_CRF450_2013 = {{
    5, 5, 5, 5, 5, 8, 11, 14.1f, 22.2f, 22.5f,
    25.8f, 29.3f, 30.2f, 30.7f, 31, 30.9f, 30.1f, 29.3f, 27.2f, 25.6f,
    24.2f, 21.9f, 18.8f, 14.4f, 0, -10, -11, -12, -13, -14,
    -15, -16, -17, -18, -19, -20, -21, -22, -23, -24,
    -25, -26, -27, -28, -29, -30, -31, -32, -33, -34,
}};
// Engine braking of every four-stroke.
constexpr torque_row CLOSED_FOUR_STROKE = {{
    2, 2, 1, 0, -1, -1, -2, -2, -3, -3,
    -4, -4, -5, -5, -6, -6, -7, -7, -8, -8,
    -9, -9, -10, -10, -11, -11, -12, -12, -13, -13,
    -14, -14, -15, -15, -16, -16, -17, -17, -18, -18,
    -19, -19, -20, -20, -21, -21, -22, -22, -23, -23,
}};
// The 250 two-stroke: a sharp hit around 7500 rpm, gone by 10500.
constexpr torque_row FULL_CR250_2007 = {{
    5, 5, 5, 5, 7.5f, 12.5f, 17.507f, 20.5583f, 22.4528f, 21.8254f,
    25.7354f, 28.0749f, 28.624f, 30.139f, 31.5877f, 32.8432f, 30.7905f, 27.8671f, 22.9926f, 17.0279f,
    9.4013f, 0, -10, -10.5f, -11, -11.5f, -12, -12.5f, -13, -13.5f,
    -14, -14.5f, -15, -15.5f, -16, -16.5f, -17, -17.5f, -18, -18.5f,
    -19, -19.5f, -20, -20.5f, -21, -21.5f, -22, -22.5f, -23, -23.5f,
}};
// Engine braking of the 250 and 125 two-strokes.
constexpr torque_row CLOSED_TWO_STROKE = {{
    2, 2, 1, 0, -1, -1.2f, -1.4f, -1.6f, -1.8f, -2,
    -2.25f, -2.5f, -2.75f, -3, -3.33f, -3.67f, -4, -5, -6, -7,
    -8, -9, -10, -10, -11, -11, -12, -12, -13, -13,
    -14, -14, -15, -15, -16, -16, -17, -17, -18, -18,
    -19, -19, -20, -20, -21, -21, -22, -22, -23, -23,
}};
// The 250 four-stroke: little low down, revs to 14000.
constexpr torque_row FULL_CRF250_2013 = {{
    5, 5, 5, 5, 5, 6.4f, 7.9f, 9.4f, 10.8f, 11.5f,
    11.76f, 11.46f, 12.55f, 13.84f, 16.46f, 18.35f, 18.61f, 18.58f, 18.65f, 18.35f,
    18.15f, 17.22f, 16.39f, 15.14f, 14.51f, 13.88f, 12.95f, 12, 0, -13.5f,
    -14, -14.5f, -15, -15.5f, -16, -16.5f, -17, -17.5f, -18, -18.5f,
    -19, -19.5f, -20, -20.5f, -21, -21.5f, -22, -22.5f, -23, -23.5f,
}};
// The 50: a tenth of the power, the same shape as the big ones.
constexpr torque_row FULL_RS50YZ = {{
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1.1008f, 1.9099f, 1.7507f, 2.02f, 2.1008f, 2.3109f, 2.823f, 3.5838f, 4.1433f, 4.3123f,
    3.729f, 3.6014f, 3.772f, 3.5623f, 2.6698f, 1.6807f, 0.808f, 0, -0.5f, -0.5f,
    -1, -1, -1.5f, -1.5f, -2, -2, -2.5f, -2.5f, -3, -3,
    -3.5f, -3.5f, -4, -4, -4.5f, -4.5f, -5, -5, -5.5f, -5.5f,
}};
// Engine braking of the 50s.
constexpr torque_row CLOSED_RS50 = {{
    2, 2, 1, 0, -0.5f, -0.6f, -0.7f, -0.8f, -0.9f, -1,
    -1.125f, -1.25f, -1.375f, -1.5f, -1.665f, -1.835f, -2, -2.5f, -3, -3.5f,
    -4, -4.5f, -5, -5, -5.5f, -5.5f, -6, -6, -6.5f, -6.5f,
    -7, -7, -7.5f, -7.5f, -8, -8, -8.5f, -8.5f, -9, -9,
    -9.5f, -9.5f, -10, -10, -10.5f, -10.5f, -11, -11, -11.5f, -11.5f,
}};
// clang-format on

// Every curve rises, falls to exactly 0 at one point and is negative above
// it. The bikes without a measured curve take their engine family's measured
// one, scaled in torque and stretched in rpm so that the zero lands on
// `zero`; above it the family's overrun tail continues, scaled alike.
constexpr int torque_zero_index(const torque_row& row)
{
    // The search starts at 1, so the answer is at least 1 and torque_derive always has a rising
    // part to sample.
    int i = 1;
    while (i < BIKE_TORQUE_POINTS - 1 && row.v[i] != 0.0f)
        i++;
    // For a curve with no zero the loop stops on the last index, and that is returned as if it
    // were the zero. The four full-throttle curves give 24, 21, 28 and 27; the closed-throttle
    // ones reach 0 early, at index 3, and are not meant for this function.
    return i;
}

// Builds the new curve in two parts joined at `zero`: below it the source is resampled so that its
// own zero moves there, above it the source's tail is shifted without stretching. `zero` must be a
// valid index of the row; since all calls run at compile time, one outside it stops the build.
constexpr torque_row torque_derive(const torque_row& src, float scale, int zero)
{
    // The rpm stretch is zero / src_zero, for example 26 / 21 for the cr125, which takes its curve
    // from the 250 two-stroke.
    const int src_zero = torque_zero_index(src);
    torque_row out{};
    for (int i = 0; i < zero; i++) {
        // Maps a target index back to a fractional source index. For the cr125, i = 13 gives 13 *
        // 21 / 26 = 10.5, halfway between 25.7354 and 28.0749, so 26.905, and scaled by 0.58 about
        // 15.6.
        const float pos = static_cast<float>(i) * static_cast<float>(src_zero) / static_cast<float>(zero);
        // Truncation is a floor here because pos is never negative. As i stays below `zero`, pos
        // stays below src_zero, so j + 1 is at most src_zero and the read can't run past the row
        // or into the overrun tail.
        const int j = static_cast<int>(pos);
        const float f = pos - static_cast<float>(j);
        out.v[i] = (src.v[j] + (src.v[j + 1] - src.v[j]) * f) * scale;
    }
    out.v[zero] = 0.0f;
    // The slope of the source's last two points, needed only when the curve is shortened and the
    // shifted tail runs off the end of the source row.
    const float step = src.v[BIKE_TORQUE_POINTS - 1] - src.v[BIKE_TORQUE_POINTS - 2];
    for (int i = zero + 1; i < BIKE_TORQUE_POINTS; i++) {
        // Keeps the distance from the zero rather than the rpm, so the drop just above the zero
        // has the source's shape. For the cr125, i = 27 reads j = 22, which is -10, and gives
        // -5.8.
        const int j = src_zero + (i - zero);
        // With the zero moved down, the last points have no source and continue in a straight
        // line. For yz250f(2013), zero 27 against the source's 28, i = 49 asks for j = 50: the
        // source ends at -23.5 with a step of -0.5, so the tail is -24, scaled by 1.02 to -24.48.
        const float tail = j < BIKE_TORQUE_POINTS ? src.v[j]
                                                  : src.v[BIKE_TORQUE_POINTS - 1] +
                                                        step * static_cast<float>(j - (BIKE_TORQUE_POINTS - 1));
        out.v[i] = tail * scale;
    }
    return out;
}

// What an engine group shares (the group follows the engine, not always the
// class text).
struct bike_group {
    float frame_mass, fork_mass, swingarm_mass;
    // Spring rates at setting 0 and at setting 1; bike_fork_spring_rate_kgmm interpolates between
    // them, so the order of the two numbers is the direction of the setting.
    float fork_spring_range[2];
    float fork_rebound_base;
    float shock_spring_range[2];
    float shock_rebound_base;
    float engine_inertia;
    float clutch_stiffness, clutch_damping;
    // In every group shift_down_rpm is below shift_up_rpm, and that is below max_rpm; keep this
    // order when changing one of them.
    float shift_down_rpm, shift_up_rpm;
    // Taken unless the bike's own row gives a value. In every row of the table the resulting limit
    // is at or below the rpm where the full-throttle curve reaches zero, such as 13250 against
    // 13500 for a 250 four-stroke whose zero is at index 27.
    float max_rpm;
    float rider_mass;
    // Points at one of the shared curves above, whose values bike_make copies into the record; it
    // must not be null.
    const torque_row* closed_throttle;
};

// clang-format off
constexpr bike_group GROUP_BIG_FOUR = {4.735f, 0.703125f, 0.5025f, {376.3026f, 913.8778f}, 32,
                                       {2486.2852f, 5174.1611f}, 650, 0.0088501f, 7500, 0.75f,
                                       6000, 10500, 12000, 5.46875f, &CLOSED_FOUR_STROKE};
// The initialisers are positional, so a new field in bike_group has to be added at the same place
// in all five groups.
constexpr bike_group GROUP_250_TWO = {4.365625f, 0.75375f, 0.589375f, {322.5451f, 860.1203f}, 30,
                                      {2083.1038f, 4770.9795f}, 600, 0.0068359f, 7500, 0.75f,
                                      6000, 9000, 10500, 5.46875f, &CLOSED_TWO_STROKE};
constexpr bike_group GROUP_250_FOUR = {4.24f, 0.703125f, 0.504375f, {335.9845f, 873.5597f}, 30,
                                       {2217.4976f, 4905.3735f}, 600, 0.0048828f, 7500, 0.75f,
                                       8000, 12500, 13250, 4.6875f, &CLOSED_FOUR_STROKE};
// Rider mass is that of the 250 four-strokes, while the engine braking is the one shared with the
// 250 two-strokes.
constexpr bike_group GROUP_125 = {3.65375f, 0.7396875f, 0.541875f, {322.5451f, 860.1203f}, 30,
                                  {1814.3163f, 4502.1919f}, 600, 0.0048828f, 7500, 0.75f,
                                  9400, 12000, 12750, 4.6875f, &CLOSED_TWO_STROKE};
// Shares the 125's fork and swingarm masses, shock springs and shift points. What sets it apart is
// the lighter frame, slightly softer fork springs, a much smaller engine inertia, a softer clutch
// with more damping, and its own engine braking.
constexpr bike_group GROUP_50 = {3.34125f, 0.7396875f, 0.541875f, {309.1057f, 846.6809f}, 30,
                                 {1814.3163f, 4502.1919f}, 600, 0.0011936f, 1200, 1.0f,
                                 9400, 12000, 12750, 4.6875f, &CLOSED_RS50};
// clang-format on

// One row of the table. A torque scale of 0 takes the source curve as it
// is; engine inertia and top rpm of 0 take the group's.
struct bike_spec {
    // The key that bike_info_find compares, so it must be unique: of two equal names only the
    // first could be found.
    const char* name;
    // Independent of the group: 350sxf(2013) has class "250f" but belongs to the big four-stroke
    // group.
    const char* bike_class;
    const bike_group* group;
    float primary_ratio;
    // Tooth counts, held as floats. Multiplied out as reductions, crf450(2013) in first gear has
    // 2.73913 * 1.8 * 48 / 13, about 18.2 engine turns to one of the rear wheel.
    float front_sprocket, rear_sprocket;
    float gear_ratio[BIKE_GEARS];
    // This field and the six after it are filled by one BIKE_PARTS expansion, so their order has
    // to match the order of names in that macro.
    const char* frame_model_file;
    const char* bike_texture_file;
    const char* fork_upper_model_file;
    const char* fork_lower_model_file;
    const char* swingarm_model_file;
    const char* side_plates_model_file;
    const char* front_plate_model_file;
    const torque_row* torque_source;
    // A scale of 1.0 is not the same as 0: it still runs torque_derive and so can move the zero.
    // rm250(2008) keeps the source's torque but stretches its zero from index 21 to 22.
    float torque_scale;
    // Index of the wanted zero, in the same 500 rpm steps as the curves; it is read only when
    // torque_scale is above 0.
    int torque_zero;
    // Set only by the two 350sxf rows, whose engine is lighter than the rest of their group:
    // 0.0068359 in place of 0.0088501.
    float engine_inertia;
    float max_rpm;
};

// The per-bike asset names all follow one model base word.
#define BIKE_PARTS(B, TEXTURE) \
    "@" B "_frame.zm", TEXTURE, "@" B "_fork_upper.zm", "@" B "_fork_lower.zm", "@" B "_swingarm.zm", \
        "@" B "_side_plates.zm", "@" B "_front_plate.zm"
// For a bike whose texture carries the same base word as its models. yz250f_se(2006) uses
// BIKE_PARTS directly, because it shares the yz250f's models but has its own texture. B must be a
// string literal, as the names are joined by literal concatenation.
#define BIKE_ASSETS(B) BIKE_PARTS(B, "@" B ".png")

// Fills the sixth slot of a five-speed gearbox with -1. A shorter list would compile too, but
// leave 0 there, which can't be told from the zero of a forgotten value. Six-speed bikes write out
// all their ratios instead.
#define GEARS5(a, b, c, d, e) \
    { \
        a, b, c, d, e, -1 \
    }

// One row per bike, in table order.
// clang-format off
constexpr bike_spec BIKE_SPECS[BIKE_COUNT] = {
    {"crf450(2013)", "450f", &GROUP_BIG_FOUR, 2.73913f, 13, 48, GEARS5(1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f),
     BIKE_ASSETS("crf450v2013"), &FULL_CRF450_2013, 0, 0, 0, 0},
    {"kx450f(2013)", "450f", &GROUP_BIG_FOUR, 2.72727f, 13, 50, GEARS5(1.75f, 1.41176f, 1.1875f, 1, 0.875f),
     BIKE_ASSETS("kx450f"), &FULL_CRF450_2013, 1.02f, 24, 0, 0},
    {"rmz450(2013)", "450f", &GROUP_BIG_FOUR, 2.625f, 13, 50, GEARS5(1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f),
     BIKE_ASSETS("rmz450"), &FULL_CRF450_2013, 0.98f, 24, 0, 0},
    {"yz450f(2013)", "450f", &GROUP_BIG_FOUR, 2.65217f, 13, 48,
     GEARS5(1.92857f, 1.53333f, 1.27778f, 1.09091f, 0.952381f), BIKE_ASSETS("yz450f"), &FULL_CRF450_2013, 1.01f, 25,
     0, 0},
    {"450sxf(2013)", "450f", &GROUP_BIG_FOUR, 2.375f, 14, 50, GEARS5(2, 1.66667f, 1.4f, 1.18182f, 1),
     BIKE_ASSETS("450sxfv2013"), &FULL_CRF450_2013, 1.04f, 25, 0, 0},
    {"350sxf(2013)", "250f", &GROUP_BIG_FOUR, 3.04167f, 14, 50, GEARS5(2, 1.625f, 1.33333f, 1.14286f, 0.954545f),
     BIKE_ASSETS("350sxfv2013"), &FULL_CRF450_2013, 0.82f, 26, 0.0068359f, 0},
    {"crf450(2011)", "450f", &GROUP_BIG_FOUR, 2.73913f, 13, 48, GEARS5(1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f),
     BIKE_ASSETS("crf450"), &FULL_CRF450_2013, 0.97f, 24, 0, 0},
    {"kx450f(2011)", "450f", &GROUP_BIG_FOUR, 2.72727f, 13, 50, GEARS5(1.75f, 1.41176f, 1.1875f, 1, 0.875f),
     BIKE_ASSETS("kx450f"), &FULL_CRF450_2013, 0.99f, 24, 0, 0},
    {"rmz450(2011)", "450f", &GROUP_BIG_FOUR, 2.625f, 13, 50, GEARS5(1.8f, 1.47059f, 1.23529f, 1.05f, 0.909091f),
     BIKE_ASSETS("rmz450"), &FULL_CRF450_2013, 0.96f, 24, 0, 0},
    {"yz450f(2011)", "450f", &GROUP_BIG_FOUR, 2.65217f, 13, 48,
     GEARS5(1.92857f, 1.53333f, 1.27778f, 1.09091f, 0.952381f), BIKE_ASSETS("yz450f"), &FULL_CRF450_2013, 0.98f, 25,
     0, 0},
    {"450sxf(2011)", "450f", &GROUP_BIG_FOUR, 2.55172f, 14, 52, GEARS5(2.125f, 1.63158f, 1.3f, 1.08696f, 0.923077f),
     BIKE_ASSETS("450sxf"), &FULL_CRF450_2013, 1.03f, 24, 0, 0},
    {"350sxf(2011)", "450f", &GROUP_BIG_FOUR, 3.04167f, 14, 50, GEARS5(2, 1.625f, 1.33333f, 1.14286f, 0.954545f),
     BIKE_ASSETS("350sxf"), &FULL_CRF450_2013, 0.80f, 26, 0.0068359f, 0},
    {"250sx(2012)", "250", &GROUP_250_TWO, 2.76923f, 13, 48, GEARS5(2, 1.6f, 1.33333f, 1.14286f, 0.954545f),
     BIKE_ASSETS("250sx"), &FULL_CR250_2007, 1.03f, 21, 0, 0},
    {"cr250(2007)", "250", &GROUP_250_TWO, 3, 13, 49, GEARS5(1.8f, 1.47059f, 1.21053f, 1, 0.869565f),
     BIKE_ASSETS("cr250"), &FULL_CR250_2007, 0, 0, 0, 0},
    {"kx250(2006)", "250", &GROUP_250_TWO, 3, 13, 51, GEARS5(1.8f, 1.4375f, 1.17647f, 1, 0.869565f),
     BIKE_ASSETS("kx250"), &FULL_CR250_2007, 0.98f, 21, 0, 0},
    {"rm250(2008)", "250", &GROUP_250_TWO, 3, 13, 50, GEARS5(1.8f, 1.47059f, 1.21053f, 1, 0.869565f),
     BIKE_ASSETS("rm250"), &FULL_CR250_2007, 1.0f, 22, 0, 0},
    {"yz250(2012)", "250", &GROUP_250_TWO, 3, 14, 50, GEARS5(1.92857f, 1.53333f, 1.27778f, 1.09091f, 0.952381f),
     BIKE_ASSETS("yz250"), &FULL_CR250_2007, 1.02f, 21, 0, 0},
    {"crf250(2013)", "250f", &GROUP_250_FOUR, 3.16667f, 13, 49, GEARS5(2.35714f, 1.88235f, 1.55f, 1.33333f, 1.13636f),
     BIKE_ASSETS("crf250v2010"), &FULL_CRF250_2013, 0, 0, 0, 0},
    {"kx250f(2013)", "250f", &GROUP_250_FOUR, 3.35f, 13, 50, GEARS5(2.14286f, 1.75f, 1.44444f, 1.23529f, 1.04545f),
     BIKE_ASSETS("kx250fv2013"), &FULL_CRF250_2013, 1.01f, 28, 0, 0},
    {"rmz250(2013)", "250f", &GROUP_250_FOUR, 3.31579f, 13, 49, GEARS5(2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f),
     BIKE_ASSETS("rmz250v2010"), &FULL_CRF250_2013, 0.99f, 28, 0, 0},
    {"yz250f(2013)", "250f", &GROUP_250_FOUR, 3.35294f, 13, 50, GEARS5(2.14286f, 1.75f, 1.44444f, 1.22222f, 1.04167f),
     BIKE_ASSETS("yz250fv2010"), &FULL_CRF250_2013, 1.02f, 27, 0, 0},
    {"250sxf(2013)", "250f", &GROUP_250_FOUR, 3.04167f, 13, 50, {2.46154f, 2, 1.64706f, 1.36842f, 1.19048f, 1.09091f},
     BIKE_ASSETS("250sxfv2013"), &FULL_CRF250_2013, 1.04f, 28, 0, 0},
    {"crf250(2009)", "250f", &GROUP_250_FOUR, 3.16667f, 13, 51, GEARS5(2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f),
     BIKE_ASSETS("crf250"), &FULL_CRF250_2013, 0.97f, 28, 0, 0},
    {"kx250f(2009)", "250f", &GROUP_250_FOUR, 3.35f, 13, 48, GEARS5(2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f),
     BIKE_ASSETS("kx250f"), &FULL_CRF250_2013, 0.98f, 28, 0, 0},
    {"rmz250(2009)", "250f", &GROUP_250_FOUR, 3.21053f, 13, 48, GEARS5(2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f),
     BIKE_ASSETS("rmz250"), &FULL_CRF250_2013, 0.96f, 28, 0, 0},
    {"yz250f(2009)", "250f", &GROUP_250_FOUR, 3.35294f, 13, 48, GEARS5(2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f),
     BIKE_ASSETS("yz250f"), &FULL_CRF250_2013, 0.99f, 27, 0, 0},
    {"250sxf(2009)", "250f", &GROUP_250_FOUR, 3.09091f, 13, 48, {2.46154f, 2, 1.64706f, 1.36842f, 1.19048f, 1.09091f},
     BIKE_ASSETS("250sxf"), &FULL_CRF250_2013, 1.03f, 28, 0, 0},
    {"crf250(2008)", "250f", &GROUP_250_FOUR, 3.16667f, 13, 51, GEARS5(2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f),
     BIKE_ASSETS("crf250"), &FULL_CRF250_2013, 0.96f, 27, 0, 0},
    {"kx250f(2008)", "250f", &GROUP_250_FOUR, 3.35f, 13, 48, GEARS5(2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f),
     BIKE_ASSETS("kx250f"), &FULL_CRF250_2013, 0.97f, 27, 0, 0},
    {"rmz250(2008)", "250f", &GROUP_250_FOUR, 3.21053f, 13, 48, GEARS5(2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f),
     BIKE_ASSETS("rmz250"), &FULL_CRF250_2013, 0.95f, 27, 0, 0},
    {"yz250f(2008)", "250f", &GROUP_250_FOUR, 3.35294f, 13, 48, GEARS5(2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f),
     BIKE_ASSETS("yz250f"), &FULL_CRF250_2013, 0.98f, 27, 0, 0},
    {"cr125", "125", &GROUP_125, 3.15f, 13, 52, GEARS5(2.35714f, 1.86667f, 1.57895f, 1.29412f, 1.13333f),
     BIKE_ASSETS("cr125"), &FULL_CR250_2007, 0.58f, 26, 0, 0},
    {"kx125", "125", &GROUP_125, 3.2f, 13, 51, {2.38462f, 1.85714f, 1.52941f, 1.29412f, 1.125f, 1},
     BIKE_ASSETS("kx125"), &FULL_CR250_2007, 0.59f, 26, 0, 0},
    {"rm125", "125", &GROUP_125, 3.36842f, 12, 50, {2.07143f, 1.6875f, 1.44444f, 1.2f, 1.05263f, 0.95f},
     BIKE_ASSETS("rm125"), &FULL_CR250_2007, 0.60f, 28, 0, 13750},
    {"yz125", "125", &GROUP_125, 3.36842f, 13, 48, {2.38462f, 1.93333f, 1.58824f, 1.35294f, 1.2f, 1.09524f},
     BIKE_ASSETS("yz125"), &FULL_CR250_2007, 0.61f, 26, 0, 0},
    {"125sx", "125", &GROUP_125, 3.04348f, 13, 50, {2.46154f, 2, 1.64706f, 1.4f, 1.21053f, 1.09091f},
     BIKE_ASSETS("125sx"), &FULL_CR250_2007, 0.62f, 26, 0, 0},
    {"crf250(2007)", "250f", &GROUP_250_FOUR, 3.16667f, 13, 51, GEARS5(2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f),
     BIKE_ASSETS("crf250"), &FULL_CRF250_2013, 0.95f, 28, 0, 0},
    {"kx250f(2007)", "250f", &GROUP_250_FOUR, 3.35f, 13, 48, GEARS5(2.14286f, 1.78571f, 1.44444f, 1.2f, 1.05263f),
     BIKE_ASSETS("kx250f"), &FULL_CRF250_2013, 0.94f, 28, 0, 0},
    {"rmz250(2007)", "250f", &GROUP_250_FOUR, 3.21053f, 13, 48, GEARS5(2.15385f, 1.76471f, 1.47059f, 1.2381f, 1.09091f),
     BIKE_ASSETS("rmz250"), &FULL_CRF250_2013, 0.94f, 27, 0, 0},
    {"yz250f(2007)", "250f", &GROUP_250_FOUR, 3.35294f, 13, 48, GEARS5(2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f),
     BIKE_ASSETS("yz250f"), &FULL_CRF250_2013, 0.93f, 27, 0, 0},
    {"yz250f_se(2006)", "250f", &GROUP_250_FOUR, 3.35294f, 13, 48, GEARS5(2.14286f, 1.75f, 1.45f, 1.22727f, 1.04167f),
     BIKE_PARTS("yz250f", "@yz250f_se.png"), &FULL_CRF250_2013, 1.0f, 27, 0, 0},
    {"rs50cr", "50", &GROUP_50, 3.71429f, 12, 55, {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f},
     BIKE_ASSETS("cr125"), &FULL_RS50YZ, 0.97f, 27, 0, 0},
    {"rs50kx", "50", &GROUP_50, 3.71429f, 12, 55, {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f},
     BIKE_ASSETS("kx125"), &FULL_RS50YZ, 0.99f, 27, 0, 0},
    {"rs50rm", "50", &GROUP_50, 3.71429f, 12, 55, {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f},
     BIKE_ASSETS("rm125"), &FULL_RS50YZ, 1.0f, 28, 0, 13750},
    {"rs50yz", "50", &GROUP_50, 3.71429f, 12, 55, {3.09091f, 2, 1.5f, 1.2f, 1.04545f, 0.956522f},
     BIKE_ASSETS("yz125"), &FULL_RS50YZ, 0, 0, 0, 0},
};
// clang-format on

#undef GEARS5
#undef BIKE_ASSETS
#undef BIKE_PARTS

// N is deduced from both arrays, so copying between fields of different length does not compile.
template <int N>
constexpr void copy_floats(float (&to)[N], const float (&from)[N])
{
    for (int i = 0; i < N; i++)
        to[i] = from[i];
}

// Exists because an array member can't be assigned from a brace list. More values than N fail to
// compile, but fewer are accepted and leave zeros at the end, so count them when editing.
template <int N>
constexpr void set_floats(float (&to)[N], const std::array<float, N>& from)
{
    for (int i = 0; i < N; i++)
        to[i] = from[i];
}

// Joins three sources into one record: constants common to all bikes, the group's values and the
// row's own. Every pointer put into the record refers to static data, so the result can be
// returned by value and kept for the life of the program.
constexpr bike_info bike_make(const bike_spec& spec)
{
    // A row without a group would dereference null here, which is a build error in constant
    // evaluation rather than a crash.
    const bike_group& g = *spec.group;
    bike_info b{};
    b.name = spec.name;
    b.bike_class = spec.bike_class;
    b.front_wheel = {{0.0f, 1.09f, 1.11f}, 0.8333333f, 0.3333333f, 0.40625f, 0.5f, 0.15625f};
    b.rear_wheel = {{0.0f, 1.04f, 6.0f}, 0.75f, 0.3333333f, 0.46875f, 0.5f, 0.3125f};
    // The third coordinate grows towards the rear: lower fork 1.59, upper fork 2.16, frame 3.6,
    // swingarm pivot 4.17, swingarm 4.99. The second is height, and x = 0 is the middle of the
    // bike.
    set_floats<3>(b.frame_centre, {0.0f, 1.98f, 3.6f});
    b.frame_mass = g.frame_mass;
    set_floats<3>(b.frame_box, {0.8333333f, 1.6666666f, 1.6666666f});
    set_floats<3>(b.fork_upper_centre, {0.0f, 2.9f, 2.16f});
    set_floats<3>(b.swingarm_centre, {0.0f, 1.34f, 4.99f});
    set_floats<3>(b.swingarm_pivot, {0.0f, 1.58f, 4.17f});
    set_floats<3>(b.fork_lower_centre, {0.0f, 1.77f, 1.59f});
    b.fork_leg_spacing = 0.8333333f;
    b.fork_length = 3.0f;
    b.fork_mass = g.fork_mass;
    copy_floats(b.fork_spring_range, g.fork_spring_range);
    // Preload and oil ranges are in feet, as the accessors at the end turn them into millimetres
    // with 304.8.
    set_floats<2>(b.fork_preload_range, {0.0f, 0.0833333f});
    // Runs downwards on purpose of the scale: setting 0 is the larger value and setting 1 the
    // smaller, so code must not assume that the first element is the minimum.
    set_floats<2>(b.fork_oil_range, {0.4166667f, 0.25f});
    b.fork_compression_base = 60.0f;
    b.fork_rebound_base = g.fork_rebound_base;
    b.fork_travel = 1.0f;
    b.swingarm_mass = g.swingarm_mass;
    copy_floats(b.shock_spring_range, g.shock_spring_range);
    set_floats<2>(b.shock_preload_range, {0.0f, 0.0275f});
    b.shock_compression_base = 800.0f;
    b.shock_rebound_base = g.shock_rebound_base;
    b.swingarm_travel = 0.55f;
    set_floats<2>(b.shock_linkage, {0.6153846f, 0.6153846f});
    b.primary_ratio = spec.primary_ratio;
    b.front_sprocket = spec.front_sprocket;
    b.rear_sprocket = spec.rear_sprocket;
    copy_floats(b.gear_ratio, spec.gear_ratio);
    // The test is for above 0, so a row can't ask for an inertia of exactly 0.
    b.engine_inertia = spec.engine_inertia > 0.0f ? spec.engine_inertia : g.engine_inertia;
    b.clutch_stiffness = g.clutch_stiffness;
    b.clutch_damping = g.clutch_damping;
    copy_floats(b.closed_throttle_torque, g.closed_throttle->v);
    // The first bike of each engine family uses the measured curve untouched; the others are
    // derived from it. `full` is a local copy, and its values are copied on into the record.
    const torque_row full = spec.torque_scale > 0.0f
                                ? torque_derive(*spec.torque_source, spec.torque_scale, spec.torque_zero)
                                : *spec.torque_source;
    copy_floats(b.full_throttle_torque, full.v);
    b.shift_down_rpm = g.shift_down_rpm;
    b.shift_up_rpm = g.shift_up_rpm;
    // Only rm125 and rs50rm override the limit, with 13750 against their groups' 12750; their
    // curves reach zero at index 28, or 14000 rpm, so there is still torque up to the raised
    // limit.
    b.max_rpm = spec.max_rpm > 0.0f ? spec.max_rpm : g.max_rpm;
    // Not a unit vector: its length is about 0.118, so it can't stand in for a pure direction
    // without being normalised.
    set_floats<3>(b.rider_slide_axis, {0.0f, 0.0833333f, 0.0833333f});
    set_floats<3>(b.rider_rest, {0.0f, 4.5f, 4.12f});
    set_floats<2>(b.rider_slide_range, {-0.6666667f, 0.5f});
    b.rider_mass = g.rider_mass;
    b.frame_model_file = spec.frame_model_file;
    b.frame_shape_file = "@generic_frame.shp";
    b.bike_texture_file = spec.bike_texture_file;
    b.fork_upper_model_file = spec.fork_upper_model_file;
    b.fork_upper_shape_file = "@generic_fork_upper.shp";
    b.fork_lower_model_file = spec.fork_lower_model_file;
    b.fork_lower_shape_file = "@generic_fork_lower.shp";
    b.swingarm_model_file = spec.swingarm_model_file;
    b.swingarm_shape_file = "@generic_swingarm.shp";
    b.front_wheel_model_file = "@front_wheel.zm";
    b.front_wheel_shape_file = "@front_wheel.shp";
    b.rear_wheel_model_file = "@rear_wheel.zm";
    b.rear_wheel_shape_file = "@rear_wheel.shp";
    b.wheels_texture_file = "@wheels.png";
    b.head_model_file = "@rider_head.zm";
    b.helmet_texture_file = "@rider_head.png";
    b.body_model_file = "@rider_body.zm";
    b.body_fp_model_file = "@rider_body_fp.zm";
    b.rider_shape_file = "@generic_rider.shp";
    b.body_texture_file = "@rider_body.png";
    b.side_plates_model_file = spec.side_plates_model_file;
    b.front_plate_model_file = spec.front_plate_model_file;
    b.plate_model_file = "@rider_plate.zm";
    set_floats<3>(b.head_point, {0.0f, 0.808383f, -0.9433694f});
    // In the shoulder, hip, grip and peg pairs, index 0 is the side of negative x and index 1 its
    // mirror image; only the sign of x differs.
    set_floats<3>(b.shoulder[0], {-0.556f, 0.5803751f, -0.6545141f});
    set_floats<3>(b.shoulder[1], {0.556f, 0.5803751f, -0.6545141f});
    set_floats<3>(b.hip[0], {-0.269f, -0.5708867f, 0.6706067f});
    set_floats<3>(b.hip[1], {0.269f, -0.5708867f, 0.6706067f});
    set_floats<3>(b.grip[0], {-1.097f, 1.145f, 0.753f});
    set_floats<3>(b.grip[1], {1.097f, 1.145f, 0.753f});
    set_floats<3>(b.peg[0], {-0.6f, -0.557f, 0.584f});
    set_floats<3>(b.peg[1], {0.6f, -0.557f, 0.584f});
    // The upper arm and thigh lengths are also built into the positions in rider_bone_centres, so
    // change both together.
    b.upper_arm_length = 0.9f;
    b.forearm_length = 1.15f;
    b.thigh_length = 1.328f;
    b.shin_length = 1.701f;
    // All bikes share the one array; the record holds only its address.
    b.bone_centres = rider_bone_centres;
    return b;
}

// A table with fewer rows than BIKE_COUNT would end in zeroed rows with a null group, and
// bike_make would then stop the build.
constexpr std::array<bike_info, BIKE_COUNT> bike_make_all()
{
    std::array<bike_info, BIKE_COUNT> out{};
    for (int i = 0; i < BIKE_COUNT; i++)
        out[i] = bike_make(BIKE_SPECS[i]);
    return out;
}

// Being constexpr, the whole table is computed by the compiler, so an index out of range in the
// curve code shows up as a build error. The pointers in bike_info_table refer into this array.
constexpr std::array<bike_info, BIKE_COUNT> BIKES = bike_make_all();

float clamp_setting(float s)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also becomes 0
    // instead of passing through.
    if (!(s >= 0.0f))
        return 0.0f;
    return s > 1.0f ? 1.0f : s;
}

// Blends linearly from range[0] at setting 0 to range[1] at setting 1, in either direction.
// Settings outside 0 to 1 give the nearer end, never an extrapolated value.
float lerp_range(const float (&range)[2], float s)
{
    s = clamp_setting(s);
    return range[0] + (range[1] - range[0]) * s;
}

}  // namespace

// Listed by hand and ended by a null pointer, which is what stops bike_info_find. A new bike needs
// its line here as well as its row in BIKE_SPECS; if only BIKE_COUNT grows, the new slots stay
// null and the bike can't be found by name.
extern const bike_info* const bike_info_table[BIKE_COUNT + 1] = {
    &BIKES[0],  &BIKES[1],  &BIKES[2],  &BIKES[3],  &BIKES[4],  &BIKES[5],  &BIKES[6],  &BIKES[7],
    &BIKES[8],  &BIKES[9],  &BIKES[10], &BIKES[11], &BIKES[12], &BIKES[13], &BIKES[14], &BIKES[15],
    &BIKES[16], &BIKES[17], &BIKES[18], &BIKES[19], &BIKES[20], &BIKES[21], &BIKES[22], &BIKES[23],
    &BIKES[24], &BIKES[25], &BIKES[26], &BIKES[27], &BIKES[28], &BIKES[29], &BIKES[30], &BIKES[31],
    &BIKES[32], &BIKES[33], &BIKES[34], &BIKES[35], &BIKES[36], &BIKES[37], &BIKES[38], &BIKES[39],
    &BIKES[40], &BIKES[41], &BIKES[42], &BIKES[43], &BIKES[44], nullptr,
};

// A linear search for an exact, case-sensitive match. An unknown or null name gives null, which
// callers must test for, because the functions below read the bike without checking it. The record
// found is static and must not be freed.
const bike_info* bike_info_find(const char* name)
{
    if (!name)
        return nullptr;
    for (const bike_info* const* b = bike_info_table; *b; b++)
        if (std::strcmp((*b)->name, name) == 0)
            return *b;
    return nullptr;
}

// Converts to kg per millimetre with exactly half the shock's factor. A big four-stroke's range of
// 376.3026 to 913.8778 comes out as 0.28 to 0.68.
float bike_fork_spring_rate_kgmm(const bike_info* bike, float s)
{
    return static_cast<float>(lerp_range(bike->fork_spring_range, s) * 0.0007440819724087572);
}

// The range is in feet and a foot is 304.8 mm, so setting 1 gives 0.0833333 * 304.8, or 25.4 mm.
float bike_fork_preload_mm(const bike_info* bike, float s)
{
    return static_cast<float>(lerp_range(bike->fork_preload_range, s) * 304.8);
}

// Falls as the setting rises: 127 mm at 0, 101.6 at 0.5 and 76.2 at 1.
float bike_fork_oil_level_mm(const bike_info* bike, float s)
{
    return static_cast<float>(lerp_range(bike->fork_oil_range, s) * 304.8);
}

// The factor is one pound-force per foot in kilograms-force per millimetre, 0.45359237 / 304.8. A
// big four-stroke runs from 3.7 to 7.7, with 5.7 at setting 0.5.
float bike_shock_spring_rate_kgmm(const bike_info* bike, float s)
{
    return static_cast<float>(lerp_range(bike->shock_spring_range, s) * 0.0014881639448175144);
}

// The same foot-to-millimetre conversion as for the fork, over a shorter range: from 0 to 0.0275 *
// 304.8, about 8.4 mm.
float bike_shock_preload_mm(const bike_info* bike, float s)
{
    return static_cast<float>(lerp_range(bike->shock_preload_range, s) * 304.8);
}

float bike_front_sprocket_teeth(const bike_info* bike)
{
    return bike->front_sprocket;
}

float bike_rear_sprocket_teeth(const bike_info* bike)
{
    return bike->rear_sprocket;
}
