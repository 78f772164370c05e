// Start-up and the main menu loop.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "log/night_log.h"
#include "state/target.h"
#include "state/mount_state.h"

// Where the main menu's wait takes the network link's requests: a goto's
// target, or nothing (the link server's take_link_requests when the link
// runs).
using LinkTake = std::function<std::optional<Target>()>;

// Start-up; the problems found while loading the catalogs are shown.
void startup(Calibration& cal, Axes& axes, MountFrame& frame, Night& night,
             const std::vector<std::string>& catalog_problems = {});
// night_log, when given, is the log of the night: the gotos that reach
// their target and the points centred for the pointing model go into it,
// and the aligned menu's key l opens its screen.
// pad_card is what h shows at the main menu while the hand pad is on (its
// address and pairing code); empty: h is ignored like any other key.
using PadCard = std::function<void()>;
void main_loop(Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const LinkTake& link = {},
               NightLog* night_log = nullptr, const PadCard& pad_card = {});
// The main loop as the program runs it: begun again, with the main menu
// drawn whole, after the controller stopped answering and the user chose
// to run offline.
void run_main_loop(Calibration& cal, Axes& axes, MountFrame& frame, Night& night, const LinkTake& link = {},
                   NightLog* night_log = nullptr, const PadCard& pad_card = {});
// The program is ending without a confirmed quit (a signal, Ctrl-C, a
// closed terminal): an aligned telescope is stopped (tracking's step under
// way finished) and parked without a question, so that the next start
// offers the park. Not aligned, nothing is done. terminate_program() tells
// whether the park was made.
void park_before_ending(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night);
// The closing: "PROGRAM TERMINATED.", whether the telescope was parked, and
// the clock's exit handling.
void terminate_program();
// At start: what was done about saves a killed program left unfinished
// (the messages of recover_unfinished_saves), waiting for Return.
void tell_unfinished_saves(const std::vector<std::string>& notes);
// Tells the user that the network link could not start, and waits for Return.
void report_link_problem(const std::string& problem);
// The hand pad: where the phone finds it and the code that pairs it,
// waiting for Return (at start, and on h at the main menu); and why it did
// not start.
void show_pad_card(const std::string& url, const std::string& code);
void report_pad_problem(const std::string& problem);
// Tells the user which settings of VX54.INI were not taken (the text says
// what stands instead), and waits for Return.
void report_settings_problem(const std::string& problem);


// The night's timed work, which the event loop runs when its timer is due:
// tracking's tick (it moves the motors and publishes the position, never
// draws), then show_tracking_news. Returns the wait tracking asks for.
// After the user chose to run offline at a question the tick raised, a
// screen with the panel shows "Offline" in its Port field, and the
// ControllerOffline goes on to the loop.
int night_timed_work(const Calibration& cal, Axes& axes, const MountFrame& frame, Night& night);
// What tracking changed, shown on the panel when the screen carries one
// (the Trk field, the live position, and on row 16 why it stopped).
void show_tracking_news(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night);

// A PC clock outside 2020 to 2100 gives no sky of the date: says so once,
// at start (the pointing road then takes J2000 as it stands).
void tell_clock_year();
