#include "calib/cal_files.h"

#include <cerrno>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <strings.h>
#include <vector>

#include "drive/mount_limits.h"
#include "drive/port_link.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "console/numbers.h"
#include "console/text_format.h"
#include "console/text_out.h"
#include "sky/pointing.h"

namespace {
constexpr size_t CAL_READ_LIMIT = 4096;      // only the first line matters
constexpr size_t INI_SIZE_LIMIT = 1 << 20;   // a larger INI is not rewritten

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && is_space(s[a])) ++a;
    while (b > a && is_space(s[b - 1])) --b;
    return s.substr(a, b - a);
}

bool same_nocase(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The file a scope name refers to: an existing file of that name in any
// letter case, else the name itself.
std::string cal_path_for(const char* name) {
    std::string match = find_file_nocase(".", name);
    return match.empty() ? std::string(name) : match;
}

// "Error# 28 saving VX54.INI: No space left on device", with what the
// write added to the error number in brackets.
std::string save_failure_text(const std::string& what, int err, const std::string& detail) {
    std::string reason = err == EACCES && file_is_read_only(what) ? "the file is read-only" : error_text(err);
    if (!detail.empty()) reason += " (" + detail + ")";
    return format_text("Error# %d saving %s: %s", err, what.c_str(), reason.c_str());
}

void report_save_failure(const std::string& what, int err, const std::string& detail = {}) {
    // On rows of its own below what the procedure printed, and above the
    // panels: a long name or reason is broken at blanks, never over the
    // status panel.
    const std::vector<std::string> lines = wrap_words(save_failure_text(what, err, detail) + " - hit return...", 79);
    int row, col;
    cursor_position(row, col);
    const int last_row = 16;
    int at = col > 1 ? row + 1 : row;
    const int fit = last_row - static_cast<int>(lines.size()) + 1;
    if (at > fit) at = fit;
    if (at < 6) at = 6;
    for (size_t i = 0; i < lines.size() && at <= last_row; ++i, ++at) {
        move_cursor(at, 1);
        cprint("%-79s", lines[i].c_str());
        if (i + 1 == lines.size()) move_cursor(at, static_cast<int>(lines[i].size()) + 1);
    }
    wait_return();
}

struct IniLine {
    std::string text;  // without its line end
    std::string section;  // the section it belongs to ("" before the first)
};

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        std::string l = text.substr(start, nl - start);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        start = nl + 1;
    }
    return lines;
}

// "[name]" gives name; anything else gives false. A comment may follow the
// header. A header with other text after its first ']' runs to its last
// one: earlier versions wrote a scope name that holds a ']' as it stands
// ("[Scope a]b]"), and that section is a]b's, not a's.
bool section_name(const std::string& line, std::string& name) {
    std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    const std::string after = trim(t.substr(close + 1));
    if (!after.empty() && after[0] != ';' && after[0] != '#') close = t.rfind(']');
    name = trim(t.substr(1, close - 1));
    return true;
}

// Where a comment after a value starts: a ';' or '#' that follows a blank,
// outside a quoted value. npos when the line has none.
size_t inline_comment_at(const std::string& line, size_t value_start) {
    size_t i = value_start;
    while (i < line.size() && is_space(line[i])) ++i;
    if (i < line.size() && (line[i] == '"' || line[i] == '\'')) {
        size_t close = line.find(line[i], i + 1);
        if (close != std::string::npos) i = close + 1;
    }
    for (; i < line.size(); ++i) {
        if ((line[i] == ';' || line[i] == '#') && i > value_start && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
            size_t start = i;
            while (start > value_start && (line[start - 1] == ' ' || line[start - 1] == '\t')) --start;
            return start;
        }
    }
    return std::string::npos;
}

// "key = value ; comment" gives key and value; comment holds what follows
// the value from the blanks before the comment mark on ("" for none).
bool key_of(const std::string& line, std::string& key, std::string& value, std::string* comment = nullptr) {
    std::string t = trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return false;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = trim(line.substr(0, eq));
    size_t c = inline_comment_at(line, eq + 1);
    value = trim(line.substr(eq + 1, c == std::string::npos ? std::string::npos : c - eq - 1));
    if (comment) *comment = c == std::string::npos ? std::string() : line.substr(c);
    return true;
}

// A UTF-8 byte-order mark at the start of the file: read past, and kept.
const std::string UTF8_BOM = "\xEF\xBB\xBF";
std::string without_bom(const std::string& text, std::string* bom = nullptr) {
    bool has = text.compare(0, UTF8_BOM.size(), UTF8_BOM) == 0;
    if (bom) *bom = has ? UTF8_BOM : std::string();
    return has ? text.substr(UTF8_BOM.size()) : text;
}
}  // namespace

std::string settings_path() { return config_dir() + "/VX54.INI"; }

// "%f" whatever the process locale: six decimals and a point.
std::string fixed6(double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

std::string cal_record(const Calibration& cal) {
    return fixed6(cal.DSAL) + "," + fixed6(cal.DSA) + "," + std::to_string(cal.alt_backlash) + "," +
           std::to_string(cal.az_backlash) + "\n";
}

int parse_cal_record(Calibration& cal, const std::string& text) {
    std::string_view s(text);
    size_t i = 0;
    auto blanks = [&] {
        while (i < s.size() && is_space(s[i])) ++i;
    };
    auto comma = [&] {
        if (i < s.size() && s[i] == ',') {
            ++i;
            return true;
        }
        return false;
    };
    // A value no mount can have (a factor outside 0 to 360 degrees per step
    // or below a billionth, a backlash beyond MAX_BACKLASH steps) counts as
    // not matching: taken as it stands, it would make every slew or
    // reversal run for hours.
    auto factor = [&](double& field) {
        double v;
        size_t at = i;
        if (!scan_real(s, i, v)) return false;
        if (v < 0 || v > 360 || (v > 0 && v < 1e-9)) {
            i = at;
            return false;
        }
        field = v;
        return true;
    };
    auto backlash = [&](int& field) {
        int v;
        if (!scan_int(s, i, v) || v > MAX_BACKLASH || v < -MAX_BACKLASH) return false;
        field = v;
        return true;
    };
    blanks();
    if (!factor(cal.DSAL)) return 0;
    if (!comma()) return 1;
    blanks();
    if (!factor(cal.DSA)) return 1;
    if (!comma()) return 2;
    blanks();
    if (!backlash(cal.alt_backlash)) return 2;
    if (!comma()) return 3;
    blanks();
    if (!backlash(cal.az_backlash)) return 3;
    return 4;
}

void load_cal_file(Calibration& cal, const std::string& file_name) {
    std::string text;
    int err = read_file_head(cal_path_for(file_name.c_str()), text, CAL_READ_LIMIT);
    if (err) {
        cprint("Error# %d", err);
        cprint("File not valid - hit return...");
        wait_return();
        return;
    }
    parse_cal_record(cal, text.substr(0, text.find('\n')));
    load_settings(cal);
}

void save_cal_file(const Calibration& cal) {
    std::string path = cal_path_for(cal.scope_name);
    std::string detail;
    int err = write_file_atomic(path, cal_record(cal), &detail);
    if (err) report_save_failure(path, err, detail);
}

std::string ini_get(const std::string& text, const std::string& section, const std::string& key, bool* found,
                    size_t max_len) {
    std::string current, name, k, v;
    if (found) *found = false;
    for (const std::string& line : split_lines(without_bom(text))) {
        if (section_name(line, name)) {
            current = name;
            continue;
        }
        if (same_nocase(current, section) && key_of(line, k, v) && same_nocase(k, key)) {
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            if (found) *found = true;
            return v.substr(0, max_len);
        }
    }
    return {};
}

std::string ini_set(const std::string& text, const std::string& section, const std::string& key, const std::string& value) {
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string bom;
    std::vector<std::string> lines = split_lines(without_bom(text, &bom));
    std::string current, name, k, v, comment;
    int section_line = -1, last_in_section = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (section_name(lines[i], name)) {
            current = name;
            if (same_nocase(current, section) && section_line < 0) {
                section_line = static_cast<int>(i);
                last_in_section = static_cast<int>(i);
            }
            continue;
        }
        if (!same_nocase(current, section) || section_line < 0) continue;
        if (key_of(lines[i], k, v, &comment) && same_nocase(k, key)) {
            lines[i] = k + "=" + value + comment;
            section_line = -2;  // done
            break;
        }
        if (!trim(lines[i]).empty()) last_in_section = static_cast<int>(i);
    }
    if (section_line >= 0) {
        lines.insert(lines.begin() + last_in_section + 1, key + "=" + value);
    } else if (section_line == -1) {
        if (!lines.empty() && !trim(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + section + "]");
        lines.push_back(key + "=" + value);
    }
    std::string out = bom;
    for (const std::string& l : lines) out += l + eol;
    return out;
}

std::string ini_remove(const std::string& text, const std::string& section, const std::string& key) {
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    std::string bom;
    std::string current, name, k, v;
    std::string out;
    bool removed = false;
    for (const std::string& line : split_lines(without_bom(text, &bom))) {
        if (section_name(line, name)) current = name;
        else if (same_nocase(current, section) && key_of(line, k, v) && same_nocase(k, key)) {
            removed = true;
            continue;
        }
        out += line + eol;
    }
    return removed ? bom + out : text;
}

std::string read_settings_text() {
    std::string text;
    if (read_file_head(settings_path(), text, INI_SIZE_LIMIT) != 0) text.clear();
    return text;
}

namespace {
int write_settings(const std::function<std::string(const std::string&)>& edit, std::string& detail) {
    const std::string path = settings_path();
    int err = make_dirs(config_dir());
    // A save of it cut short before is put back first: the edit starts
    // from a whole text.
    if (!err) err = finish_unfinished_save(path, &detail);
    std::string text;
    if (!err) {
        int rerr = read_file_head(path, text, INI_SIZE_LIMIT + 1);
        if (rerr && rerr != ENOENT) err = rerr;
        else if (text.size() > INI_SIZE_LIMIT) err = EFBIG;  // never cut a file we could not read whole
    }
    if (!err) err = write_file_atomic(path, edit(text), &detail);
    return err;
}
}  // namespace

bool update_settings_file(const std::function<std::string(const std::string&)>& edit) {
    std::string detail;
    const int err = write_settings(edit, detail);
    if (err) report_save_failure(settings_path(), err, detail);
    return err == 0;
}

bool update_settings_file_quietly(const std::function<std::string(const std::string&)>& edit, std::string& problem) {
    std::string detail;
    const int err = write_settings(edit, detail);
    problem = err ? save_failure_text(settings_path(), err, detail) : std::string();
    return err == 0;
}

namespace {
// A number from the settings text, or false for a missing or malformed one.
bool ini_number(const std::string& text, const char* section, const char* key, double& v) {
    std::string value = ini_get(text, section, key);
    std::string_view s(value);
    size_t i = 0;
    while (i < s.size() && is_space(s[i])) ++i;
    return scan_real(s, i, v) && std::isfinite(v);
}
}  // namespace

void load_sky_settings(const std::string& text) {
    // The air as the observer gives it; a value out of its limits is
    // ignored, and what the file does not name stays as it was.
    SkySettings sky = sky_settings();
    double v;
    if (ini_number(text, "Sky", "PRESSURE_HPA", v) && v >= PRESSURE_HPA_MIN && v <= PRESSURE_HPA_MAX)
        sky.pressure_hpa = v;
    if (ini_number(text, "Sky", "TEMPERATURE_C", v) && v >= TEMPERATURE_C_MIN && v <= TEMPERATURE_C_MAX)
        sky.temperature_c = v;
    const std::string r = trim(ini_get(text, "Sky", "REFRACTION"));
    if (r == "0") sky.refraction = false;
    if (r == "1") sky.refraction = true;
    set_sky_settings(sky);
}

namespace {
// The whole value a number (a limit is not guessed from "10 or so").
bool whole_number(const std::string& value, double& v) {
    std::string_view s(value);
    size_t i = 0;
    if (!scan_real(s, i, v)) return false;
    while (i < s.size() && is_space(s[i])) ++i;
    return i == s.size();
}
}  // namespace

std::string load_limit_settings(const std::string& text) {
    std::string told;
    bool found = false;
    const std::string lowest = trim(ini_get(text, "Settings", "LOWEST_ALT_DEG", &found));
    double v;
    if (found && !(whole_number(lowest, v) && set_lowest_alt(v)))
        told += format_text("VX54.INI: LOWEST_ALT_DEG=%s is not a number from %g to %g.\nThe lowest altitude "
                            "stays %g degrees.\n",
                            lowest.c_str(), LOWEST_ALT_MIN_DEG, LOWEST_ALT_MAX_DEG, lowest_alt());
    const std::string guard = trim(ini_get(text, "Settings", "CORD_WRAP_GUARD", &found));
    if (guard == "1" || guard == "0")
        set_cord_wrap_guard(guard == "1");
    else if (found)
        told += format_text("VX54.INI: CORD_WRAP_GUARD=%s is neither 1 nor 0.\nThe cord-wrap guard stays %s.\n",
                            guard.c_str(), cord_wrap_guard() ? "on" : "off");
    return told;
}

std::string load_limit_setting() {
    std::string text;
    if (read_file_head(settings_path(), text, INI_SIZE_LIMIT) != 0) return {};
    return load_limit_settings(text);
}

void load_sky_setting() {
    std::string text;
    if (read_file_head(settings_path(), text, INI_SIZE_LIMIT) != 0) return;
    load_sky_settings(text);
}

void load_settings(Calibration& cal) {
    std::string text;
    if (read_file_head(settings_path(), text, INI_SIZE_LIMIT) != 0) return;
    std::string value = ini_get(text, "Settings", "LST_TRIM");
    std::string_view s(value);
    size_t i = 0;
    while (i < s.size() && is_space(s[i])) ++i;
    double v;
    if (scan_real(s, i, v)) cal.lst_trim = v;
    load_sky_settings(text);
}

void load_controller_setting() {
    std::string text;
    if (read_file_head(settings_path(), text, INI_SIZE_LIMIT) != 0) return;
    // The controller's time limit; a value out of its limits is ignored.
    std::string timeout = ini_get(text, "Steplink", "HANDSHAKE_TIMEOUT_S");
    std::string_view t(timeout);
    size_t i = 0;
    while (i < t.size() && is_space(t[i])) ++i;
    double v;
    if (scan_real(t, i, v)) set_handshake_timeout(v);
}

BeepMode beep_mode_from(const std::string& ini_text) {
    std::string v = trim(ini_get(ini_text, "Settings", "BEEP"));
    if (same_nocase(v, "bell")) return BeepMode::bell;
    if (same_nocase(v, "off")) return BeepMode::off;
    return BeepMode::tone;  // also for a missing or unknown value
}

void load_beep_setting() {
    std::string text;
    if (read_file_head(settings_path(), text, INI_SIZE_LIMIT) != 0) text.clear();
    set_beep_mode(beep_mode_from(text));
}

void save_settings(const Calibration& cal) {
    const std::string buf = fixed6(cal.lst_trim).substr(0, 31);
    update_settings_file([&](const std::string& text) { return ini_set(text, "Settings", "LST_TRIM", buf); });
}

std::string list_cal_files() {
    std::string out;
    for (const std::string& n : list_files(".")) {
        if (n.size() >= 4 && strcasecmp(n.c_str() + n.size() - 4, ".cal") == 0) out += n + "\n";
    }
    return out;
}
