/*
 * Keeps the cone and non-perpendicularity terms of a scope's mount, with their date, as three keys
 * in that scope's section of the settings text. The conversion functions work on text alone; the
 * load, save and clear functions find the section by the scope's name and join them to the file.
 * The three keys count as one record: they are written together and removed together, and a read
 * accepts them together or not at all.
 */
#include "calib/mount_terms.h"

#include <charconv>
#include <cmath>

#include "calib/cal_files.h"
#include "calib/scope_site.h"
#include "console/text_format.h"
#include "sky/mount_model.h"

namespace {
const char* const CONE_KEY = "MOUNT_CONE";
const char* const NONPERP_KEY = "MOUNT_NONPERP";
const char* const DATE_KEY = "MOUNT_DATE";

// Takes the text only if the whole of it, less outer blanks, is one finite number; v keeps its old
// value otherwise. The plus sign is skipped by hand because std::from_chars does not accept one,
// and the isfinite test is there because it does accept "inf" and "nan".
bool number_of(const std::string& text, double& v) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    if (a < b && text[a] == '+') ++a;
    double x;
    auto r = std::from_chars(text.data() + a, text.data() + b, x);
    if (a == b || r.ec != std::errc() || r.ptr != text.data() + b || !std::isfinite(x)) return false;
    v = x;
    return true;
}

// YYYY-MM-DD, the years the sky's date takes.
bool plausible_date(const std::string& d) {
    int y = 0, m = 0, day = 0;
    char tail = 0;
    // The tail character catches text after the day: it would make sscanf return 4 instead of 3.
    // The length test refuses short forms such as "2027-3-1", which sscanf alone would take.
    return d.size() == 10 && std::sscanf(d.c_str(), "%4d-%2d-%2d%c", &y, &m, &day, &tail) == 3 && y >= 2020 &&
           y <= 2100 && m >= 1 && m <= 12 && day >= 1 && day <= 31;
}
}  // namespace

std::string mount_terms_to_ini(const std::string& text, const std::string& section, const MountTermsRecord& t) {
    // Each step works on the text the step before returned. Six decimals are kept, so 0.1234567 is
    // written as 0.123457.
    std::string out = ini_set(text, section, CONE_KEY, format_text("%.6f", t.cone_deg));
    out = ini_set(out, section, NONPERP_KEY, format_text("%.6f", t.nonperp_deg));
    return ini_set(out, section, DATE_KEY, t.date);
}

std::string mount_terms_cleared(const std::string& text, const std::string& section) {
    std::string out = text;
    for (const char* k : {CONE_KEY, NONPERP_KEY, DATE_KEY}) out = ini_remove(out, section, k);
    return out;
}

MountTermsRead mount_terms_from_ini(const std::string& text, const std::string& section, MountTermsRecord& t,
                                    std::string& problem) {
    bool has_cone = false, has_nonperp = false, has_date = false;
    const std::string cone = ini_get(text, section, CONE_KEY, &has_cone);
    const std::string nonperp = ini_get(text, section, NONPERP_KEY, &has_nonperp);
    const std::string date = ini_get(text, section, DATE_KEY, &has_date);
    // Only a section with none of the three keys counts as having no terms; a single one found
    // makes the other two required.
    if (!has_cone && !has_nonperp && !has_date) return MountTermsRead::none;
    const auto damaged = [&](const char* key, const char* why) {
        problem = format_text("%s in [%s] of VX54.INI %s", key, section.c_str(), why);
        return MountTermsRead::damaged;
    };
    // The values gather in r and reach t only after the last check, so a damaged record never
    // leaves t half filled.
    MountTermsRecord r;
    if (!has_cone) return damaged(CONE_KEY, "is missing");
    if (!number_of(cone, r.cone_deg)) return damaged(CONE_KEY, "is not a number");
    // The message spells out 1 degree while the bound is a constant of the model, so a change to
    // one needs a change to the other.
    if (std::fabs(r.cone_deg) > MODEL_MOST_CONE_DEG) return damaged(CONE_KEY, "is beyond 1 degree");
    if (!has_nonperp) return damaged(NONPERP_KEY, "is missing");
    if (!number_of(nonperp, r.nonperp_deg)) return damaged(NONPERP_KEY, "is not a number");
    if (std::fabs(r.nonperp_deg) > MODEL_MOST_NONPERP_DEG) return damaged(NONPERP_KEY, "is beyond 1 degree");
    // A missing date gets the same words as a malformed one.
    if (!has_date || !plausible_date(date)) return damaged(DATE_KEY, "is no date (YYYY-MM-DD)");
    r.date = date;
    t = r;
    return MountTermsRead::ok;
}

MountTermsRead load_mount_terms(const char* scope_name, MountTermsRecord& t, std::string& problem) {
    problem.clear();
    const std::string section = scope_section(scope_name);
    if (section.empty()) return MountTermsRead::none;
    return mount_terms_from_ini(read_settings_text(), section, t, problem);
}

std::string save_mount_terms(const char* scope_name, const MountTermsRecord& t) {
    const std::string section = scope_section(scope_name);
    if (section.empty()) return "the scope has no name";
    std::string problem;
    // The edit is handed over as a function of the file's text, so it is applied to the text the
    // update passes in and not to a copy read earlier.
    update_settings_file_quietly([&](const std::string& text) { return mount_terms_to_ini(text, section, t); }, problem);
    return problem;
}

std::string clear_mount_terms(const char* scope_name) {
    const std::string section = scope_section(scope_name);
    // Without a name there is no section to clear, so this counts as done, whereas saving without
    // a name is reported as a failure.
    if (section.empty()) return {};
    std::string problem;
    update_settings_file_quietly([&](const std::string& text) { return mount_terms_cleared(text, section); }, problem);
    return problem;
}
