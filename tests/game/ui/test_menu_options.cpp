// The Controls and Multiplayer screens' keys as tables: which key on which
// row starts a binding, axes held over at the start left out of it, the
// connect button both ways, the restart request, the Server field's history
// and its browsing; and the console's view of the message ring.
#include "core/game_globals.h"
#include "core/msg.h"
#include "game/net/net_client.h"
#include "game/settings/config.h"
#include "game/settings/game_controls.h"
#include "game/ui/console.h"
#include "game/ui/console_test.h"
#include "game/ui/menu.h"
#include "game/ui/menu_options.h"
#include "game/view/ui_frame.h"
#include "platform/host/host_test.h"
#include "platform/truv_axis.h"
#include "platform/truv_log.h"
#include "platform/truv_log_test.h"
#include "qv_test.h"
#include "tests/platform/input_fake_window.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t key(int nav)
{
    return nav_keys[nav];
}

// Collects the messages added since mark, a value of msg_ring.next taken earlier, and wraps at the
// end of the ring. If mark equals next the result is empty, so fewer than MSG_RING_LINES messages
// may come in between.
std::vector<std::string> shown_since(int mark)
{
    std::vector<std::string> out;
    for (int i = mark; i != msg_ring.next; i = (i + 1) % MSG_RING_LINES)
        out.push_back(msg_ring.lines[i]);
    return out;
}

struct MenuOptions : testing::Test {
    void SetUp() override
    {
        for (int i = 0; i < NAV_KEYS; i++)
            nav_keys[i] = 1000 + i;
        g_settings.step_length = 1.0 / 128;
        binding_in_progress = nullptr;
        net_connect_host = nullptr;
        // -1 stands for no connection; it decides whether the Multiplayer button connects or
        // disconnects.
        net_socket = -1;
        net_state = NET_S_HELLO;
        std::memset(cfg_server_history, 0, sizeof cfg_server_history);
        // -1 means that the field shows no history entry; 0 is the newest one.
        menu_server_history_pos = -1;
        server("");
        mouse(-100, -100);
    }
    void TearDown() override
    {
        controls_end_binding();
        // A test that failed halfway may have left its socket open, and the next test has to start
        // offline.
        if (net_socket != -1)
            net_reset();
        net_connect_host = nullptr;
        menu_current = MENU_NONE;
        menu_screen_changed = 0;
    }
    static void mouse(int x, int y)
    {
        screen_state.mouse_x = x;
        screen_state.mouse_y = y;
    }
    // The row is set after menu_open, which picks a starting row of its own, and directly, without
    // stepping there by keys.
    static void open(int32_t screen, int row)
    {
        menu_open(screen);
        menu_screen_changed = 0;
        menu_row = row;
    }
    // The cursor goes to the end of the text so that typed characters are appended, as the last
    // part of the history test needs.
    static void server(const char* text)
    {
        ui_text_field_set(&cfg_server_name, text);
        cfg_server_name.cursor = int32_t(std::strlen(cfg_server_name.text));
    }
    // Unlike open, this leaves menu_screen_changed alone, so a test goes through open again before
    // it presses keys on another screen.
    static void press(uint32_t k) { menu_handle_key(k); }
};

TEST_F(MenuOptions, ControlsRowsStartTheirBinding)
{
    // Rows 1 to 20 each have a binding. Row 0 is Back and 21 is past the end, so both give null.
    EXPECT_STREQ(menu_control_row_binding(1)->label, "Throttle");
    EXPECT_STREQ(menu_control_row_binding(4)->label, "Left");
    EXPECT_STREQ(menu_control_row_binding(9)->label, "Sit/Dab");
    EXPECT_STREQ(menu_control_row_binding(19)->label, "Chat");
    EXPECT_STREQ(menu_control_row_binding(20)->label, "Screenshot");
    EXPECT_EQ(menu_control_row_binding(0), nullptr);
    EXPECT_EQ(menu_control_row_binding(21), nullptr);

    struct row {
        const char* what;
        int row;
        int mouse_x;  // the row's rectangle spans 100..300
        int nav;
        bool starts;
    };
    // Enter works on the current row wherever the mouse is, while a click must also fall inside
    // the row's rectangle. The left edge counts as outside: x = 100 against a rectangle from 100
    // to 300 starts nothing.
    const row table[] = {
        {"enter", 4, -100, NAV_ENTER, true},
        {"keypad enter", 20, -100, NAV_KEYPAD_ENTER, true},
        {"a click inside the row", 7, 200, NAV_CURSOR_LEFT, true},
        {"a click outside the row", 7, 350, NAV_CURSOR_LEFT, false},
        {"a click on the row's edge", 7, 100, NAV_CURSOR_LEFT, false},
        {"the right key", 7, 200, NAV_RIGHT, false},
        {"the right mouse button", 7, 200, NAV_CURSOR_RIGHT, false},
    };
    for (const row& r : table) {
        // A binding left over from the case before would make the cases that expect none fail.
        controls_end_binding();
        open(MENU_CONTROLS, r.row);
        control_binding* b = menu_control_row_binding(r.row);
        // Nothing is drawn in this test, so the row gets its rectangle by hand; the mouse's y of
        // 110 lies halfway down it.
        b->rect = {100, 100, 300, 120};
        mouse(r.mouse_x, 110);
        press(key(r.nav));
        EXPECT_EQ(binding_in_progress, r.starts ? b : nullptr) << r.what;
        EXPECT_EQ(menu_current, MENU_CONTROLS) << r.what;
        // Each row has a place of its own on the screen: free this one for the
        // next case's row.
        b->rect = ui_rect{};
    }
    controls_end_binding();

    open(MENU_CONTROLS, 20);
    press(key(NAV_DOWN));
    EXPECT_EQ(menu_row, 20) << "down stays on the last row";
    // 25 presses from row 20 are more than enough, so this also shows that Up stops at row 0.
    for (int i = 0; i < 25; i++)
        press(key(NAV_UP));
    EXPECT_EQ(menu_row, 0);
    press(key(NAV_ENTER));
    EXPECT_EQ(menu_current, MENU_MAIN) << "Back on row 0";
    EXPECT_EQ(binding_in_progress, nullptr);
}

// A stick held over when the binding starts is not watched, so it cannot be
// learnt until it is let go and the binding started again; a centred one is.
TEST_F(MenuOptions, BindingLeavesOutAxesHeldOver)
{
    const std::string log_path = qv_test_dir() + "/binding_log.txt";
    // The path is set before the log is reset, so that the lines written from here on can be read
    // back from this file.
    setenv("TRUV_LOGFILE", log_path.c_str(), 1);
    truv_log_reset_for_tests();
    int pad = host_joy_attach_virtual_for_tests(2, 1);
    ASSERT_GE(pad, 0);
    // Axis 0 is far over before the binding starts and axis 1 is centred. The pump then delivers
    // both positions, so that the binding's first look finds them.
    host_joy_set_virtual_axis_for_tests(pad, 0, 30000);
    host_joy_set_virtual_axis_for_tests(pad, 1, 0);
    host_joy_pump_for_tests();
    window* w = fake_window_open();
    fake_window_open_devices(w);
    window* saved = game_window;
    game_window = w;
    int saved_verbose = g_settings.verbose;
    g_settings.verbose = 1;

    control_binding* b = menu_control_row_binding(1);
    // Learning an axis changes the shared binding, so its key name is kept here and put back by
    // hand at the end.
    const char* old_key = b->key_name;
    menu_begin_binding(b);
    EXPECT_EQ(binding_in_progress, b);
    // Nothing has moved since the binding began. If the starting positions were ignored, axis 0 at
    // 30000 would be learnt at this call.
    controls_binding_axes();
    EXPECT_EQ(binding_in_progress, b) << "the held-over axis is not learnt";
    EXPECT_EQ(b->axis_name, nullptr);

    // Only axis 1 moves, and to the negative side, so the learnt name and the sign of axis_max
    // each have one right answer.
    host_joy_set_virtual_axis_for_tests(pad, 1, -25000);
    host_joy_pump_for_tests();
    controls_binding_axes();
    EXPECT_EQ(binding_in_progress, nullptr) << "the centred axis pushed past half travel is";
    // Stops the test on a null name, which the std::string built on the next line must not be
    // given.
    ASSERT_NE(b->axis_name, nullptr);
    EXPECT_NE(std::string(b->axis_name).find("axis 1"), std::string::npos) << b->axis_name;
    EXPECT_LT(b->axis_max, 0) << "pushed toward negative values";

    // The log is closed before it is read, so that its last lines have reached the file.
    truv_log_close();
    const std::string log = qv_test_read_file(log_path);
    EXPECT_NE(log.find("Watching pots\n"), std::string::npos) << log;
    EXPECT_NE(log.find("axis 0 Ignored (not centered)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("axis 1 Ok\n"), std::string::npos) << log;

    // Back as it was: the key binding, the devices, the settings.
    truv_axis_close(b->axis);
    b->axis = nullptr;
    b->axis_name = nullptr;
    b->key_name = old_key;
    g_settings.verbose = saved_verbose;
    // The real window goes back before the fake one is closed, so game_window does not point to a
    // closed window.
    game_window = saved;
    fake_window_close(w);
    host_joy_detach_virtual_for_tests(pad);
}

TEST_F(MenuOptions, ConnectRemembersTheServerOnce)
{
    struct row {
        const char* what;
        std::vector<const char*> history;  // before, newest first
        const char* text;
        std::vector<const char*> after;
    };
    std::vector<const char*> sixteen;
    static std::vector<std::string> names;
    // The vector is static and would still hold its names if the test were run again in the same
    // process.
    names.clear();
    for (int i = 0; i < CFG_SERVER_HISTORY; i++)
        names.push_back("host" + std::to_string(i));
    // The pointers are taken in a second loop, once all the names are in. A push_back that made
    // the vector grow could move the strings and leave earlier pointers dangling.
    for (const std::string& n : names)
        sixteen.push_back(n.c_str());
    // The expected list after a push: the new name, then host0 to host14. host15, the oldest, is
    // the one that drops out.
    std::vector<const char*> pushed = {"new.example"};
    pushed.insert(pushed.end(), sixteen.begin(), sixteen.end() - 1);
    // Only the newest entry is compared with the text. With a.example and b.example stored,
    // connecting to b.example puts it in front and leaves the older copy, so it then appears
    // twice.
    const row table[] = {
        {"into an empty history", {}, "a.example:19801", {"a.example:19801"}},
        {"the same server again", {"a.example"}, "a.example", {"a.example"}},
        {"a new one goes first", {"a.example"}, "b.example", {"b.example", "a.example"}},
        {"an older entry comes first again",
         {"a.example", "b.example"},
         "b.example",
         {"b.example", "a.example", "b.example"}},
        {"the oldest of 16 falls out", sixteen, "new.example", pushed},
        {"an empty field is not remembered", {"a.example"}, "", {"a.example"}},
    };
    for (const row& r : table) {
        std::memset(cfg_server_history, 0, sizeof cfg_server_history);
        for (size_t i = 0; i < r.history.size(); i++)
            std::snprintf(cfg_server_history[i], sizeof cfg_server_history[i], "%s", r.history[i]);
        menu_server_history_pos = 3;
        server(r.text);
        open(MENU_MULTIPLAYER, 1);
        press(key(NAV_ENTER));
        EXPECT_EQ(menu_current, MENU_NONE) << r.what;
        ASSERT_NE(net_connect_host, nullptr) << r.what;
        EXPECT_STREQ(net_connect_host, r.text) << r.what;
        EXPECT_NE(net_connect_host, cfg_server_name.text) << r.what << ": the client keeps its own copy";
        // All the entries are checked, not just the expected ones: those past the end of the list
        // must be empty.
        for (int i = 0; i < CFG_SERVER_HISTORY; i++) {
            const char* want = size_t(i) < r.after.size() ? r.after[size_t(i)] : "";
            EXPECT_STREQ(cfg_server_history[i], want) << r.what << ", entry " << i;
        }
        // Cleared so that the next case's null check cannot pass on the pointer left by this one.
        net_connect_host = nullptr;
    }
}

TEST_F(MenuOptions, DisconnectAndRestartRequests)
{
    // Waiting for the server's first answer: the socket goes at once.
    net_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(net_socket, -1);
    net_connect_host = "somewhere";
    open(MENU_MULTIPLAYER, 1);
    // Taken just before the press, so that only messages from the press itself are counted.
    int mark = msg_ring.next;
    press(key(NAV_ENTER));
    EXPECT_EQ(net_socket, -1);
    EXPECT_EQ(net_connect_host, nullptr);
    ASSERT_EQ(shown_since(mark).size(), 1u);
    EXPECT_EQ(shown_since(mark)[0], "Disconnected\n");
    EXPECT_EQ(menu_current, MENU_MULTIPLAYER) << "the menu stays";

    // Further on, the client says goodbye until the server answers.
    net_socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The state is set by hand, as no server is there to bring the client this far. The menu is
    // still on row 1, so the next Enter presses the same button.
    net_state = NET_S_WAITING;
    mark = msg_ring.next;
    press(key(NAV_ENTER));
    EXPECT_EQ(net_state, NET_S_DISCONNECT);
    EXPECT_NE(net_socket, -1);
    EXPECT_TRUE(shown_since(mark).empty());
    EXPECT_EQ(menu_current, MENU_MULTIPLAYER);
    // No server will answer the goodbye, so the test ends the connection itself; the next part has
    // to be offline.
    net_reset();

    // Offline, Request Restart only closes the menu.
    open(MENU_MULTIPLAYER, 2);
    mark = msg_ring.next;
    press(key(NAV_ENTER));
    EXPECT_EQ(menu_current, MENU_NONE);
    EXPECT_TRUE(shown_since(mark).empty());

    // A click outside the button is no press.
    open(MENU_MULTIPLAYER, 2);
    // Row 2 is current, yet the click must do nothing: the mouse position counts for a click, not
    // the current row.
    mouse(-100, -100);
    press(key(NAV_CURSOR_LEFT));
    EXPECT_EQ(menu_current, MENU_MULTIPLAYER);
}

TEST_F(MenuOptions, ServerFieldBrowsesItsHistory)
{
    // One key, then the history position and the field's text expected right after it.
    struct step {
        int nav;
        int pos;
        const char* text;
    };
    struct row {
        const char* what;
        std::vector<const char*> history;
        const char* text;
        std::vector<step> steps;
    };
    // With a and b stored, Page Up shows a, then b, and stays there because the next entry is
    // empty. Page Down returns to a, and once more gives position -1 but leaves a in the field:
    // the typed text does not come back.
    const row table[] = {
        {"an empty history leaves the text", {}, "typed", {{NAV_PAGE_UP, -1, "typed"}, {NAV_PAGE_DOWN, -1, "typed"}}},
        {"the newest entry first",
         {"a", "b"},
         "typed",
         {{NAV_PAGE_UP, 0, "a"},
          {NAV_PAGE_UP, 1, "b"},
          {NAV_PAGE_UP, 1, "b"},
          {NAV_PAGE_DOWN, 0, "a"},
          {NAV_PAGE_DOWN, -1, "a"},
          {NAV_PAGE_DOWN, -1, "a"}}},
        {"skips the newest when the field shows it", {"a", "b"}, "a", {{NAV_PAGE_UP, 1, "b"}}},
        {"stops at the sixteenth",
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"},
         "x",
         {{NAV_PAGE_UP, 0, "0"}}},
    };
    for (const row& r : table) {
        std::memset(cfg_server_history, 0, sizeof cfg_server_history);
        for (size_t i = 0; i < r.history.size(); i++)
            std::snprintf(cfg_server_history[i], sizeof cfg_server_history[i], "%s", r.history[i]);
        menu_server_history_pos = -1;
        server(r.text);
        open(MENU_MULTIPLAYER, 3);
        for (const step& s : r.steps) {
            press(key(s.nav));
            EXPECT_EQ(menu_server_history_pos, s.pos) << r.what;
            EXPECT_STREQ(cfg_server_name.text, s.text) << r.what;
            EXPECT_LE(cfg_server_name.cursor, int(std::strlen(cfg_server_name.text))) << r.what;
        }
    }
    // Goes on from the last case, whose sixteen entries are all filled and whose position is 0. Of
    // the 30 presses, 15 reach the last entry and the rest must not go past it.
    for (int i = 0; i < 30; i++)
        press(key(NAV_PAGE_UP));
    EXPECT_EQ(menu_server_history_pos, CFG_SERVER_HISTORY - 1);

    // Other keys edit the field.
    server("ab");
    // Characters come in as their own codes, below the 1000 where the navigation keys start; 8 is
    // backspace.
    press('c');
    EXPECT_STREQ(cfg_server_name.text, "abc");
    press(8);
    EXPECT_STREQ(cfg_server_name.text, "ab");
}

TEST_F(MenuOptions, ConsoleShowsTheRingEndingAtItsScroll)
{
    struct row {
        int next, offset, line, index;
    };
    const row table[] = {
        {100, 0, 49, 99}, {100, 0, 0, 50}, {100, 10, 49, 89}, {100, 10, 39, 79}, {5, 0, 49, 4},
        {5, 0, 0, 955},   {0, 950, 0, 0},  {0, 950, 49, 49},  {3, 950, 10, 13},  {999, 0, 49, 998},
    };
    // The ring belongs to the whole program, so its position is put back once the table is done.
    const int saved = msg_ring.next;
    for (const row& r : table) {
        msg_ring.next = r.next;
        EXPECT_EQ(menu_console_ring_index(r.line, r.offset), r.index)
            << "next " << r.next << " offset " << r.offset << " line " << r.line;
    }
    msg_ring.next = saved;
}

TEST_F(MenuOptions, ConsoleTakesItsKeysAndQuitAnyKey)
{
    // Text left in the console line by an earlier test would come before the slash and spoil the
    // comparison.
    console_reset();
    open(MENU_CONSOLE, 0);
    press('/');
    press('r');
    EXPECT_STREQ(console_line.text, "/r");
    console_reset();

    game_quit = 0;
    open(MENU_QUIT, 0);
    press('q');
    EXPECT_EQ(game_quit, 1);
    // Cleared again, as the flag is global and later tests should not find a quit already asked
    // for.
    game_quit = 0;
}

}  // namespace
