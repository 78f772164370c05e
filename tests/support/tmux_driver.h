// Drives the real vantorix binary in a tmux terminal of 80x24 for end-to-end
// tests: a fresh working folder with its own HOME, keys typed with
// send-keys, the screen read with capture-pane, and the exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

class TmuxSession {
public:
    TmuxSession();   // makes the temporary folder (work/ and home/ in it)
    ~TmuxSession();  // ends tmux and removes the folder

    std::string work_dir;  // the program's working folder
    std::string home_dir;  // its HOME (VX54.INI lives below it)

    // Shell text run before the program in its terminal, e.g. "ulimit -f 2; ".
    std::string launch_prefix;

    // Starts the binary in the working folder. extra_env: "NAME=value".
    // Called again, it starts the program anew in the same folders (the
    // terminal of the last start is closed first).
    void start(const std::string& binary, const std::vector<std::string>& extra_env = {}, int cols = 80,
               int rows = 24);
    // tmux key names ("Enter", "Up", "F1", "Escape") or literal text.
    void key(const std::string& name);
    void key(const std::string& name, int times);  // the same key pressed several times
    void type(const std::string& text);          // literal characters
    void line(const std::string& text);          // the characters, then Enter

    std::string screen() const;                  // the visible screen
    std::string row(int r) const;                // 1-based row of the screen
    // Waits until the screen shows text; false after timeout seconds.
    bool wait_for(const std::string& text, double timeout = 5.0) const;
    // Everything the program wrote to the terminal so far (escape sequences
    // included), and a wait until it holds text.
    std::string terminal_log() const;
    bool log_shows(const std::string& text, double timeout = 5.0) const;
    // Waits until the screen no longer shows text.
    bool wait_gone(const std::string& text, double timeout = 5.0) const;
    // The program's exit status once it has ended, or nothing after timeout.
    std::optional<int> exit_status(double timeout = 5.0) const;
    // Whether the program's process still runs.
    bool program_running() const;
    // The program's process id, or 0 when it does not run.
    int program_pid() const;
    // Closes the terminal (the pane and its tty go away).
    void kill_pane();
    void resize(int cols, int rows);
    // tmux format query on the pane, e.g. "#{alternate_on}".
    std::string pane_format(const std::string& fmt) const;

    // The program's VX54.INI (home/.config/vantorix). A new session has the
    // network link turned off there.
    void set_settings(const std::string& ini) const;
    std::string settings() const;

    void write_file(const std::string& name, const std::string& content) const;
    std::string read_file(const std::string& name) const;
    bool file_exists(const std::string& name) const;

private:
    std::string tmux(const std::string& args) const;
    std::string socket_;
    std::string root_;
    std::string status_file_;
    int starts_ = 0;  // the starts so far; the status file is named by the last
};

// Runs a shell command and returns its standard output.
std::string run_command(const std::string& cmd);

// Seconds a timing check of a program under tmux may add to its limit: the
// sanitizer stages run the program several times slower, on a loaded
// machine (VANTORIX_TEST_TIMING_SLACK_S; 0 when unset or not a number).
double timing_slack_s();
