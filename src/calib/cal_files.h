// The calibration file of each scope (one record "%f,%f,%d,%d") and the
// settings file VX54.INI (section "Settings", keys "LST_TRIM" and "BEEP").
#pragma once

#include <string>

#include "platform/sound.h"

void load_cal_file();
void save_cal_file();
void load_settings();
void save_settings();
// The warning beep's kind, from BEEP=tone|bell|off (any letter case; tone
// when missing or unknown). load_beep_setting reads VX54.INI and hands the
// choice to the sound module; the program calls it once at start.
BeepMode beep_mode_from(const std::string& ini_text);
void load_beep_setting();

// Largest backlash, in steps, a calibration file may give.
constexpr int MAX_BACKLASH = 100000;

// The calibration record for the present values.
std::string cal_record();
// Reads a record into the four fields, stopping at the first value or comma
// that does not match (the later fields keep their values). Returns how
// many values it read.
int parse_cal_record(const std::string& text);

// The bare names of the calibration files ("*.cal", any letter case) in the
// working folder.
std::string list_cal_files();

// VX54.INI text handling: the value of a key, and the whole text with a key
// set (every other section, key and comment kept).
// A value is cut to 31 characters, as the settings have always been read;
// a path (the link's pseudo-terminal) asks for more with max_len.
std::string ini_get(const std::string& text, const std::string& section, const std::string& key, bool* found = nullptr,
                    size_t max_len = 31);
std::string ini_set(const std::string& text, const std::string& section, const std::string& key, const std::string& value);
std::string settings_path();
