// qorvath: the game. The build made the game data and the digests this
// program expects of it, and the editor its hooks; the rest is game_main.
#include "core/fs_startup.h"
#include "editor/ed_state.h"
#include "game/game_startup.h"
#include "game/settings/game_lists.h"
#include "qv_base_digest.h"

int main(int argc, char** argv)
{
    fs_set_base_digest(QV_BASE_ARCHIVE_DIGEST);
    fixed_files_digest = QV_FIXED_FILES_DIGEST;
    ed_fill_hooks();
    return game_main(argc, argv);
}
