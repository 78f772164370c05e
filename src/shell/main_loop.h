// Start-up and the main menu loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

void startup();
void main_loop();
// The main loop as the program runs it: begun again, with the main menu
// drawn whole, after the controller stopped answering and the user chose
// to run offline.
void run_main_loop();
// The closing: "PROGRAM TERMINATED." and the clock's exit handling.
void terminate_program();
// Tells the user that the network link could not start, and waits for Return.
void report_link_problem(const std::string& problem);

// Problems found while loading the catalogs, shown at start-up.
extern std::vector<std::string> g_startup_problems;

// A PC clock outside 2020 to 2100 gives no sky of the date: says so once,
// at start (the pointing road then takes J2000 as it stands).
void tell_clock_year();

// Called by the main menu while it waits for a key. It returns true when it
// named a slew target (setting goto_pending), which then starts at once.
extern std::function<bool()> g_main_menu_idle;
