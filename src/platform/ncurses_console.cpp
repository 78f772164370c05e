#include "platform/ncurses_console.h"

#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/keys.h"

namespace {
volatile sig_atomic_t g_terminate = 0;
int g_wake_pipe[2] = {-1, -1};
struct termios g_saved_termios;
bool g_have_termios = false;

// Last resort when the program does not reach its own exit within a second
// of a terminating signal: put the terminal back by hand and leave.
void emergency_exit(int) {
    if (g_have_termios) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
    const char reset[] = "\033[0m\033[?25h\033[?1049l\r\n";
    ssize_t ignored = ::write(STDOUT_FILENO, reset, sizeof reset - 1);
    (void)ignored;
    _exit(0);
}

void on_terminate(int) {
    // The first signal starts the time the program has to end; a second
    // one (Ctrl-C pressed again) does not cut short a park on the way out.
    if (!g_terminate) alarm(1);
    g_terminate = 1;
    if (g_wake_pipe[1] >= 0) {
        char c = 1;
        ssize_t ignored = ::write(g_wake_pipe[1], &c, 1);
        (void)ignored;
    }
}

void install_signals() {
    if (pipe(g_wake_pipe) == 0) {
        fcntl(g_wake_pipe[0], F_SETFL, O_NONBLOCK);
        fcntl(g_wake_pipe[1], F_SETFL, O_NONBLOCK);
    }
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_terminate;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sa.sa_handler = emergency_exit;
    sigaction(SIGALRM, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) makes a write fail with EFBIG, which a
    // save reports, instead of killing the program half way through it.
    signal(SIGXFSZ, SIG_IGN);
}

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

bool termination_requested() { return g_terminate != 0; }

void allow_time_to_end(unsigned seconds) {
    if (g_terminate) alarm(seconds);
}

bool NcursesConsole::start() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "vantorix: needs a terminal (standard input and output must be a terminal)\n");
        return false;
    }
    if (tcgetattr(STDIN_FILENO, &g_saved_termios) == 0) g_have_termios = true;
    if (!newterm(nullptr, stdout, stdin)) {
        std::fprintf(stderr, "vantorix: the terminal type \"%s\" is not known\n", getenv("TERM") ? getenv("TERM") : "");
        return false;
    }
    started_ = true;
    install_signals();
    cbreak();
    noecho();
    nonl();
    // No software flow control: Ctrl-S would freeze the screen while the
    // pan keys still move the telescope. Kept as the program's mode, so
    // curses puts it back after a resize or a suspend.
    struct termios tio;
    if (tcgetattr(STDIN_FILENO, &tio) == 0) {
        tio.c_iflag &= static_cast<tcflag_t>(~(IXON | IXOFF));
        tcsetattr(STDIN_FILENO, TCSANOW, &tio);
    }
    def_prog_mode();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    if (has_colors()) {
        start_color();
        init_pair(1, COLOR_RED, COLOR_BLACK);
        bkgdset(COLOR_PAIR(1) | A_BOLD | ' ');
        attrset(COLOR_PAIR(1) | A_BOLD);
    } else {
        attrset(A_BOLD);
    }
    ::clear();
    render();
    return true;
}

void NcursesConsole::finish(bool keep_text) {
    if (!started_) return;
    started_ = false;
    endwin();
    if (keep_text) {
        std::string out;
        for (int r = 1; r <= screen_.row() && r <= ScreenModel::ROWS; ++r) {
            std::string l = screen_.line(r);
            l.erase(l.find_last_not_of(' ') + 1);
            if (r == screen_.row() && l.empty()) break;
            out += l + "\n";
        }
        std::fputs(out.c_str(), stdout);
    }
    std::fflush(stdout);
}

bool NcursesConsole::too_small() const { return LINES < ScreenModel::ROWS || COLS < ScreenModel::COLS; }

void NcursesConsole::show_too_small() {
    erase();
    mvprintw(0, 0, "Vantorix needs a terminal of at least 80 columns by 24 rows.");
    mvprintw(1, 0, "This one is %d by %d. Please make it larger.", COLS, LINES);
    refresh();
    small_shown_ = true;
}

void NcursesConsole::render() {
    if (!started_) return;
    if (too_small()) {
        show_too_small();
        return;
    }
    unsigned dirty = screen_.take_dirty();
    if (small_shown_) {
        small_shown_ = false;
        erase();
        dirty = (1u << ScreenModel::ROWS) - 1;
    }
    for (int r = 0; r < ScreenModel::ROWS; ++r)
        if (dirty & (1u << r)) mvaddnstr(r, 0, screen_.line(r + 1).c_str(), ScreenModel::COLS);
    move(screen_.row() - 1, screen_.col() - 1);
    refresh();
}

void NcursesConsole::flush() { render(); }

void NcursesConsole::clear() { screen_.clear(); }
void NcursesConsole::move_cursor(int row, int col) { screen_.move_cursor(row, col); }
void NcursesConsole::get_cursor(int& row, int& col) const {
    row = screen_.row();
    col = screen_.col();
}
void NcursesConsole::write(std::string_view text) { screen_.write(text); }
void NcursesConsole::beep() { ::beep(); }

int NcursesConsole::map_key(int ch) {
    switch (ch) {
        case KEY_UP: return UP_KEY;
        case KEY_DOWN: return DOWN_KEY;
        case KEY_LEFT: return LEFT_KEY;
        case KEY_RIGHT: return RIGHT_KEY;
        case KEY_HOME: return make_key(224, 71);
        case KEY_END: return make_key(224, 79);
        case KEY_PPAGE: return make_key(224, 73);
        case KEY_NPAGE: return make_key(224, 81);
        case KEY_IC: return make_key(224, 82);
        case KEY_DC: return make_key(224, 83);
        case 27: return F1_KEY;  // Esc: desktop terminals often keep F1
        case '\t': return F2_KEY;
        case KEY_ENTER:
        case '\r':
        case '\n': return RETURN_KEY;
        case KEY_BACKSPACE:
        case 127:
        case 8: return BACKSPACE_KEY;
        default: break;
    }
    if (ch >= KEY_F(1) && ch <= KEY_F(10)) return make_key(0, SCAN_F1 + (ch - KEY_F(1)));
    if (ch >= 1 && ch <= 126) return ch;
    return NO_KEY;  // bytes that are not plain ASCII, and other curses keys
}

int NcursesConsole::input_fds(int fds[2]) const {
    int n = 0;
    fds[n++] = STDIN_FILENO;
    if (g_wake_pipe[0] >= 0) fds[n++] = g_wake_pipe[0];
    return n;
}

int NcursesConsole::next_key(int timeout_ms) {
    if (!started_) throw InputEnded();
    long long deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
    for (;;) {
        if (g_terminate) throw InputEnded();
        render();
        int wait = 250;
        if (deadline >= 0) {
            long long left = deadline - now_ms();
            if (left < 0) left = 0;
            if (left < wait) wait = static_cast<int>(left);
        }
        // Anything curses already holds comes first.
        nodelay(stdscr, TRUE);
        int ch = getch();
        if (ch == ERR) {
            struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
            int n = poll(fds, g_wake_pipe[0] >= 0 ? 2 : 1, wait);
            if (n < 0 && errno != EINTR) throw InputEnded();
            if (g_terminate) throw InputEnded();
            if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) throw InputEnded();
            if (n > 0 && (fds[0].revents & POLLIN)) {
                int avail = 0;
                if (ioctl(STDIN_FILENO, FIONREAD, &avail) == 0 && avail == 0) throw InputEnded();  // end of input
                wtimeout(stdscr, 30);  // lets an escape sequence complete
                ch = getch();
            } else {
                ch = getch();  // a resize arrives as a key after the signal
            }
        }
        if (ch == KEY_RESIZE) {
            if (!too_small()) {
                ::clear();
                small_shown_ = true;
            }
            continue;
        }
        if (ch != ERR) {
            if (too_small()) {
                ::beep();
                continue;
            }
            int k = map_key(ch);
            if (k != NO_KEY) return k;
            continue;
        }
        if (deadline >= 0 && now_ms() >= deadline) return NO_KEY;
    }
}
