/*
 * Turns a scope's site and its park into keys of that scope's section of VX54.INI, and back. The
 * conversion functions work on the text of the settings: a writer returns a new text, so calls can
 * be chained, and a reader hands over its values only after its checks have passed.
 * load_scope_site and remember_site join the site functions to the settings file and to the mount
 * frame. Readers and writers must get their section from scope_section, or a record would be
 * stored under a header that no read looks for.
 */
#include "calib/scope_site.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "calib/cal_files.h"
#include "calib/lst_rate.h"
#include "console/keyboard.h"
#include "console/text_out.h"
#include "platform/calendar.h"
#include "platform/clock.h"
#include "state/mount_state.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/time_scales.h"

namespace {
// The shortest text that reads back as the same double.
std::string number_text(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    // The shortest form of a double needs far fewer than 64 characters, so the "0" is a fallback
    // only.
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

// v changes only on success. Empty text fails because std::from_chars finds no number in it. It
// takes no leading plus sign, hence the skip, and it does take "inf" and "nan", hence the isfinite
// test.
bool number_of(const std::string& text, double& v) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    if (a < b && text[a] == '+') ++a;
    double x;
    auto r = std::from_chars(text.data() + a, text.data() + b, x);
    if (r.ec != std::errc() || r.ptr != text.data() + b || !std::isfinite(x)) return false;
    v = x;
    return true;
}

// A missing key and an unreadable one give the same false; callers that must tell them apart use
// ini_get with its found flag.
bool key_number(const std::string& text, const std::string& section, const char* key, double& v) {
    bool found = false;
    const std::string s = ini_get(text, section, key, &found);
    return found && number_of(s, v);
}

// park_cleared works from this list, so a fixed key added to park_to_ini has to be added here too,
// or it would outlive the park it belongs to.
const char* const PARK_KEYS[] = {"PARK_TIME",     "PARK_ALT_STEPS", "PARK_AZ_STEPS", "PARK_ALT_DIR",
                                 "PARK_AZ_DIR",   "PARK_LATITUDE",  "PARK_LST_OFFSET_H", "PARK_LST_TRIM",
                                 "PARK_DSAL",     "PARK_DSA"};
// Writing, reading and clearing share this bound. If clearing stopped at a lower number than
// writing, old terms would stay behind and be read as part of the next park.
constexpr int MOST_MODEL_TERMS = 64;
constexpr size_t MODEL_VALUE_MOST_CHARS = 256;
std::string model_name_key(int i) { return "PARK_MODEL_" + std::to_string(i) + "_NAME"; }
std::string model_value_key(int i) { return "PARK_MODEL_" + std::to_string(i); }

// The name as its section's header holds it. A ']' would end the header
// early and blanks at its end would be trimmed away (a line end would split
// it), so those are written as '/' and two hex digits: "a]b" gives
// "a/5Db", "T " gives "T/20". No name typed at a prompt holds a '/' (nor
// does any file name), so no two names share a header, and every other
// name stands as it always has.
std::string header_name(const std::string& name) {
    // Ends up just past the last character that is not a space, so spaces inside a name stay as
    // they are and only those at its end are escaped. A name of two spaces gives "/20/20".
    size_t end = name.size();
    while (end > 0 && name[end - 1] == ' ') --end;
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        // Unsigned, so that a byte of 128 or more does not turn negative and pass for a control
        // character, and so that %02X prints exactly two digits.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == ']' || c == '/' || c < 32 || c == 127 || i >= end) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "/%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The most a park's counters may stand from the mount's zero, as angles: the
// altitude axis turns from straight down to over the top, the azimuth axis
// at most two turns either way. Counters beyond that are damage, however
// the steps were counted.
constexpr double PARK_ALT_LOWEST_DEG = -90, PARK_ALT_HIGHEST_DEG = 180;
constexpr double PARK_AZ_MOST_DEG = 720;
// The trim the LST rate menu allows, as the clock takes it, with the six
// decimals VX54.INI keeps it to (20 s/h is saved as 0.005556).
constexpr double PARK_TRIM_MOST = LST_TRIM_LIMIT_SECONDS_PER_HOUR * (1.0 / 3600) + 0.5e-6;
}  // namespace

std::string scope_section(const char* scope_name) {
    std::string name = scope_name ? scope_name : "";
    // The suffix goes in upper or lower case: "C8.CAL" and "c8.cal" give "Scope C8" and "Scope
    // c8". A name that is nothing but the suffix ends up empty and has no section, like a null
    // one.
    if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".cal") == 0) name.resize(name.size() - 4);
    if (name.empty()) return {};
    return "Scope " + header_name(name);
}

std::string site_to_ini(const std::string& text, const std::string& section, const SiteRecord& s) {
    std::string out = ini_set(text, section, "LATITUDE", number_text(s.latitude_deg));
    out = ini_set(out, section, "LONGITUDE", number_text(s.longitude_deg));
    return ini_set(out, section, "DATE", s.date);
}

bool site_from_ini(const std::string& text, const std::string& section, SiteRecord& s) {
    double lat, lon;
    if (!key_number(text, section, "LATITUDE", lat) || !key_number(text, section, "LONGITUDE", lon)) return false;
    if (lat < -90 || lat > 90 || lon < -360 || lon > 360) return false;
    s.latitude_deg = lat;
    // Folds to -180..180, so 350 becomes -10 and 190 becomes -170. The date is passed on
    // unchecked, and a section without one still gives a usable site.
    s.longitude_deg = std::remainder(lon, 360.0);
    s.date = ini_get(text, section, "DATE");
    return true;
}

// False has two meanings, told apart by problem: empty when the user set no site, filled when one
// is there but cannot be used. The outputs are written only on true.
bool user_site_from_ini(const std::string& text, const std::string& section, double& latitude_deg,
                        double& longitude_deg, std::string& problem) {
    problem.clear();
    bool has_lat = false, has_lon = false;
    const std::string lat_text = ini_get(text, section, "SITE_LATITUDE", &has_lat);
    const std::string lon_text = ini_get(text, section, "SITE_LONGITUDE", &has_lon);
    if (!has_lat && !has_lon) return false;
    const std::string where = " in [" + section + "] of VX54.INI";
    // One key alone is refused, and the message names the key that is present first, as in
    // "SITE_LATITUDE in [Scope C8] of VX54.INI has no SITE_LONGITUDE beside it".
    if (has_lat != has_lon) {
        problem = std::string(has_lat ? "SITE_LATITUDE" : "SITE_LONGITUDE") + where + " has no " +
                  (has_lat ? "SITE_LONGITUDE" : "SITE_LATITUDE") + " beside it: the site needs both.";
        return false;
    }
    double lat = 0, lon = 0;
    if (!number_of(lat_text, lat) || lat < -90 || lat > 90) {
        problem = "SITE_LATITUDE=" + lat_text + where + " is not a latitude (degrees, north positive, -90 to 90).";
        return false;
    }
    if (!number_of(lon_text, lon) || lon < -180 || lon > 360) {
        problem = "SITE_LONGITUDE=" + lon_text + where + " is not a longitude (degrees, east positive, -180 to 360).";
        return false;
    }
    latitude_deg = lat;
    longitude_deg = std::remainder(lon, 360.0);
    return true;
}

void load_scope_site(const Calibration& cal, MountFrame& frame) {
    // Both flags drop before anything can return, so a scope without a name or a site does not
    // keep the one loaded for another scope.
    frame.site_known = 0;
    frame.user_site_known = 0;
    const std::string section = scope_section(cal.scope_name);
    if (section.empty()) return;
    const std::string text = read_settings_text();
    std::string problem;
    double lat, lon;
    if (user_site_from_ini(text, section, lat, lon, problem)) {
        frame.user_site_known = 1;
        frame.user_site_latitude_deg = lat;
        frame.user_site_longitude_deg = lon;
    } else if (!problem.empty()) {
        clear_screen();
        move_cursor(10, 1);
        cprint("%s\nThe Moon's and the planets' parallax takes the site of the alignment instead.\nHit return...",
               problem.c_str());
        wait_return();
    }
    // The site of the last alignment is read whether or not the user's own site was usable; the
    // two are kept in separate fields.
    SiteRecord s;
    if (!site_from_ini(text, section, s)) return;
    frame.site_known = 1;
    frame.site_latitude_deg = s.latitude_deg;
    frame.site_longitude_deg = s.longitude_deg;
}

void remember_site(const Calibration& cal, MountFrame& frame) {
    if (!frame.is_aligned) return;
    const double jd = clock_julian_date();
    if (!sky_date_usable(jd)) return;  // no date, no longitude
    SiteRecord s;
    s.latitude_deg = frame.latitude_deg;
    // The mount's sidereal time and the PC's UTC together fix the longitude, which is why the date
    // had to be checked first.
    s.longitude_deg = longitude_from_lst(clock_lst_exact(frame), jd);
    s.date = iso_utc(unix_seconds_of(clock_utc_now())).substr(0, 10);
    // The frame is filled before the name is looked at, so a scope without a name still has its
    // site for this session, though nothing is written to the file.
    frame.site_known = 1;
    frame.site_latitude_deg = s.latitude_deg;
    frame.site_longitude_deg = s.longitude_deg;
    const std::string section = scope_section(cal.scope_name);
    if (section.empty()) return;
    update_settings_file([&](const std::string& text) { return site_to_ini(text, section, s); });
}

std::string iso_utc(double unix_seconds) {
    // Rounds to whole milliseconds before splitting off the seconds, so a carry reaches every
    // field: 59.9996 s becomes 60000 ms and prints as the next minute with .000. Rounding the
    // fraction alone could give 1000 for the milliseconds.
    const double ms_total = std::floor(unix_seconds * 1000 + 0.5);
    const SYSTEMTIME t = systemtime_from_unix(std::floor(ms_total / 1000));
    const int milli = static_cast<int>(ms_total - 1000 * std::floor(ms_total / 1000));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, milli);
    return buf;
}

bool parse_iso_utc(const std::string& text, double& unix_seconds) {
    int y, mo, d, h, mi, s, milli = 0, used = 0;
    const char* c = text.c_str();
    // %n is not counted in the result, so 7 means all the numbers were read. It is set only once
    // the Z has matched: without the Z used stays 0, and with text after the Z it is smaller than
    // the length, and both are refused.
    if (std::sscanf(c, "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ%n", &y, &mo, &d, &h, &mi, &s, &milli, &used) != 7 ||
        used != static_cast<int>(text.size()))
        return false;
    // The lower bounds matter because %2d also reads a sign, so "-1" would pass as an hour. A
    // second of 60 is let in for leap seconds; the day check below leaves it out, since 23:59:60
    // may count as the next day.
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || milli < 0 ||
        h < 0 || mi < 0 || s < 0)
        return false;
    const SYSTEMTIME t = make_systemtime(y, mo, d, h, mi, s, milli);
    const double u = unix_seconds_of(t);
    // A day the month does not have (31 April) comes back as another date.
    if (systemtime_from_unix(std::floor(u)).wDay != d && s < 60) return false;
    unix_seconds = u;
    return true;
}

std::string park_to_ini(const std::string& text, const std::string& section, const ParkRecord& p) {
    // The old park goes first. If it had five model terms and the new one has three, terms 4 and 5
    // would otherwise remain and be read back as part of the new park.
    std::string out = park_cleared(text, section);
    out = ini_set(out, section, "PARK_TIME", iso_utc(p.park_unix));
    out = ini_set(out, section, "PARK_ALT_STEPS", number_text(p.alt_steps));
    out = ini_set(out, section, "PARK_AZ_STEPS", number_text(p.az_steps));
    out = ini_set(out, section, "PARK_ALT_DIR", std::to_string(p.alt_dir ? 1 : 0));
    out = ini_set(out, section, "PARK_AZ_DIR", std::to_string(p.az_dir ? 1 : 0));
    out = ini_set(out, section, "PARK_LATITUDE", number_text(p.latitude_deg));
    out = ini_set(out, section, "PARK_LST_OFFSET_H", number_text(p.lst_offset_hours));
    out = ini_set(out, section, "PARK_LST_TRIM", number_text(p.lst_trim));
    out = ini_set(out, section, "PARK_DSAL", number_text(p.DSAL));
    out = ini_set(out, section, "PARK_DSA", number_text(p.DSA));
    int i = 0;
    for (const auto& [name, value] : p.model_terms) {
        // The terms are numbered from 1, and any past the 64th are not saved.
        if (++i > MOST_MODEL_TERMS) break;
        out = ini_set(out, section, model_name_key(i), name);
        out = ini_set(out, section, model_value_key(i), value);
    }
    return out;
}

// PARK_TIME alone decides, even with an unreadable value, so a damaged park still counts as
// present and can be told from none at all.
bool park_present(const std::string& text, const std::string& section) {
    bool found = false;
    ini_get(text, section, "PARK_TIME", &found);
    return found;
}

// Reads into r and copies it to p only at the end. The first key that fails ends the read and is
// named in problem, while p stays untouched.
bool park_from_ini(const std::string& text, const std::string& section, ParkRecord& p, std::string& problem) {
    ParkRecord r;
    auto fail = [&](const char* key) {
        problem = key;
        return false;
    };
    if (!parse_iso_utc(ini_get(text, section, "PARK_TIME"), r.park_unix)) return fail("PARK_TIME");
    // No mount counts a billion steps; a counter that large is damage (and
    // one beyond what the axis can reach, below, once the factors are read).
    if (!key_number(text, section, "PARK_ALT_STEPS", r.alt_steps) || std::fabs(r.alt_steps) > 1e9)
        return fail("PARK_ALT_STEPS");
    if (!key_number(text, section, "PARK_AZ_STEPS", r.az_steps) || std::fabs(r.az_steps) > 1e9)
        return fail("PARK_AZ_STEPS");
    double d;
    // The direction is read as a double but must be exactly 0 or 1, so the cast that follows loses
    // nothing.
    if (!key_number(text, section, "PARK_ALT_DIR", d) || (d != 0 && d != 1)) return fail("PARK_ALT_DIR");
    r.alt_dir = static_cast<int>(d);
    if (!key_number(text, section, "PARK_AZ_DIR", d) || (d != 0 && d != 1)) return fail("PARK_AZ_DIR");
    r.az_dir = static_cast<int>(d);
    if (!key_number(text, section, "PARK_LATITUDE", r.latitude_deg) || std::fabs(r.latitude_deg) > 90)
        return fail("PARK_LATITUDE");
    if (!key_number(text, section, "PARK_LST_OFFSET_H", r.lst_offset_hours) || std::fabs(r.lst_offset_hours) > 24)
        return fail("PARK_LST_OFFSET_H");
    if (!key_number(text, section, "PARK_LST_TRIM", r.lst_trim) || std::fabs(r.lst_trim) > PARK_TRIM_MOST)
        return fail("PARK_LST_TRIM");
    // Zero is refused along with negative factors: it would turn any step count into 0 degrees and
    // so defeat the range checks below.
    if (!key_number(text, section, "PARK_DSAL", r.DSAL) || !(r.DSAL > 0) || r.DSAL > 360) return fail("PARK_DSAL");
    if (!key_number(text, section, "PARK_DSA", r.DSA) || !(r.DSA > 0) || r.DSA > 360) return fail("PARK_DSA");
    // The counters count in the park's own factors.
    const double alt_deg = r.alt_steps * r.DSAL, az_deg = r.az_steps * r.DSA;
    if (!(alt_deg >= PARK_ALT_LOWEST_DEG && alt_deg <= PARK_ALT_HIGHEST_DEG)) return fail("PARK_ALT_STEPS");
    if (!(std::fabs(az_deg) <= PARK_AZ_MOST_DEG)) return fail("PARK_AZ_STEPS");
    for (int i = 1; i <= MOST_MODEL_TERMS; ++i) {
        bool found = false;
        std::string name = ini_get(text, section, model_name_key(i), &found);
        // The first number without a name ends the list, so the terms have to be numbered without
        // gaps.
        if (!found) break;
        // A point of the model is a row of numbers, longer than a setting.
        r.model_terms.emplace_back(name, ini_get(text, section, model_value_key(i), nullptr, MODEL_VALUE_MOST_CHARS));
    }
    p = r;
    return true;
}

std::string park_cleared(const std::string& text, const std::string& section) {
    std::string out = text;
    for (const char* k : PARK_KEYS) out = ini_remove(out, section, k);
    // Goes through every possible number instead of stopping at the first gap, so terms left
    // behind a missing one are removed as well.
    for (int i = 1; i <= MOST_MODEL_TERMS; ++i) {
        out = ini_remove(out, section, model_name_key(i));
        out = ini_remove(out, section, model_value_key(i));
    }
    return out;
}
