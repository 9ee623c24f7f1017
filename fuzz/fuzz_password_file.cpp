// The password file of --password-file: the input as the file, read as the
// option reads it, and its password checked against the line it came from.
#include "fuzz_files.h"
#include "game/game_options.h"
#include "game/settings/option_values.h"

#include <cstdlib>
#include <cstring>
#include <string>

// seed: text:"s3cret\n"
// seed: text:"with spaces and a CR\r\nsecond line\n"
// seed: text:"no line end"
// seed: text:""
// seed: text:"pass\0word\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    fuzz_files({{"password", bytes, true}});
    const std::string path = fuzz_user_folder() + "password";
    const char* password = nullptr;
    if (!game_read_password_file(path.c_str(), &password))
        return 0;
    // What was taken is the file's first line, without a line end.
    size_t n = std::strlen(password);
    if (n > size_t(GAME_PASSWORD_MAX) || bytes.compare(0, n, password) != 0 || std::strchr(password, '\n'))
        std::abort();
    return 0;
}
