// The night's log as OpenAstronomyLog 2.1 XML, the exchange format of
// observers' planning and logging programs: each goto and each object
// centred for the pointing model is an observation, the notes on it its
// result's description, the notes on the night as a whole the session's
// comments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/night_log.h"

// Who observed and where, from VX54.INI's section [Log]: OBSERVER_NAME,
// OBSERVER_SURNAME, SITE_NAME. A missing or blank key takes its default.
struct OalSettings {
    std::string observer_name = "Unknown";
    std::string observer_surname = "Observer";
    std::string site_name = "Unnamed site";
};
OalSettings oal_settings_from(const std::string& ini_text);

// The site's place (east longitude), when an alignment has learned it.
struct OalSite {
    bool known = false;
    double latitude_deg = 0, longitude_deg = 0;
};

// Text for XML character data and attribute values: & < > " ' escaped,
// what XML 1.0 cannot hold at all (control bytes other than tab and line
// ends, bytes that are no UTF-8) left out.
std::string xml_text(std::string_view s);

// The OAL target type of a catalog object's type ("Galaxy" gives
// "oal:deepSkyGX"), empty for a plain target.
std::string oal_target_type(const std::string& catalog_type);

std::string oal_document(const std::vector<LogRecord>& records, const OalSettings& who, const OalSite& site);

// The export's file beside the log: NIGHT-2027-03-01.LOG gives
// NIGHT-2027-03-01.XML.
std::string oal_export_path(const std::string& log_path);

// Reads the log and writes the export atomically. 0 or the error; message
// says what was written ("12 observations written to NIGHT-....XML") or why
// not.
int export_night(const std::string& log_path, const OalSettings& who, const OalSite& site, std::string& message);
