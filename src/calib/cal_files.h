// The calibration file of each scope (one record "%f,%f,%d,%d") and the
// settings file VX54.INI (section "Settings", keys "LST_TRIM", "BEEP",
// "LOWEST_ALT_DEG" and "CORD_WRAP_GUARD").
#pragma once

#include <functional>
#include <string>

#include "platform/sound.h"
#include "state/mount_state.h"

// Reads the calibration file of that name (the working folder's file that
// matches it without regard to letter case) into the scales and backlash,
// then the settings; the scope name is left as it is.
void load_cal_file(Calibration& cal, const std::string& file_name);
// Writes the record to the file named by the scope name.
void save_cal_file(const Calibration& cal);
void load_settings(Calibration& cal);
// The Steplink's handshake time limit ([Steplink] HANDSHAKE_TIMEOUT_S),
// read at start whether or not a calibration file opened.
void load_controller_setting();
// The section "Sky" of the settings text: PRESSURE_HPA, TEMPERATURE_C (the
// air, for refraction) and REFRACTION (1 or 0), handed to the pointing road.
void load_sky_settings(const std::string& ini_text);
// The same from VX54.INI; the program calls it once at start (a scope with
// no calibration file yet still points through the air of the file).
void load_sky_setting();
constexpr double PRESSURE_HPA_MIN = 300, PRESSURE_HPA_MAX = 1100;
constexpr double TEMPERATURE_C_MIN = -60, TEMPERATURE_C_MAX = 60;
// The mount's limits from section "Settings" of the settings text:
// LOWEST_ALT_DEG (the lowest altitude the mount can take, degrees) and
// CORD_WRAP_GUARD (1 or 0), handed to drive/mount_limits. A missing key
// leaves its default; a value the setting does not take leaves it too, and
// is told in the text returned (empty when every value was taken).
std::string load_limit_settings(const std::string& ini_text);
// The same from VX54.INI; the program calls it once at start.
std::string load_limit_setting();
void save_settings(const Calibration& cal);
// The warning beep's kind, from BEEP=tone|bell|off (any letter case; tone
// when missing or unknown). load_beep_setting reads VX54.INI and hands the
// choice to the sound module; the program calls it once at start.
BeepMode beep_mode_from(const std::string& ini_text);
void load_beep_setting();

// Largest backlash, in steps, a calibration file may give.
constexpr int MAX_BACKLASH = 100000;

// The calibration record for the present values.
std::string cal_record(const Calibration& cal);
// Reads a record into the four fields, stopping at the first value or comma
// that does not match (the later fields keep their values). Returns how
// many values it read.
int parse_cal_record(Calibration& cal, const std::string& text);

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
// The whole text with every line of a key in a section taken out.
std::string ini_remove(const std::string& text, const std::string& section, const std::string& key);
std::string settings_path();
// Reads VX54.INI (empty when there is none), hands its text to edit and
// writes what edit gives back, atomically. A failure says why and waits for
// Return; false then.
bool update_settings_file(const std::function<std::string(const std::string&)>& edit);
// The same, asking nothing and showing nothing (the program is ending and
// its terminal may be gone): false with the message in problem
// ("Error# 28 saving ...: No space left on device").
bool update_settings_file_quietly(const std::function<std::string(const std::string&)>& edit, std::string& problem);
// VX54.INI's text, empty when it is missing or cannot be read.
std::string read_settings_text();
