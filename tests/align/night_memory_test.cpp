// The night remembered: the site an alignment learns, the slew to the
// second star it then offers, and a park resumed at the next start.
#include <cmath>
#include <string>

#include "align/reference_stars.h"
#include "align/two_star_align.h"
#include "calib/cal_files.h"
#include "calib/scope_site.h"
#include "sky/site_time.h"
#include "support/harness.h"
#include "support/temp_dir.h"
#include "support/true_sky.h"

namespace {
const ReferenceStar& star(int entry) { return REFERENCE_STARS[entry - 1]; }

double julian_date_now(const ManualClock& c) { return 2440587.5 + c.utc_seconds / 86400; }

// A scope on the idealised sky at latitude 40, its motors a few arcseconds
// a step, with gear slack the program knows.
struct Night {
    TempWorkDir dir;
    Harness h;
    true_sky::Sky sky;
    true_sky::ObserverConsole user;
    explicit Night(double lst_now) : sky(h.clock, 40, lst_now), user(h.clock, sky, h.sim) {
        set_console(&user);
        true_sky::set_axis(h.sim.alt, 0.004, 30, 10);
        true_sky::set_axis(h.sim.az, 0.005, 50, 180);
        set_text(ms.scope_name, "Dob.CAL");
        ms.DSAL = 0.004;
        ms.DSA = 0.005;
        ms.alt_backlash = 30;
        ms.az_backlash = 50;
        ms.az_steps_per_rev = steps_per_rev_for(ms.DSA);
    }
    // One alignment on two table stars; slew: the answer to the slew offer
    // ('\0' for none expected). landing: how far from the second star the
    // telescope pointed when its centring began (degrees).
    void align(int s1, int s2, char slew, double* landing = nullptr) {
        user.key('x');
        user.line(std::to_string(s1));
        user.centre(star(s1).ra_hours, star(s1).dec_deg);
        user.advance(150);
        user.line(std::to_string(s2));
        if (slew) user.key(slew);
        bool first_look = true;
        user.offset = [&](double ra, double dec, double& da, double& dz) {
            if (first_look && ra == star(s2).ra_hours && landing)
                *landing = true_sky::pointing_error_deg(sky, h.sim, ra, dec);
            if (ra == star(s2).ra_hours) first_look = false;
            true_sky::offset_steps(sky, h.sim, ra, dec, da, dz);
        };
        user.centre(star(s2).ra_hours, star(s2).dec_deg);
        user.line("");
        two_star_align();
        user.offset = nullptr;
        EXPECT_EQ(user.pending(), 0u);
    }
};
}  // namespace

TEST(NightMemory, AnAlignmentKeepsTheSiteOfItsFrame) {
    Night n(5.5);
    n.align(16, 18, '\0');  // Pollux, then Deneb: no site yet, so no offer
    ASSERT_EQ(ms.is_aligned, 1);
    EXPECT_EQ(n.user.transcript.find("Slew to the second star"), std::string::npos);
    // The longitude is the true sidereal time against Greenwich's at the
    // PC's UTC time, to the alignment's own accuracy.
    const double jd = julian_date_now(n.h.clock);
    const double truth = std::remainder(n.sky.lst() * 15 - greenwich_apparent_sidereal_hours(jd) * 15, 360.0);
    ASSERT_EQ(ms.site_known, 1);
    EXPECT_NEAR(ms.site_longitude_deg, truth, 0.08);
    EXPECT_NEAR(ms.site_latitude_deg, 40, 0.05);
    // Kept in the scope's section of VX54.INI, named without ".CAL".
    SiteRecord s;
    ASSERT_TRUE(site_from_ini(read_settings_text(), "Scope Dob", s)) << read_settings_text();
    EXPECT_EQ(s.latitude_deg, ms.site_latitude_deg);
    EXPECT_EQ(s.longitude_deg, ms.site_longitude_deg);
    EXPECT_EQ(s.date, "2027-01-02");
    // And read back at the next start.
    ms.site_known = 0;
    set_text(ms.scope_name, "dob");
    load_scope_site();
    EXPECT_EQ(ms.site_known, 1);
    EXPECT_EQ(ms.site_longitude_deg, s.longitude_deg);
}

TEST(NightMemory, WithTheSiteKnownTheSecondStarIsFoundByASlew) {
    struct Case {
        const char* name;
        int s1, s2;
        char answer;
        double most_off_deg;  // where the centring starts
    } cases[] = {
        {"Arcturus to Altair, taken", 4, 12, 'y', 0.05},
        {"Altair to Arcturus, across the south", 12, 4, 'y', 0.05},
        {"Pollux to Deneb, across the north", 16, 18, 'y', 0.05},
        {"declined: the telescope stays at the first star", 4, 12, 'n', 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Night n(c.s1 == 16 ? 5.5 : 17.3);
        n.align(c.s1 == 16 ? 16 : 5, c.s1 == 16 ? 18 : 15, '\0');  // learns the site
        ASSERT_EQ(ms.site_known, 1);
        n.h.clock.advance(1800);
        double landing = -1;
        n.align(c.s1, c.s2, c.answer, &landing);
        EXPECT_NE(n.user.transcript.find("Slew to the second star from the first? (y/n)"), std::string::npos);
        ASSERT_EQ(ms.is_aligned, 1);
        if (c.answer == 'y') {
            EXPECT_LT(landing, c.most_off_deg);
        } else {
            EXPECT_GT(landing, 20);
        }
        // The alignment measures the same: its fit is as good.
        EXPECT_NEAR(ms.latitude_deg, 40, 0.05);
        EXPECT_LT(true_sky::pointing_error_deg(n.sky, n.h.sim, star(c.s2).ra_hours, star(c.s2).dec_deg), 0.03);
    }
}
