/*
 * Shows demo_list as a paged list and starts a race from the recording the player picks. Drawing
 * limits playback_page to the pages there are and fills the rows; the key handler fills them again
 * before moving the focus, so it works from the page's current texts. The picked row becomes an
 * index into demo_list, from which play_demo makes the file name, the lineup and the record flag
 * before it leaves the menu and starts the race.
 */
#include "game/ui/menu_playback.h"

#include "core/mem.h"
#include "core/msg.h"
#include "game/race/demo.h"
#include "game/race/race.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "game/ui/menu_list.h"
#include "game/ui/menu_race.h"
#include "game/ui/menu_race_test.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

int32_t playback_page = 0;

namespace {

const char* const RECORDING_FILE = "@demos/default.qvdemo";

ui_button playback_rows[MENU_PAGE_ROWS];

void play_demo(int index)
{
    int32_t lineup[LINEUP_SLOTS];
    std::fill(lineup, lineup + LINEUP_SLOTS, int32_t(LINEUP_EMPTY));
    int record = 0;
    // The "@" puts the path in the same form as RECORDING_FILE, which the comparison below depends
    // on.
    std::string name = std::string("@") + demo_list.paths[index];
    if (cfg_playback_mode.value == 1) {
        // Stays 0 when no gate is set to a human, so the player then rides from the first gate.
        int k = 0;
        for (int i = 0; i < CFG_GATES; i++)
            if (cfg_gates[i].value == LINEUP_HUMAN) {
                k = i;
                break;
            }
        lineup[k] = LINEUP_HUMAN;
        record = cfg_record.value;
        if (record && name == RECORDING_FILE) {
            msg_print("Can't record and play from same file - recording disabled");
            record = 0;
        }
    }
    // demo_file_name needs a text that lasts through menu_race_start. It is set back to null
    // before the copy is freed, so it never points at released memory.
    char* file = static_cast<char*>(mem_alloc(int(name.size()) + 1));
    std::memcpy(file, name.c_str(), name.size() + 1);
    demo_file_name = file;
    menu_leave_for_race();
    menu_race_start(lineup, 1, record, 0, 10, cfg_skill.value);
    demo_file_name = nullptr;
    std::free(file);
}

}  // namespace

ui_rect* const* menu_playback_hit_list()
{
    static ui_rect* list[3 + MENU_PAGE_ROWS + 2] = {&menu_back_to_main.rect, &cfg_playback_mode.rect,
                                                    &menu_prev_page.rect};
    menu_list_rows(list + 3, playback_rows);
    return list;
}

void menu_draw_playback()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Playback Race", &menu_back_to_main, &pen, &scale);
    const float right = 21.993334f;
    ui_pen_advance(&pen, right, 0);
    ui_draw_choice(&cfg_playback_mode, menu_row == 1, pen, scale, 20.333334f, 0, 0.5f);
    ui_pen_advance(&pen, 0.33f - right, -2);
    // An empty list has -1 as its last page; the inner max raises that to 0 so the clamp has a
    // valid range.
    playback_page = std::clamp(playback_page, 0, std::max(menu_list_last_page(demo_list.count), 0));
    menu_list_fill_rows(playback_rows, demo_list.names, demo_list.count, playback_page);
    menu_draw_list(&pen, scale, 3, playback_rows, true, true, true);
    ui_panel_end();
}

void menu_handle_playback(uint32_t key)
{
    const int count = demo_list.count;
    menu_list_fill_rows(playback_rows, demo_list.names, count, playback_page);
    menu_list_move(key, 3, count, playback_page);
    const int row = menu_row;
    if (row == 0) {
        menu_press_opens(key, &menu_back_to_main, MENU_MAIN);
    } else if (row == 1) {
        ui_handle_choice(&cfg_playback_mode, key);
    } else if (row == 2 || row == 3 + MENU_PAGE_ROWS) {
        if (ui_handle_button(row == 2 ? &menu_prev_page : &menu_next_page, key)) {
            playback_page = menu_list_turn_page(playback_page, row == 2 ? -1 : 1, count);
            menu_list_fill_rows(playback_rows, demo_list.names, count, playback_page);
        }
    } else {
        // Rows 0 to 2 come before the list: on page 2, row 5 is entry 2 * 20 + 5 - 3 = 42.
        int index = playback_page * MENU_PAGE_ROWS + row - 3;
        ui_button* b = &playback_rows[row - 3];
        if (b->text && index < count && demo_list.paths && ui_handle_button(b, key))
            play_demo(index);
    }
}
