// What VX54.INI keeps of each scope, in a section "[Scope NAME]" named from
// the bare scope name (a trailing ".CAL" left off): the site of the mount's
// own frame from the last alignment (LATITUDE, LONGITUDE, DATE), and a park
// (the PARK_ keys) that the next start can resume from.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "state/mount_state.h"

// "Scope NAME" for a scope name with or without ".CAL"; "" for no name. A
// ']', a '/', a control character and the blanks at the end of the name
// stand as '/' and two hex digits ("Scope a/5Db" for "a]b"), so that every
// name reads back through its own header; any other name stands as it is.
std::string scope_section(const char* scope_name);

struct SiteRecord {
    double latitude_deg = 0;   // of the mount's frame
    double longitude_deg = 0;  // east: the frame's sidereal time less Greenwich's, in degrees
    std::string date;          // UTC date of the alignment, YYYY-MM-DD
};
std::string site_to_ini(const std::string& text, const std::string& section, const SiteRecord& s);
// False when the section holds no usable site.
bool site_from_ini(const std::string& text, const std::string& section, SiteRecord& s);

// Reads the scope's site from VX54.INI into site_known, site_latitude_deg,
// site_longitude_deg (site_known = 0 when there is none), and the user's
// own site (SITE_LATITUDE, SITE_LONGITUDE) into user_site_*; a user's site
// that cannot be used is told (and waits for Return) and left out.
void load_scope_site(const Calibration& cal, MountFrame& frame);

// The user's own site of a section: SITE_LATITUDE (degrees, north
// positive, -90 to 90) and SITE_LONGITUDE (degrees, east positive, -180 to
// 360; folded to -180..180), both or neither. False with nothing set when
// neither is there; false with why in problem when they cannot be used.
bool user_site_from_ini(const std::string& text, const std::string& section, double& latitude_deg,
                        double& longitude_deg, std::string& problem);
// After an alignment: the site from the latitude and the sidereal clock just
// set, with the PC's UTC clock, into the frame and (for a named scope) into
// VX54.INI. Nothing when not aligned or when the PC's clock gives no usable
// date (years 2020 to 2100).
// Reads: is_aligned, latitude_deg, scope_name, the sidereal clock.
// Writes: site_known, site_latitude_deg, site_longitude_deg.
void remember_site(const Calibration& cal, MountFrame& frame);

// A parked telescope: where the counters stood, which way each axis last
// moved, the alignment, and when.
struct ParkRecord {
    double alt_steps = 0, az_steps = 0;
    int alt_dir = 1, az_dir = 1;
    double latitude_deg = 0;
    double lst_offset_hours = 0;  // the sidereal clock less Greenwich apparent sidereal time
    double lst_trim = 0;          // the trim in force
    double DSAL = 0, DSA = 0;     // the calibration the counters count in
    double park_unix = 0;         // UTC, seconds since 1970
    // A pointing model's terms, by name, as its own text: saved in order as
    // PARK_MODEL_1_NAME / PARK_MODEL_1, ... and given back the same.
    std::vector<std::pair<std::string, std::string>> model_terms;
};
std::string park_to_ini(const std::string& text, const std::string& section, const ParkRecord& p);
// Whether the section holds a park at all (readable or not).
bool park_present(const std::string& text, const std::string& section);
// False, with the key that cannot be used in problem, for a damaged park.
bool park_from_ini(const std::string& text, const std::string& section, ParkRecord& p, std::string& problem);
// Every key of a park taken out of the section.
std::string park_cleared(const std::string& text, const std::string& section);

// The park time as written (UTC, "2027-03-01T22:15:03.250Z") and back;
// false for text that is no such time.
std::string iso_utc(double unix_seconds);
bool parse_iso_utc(const std::string& text, double& unix_seconds);
