// Fuzzes the scope's section of VX54.INI: a site, a park and the mount's
// kept terms read from any text without harm (terms read are within their
// bounds), and a park or terms written into any text read back as they
// were and clear whole.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "calib/mount_terms.h"
#include "calib/scope_site.h"
#include "sky/mount_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string section = "Scope Dob";
    SiteRecord site;
    site_from_ini(text, section, site);
    ParkRecord p;
    std::string problem;
    park_from_ini(text, section, p, problem);
    double t;
    parse_iso_utc(text, t);

    ParkRecord w;
    w.alt_steps = 1234.5;
    w.az_steps = -17;
    w.alt_dir = 0;
    w.latitude_deg = 41.25;
    w.lst_offset_hours = -0.5;
    w.DSAL = w.DSA = 0.004;
    w.park_unix = 1803939303.25;
    w.model_terms = {{"IA", "0.01"}};
    const std::string out = park_to_ini(text, section, w);
    ParkRecord r;
    if (!park_from_ini(out, section, r, problem)) __builtin_trap();
    if (r.alt_steps != w.alt_steps || r.az_steps != w.az_steps || r.alt_dir != 0 || r.park_unix != w.park_unix ||
        r.model_terms != w.model_terms)
        __builtin_trap();
    if (park_present(park_cleared(out, section), section)) __builtin_trap();

    MountTermsRecord terms;
    if (mount_terms_from_ini(text, section, terms, problem) == MountTermsRead::ok &&
        !(std::fabs(terms.cone_deg) <= MODEL_MOST_CONE_DEG && std::fabs(terms.nonperp_deg) <= MODEL_MOST_NONPERP_DEG))
        __builtin_trap();
    MountTermsRecord kept;
    kept.cone_deg = 0.098212;
    kept.nonperp_deg = -0.051034;
    kept.date = "2027-03-01";
    const std::string with_terms = mount_terms_to_ini(text, section, kept);
    MountTermsRecord back;
    if (mount_terms_from_ini(with_terms, section, back, problem) != MountTermsRead::ok ||
        back.cone_deg != kept.cone_deg || back.nonperp_deg != kept.nonperp_deg || back.date != kept.date)
        __builtin_trap();
    if (mount_terms_from_ini(mount_terms_cleared(with_terms, section), section, back, problem) != MountTermsRead::none)
        __builtin_trap();
    return 0;
}
