// The widgets' keys and mouse without drawing: choices wrap, rectangles are
// strict, sliders land on steps and stay within limits at single precision,
// text fields edit in both modes, and the set-from-text operations.
#include "game/ui/ui_widget.h"
#include "game/view/ui_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The tests that use this list pass its count, 3, by hand, so the valid indices are 0 to 2. The
// count and the wrapping cases have to change along with the list.
const char* const OPTIONS[] = {"Empty", "Human", "Robot"};

// Reads the table at the moment of the call, so it has to run after SetUp has filled it. The case
// tables call it inside the test bodies, where that holds.
uint32_t key(int nav)
{
    return nav_keys[nav];
}

struct WidgetKeys : testing::Test {
    void SetUp() override
    {
        // Named keys sit above the character codes, as the host's codes do.
        for (int i = 0; i < NAV_KEYS; i++)
            nav_keys[i] = 1000 + i;
        // The pointer starts outside the rectangles used below, so a test that sets no mouse
        // position can't get a hit by accident.
        mouse(-100, -100);
    }
    static void mouse(int x, int y)
    {
        screen_state.mouse_x = x;
        screen_state.mouse_y = y;
    }
};

TEST_F(WidgetKeys, ChoiceStepsAndWraps)
{
    // The widget is the rectangle 10..100 by 10..20 with three options. Forward from 2 gives 0 and
    // back from 0 gives 2. Both edge cases put the pointer exactly on a border coordinate, x 10 or
    // y 20, which counts as outside.
    struct {
        const char* what;
        int from;
        uint32_t key;
        int mouse_x, mouse_y;
        int to;
    } cases[] = {
        {"left at the first option wraps to the last", 0, key(NAV_LEFT), 0, 0, 2},
        {"right at the last wraps to the first", 2, key(NAV_RIGHT), 0, 0, 0},
        {"enter at the last", 2, key(NAV_ENTER), 0, 0, 0},
        {"keypad enter steps forward", 0, key(NAV_KEYPAD_ENTER), 0, 0, 1},
        {"space at the last", 2, ' ', 0, 0, 0},
        {"a click inside steps forward", 2, key(NAV_CURSOR_LEFT), 50, 15, 0},
        {"a click outside changes nothing", 1, key(NAV_CURSOR_LEFT), 150, 15, 1},
        {"a click on the left edge pixel does not count", 1, key(NAV_CURSOR_LEFT), 10, 15, 1},
        {"a click on the bottom edge pixel does not count", 1, key(NAV_CURSOR_LEFT), 50, 20, 1},
        {"another key changes nothing", 1, 'x', 50, 15, 1},
        {"the drag code is for sliders only", 1, UI_KEY_DRAG, 50, 15, 1},
    };
    for (const auto& c : cases) {
        // Each case builds its own choice, so a step made by one case can't shift the starting
        // option of the next.
        ui_choice choice = {"Gate", OPTIONS, 3, c.from, {10, 10, 100, 20}};
        mouse(c.mouse_x, c.mouse_y);
        ui_handle_choice(&choice, c.key);
        EXPECT_EQ(choice.value, c.to) << c.what;
    }
}

TEST_F(WidgetKeys, ChoiceWithoutOptionsIgnoresKeys)
{
    // With a count of 0 there is no option to step to or to index. The value has to stay 0, the
    // text comes back as an empty string and not null, and a lookup by name reports failure.
    ui_choice choice = {"Bike Graphics", nullptr, 0, 0, {10, 10, 100, 20}};
    mouse(50, 15);
    for (uint32_t k : {key(NAV_LEFT), key(NAV_RIGHT), key(NAV_ENTER), key(NAV_CURSOR_LEFT), uint32_t(' ')}) {
        ui_handle_choice(&choice, k);
        EXPECT_EQ(choice.value, 0) << k;
    }
    EXPECT_STREQ(ui_choice_text(&choice), "");
    EXPECT_EQ(ui_choice_set_by_name(&choice, "default"), 0);
}

TEST_F(WidgetKeys, ButtonsAndHiddenRectangles)
{
    // The handler returns 1 for a press and 0 otherwise. The pointer matters only for the click:
    // the right key at the same spot gives 0.
    ui_button b = {"Start", {10, 10, 100, 20}};
    mouse(50, 15);
    EXPECT_EQ(ui_handle_button(&b, key(NAV_ENTER)), 1);
    EXPECT_EQ(ui_handle_button(&b, key(NAV_KEYPAD_ENTER)), 1);
    EXPECT_EQ(ui_handle_button(&b, ' '), 1);
    EXPECT_EQ(ui_handle_button(&b, key(NAV_CURSOR_LEFT)), 1);
    EXPECT_EQ(ui_handle_button(&b, key(NAV_RIGHT)), 0);
    mouse(100, 15);
    EXPECT_EQ(ui_handle_button(&b, key(NAV_CURSOR_LEFT)), 0) << "the right edge pixel";

    ui_rect never = {};
    ui_rect hidden = {5, 5, 6, 6};
    ui_hide_widget(&hidden);
    EXPECT_EQ(hidden.x0, -1);
    EXPECT_EQ(hidden.y1, -1);
    // No point lies strictly between two equal edges: 0 < x and x < 0 can't both hold. The nine
    // points round the origin include (0, 0), the corner of the zeroed rectangle, and (-1, -1),
    // where hiding put the other one.
    for (int x : {-1, 0, 1})
        for (int y : {-1, 0, 1}) {
            mouse(x, y);
            EXPECT_EQ(ui_mouse_in_rect(&never), 0);
            EXPECT_EQ(ui_mouse_in_rect(&hidden), 0);
        }
}

TEST_F(WidgetKeys, HoveredIsTheFirstHolder)
{
    // The rectangles overlap in pairs, so the order of the list decides: (30, 30) is in a and b
    // and gives 0, (70, 70) is in b and c and gives 1. At (50, 10) the pointer is on a's right
    // edge and outside the others, hence -1.
    ui_rect a = {0, 0, 50, 50}, b = {20, 20, 80, 80}, c = {60, 60, 90, 90};
    // A null pointer ends the list, as no count is passed; a list holding just the null has
    // nothing to hover.
    ui_rect* list[] = {&a, &b, &c, nullptr};
    ui_rect* empty[] = {nullptr};
    struct {
        int x, y, index;
    } cases[] = {{30, 30, 0}, {70, 70, 1}, {85, 85, 2}, {95, 95, -1}, {50, 10, -1}};
    for (const auto& c : cases) {
        mouse(c.x, c.y);
        EXPECT_EQ(ui_find_hovered(list), c.index) << c.x << "," << c.y;
        EXPECT_EQ(ui_find_hovered(empty), -1);
    }
}

TEST_F(WidgetKeys, SliderKeysClicksAndLimits)
{
    // The bar runs from x 100 to 300 of a row 50..300 by 10..20.
    struct {
        // A position on the bar maps linearly to the range and then to the nearest step. For the
        // eighths, 66 of 200 pixels is 0.33, or 2.64 steps of 0.125, which rounds to 3 steps:
        // 0.375. At x 90 the result would be -5, so it is held at the minimum. At x 320 the
        // pointer has left the row, which ends at 300.
        const char* what;
        double min, max, step, from;
        uint32_t key;
        int mouse_x;
        double to;
    } cases[] = {
        {"right at the maximum stays", 0, 100, 1, 100, key(NAV_RIGHT), -100, 100},
        {"left at the minimum stays", 0, 1, 0.125, 0, key(NAV_LEFT), -100, 0},
        {"left steps down", 0, 100, 1, 40, key(NAV_LEFT), -100, 39},
        {"a click 10 pixels before the bar gives the minimum", 0, 100, 1, 40, key(NAV_CURSOR_LEFT), 90, 0},
        {"a click in the middle of the bar", 0, 100, 1, 40, key(NAV_CURSOR_LEFT), 200, 50},
        {"a drag in the middle of the bar", 0, 100, 1, 40, UI_KEY_DRAG, 200, 50},
        {"a click 20 pixels past the bar's end changes nothing", 0, 100, 1, 40, key(NAV_CURSOR_LEFT), 320, 40},
        {"a click on the label changes nothing", 0, 100, 1, 40, key(NAV_CURSOR_LEFT), 60, 40},
        {"eighths land on a multiple of 0.125", 0, 1, 0.125, 0, key(NAV_CURSOR_LEFT), 100 + 66, 0.375},
        {"another key changes nothing", 0, 100, 1, 40, 'a', 200, 40},
    };
    for (const auto& c : cases) {
        ui_slider s = {"Laps", c.from, c.step, c.min, c.max, {50, 10, 300, 20}, 100, 300};
        mouse(c.mouse_x, 15);
        ui_handle_slider(&s, c.key);
        EXPECT_DOUBLE_EQ(s.value, c.to) << c.what;
    }
}

TEST_F(WidgetKeys, SliderValuesAreSinglePrecision)
{
    // The limit 0.33 has no exact binary form, so the float and the double differ. The exact
    // comparisons below fail if the value is kept at double precision.
    ui_slider s = {"Rider Mass Distribution", 0.4, 0.01, 0.33, 0.5, {0, 0, 300, 20}, 100, 300};
    EXPECT_EQ(ui_slider_set_from_text(&s, "0.2"), 1);
    EXPECT_EQ(s.value, double(0.33f)) << "clamped to the limit at single precision";
    ui_handle_slider(&s, key(NAV_RIGHT));
    // The step is added in double and the sum rounded to float again; the expected value repeats
    // those two roundings in the same order.
    EXPECT_EQ(s.value, double(float(double(0.33f) + 0.01)));
    // A bar drawn without width picks nothing.
    ui_slider flat = {"Volume", 5, 1, 0, 10, {0, 0, 300, 20}, 200, 200};
    mouse(200, 10);
    // The bar starts and ends at x 200, so a position along it would mean dividing by a width of
    // 0. The value has to stay 5 for a click and for a drag.
    ui_handle_slider(&flat, key(NAV_CURSOR_LEFT));
    ui_handle_slider(&flat, UI_KEY_DRAG);
    EXPECT_EQ(flat.value, 5);
}

TEST_F(WidgetKeys, SliderFromText)
{
    // A result of 1 means a number was read, even if it was then limited (250 becomes 100) or
    // followed by other characters (7,9 gives 7). "0xg" yields the 0 before the x. Values that
    // overflow or aren't finite are refused.
    struct {
        const char* text;
        int result;
        double value;
    } cases[] = {
        {"250", 1, 100}, {"-5", 1, 0},         {"  42.5xyz", 1, 42.5}, {"+7", 1, 7},   {"1e1", 1, 10}, {"0x10", 1, 16},
        {"0xg", 1, 0},   {"0x1p99999", 0, 33}, {"7,9", 1, 7},          {"abc", 0, 33}, {"", 0, 33},    {"nan", 0, 33},
        {"-inf", 0, 33}, {"infinity", 0, 33},  {"1e999", 0, 33},       {"+-3", 0, 33},
    };
    for (const auto& c : cases) {
        // None of the accepted texts gives 33, so finding 33 afterwards shows that a refused text
        // left the value alone.
        ui_slider s = {"Laps", 33, 1, 0, 100, {}, 0, 0};
        EXPECT_EQ(ui_slider_set_from_text(&s, c.text), c.result) << c.text;
        EXPECT_EQ(s.value, c.value) << c.text;
    }
}

TEST_F(WidgetKeys, ChoiceByNameIsExact)
{
    ui_choice c = {"Robot Skill", OPTIONS, 3, 1, {}};
    EXPECT_EQ(ui_choice_set_by_name(&c, "robot"), 0);
    EXPECT_EQ(c.value, 1);
    EXPECT_EQ(ui_choice_set_by_name(&c, "Robot"), 1);
    EXPECT_EQ(c.value, 2);
    // The name stands at 0 and 2 and the choice starts at 1, so a result of 0 can't be mistaken
    // for an unchanged value or for the last match.
    const char* twice[] = {"Yes", "No", "Yes"};
    ui_choice d = {"Twice", twice, 3, 1, {}};
    EXPECT_EQ(ui_choice_set_by_name(&d, "Yes"), 1);
    EXPECT_EQ(d.value, 0) << "the first match wins";
}

struct field_case {
    const char* what;
    // The capacity counts characters without the closing zero, so the buffer needs one byte more.
    // An insert of 0 means typing overwrites.
    int capacity, insert;
    const char* text;
    int cursor;
    std::string keys;  // characters; '<' and '>' stand for the left and right keys
    const char* result;
    int cursor_after;
};

TEST_F(WidgetKeys, TextFieldEditing)
{
    // These strings must outlive the table, which holds only the pointers from c_str(). Inserting
    // Z before 63 letters leaves Z and 62 letters, still 63 in all.
    std::string full63(63, 'a');
    std::string full63_after = "Z" + std::string(62, 'a');
    field_case cases[] = {
        {"overwrite at 0 of a full number", 3, 0, "999", 0, "1", "199", 1},
        {"typing at the capacity is ignored", 3, 0, "999", 3, "12", "999", 3},
        {"overwrite at the end extends", 3, 0, "99", 2, "7", "997", 3},
        {"insert in the middle", 63, 1, "ac", 1, "b", "abc", 2},
        {"insert into a full field drops the last character", 63, 1, full63.c_str(), 0, "Z", full63_after.c_str(), 1},
        {"backspace at 0 does nothing", 10, 1, "abc", 0, "\b", "abc", 0},
        {"backspace removes before the cursor", 10, 1, "abc", 2, "\b", "ac", 1},
        {"delete at the end does nothing", 10, 1, "abc", 3, "\x7f", "abc", 3},
        {"delete removes at the cursor", 10, 1, "abc", 0, "\x7f", "bc", 0},
        {"left and right stay within the text", 10, 1, "ab", 0, "<<>>>>x", "abx", 3},
        {"control characters are ignored", 10, 1, "ab", 1, "\t\x01\x1b", "ab", 1},
    };
    for (const auto& c : cases) {
        char buffer[64 + 8];
        // A filler that isn't zero shows which bytes were written. The largest capacity, 63, uses
        // 64 bytes with its zero, so the 8 extra bytes stay free as a guard.
        std::memset(buffer, 0x55, sizeof buffer);
        ui_text_field f = {"Name", c.capacity, buffer, 0, c.insert, {}};
        ui_text_field_set(&f, c.text);
        // Setting the text leaves the cursor where it was, so the case's starting position is
        // stored by hand.
        f.cursor = c.cursor;
        for (char ch : c.keys) {
            // The cast through unsigned char keeps a byte above 127 from turning into a huge code
            // where char is signed.
            uint32_t k = ch == '<' ? key(NAV_LEFT) : ch == '>' ? key(NAV_RIGHT) : uint32_t((unsigned char)ch);
            ui_handle_text_field(&f, k);
        }
        EXPECT_STREQ(buffer, c.result) << c.what;
        EXPECT_EQ(f.cursor, c.cursor_after) << c.what;
        for (int i = int(std::strlen(buffer)); i <= c.capacity; i++)
            ASSERT_EQ(buffer[i], 0) << c.what << ": byte " << i << " after the text";
        // Index capacity holds the last zero, so capacity + 1 is the first byte outside the field.
        EXPECT_EQ((unsigned char)buffer[c.capacity + 1], 0x55) << c.what << ": nothing past the buffer";
    }
    // Codes above 255 are never characters.
    char buffer[8] = "ab";
    ui_text_field f = {"Name", 7, buffer, 2, 1, {}};
    // Cut down to one byte this code would be 'c', and at cursor 2 it would make the text "abc".
    ui_handle_text_field(&f, 256 + 'c');
    EXPECT_STREQ(buffer, "ab");
}

TEST_F(WidgetKeys, TextFieldSetCutsAndKeepsTheCursor)
{
    char buffer[4];
    std::memset(buffer, 'x', sizeof buffer);
    ui_text_field f = {"Number", 3, buffer, 2, 0, {}};
    EXPECT_EQ(ui_text_field_set(&f, "12345"), 1);
    EXPECT_STREQ(buffer, "123");
    EXPECT_EQ(ui_text_field_set(&f, "7"), 1);
    EXPECT_STREQ(buffer, "7");
    // The shorter text has to clear what the longer one left: without that the '3' of "123" would
    // still be here.
    EXPECT_EQ(buffer[2], 0);
    EXPECT_EQ(buffer[3], 0);
    // Position 2 now lies beyond the one-character text, so a caller that needs the cursor inside
    // the text has to place it itself.
    EXPECT_EQ(f.cursor, 2) << "the cursor is not moved";
}

TEST(WidgetNumbers, IntegersAsPercentD)
{
    // Reading stops at the first character that isn't a digit, so " -12x" gives -12. One past
    // either end of the 32-bit range is refused, not wrapped or limited.
    struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {{"640", true, 640},
                 {" -12x", true, -12},
                 {"+5", true, 5},
                 {"2147483647", true, 2147483647},
                 {"2147483648", false, 0},
                 {"-2147483649", false, 0},
                 {"99999999999999999999", false, 0},
                 {"x", false, 0},
                 {"", false, 0}};
    for (const auto& c : cases) {
        int v = 0;
        EXPECT_EQ(ui_scan_int(c.text, &v), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(v, c.value) << c.text;
    }
}

}  // namespace
