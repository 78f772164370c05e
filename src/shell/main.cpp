// vantorix: points an alt-azimuth telescope driven by the Steplink hand
// controller on the parallel port.
#include <clocale>
#include <string>
#include <vector>

#include "align/catalog.h"
#include "align/tracking.h"
#include "calib/cal_files.h"
#include "link/link_server.h"
#include "link/pad_events.h"
#include "link/pad_server.h"
#include "drive/port_link.h"
#include "log/night_log.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/install_paths.h"
#include "platform/ncurses_console.h"
#include "platform/ppdev_port.h"
#include "platform/sound.h"
#include "console/keyboard.h"
#include "console/text_format.h"
#include "console/text_out.h"
#include "shell/controller_question.h"
#include "shell/event_loop.h"
#include "shell/main_loop.h"
#include "state/mount_state.h"

int main(int, char**) {
    // Only the character type follows the user's locale: numbers are always
    // written and read with a decimal point.
    std::setlocale(LC_CTYPE, "");
    // The night's log is named by the UTC date the program starts on, so a
    // night past midnight stays in one file.
    const SYSTEMTIME started = clock_utc_now();

    // What the program knows of the mount, owned here for the whole run and
    // handed down by reference.
    Calibration cal;
    Axes axes;
    MountFrame frame;
    Night night;

    PpdevPort port;
    set_port_io(&port);
    std::vector<std::string> catalog_problems;
    load_catalogs(catalog_dir(), catalog_problems);

    NcursesConsole con;
    if (!con.start()) return 1;  // no terminal to run in: say so, and fail
    set_console(&con);
    // Before the settings and the calibration are read: a save cut short
    // when the program was killed is put back.
    const std::vector<std::string> save_notes = recover_unfinished_saves();
    load_beep_setting();
    load_sky_setting();
    const std::string limit_problems = load_limit_setting();
    // The shell answers for a silent controller.
    ControllerQuestion question;
    set_silence_handler(&question);
    EventLoop loop([&] { return night_timed_work(cal, axes, frame, night); });  // hears the link from its start
    LinkServer link;
    PadServer pad;
    NightLog night_log;
    try {
        tell_unfinished_saves(save_notes);
        if (!limit_problems.empty()) report_settings_problem(limit_problems);
        tell_clock_year();
        startup(cal, axes, frame, night, catalog_problems);
        std::string problem = link.start();
        if (!problem.empty()) report_link_problem(problem);
        problem = pad.start();
        if (!problem.empty()) report_pad_problem(problem);
        PadCard card;
        if (pad.running()) {
            card = [&pad] { show_pad_card(pad.url(), pad.code()); };
            card();
            loop.hear_pad([&](int& key) { return take_pad_event_key(axes, frame, night, key); });
        }
        // From the main menu on, every key read waits in the one loop that
        // also runs tracking's timer and hears the link and the hand pad.
        set_input_wait(&loop);
        night_log = open_night_log(".", started);
        // The main menu takes the link's requests while it waits for a key.
        run_main_loop(
            cal, axes, frame, night,
            link.running() ? LinkTake([&] { return take_link_requests(cal, axes, frame, night); }) : LinkTake(),
            &night_log, card);
    } catch (const InputEnded&) {
        // The terminal closed or a signal asked us to stop: the link's
        // motions end with the link, an aligned telescope is stopped and
        // parked, and the program ends as a quit does. The park may take
        // up to a handshake time-out and a save.
        allow_time_to_end(10 + static_cast<unsigned>(handshake_timeout()));
        pad.stop();
        link.stop();
        park_before_ending(cal, axes, frame, night);
    }
    pad.stop();
    link.stop();
    std::string unwritten;
    write_unwritten(night_log, unwritten);
    terminate_program();
    for (const std::string& l : wrap_words(unwritten, 79)) cprint("%s\n", l.c_str());
    set_input_wait(nullptr);
    set_silence_handler(nullptr);
    con.finish(true);
    finish_beeps();  // a warning given just before the quit still sounds
    return 0;
}
