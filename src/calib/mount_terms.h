// The mount's own terms of the pointing model, cone and axes out of square,
// kept per scope in VX54.INI ("[Scope NAME]": MOUNT_CONE, MOUNT_NONPERP,
// MOUNT_DATE): they belong to the mount, not to the night, so a model of
// enough points passes them on to every later two-star alignment of that
// scope. The tilt of the tripod is the night's and is not kept.
#pragma once

#include <string>

struct MountTermsRecord {
    double cone_deg = 0;
    double nonperp_deg = 0;
    std::string date;  // UTC date of the model they came from, YYYY-MM-DD
};

// The section's text with the terms set, or taken out.
std::string mount_terms_to_ini(const std::string& text, const std::string& section, const MountTermsRecord& t);
std::string mount_terms_cleared(const std::string& text, const std::string& section);

enum class MountTermsRead { none, ok, damaged };
// none: the section keeps no terms. damaged: a key there cannot be used (not
// a number, beyond the model's bounds, a date that is no date, a key
// missing); problem then says which and why.
MountTermsRead mount_terms_from_ini(const std::string& text, const std::string& section, MountTermsRecord& t,
                                    std::string& problem);

// The scope's terms from VX54.INI (scope_name with or without ".CAL"); a
// problem (the words to show at start) when they are damaged, and then
// none are used.
MountTermsRead load_mount_terms(const char* scope_name, MountTermsRecord& t, std::string& problem);
// Writes the terms into the scope's section, or takes them out; "" when
// done, else why not.
std::string save_mount_terms(const char* scope_name, const MountTermsRecord& t);
std::string clear_mount_terms(const char* scope_name);
