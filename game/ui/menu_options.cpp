// The smaller screens: Customize Controls (each binding with its key or
// axis, and learning a new one), Multiplayer (connecting, leaving, asking
// for a restart, the server address with its history, the riders of an
// online race), the console over the message lines, and the quit screen.
#include "game/ui/menu_options.h"

#include "core/game_globals.h"
#include "core/msg.h"
#include "core/text.h"
#include "game/net/net_client.h"
#include "game/race/race.h"
#include "game/settings/config.h"
#include "game/settings/game_controls.h"
#include "game/ui/console.h"
#include "game/view/ui_frame.h"
#include "platform/truv_axis.h"
#include "platform/truv_log.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

ui_button back_to_main = {"Back to Main Menu", {}};

// The Controls screen's rows 1 to 20, in the screen's order.
const int controls_order[MENU_CONTROL_ROWS] = {
    BIND_THROTTLE,     BIND_FRONT_BRAKE,   BIND_REAR_BRAKE, BIND_LEFT, BIND_RIGHT,
    BIND_CLUTCH,       BIND_UPSHIFT,       BIND_DOWNSHIFT,  BIND_DAB,  BIND_BACK_UP,
    BIND_LEAN_FORWARD, BIND_LEAN_BACKWARD, BIND_PAUSE,      BIND_STEP, BIND_REWIND,
    BIND_SKIP,         BIND_PREV_BIKE,     BIND_NEXT_BIKE,  BIND_CHAT, BIND_SCREENSHOT,
};

// This text is only the starting label: menu_draw_multiplayer sets it from net_socket each time
// the screen is drawn.
ui_button connect_button = {"Connect", {}};
ui_button restart_button = {"Request Restart", {}};
// The place in the array is the row number that menu_draw_multiplayer and menu_handle_multiplayer
// test against menu_row, so the three must keep the same order. The null closes the list.
ui_rect* multiplayer_list[5] = {&back_to_main.rect, &connect_button.rect, &restart_button.rect, &cfg_server_name.rect,
                                nullptr};

ui_rect* console_list[2] = {&console_line.rect, nullptr};

// What the network client was handed to connect to: a copy, so editing
// the field afterwards does not change the connection.
char connect_host[CFG_SERVER_CAPACITY + 1] = "";

const float CONTROLS_SPLIT = 0.25f;
const float SERVER_WIDTH = 32.0f;
const float SERVER_SPLIT = 0.1875f;
const float CONSOLE_WIDTH = 70.666664f;
const float CONSOLE_SPLIT = 0.009481132f;
// Counts the lines menu_draw_console draws and also sets where menu_console_ring_index starts, so
// that the bottom line lands on the newest message.
const int CONSOLE_ROWS = 50;
// Compared with the absolute reading, so it holds for both directions; a reading of exactly 16384
// still counts as centred.
const float AXIS_CENTRED = 16384;

// A header cell or a row's cell, centred in its column.
struct table_column {
    const char* title;
    float x0, x1;
};
const table_column rider_columns[4] = {{"Slot", 0.5f, 4}, {"Ping", 4, 8}, {"No.", 8, 12}, {"Bike", 12, 20}};
const float NAME_X0 = 20, TABLE_X1 = 39.5f;

// Draws from the current matrix origin and moves it down one line per rider. Those moves are still
// in effect on return, so anything drawn later in the same panel would start from the last rider's
// line.
void draw_riders_table()
{
    ui_fill_rect(0, 0, 0, 0.25f, 0.5f, 0, TABLE_X1, 1);
    for (const table_column& c : rider_columns)
        text_draw_centered_shadow(1, 1, 1, 1, c.x0, c.x1, c.title);
    text_draw_centered_shadow(1, 1, 1, 1, NAME_X0, TABLE_X1, "Name");
    int row = 0;
    for (int s = 0; s < NET_SLOTS; s++) {
        // Slots of other kinds take no line, so the numbers in the Slot column can have gaps while
        // the rows stay together.
        if (net_lineup[s] != LINEUP_REMOTE && net_lineup[s] != LINEUP_HUMAN)
            continue;
        glTranslatef(0, -1, 0);
        row++;
        // The row was counted just above, so the first rider stays plain and the second, fourth
        // and so on get the light stripe.
        if (row % 2 == 0)
            ui_fill_rect(1, 1, 1, 0.25f, 0.5f, 0, TABLE_X1, 1);
        const net_rider_description& d = net_rider_info[s];
        char slot[16], ping[16];
        std::snprintf(slot, sizeof slot, "%d", s);
        // Multiplying by the step length gives seconds and by 1000 milliseconds, with the fraction
        // cut off: a net_ping of 10 at a step length of 0.0078125 is 78.125 and shows as 78.
        std::snprintf(ping, sizeof ping, "%d", int(net_ping[s] * g_settings.step_length * 1000));
        const char* cells[4] = {slot, ping, d.plate, d.bike ? d.bike : ""};
        for (int c = 0; c < 4; c++)
            text_draw_centered_shadow(1, 1, 1, 1, rider_columns[c].x0, rider_columns[c].x1, cells[c]);
        // Unlike its centred heading, the name starts at the left edge of its column. The push and
        // pop keep that sideways shift from carrying over to the next rider's cells.
        glPushMatrix();
        glTranslatef(NAME_X0, 0, 0);
        text_draw_shadow(1, 1, 1, 1, d.name ? d.name : "");
        glPopMatrix();
    }
}

// An empty entry never matches, even when the field is empty too, so an unused history slot is not
// taken for the one on show.
bool field_shows(const char* entry)
{
    return entry[0] && std::strcmp(entry, cfg_server_name.text) == 0;
}

void show_server(const char* entry)
{
    ui_text_field_set(&cfg_server_name, entry);
}

// Steps towards older entries. With A and B stored, the field showing A and the position at -1,
// the step to 0 finds A again and goes on to 1, which shows B. At the oldest slot the position
// stays and the entry is put back in the field, replacing any edits.
void server_page_up()
{
    int& pos = menu_server_history_pos;
    pos = std::min(pos + 1, CFG_SERVER_HISTORY - 1);
    // The newest entry is what the field already shows: go one further.
    if (pos == 0 && field_shows(cfg_server_history[0]))
        pos = 1;
    // There is no older entry, so the position goes back by one and the field keeps its text. With
    // an empty history that is from 0 to -1; after the extra step past the newest entry it is from
    // 1 to 0, the entry the field shows.
    if (!cfg_server_history[pos][0]) {
        pos--;
        return;
    }
    show_server(cfg_server_history[pos]);
}

// Steps towards newer entries. Leaving entry 0 only sets the position to -1: the text stays, which
// is why server_page_up checks whether the field already shows the newest entry. At -1 nothing
// happens.
void server_page_down()
{
    int& pos = menu_server_history_pos;
    if (pos == 0) {
        pos = -1;
    } else if (pos > 0) {
        pos--;
        show_server(cfg_server_history[pos]);
    }
}

// Puts the field's address at the front of the history and lets the oldest one drop off. Only the
// newest entry is checked for a repeat, so connecting to B with A, B stored gives B, A, B.
void remember_server()
{
    const char* text = cfg_server_name.text;
    if (!text[0] || std::strcmp(text, cfg_server_history[0]) == 0)
        return;
    // Runs from the oldest slot down so that each copy reads an entry not yet overwritten; the
    // other direction would fill the whole history with entry 0.
    for (int k = CFG_SERVER_HISTORY - 1; k >= 1; k--)
        std::memcpy(cfg_server_history[k], cfg_server_history[k - 1], sizeof cfg_server_history[k]);
    std::snprintf(cfg_server_history[0], sizeof cfg_server_history[0], "%s", text);
    // The entries have all moved by one, so the old position would now point at a different
    // address.
    menu_server_history_pos = -1;
}

}  // namespace

int32_t menu_server_history_pos = -1;

ui_rect* const* menu_controls_hit_list()
{
    // Two slots more than there are bindings: Back at the front, and a last one that is never
    // filled and stays null because the array is static.
    static ui_rect* list[MENU_CONTROL_ROWS + 2] = {&back_to_main.rect};
    for (int i = 0; i < MENU_CONTROL_ROWS; i++)
        list[i + 1] = &control_bindings[controls_order[i]].rect;
    return list;
}

ui_rect* const* menu_multiplayer_hit_list()
{
    return multiplayer_list;
}

ui_rect* const* menu_console_hit_list()
{
    return console_list;
}

control_binding* menu_control_row_binding(int row)
{
    if (row < 1 || row > MENU_CONTROL_ROWS)
        return nullptr;
    return &control_bindings[controls_order[row - 1]];
}

void menu_draw_controls()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Customize Controls", &back_to_main, &pen, &scale);
    ui_pen_advance(&pen, 0, -(MENU_ROW_STEP + MENU_GROUP_GAP));
    for (int row = 1; row <= MENU_CONTROL_ROWS; row++) {
        if (row > 1)
            ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
        menu_draw_binding_row(menu_control_row_binding(row), menu_row == row, pen, scale, MENU_LIST_WIDTH, 0,
                              CONTROLS_SPLIT);
    }
    ui_panel_end();
}

void menu_handle_controls(uint32_t key)
{
    menu_move_row(key, MENU_CONTROL_ROWS);
    if (menu_row == 0) {
        menu_press_opens(key, &back_to_main, MENU_MAIN);
        return;
    }
    // The binding is null past row 20 and is used without a test, so this relies on menu_move_row
    // keeping menu_row from 0 to MENU_CONTROL_ROWS.
    control_binding* b = menu_control_row_binding(menu_row);
    // A click counts only on the focused row's own rectangle, while Enter works wherever the mouse
    // is.
    bool click = key == nav_keys[NAV_CURSOR_LEFT] && ui_mouse_in_rect(&b->rect);
    if (key == nav_keys[NAV_ENTER] || key == nav_keys[NAV_KEYPAD_ENTER] || click)
        menu_begin_binding(b);
}

void menu_begin_binding(control_binding* binding)
{
    window* w = game_window;
    const bool debug = g_settings.verbose >= 1;
    // Without a window there are no names to go through, and the watch list ends up holding just
    // its closing null.
    const char** names = w ? truv_axis_names(w) : nullptr;
    if (debug)
        truv_log("Watching pots\n");
    // Axes that are held over while the binding starts (a stick at rest off
    // centre, a throttle lever) would bind at once: they sit this one out.
    std::vector<const char*> watch;
    std::vector<axis*> opened;
    for (const char** n = names; n && *n; n++) {
        axis* a = truv_axis_open(w, *n);
        // An axis that fails to open skips this test and is logged as failed below; it does not
        // join the watch list either.
        if (a && std::abs(truv_axis_read(a)) > AXIS_CENTRED) {
            if (debug)
                truv_log("\t%s Ignored (not centered)\n", *n);
            truv_axis_close(a);
            continue;
        }
        if (debug)
            truv_log("\t%s %s\n", *n, a ? "Ok" : "Failed");
        if (a) {
            watch.push_back(*n);
            opened.push_back(a);
        }
    }
    // The list is passed on as a bare pointer without a count, so the null marks its end.
    watch.push_back(nullptr);
    // The binding opens its own handles; ours only kept the devices open
    // meanwhile.
    controls_start_binding(w, binding, watch.data());
    for (axis* a : opened)
        truv_axis_close(a);
}

void menu_draw_multiplayer()
{
    connect_button.text = net_socket == -1 ? "Connect" : "Disconnect";
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Multiplayer", &back_to_main, &pen, &scale);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    ui_draw_button(&connect_button, menu_row == 1, pen, scale, UI_TITLE_WIDTH, 0);
    ui_pen_advance(&pen, 0, -MENU_ROW_STEP);
    ui_draw_button(&restart_button, menu_row == 2, pen, scale, UI_TITLE_WIDTH, 0);
    ui_pen_advance(&pen, 5.3333335f, -2.875f);
    ui_draw_text_field(&cfg_server_name, menu_row == 3, pen, scale, SERVER_WIDTH, 0, SERVER_SPLIT);
    // net_state alone is not enough: the table also needs an open socket, so it goes away once the
    // connection is closed.
    if (net_socket != -1 && net_state == NET_S_RACING) {
        // Takes back the indent of the Server field: 5.333 across becomes 1.333, so the wider
        // table starts further left.
        ui_pen_advance(&pen, 4.0f / 3 - 5.3333335f, -2.375f);
        draw_riders_table();
    }
    ui_panel_end();
}

void menu_handle_multiplayer(uint32_t key)
{
    menu_move_row(key, 3);
    switch (menu_row) {
    case 0: menu_press_opens(key, &back_to_main, MENU_MAIN); break;
    case 1:
        if (!ui_handle_button(&connect_button, key))
            break;
        // The same test that chose the label. Disconnecting leaves this screen open, while
        // connecting and asking for a restart close the menu.
        if (net_socket != -1) {
            net_request_disconnect();
            break;
        }
        remember_server();
        std::snprintf(connect_host, sizeof connect_host, "%s", cfg_server_name.text);
        // The pointer stays good after this call because connect_host has static storage; the next
        // connect writes over the same buffer.
        net_connect_host = connect_host;
        menu_open(MENU_NONE);
        break;
    case 2:
        if (!ui_handle_button(&restart_button, key))
            break;
        net_request_restart();
        menu_open(MENU_NONE);
        break;
    default:
        if (key == nav_keys[NAV_PAGE_UP] || key == nav_keys[NAV_PAGE_DOWN]) {
            if (key == nav_keys[NAV_PAGE_UP])
                server_page_up();
            else
                server_page_down();
            // The entry paged in may be shorter than the text it replaced: a cursor at 12 in a
            // text of 8 characters is brought back to 8.
            int n = int(std::strlen(cfg_server_name.text));
            cfg_server_name.cursor = std::min(cfg_server_name.cursor, n);
        }
        ui_handle_text_field(&cfg_server_name, key);
        break;
    }
}

int menu_console_ring_index(int line, int offset)
{
    int i = (msg_ring.next - offset - CONSOLE_ROWS + line) % MSG_RING_LINES;
    return i < 0 ? i + MSG_RING_LINES : i;
}

void menu_draw_console()
{
    ui_fill_window(0, 0, 0, 0.75f);

    // Only the drawing uses the limited value; console_scroll itself is left as it is.
    const int offset = std::clamp(console_scroll, 0, CONSOLE_SCROLL_MAX);
    ui_pen pen;
    ui_scale scale;
    ui_panel_begin(53, 0.67f, -1, &pen, &scale);
    for (int i = 0; i < CONSOLE_ROWS; i++) {
        // While scrolled back, the bottom line shows these marks in place of its message, a sign
        // that newer lines follow.
        if (i == CONSOLE_ROWS - 1 && offset > 0)
            text_draw_centered_shadow(0.75f, 0.75f, 0.75f, 1, 0, CONSOLE_WIDTH, "^    ^    ^    ^    ^");
        else
            text_draw_shadow(0.75f, 0.75f, 0.75f, 1, msg_ring.lines[menu_console_ring_index(i, offset)]);
        ui_pen_advance(&pen, 0, -1);
    }
    // The step left takes back the 0.67 given to ui_panel_begin, so the input field starts at the
    // panel's edge instead of the text's.
    ui_pen_advance(&pen, -0.67f, -3 * UI_BORDER);
    // Drawn as focused whatever menu_row holds, since the field is the console's one row.
    ui_draw_text_field(&console_line, 1, pen, scale, CONSOLE_WIDTH, 1, CONSOLE_SPLIT);
    ui_panel_end();
}

void menu_draw_quit()
{
    menu_draw_backdrop();
    ui_pen pen;
    ui_scale scale;
    ui_panel_begin(25, 16.666666f, -10, &pen, &scale);
    text_draw_centered_shadow(1, 1, 1, 1, -12.5f, 12.5f, "Qorvath");
    ui_pen_advance(&pen, 0, -4);
    text_draw_centered_shadow(1, 1, 1, 1, -12.5f, 12.5f, "Press any key to exit or ESC to keep playing");
    ui_panel_end();
}

void menu_handle_quit(uint32_t)
{
    // Esc never gets here: the game step has already closed the screen.
    game_quit = 1;
}
