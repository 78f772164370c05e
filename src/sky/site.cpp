/*
 * Picks the observer's site from the first source that holds, and returns the default Site when
 * none does.
 */
#include "sky/site.h"

#include "sky/pointing.h"
#include "sky/time_scales.h"
#include "state/mount_state.h"

Site observer_site(const MountFrame& m, double jd_utc, double lst_hours) {
    Site s;
    if (m.user_site_known) {
        s.known = true;
        s.latitude_deg = m.user_site_latitude_deg;
        s.longitude_deg = m.user_site_longitude_deg;
    } else if (m.is_aligned && sky_date_usable(jd_utc)) {
        // With an unusable date an aligned mount falls through to the kept site, since this
        // longitude depends on jd_utc.
        s.known = true;
        s.latitude_deg = m.latitude_deg;
        s.longitude_deg = longitude_from_lst(lst_hours, jd_utc);
    } else if (m.site_known) {
        s.known = true;
        s.latitude_deg = m.site_latitude_deg;
        s.longitude_deg = m.site_longitude_deg;
    }
    return s;
}
