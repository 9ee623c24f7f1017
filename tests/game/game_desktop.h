// The whole program driven from outside, as a player drives it: qorvath runs
// as a child process on the test's X display with its own user folder
// (XDG_DATA_HOME) and log (TRUV_LOGFILE), and the test types real X keys and
// moves and clicks the real pointer (xdotool), waits for lines in the log or
// for files, and saves pictures of the window (xwd) under the build's
// pictures/ folder for a person to look at. QV_HOME stays unset: the game
// data is the generated archive beside the program.
//
// Only for test_*_desktop.cpp programs: they run alone, so the keyboard
// focus and the pointer are theirs. A run that fails is killed when its
// record goes out of scope; stop() ends it through the ordinary shutdown.
//
// The log is written through at every line until a race has started; from
// then on the game buffers it, so lines written during a race show only
// after the shutdown, and a test watches pictures or files instead.
#pragma once

#include "platform/truv_clock.h"
#include "qv_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

// A picture of the window: RGB, rows top to bottom.
struct game_picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    bool empty() const { return rgb.empty(); }
    const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
    // How many pixels differ from the other picture's (of the same size) by
    // more than the tolerance in some channel; every pixel when the sizes
    // differ.
    long differing_pixels(const game_picture& o, int tolerance = 8) const
    {
        if (o.width != width || o.height != height)
            return long(width) * height;
        long n = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            for (int c = 0; c < 3; c++)
                if (std::abs(int(rgb[i + c]) - int(o.rgb[i + c])) > tolerance) {
                    n++;
                    break;
                }
        return n;
    }
};

// Where a point of a menu panel lands in the window, as the widget kit lays
// a panel of `panel_height` units into a window of that size: centred with
// side margins in a window wider than 4:3, else centred vertically. The point
// is in panel units from the panel's top-left corner, x to the right and y
// downward (a row drawn with the pen at y = -5 spans 4 to 5 downward).
inline void game_panel_point(int width, int height, float panel_height, float x, float y, int* px, int* py)
{
    if (width * 3 > height * 4) {
        float s = height / panel_height;
        *px = int((width - height * 4.0f / 3.0f) / 2 + x * s);
        *py = int(y * s);
    } else {
        float s = 3.0f * width / (4.0f * panel_height);
        *px = int(x * s);
        *py = int((height - 0.75f * width) / 2 + y * s);
    }
}

// True when this machine can run the desktop tests (a display and xdotool,
// xwd and netpbm for the pictures; scripts/setup.sh installs them).
inline bool game_desktop_available()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d &&
           std::system("(command -v xdotool && command -v xwd && command -v xwdtopnm && command -v pamdepth &&"
                       " command -v pamcut && command -v pnmtopng) >/dev/null 2>&1") == 0;
}

struct game_desktop {
    std::string name;  // of the run, also the pictures' prefix
    std::string root;  // the run's folder
    std::string user;  // the program's user folder
    std::string log, out, err;
    pid_t pid = 0;
    std::string window_id;  // decimal X window id, "" before the window shows
    int width = 0, height = 0;
    // Between two keys, and after a click: long enough for the game to draw
    // a frame in between, since the key that changes the screen makes the
    // rest of its frame's keys be ignored.
    int key_delay_ms = 250;

    // A run's folder with an empty user folder. Nothing runs yet.
    explicit game_desktop(const std::string& run_name) : name(run_name)
    {
        root = qv_test_make_dir(run_name);
        user = root + "/xdg/Qorvath";
        std::filesystem::create_directories(user);
        log = root + "/log.txt";
        out = root + "/stdout.bin";
        err = root + "/stderr.txt";
    }

    ~game_desktop() { kill_now(); }
    game_desktop(const game_desktop&) = delete;
    game_desktop& operator=(const game_desktop&) = delete;

    // "@config" of the user folder, read at start-up: "key=value" lines.
    // Every run starts from the default configuration plus a small window
    // (800 x 600, "Windowed"), so pictures are small and the pointer's
    // coordinates are known.
    void write_config(const std::string& lines)
    {
        qv_test_write_file(user + "/config", "video_mode=Windowed\nxres=800\nyres=600\n" + lines);
    }

    // A file below the user folder ("demos/default.qvdemo"), or "".
    std::string user_file(const std::string& relative) const { return qv_test_read_file(user + "/" + relative); }

    // The demo being recorded as far as it is written: the file under the
    // user folder's "demos" that the running game holds open for writing,
    // whatever the file layer calls it until it closes (it is renamed to
    // "default.qvdemo" only then). Read through the game's own descriptor, so
    // a rename in between cannot lose it; "" when the game has no such file.
    std::string recording() const
    {
        if (!pid)
            return "";
        std::error_code error;
        const std::filesystem::path demos = std::filesystem::weakly_canonical(user + "/demos", error);
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        for (const auto& e : std::filesystem::directory_iterator(fds, error)) {
            std::error_code link_error;
            const std::filesystem::path target = std::filesystem::read_symlink(e.path(), link_error);
            if (link_error || target.parent_path() != demos)
                continue;
            // Open for writing: O_WRONLY or O_RDWR in the descriptor's flags.
            const std::string info =
                qv_test_read_file("/proc/" + std::to_string(pid) + "/fdinfo/" + e.path().filename().string());
            size_t at = info.find("flags:");
            if (at == std::string::npos || (std::strtoul(info.c_str() + at + 6, nullptr, 8) & 3) == 0)
                continue;
            return qv_test_read_file(e.path().string());
        }
        return "";
    }

    // Starts qorvath with the arguments (and `env` entries "NAME=value" on
    // top of this process's environment), waits for its first frame and its
    // window, and gives the window the keyboard focus. False, with the
    // reason in the test's output, when any of that fails in `ms`.
    bool start(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {}, int ms = 60000)
    {
        if (!std::filesystem::exists(user + "/config"))
            write_config("");
        // The pointer out of the way, in the screen's corner: where an
        // earlier run left it, it would focus the row under it.
        xdotool("mousemove --sync 0 0");
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "QV_HOME=", 8) && std::strncmp(*e, "XDG_DATA_HOME=", 14) &&
                std::strncmp(*e, "TRUV_LOGFILE=", 13) && std::strncmp(*e, "TRUV_OPTIONS=", 13))
                envs.push_back(*e);
        envs.push_back("XDG_DATA_HOME=" + root + "/xdg");
        envs.push_back("TRUV_LOGFILE=" + log);
        // A failure shows in the log and the exit status, not in a box
        // nobody can close.
        envs.push_back("TRUV_OPTIONS=[msgbox:no]");
        envs.insert(envs.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (std::string& e : envs)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);

        std::vector<std::string> words = {std::string(QV_BIN_DIR) + "/qorvath"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);

        // The child dies with this process too: a test program that
        // crashes or is killed by its time limit runs no destructor, and a
        // game left running would hold the display's keyboard and pointer
        // for the tests after it.
        pid_t parent = getpid();
        pid_t child = fork();
        if (child < 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(errno);
            return false;
        }
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
                _exit(127);
            close(o);
            close(e);
            execve(argv[0], argv.data(), envp.data());
            static const char failed[] = "cannot run the program\n";
            ssize_t ignored = write(2, failed, sizeof failed - 1);
            (void)ignored;
            _exit(127);
        }
        pid = child;
        if (!wait_log("First frame drawn\n", ms)) {
            ADD_FAILURE() << "no first frame\n" << diagnostics();
            return false;
        }
        if (!find_window(ms)) {
            ADD_FAILURE() << "no window shown\n" << diagnostics();
            return false;
        }
        if (xdotool("windowfocus --sync " + window_id) != 0) {
            ADD_FAILURE() << "cannot focus the window";
            return false;
        }
        // The first frames may still be the loading screen's.
        pause_ms(1000);
        return true;
    }

    bool running()
    {
        if (!pid)
            return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exit_status = status;
            pid = 0;
            return false;
        }
        return true;
    }

    // The whole log so far.
    std::string log_text() const { return qv_test_read_file(log); }

    // How many times the text is in the log.
    int log_count(const std::string& text) const
    {
        std::string l = log_text();
        int n = 0;
        for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + text.size()))
            n++;
        return n;
    }

    // Waits until the log holds the text at least `count` times. False
    // when the time passed or the program ended first.
    bool wait_log(const std::string& text, int ms, int count = 1)
    {
        int64_t until = truv_clock_ms() + ms;
        for (;;) {
            if (log_count(text) >= count)
                return true;
            if (truv_clock_ms() > until || !running())
                return log_count(text) >= count;
            usleep(50000);
        }
    }

    // Waits until the file exists and is at least `min_bytes` long.
    bool wait_file(const std::string& path, int ms, uintmax_t min_bytes = 1)
    {
        int64_t until = truv_clock_ms() + ms;
        std::error_code error;
        for (;;) {
            uintmax_t size = std::filesystem::file_size(path, error);
            if (!error && size >= min_bytes)
                return true;
            if (truv_clock_ms() > until)
                return false;
            usleep(50000);
        }
    }

    void pause_ms(int ms) { usleep(useconds_t(ms) * 1000); }

    // Real key presses, one after another with key_delay_ms between them and
    // after the last: xdotool key names ("Down", "Return", "Escape", "a").
    bool keys(const std::vector<std::string>& names)
    {
        for (const std::string& k : names) {
            if (xdotool("key " + k) != 0) {
                ADD_FAILURE() << "xdotool could not press " << k;
                return false;
            }
            pause_ms(key_delay_ms);
        }
        return true;
    }
    bool key(const std::string& name, int times = 1) { return keys(std::vector<std::string>(times, name)); }

    // Types the text (letters, digits and punctuation; no quote marks).
    bool type(const std::string& text)
    {
        if (text.find('\'') != std::string::npos) {
            ADD_FAILURE() << "type: no quote marks";
            return false;
        }
        bool ok = xdotool("type --delay " + std::to_string(key_delay_ms) + " '" + text + "'") == 0;
        pause_ms(key_delay_ms);
        return ok;
    }

    // Moves the pointer to window pixel (x, y), as a hand does: nothing
    // waits for the game to see it.
    bool move(int x, int y)
    {
        return xdotool("mousemove --sync --window " + window_id + " " + std::to_string(x) + " " + std::to_string(y)) ==
               0;
    }

    // Moves the pointer there and clicks the left button at once, as a hand
    // does; the row under the pointer takes the click. Then waits
    // key_delay_ms, since a click that changes the screen makes the rest of
    // its frame's input be ignored.
    bool click(int x, int y)
    {
        bool ok = click_now(x, y);
        pause_ms(key_delay_ms);
        return ok;
    }

    // The same without the wait after it: clicks given one after another on
    // one screen reach the game within a frame.
    bool click_now(int x, int y) { return move(x, y) && xdotool("click 1") == 0; }

    // Holds the left button at (x0, y0), drags to (x1, y1) and lets go.
    bool drag(int x0, int y0, int x1, int y1)
    {
        if (!move(x0, y0) || xdotool("mousedown 1") != 0)
            return false;
        bool ok = move(x1, y1);
        ok = xdotool("mouseup 1") == 0 && ok;
        pause_ms(key_delay_ms);
        return ok;
    }

    // Clicks a point of a menu panel of that height (see game_panel_point).
    bool click_panel(float panel_height, float x, float y)
    {
        int px, py;
        game_panel_point(width, height, panel_height, x, y, &px, &py);
        return click(px, py);
    }

    // The window as shown now, also saved as pictures/<run>_<what>.png.
    // Empty, with a failure, when it cannot be read.
    game_picture picture(const std::string& what)
    {
        game_picture p;
        std::string dir = qv_test_pictures_dir();
        std::string ppm = root + "/picture.ppm";
        std::string png = dir + "/" + file_word(name) + "_" + file_word(what) + ".png";
        // The root window's picture cut to the window: the window's own
        // visual may be DirectColor, whose colours xwdtopnm reads through
        // a colour map the GL driver never filled.
        int x = 0, y = 0;
        bool placed = read_geometry(&x, &y);
        std::string cmd = "xwd -silent -root | xwdtopnm 2>/dev/null | pamdepth 255 | pamcut -left " +
                          std::to_string(x) + " -top " + std::to_string(y) + " -width " + std::to_string(width) +
                          " -height " + std::to_string(height) + " >'" + ppm + "' 2>/dev/null";
        if (window_id.empty() || !placed || std::system(cmd.c_str()) != 0 || !read_ppm(ppm, &p)) {
            ADD_FAILURE() << "no picture of the window for " << what;
            return {};
        }
        cmd = "pnmtopng '" + ppm + "' >'" + png + "' 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot write " << png;
        return p;
    }

    // Pictures of the window, one every 100 ms, until one satisfies `done`
    // (the screen that a key or click leads to has been drawn): that
    // picture; or, with a failure, the last one taken when the time passed
    // or the program ended first. Each is saved as picture(what) is.
    template <class Done>
    game_picture wait_picture(const std::string& what, Done done, int ms = 30000)
    {
        int64_t until = truv_clock_ms() + ms;
        for (;;) {
            game_picture p = picture(what);
            if (!p.empty() && done(p))
                return p;
            if (truv_clock_ms() > until || !running()) {
                ADD_FAILURE() << what << ": the window did not show it within " << ms << " ms";
                return p;
            }
            usleep(100000);
        }
    }

    // The first picture in which more than 1/`part` of the window differs
    // from `before`.
    game_picture wait_changed(const game_picture& before, const std::string& what, int part = 50, int ms = 30000)
    {
        return wait_picture(
            what,
            [&](const game_picture& p) { return before.differing_pixels(p) > long(p.width) * p.height / part; }, ms);
    }

    // Ends the program through its ordinary shutdown (SIGTERM ends the main
    // loop like the quit screen) and returns its wait status, or -1 when it
    // did not end within the time and was killed.
    int stop(int ms = 30000)
    {
        if (running())
            kill(pid, SIGTERM);
        return wait_exit(ms);
    }

    // Waits for the program to end by itself (the quit screen): its wait
    // status, or -1 when it is still running after the time (it is then
    // killed).
    int wait_exit(int ms = 30000)
    {
        int64_t until = truv_clock_ms() + ms;
        while (running()) {
            if (truv_clock_ms() > until) {
                kill_now();
                return -1;
            }
            usleep(20000);
        }
        return exit_status;
    }

    // 1 when the program ended with status 0.
    bool ended_well() const { return exit_status != -1 && WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0; }

    // The log and standard error, for failure messages.
    std::string diagnostics() const
    {
        // Without the driver's extension list, which fills screens.
        std::string l = log_text(), shown;
        for (size_t at = 0; at < l.size();) {
            size_t end = l.find('\n', at);
            end = end == std::string::npos ? l.size() : end + 1;
            std::string line = l.substr(at, end - at);
            if (line.find("GL_EXTENSIONS: ") == std::string::npos)
                shown += line;
            at = end;
        }
        return "--- log\n" + shown + "--- stderr\n" + qv_test_read_file(err);
    }

    void kill_now()
    {
        if (!pid)
            return;
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = 0;
        exit_status = -1;
    }

    int exit_status = -1;

private:
    static std::string file_word(const std::string& s)
    {
        std::string w;
        for (char c : s)
            w += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
        return w;
    }

    static int xdotool(const std::string& args)
    {
        std::string cmd = "xdotool " + args + " >/dev/null 2>&1";
        return std::system(cmd.c_str());
    }

    // The program's visible window, found by its process and title.
    bool find_window(int ms)
    {
        int64_t until = truv_clock_ms() + ms;
        while (truv_clock_ms() < until && running()) {
            std::string cmd = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " --name '^Qorvath$' 2>/dev/null";
            std::string id;
            if (FILE* f = popen(cmd.c_str(), "r")) {
                char line[64];
                if (std::fgets(line, sizeof line, f))
                    id = line;
                pclose(f);
            }
            while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
                id.pop_back();
            if (!id.empty() && id.find_first_not_of("0123456789") == std::string::npos) {
                window_id = id;
                return read_size();
            }
            usleep(100000);
        }
        return false;
    }

    bool read_size()
    {
        int x, y;
        return read_geometry(&x, &y);
    }

    // The window's size (into width and height) and its place on the screen.
    bool read_geometry(int* x, int* y)
    {
        std::string cmd = "xdotool getwindowgeometry --shell " + window_id + " 2>/dev/null";
        FILE* f = popen(cmd.c_str(), "r");
        if (!f)
            return false;
        char line[128];
        *x = *y = -1;
        while (std::fgets(line, sizeof line, f)) {
            std::sscanf(line, "X=%d", x);
            std::sscanf(line, "Y=%d", y);
            std::sscanf(line, "WIDTH=%d", &width);
            std::sscanf(line, "HEIGHT=%d", &height);
        }
        pclose(f);
        return width > 0 && height > 0 && *x >= 0 && *y >= 0;
    }

    // A binary PPM of 8-bit samples as xwdtopnm writes it.
    static bool read_ppm(const std::string& path, game_picture* p)
    {
        std::string bytes = qv_test_read_file(path);
        int w = 0, h = 0, max = 0, used = 0;
        if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || w <= 0 || h <= 0 || max != 255)
            return false;
        size_t start = size_t(used) + 1;  // one white-space byte after the maximum
        size_t n = size_t(w) * h * 3;
        if (bytes.size() < start + n)
            return false;
        p->width = w;
        p->height = h;
        p->rgb.assign(bytes.begin() + long(start), bytes.begin() + long(start + n));
        return true;
    }
};
