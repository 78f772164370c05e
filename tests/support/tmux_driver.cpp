/*
 * Each session pairs a temporary folder with a tmux server on a socket of its own, and reaches
 * that server by running shell commands. Keys go in through send-keys; results come back by
 * polling the captured screen, the terminal log or the status file until a deadline. start() must
 * come before keys, screens or statuses mean anything, while settings and work files can be
 * written as soon as the session exists. A restart keeps the folders but changes the socket and
 * status file names, so later calls follow the new terminal.
 */
#include "support/tmux_driver.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {
// A quote inside the text closes the quoted part, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. The result can itself be quoted again, as start() does for a script that
// passes through two shells.
std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Deadlines use the steady clock, so a change of the system's time neither shortens nor stretches
// a wait.
double now_s() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Blocks until the command closes its output. The command's own status is dropped, and a failed
// popen gives the same empty string as a silent command.
std::string run_command(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

TmuxSession::TmuxSession() {
    char tmpl[] = "/tmp/vantorix-e2e-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    work_dir = root_ + "/work";
    home_dir = root_ + "/home";
    // The settings folder has to exist before set_settings(), since an ofstream creates no
    // directories.
    run_command("mkdir -p " + shell_quote(work_dir) + " " + shell_quote(home_dir + "/.config/vantorix"));
    // Tests run side by side: the network link stays off unless a test
    // turns it on with its own ports.
    set_settings("[Link]\nLX200_PORT=0\nSTELLARIUM_PORT=0\n");
    // The process id and mkdtemp's six random characters keep parallel sessions apart: process
    // 4321 with a folder ending in a1B2c3 gives vx4321_a1B2c3.
    socket_ = "vx" + std::to_string(getpid()) + "_" + root_.substr(root_.size() - 6);
}

TmuxSession::~TmuxSession() {
    if (starts_ > 0) tmux("kill-server 2>/dev/null");
    if (!root_.empty()) run_command("rm -rf " + shell_quote(root_));
}

// The arguments reach the shell as they stand, which lets callers add redirections; free text must
// come through shell_quote() first.
std::string TmuxSession::tmux(const std::string& args) const {
    return run_command("tmux -L " + socket_ + " " + args);
}

void TmuxSession::start(const std::string& binary, const std::vector<std::string>& extra_env, int cols, int rows) {
    // Started again: the same folders, a new terminal.
    if (starts_ > 0) {
        tmux("kill-server 2>/dev/null");
        // A server that is still going away may take the next session's
        // connection with it: the new terminal gets a socket of its own.
        socket_ += "r";
        // The log is only appended to, so text from the last run would otherwise satisfy
        // log_shows() at once.
        std::remove((root_ + "/terminal.log").c_str());
    }
    // Each start has a status file of its own: the shell of the last
    // terminal may still write the last program's status (137 after a
    // SIGKILL) once the new one has started.
    status_file_ = root_ + "/exit_status." + std::to_string(++starts_);
    std::string env =
        "env -u XDG_CONFIG_HOME -u XDG_STATE_HOME HOME=" + shell_quote(home_dir) + " TERM=xterm-256color";
    // These follow HOME and TERM, and env lets the later assignment win, so a test can override
    // either or set an XDG folder again.
    for (const std::string& e : extra_env) env += " " + shell_quote(e);
    // The sleep keeps the pane open after the program ends, so its last screen can still be
    // captured. launch_prefix stays unquoted because it is shell text.
    std::string script = launch_prefix + "cd " + shell_quote(work_dir) + " && " + env + " " + shell_quote(binary) +
                         "; echo $? > " + shell_quote(status_file_) + "; exec sleep 3600";
    tmux("-f /dev/null new-session -d -s main -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
         shell_quote(script));
    // Everything the program writes also goes to a log, so that a test can
    // see texts that were on the screen only for a moment.
    tmux("pipe-pane -o -t main " + shell_quote("cat >> " + shell_quote(root_ + "/terminal.log")));
}

std::string TmuxSession::terminal_log() const {
    std::ifstream f(root_ + "/terminal.log");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool TmuxSession::log_shows(const std::string& text, double timeout) const {
    double end = now_s() + timeout;
    // Checks before looking at the time, so even a zero timeout gets one look.
    do {
        if (terminal_log().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (now_s() < end);
    return false;
}

void TmuxSession::key(const std::string& name) { tmux("send-keys -t main " + shell_quote(name)); }
void TmuxSession::key(const std::string& name, int times) {
    if (times > 0) tmux("send-keys -t main -N " + std::to_string(times) + " " + shell_quote(name));
}
// With -l tmux sends the characters themselves; without it, "Enter" would be the key.
void TmuxSession::type(const std::string& text) { tmux("send-keys -t main -l " + shell_quote(text)); }
void TmuxSession::line(const std::string& text) {
    if (!text.empty()) type(text);
    key("Enter");
}

std::string TmuxSession::screen() const { return tmux("capture-pane -p -t main"); }

std::string TmuxSession::row(int r) const {
    std::istringstream in(screen());
    std::string l;
    for (int i = 1; std::getline(in, l); ++i)
        if (i == r) return l;
    return {};
}

bool TmuxSession::wait_for(const std::string& text, double timeout) const {
    double end = now_s() + timeout;
    do {
        if (screen().find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (now_s() < end);
    return false;
}

// An empty capture, as when the pane is gone, also counts as the text being gone.
bool TmuxSession::wait_gone(const std::string& text, double timeout) const {
    double end = now_s() + timeout;
    do {
        if (screen().find(text) == std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (now_s() < end);
    return false;
}

std::optional<int> TmuxSession::exit_status(double timeout) const {
    double end = now_s() + timeout;
    do {
        std::ifstream f(status_file_);
        int status;
        // The shell creates the file before echo fills it; an empty file fails to parse and the
        // poll goes on.
        if (f >> status) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (now_s() < end);
    return std::nullopt;
}

bool TmuxSession::program_running() const { return program_pid() != 0; }

int TmuxSession::program_pid() const {
    // A process of the vantorix binary whose working folder is ours.
    DIR* d = opendir("/proc");
    if (!d) return 0;
    int found = 0;
    while (dirent* e = readdir(d)) {
        std::string pid = e->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        char buf[4096];
        // readlink adds no terminator, hence the byte held back. Processes that have ended or may
        // not be inspected fail here and are skipped.
        ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), buf, sizeof buf - 1);
        if (n <= 0) continue;
        buf[n] = '\0';
        std::string exe = buf;
        if (exe.substr(exe.rfind('/') + 1).rfind("vantorix", 0) != 0) continue;
        n = readlink(("/proc/" + pid + "/cwd").c_str(), buf, sizeof buf - 1);
        if (n <= 0) continue;
        buf[n] = '\0';
        // The folder tells this session's program from those of tests running alongside; the name
        // check above has already excluded the pane's shell and sleep, which share the folder.
        if (work_dir == buf) {
            found = std::stoi(pid);
            break;
        }
    }
    closedir(d);
    return found;
}

void TmuxSession::kill_pane() { tmux("kill-pane -t main"); }

void TmuxSession::resize(int cols, int rows) {
    tmux("resize-window -t main -x " + std::to_string(cols) + " -y " + std::to_string(rows));
}

std::string TmuxSession::pane_format(const std::string& fmt) const {
    std::string out = tmux("display-message -p -t main " + shell_quote(fmt));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

void TmuxSession::set_settings(const std::string& ini) const {
    std::ofstream(home_dir + "/.config/vantorix/VX54.INI") << ini;
}

std::string TmuxSession::settings() const {
    std::ifstream f(home_dir + "/.config/vantorix/VX54.INI");
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void TmuxSession::write_file(const std::string& name, const std::string& content) const {
    std::ofstream(work_dir + "/" + name) << content;
}

// A missing file reads as empty text; file_exists() tells the two apart.
std::string TmuxSession::read_file(const std::string& name) const {
    std::ifstream f(work_dir + "/" + name);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool TmuxSession::file_exists(const std::string& name) const { return access((work_dir + "/" + name).c_str(), F_OK) == 0; }

double timing_slack_s() {
    const char* v = std::getenv("VANTORIX_TEST_TIMING_SLACK_S");
    if (!v) return 0;
    char* end = nullptr;
    const double s = std::strtod(v, &end);
    // Only values strictly between 0 and 60 count: "2.5" gives 2.5, while "abc", "-1" and "60"
    // give 0.
    return end != v && s > 0 && s < 60 ? s : 0;
}
