// The night remembered: the site an alignment learns, the slew to the
// second star it then offers, and a park resumed at the next start.
#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "align/goto_slew.h"
#include "align/model_points.h"
#include "align/park.h"
#include "align/reference_stars.h"
#include "align/tracking.h"
#include "align/two_star_align.h"
#include "calib/cal_files.h"
#include "calib/scope_site.h"
#include "drive/pan.h"
#include "sky/mount_model.h"
#include "sky/time_scales.h"
#include "platform/files.h"
#include "support/harness.h"
#include "support/temp_dir.h"
#include "support/true_sky.h"
#include "support/unprivileged.h"

namespace {
const ReferenceStar& star(int entry) { return REFERENCE_STARS[entry - 1]; }

double julian_date_now(const ManualClock& c) { return 2440587.5 + c.utc_seconds / 86400; }

// A scope on the idealised sky at latitude 40, its motors a few arcseconds
// a step, with gear slack the program knows.
struct ObservedNight {
    TempWorkDir dir;
    Harness h;
    true_sky::Sky sky;
    true_sky::ObserverConsole user;
    explicit ObservedNight(double lst_now) : sky(h.clock, 40, lst_now), user(h.clock, sky, h.sim) {
        set_console(&user);
        true_sky::set_axis(h.sim.alt, 0.004, 30, 10);
        true_sky::set_axis(h.sim.az, 0.005, 50, 180);
        set_text(h.cal.scope_name, "Dob.CAL");
        h.cal.DSAL = 0.004;
        h.cal.DSA = 0.005;
        h.cal.alt_backlash = 30;
        h.cal.az_backlash = 50;
        h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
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
        two_star_align(h.cal, h.axes, h.frame, h.night);
        user.offset = nullptr;
        EXPECT_EQ(user.pending(), 0u);
    }
};
}  // namespace

TEST(NightMemory, AnAlignmentKeepsTheSiteOfItsFrame) {
    ObservedNight n(5.5);
    n.align(16, 18, '\0');  // Pollux, then Deneb: no site yet, so no offer
    ASSERT_EQ(n.h.frame.is_aligned, 1);
    EXPECT_EQ(n.user.transcript.find("Slew to the second star"), std::string::npos);
    // The longitude is the true sidereal time against Greenwich's at the
    // PC's UTC time, to the alignment's own accuracy.
    const double jd = julian_date_now(n.h.clock);
    const double truth = std::remainder(n.sky.lst() * 15 - greenwich_apparent_sidereal_hours(jd) * 15, 360.0);
    ASSERT_EQ(n.h.frame.site_known, 1);
    EXPECT_NEAR(n.h.frame.site_longitude_deg, truth, 0.08);
    EXPECT_NEAR(n.h.frame.site_latitude_deg, 40, 0.05);
    // Kept in the scope's section of VX54.INI, named without ".CAL".
    SiteRecord s;
    ASSERT_TRUE(site_from_ini(read_settings_text(), "Scope Dob", s)) << read_settings_text();
    EXPECT_EQ(s.latitude_deg, n.h.frame.site_latitude_deg);
    EXPECT_EQ(s.longitude_deg, n.h.frame.site_longitude_deg);
    EXPECT_EQ(s.date, "2027-01-02");
    // And read back at the next start.
    n.h.frame.site_known = 0;
    set_text(n.h.cal.scope_name, "dob");
    load_scope_site(n.h.cal, n.h.frame);
    EXPECT_EQ(n.h.frame.site_known, 1);
    EXPECT_EQ(n.h.frame.site_longitude_deg, s.longitude_deg);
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
        ObservedNight n(c.s1 == 16 ? 5.5 : 17.3);
        n.align(c.s1 == 16 ? 16 : 5, c.s1 == 16 ? 18 : 15, '\0');  // learns the site
        ASSERT_EQ(n.h.frame.site_known, 1);
        n.h.clock.advance(1800);
        double landing = -1;
        n.align(c.s1, c.s2, c.answer, &landing);
        EXPECT_NE(n.user.transcript.find("Slew to the second star from the first? (y/n)"), std::string::npos);
        ASSERT_EQ(n.h.frame.is_aligned, 1);
        if (c.answer == 'y') {
            EXPECT_LT(landing, c.most_off_deg);
        } else {
            EXPECT_GT(landing, 20);
        }
        // The alignment measures the same: its fit is as good.
        EXPECT_NEAR(n.h.frame.latitude_deg, 40, 0.05);
        EXPECT_LT(true_sky::pointing_error_deg(n.sky, n.h.sim, star(c.s2).ra_hours, star(c.s2).dec_deg), 0.03);
    }
}

namespace {
// A new start of the program on the same telescope: the record and the
// clocks of the program as at start, the telescope where it stands, the
// calibration file's values.
void restart(Harness& h, ObservedNight& n, double dsal, double dsa) {
    h.cal = Calibration{};
    h.axes = Axes{};
    h.frame = MountFrame{};
    h.night = Night{};
    reset_lst_clock();
    reset_tracking(h.night);
    set_text(h.cal.scope_name, "Dob");
    h.cal.DSAL = dsal;
    h.cal.DSA = dsa;
    h.cal.alt_backlash = 30;
    h.cal.az_backlash = 50;
    h.cal.az_steps_per_rev = steps_per_rev_for(h.cal.DSA);
    n.user.transcript.clear();
}

// How far from a star a goto to it ends, degrees.
double goto_error(Harness& h, ObservedNight& n, int entry) {
    h.night.ra_hours = star(entry).ra_hours;
    h.night.dec_deg = star(entry).dec_deg;
    goto_target(h.cal, h.axes, h.frame, h.night, Target::j2000(h.night.ra_hours, h.night.dec_deg));
    return true_sky::pointing_error_deg(n.sky, n.h.sim, star(entry).ra_hours, star(entry).dec_deg);
}
}  // namespace

TEST(NightMemory, AParkResumesTheAlignmentItCameFrom) {
    ObservedNight n(17.3);
    n.align(4, 12, '\0');
    ASSERT_EQ(n.h.frame.is_aligned, 1);
    const double lat = n.h.frame.latitude_deg, dsal = n.h.cal.DSAL, dsa = n.h.cal.DSA;
    EXPECT_LT(goto_error(n.h, n, 5), 0.05);
    const double alt_steps = n.h.axes.alt_steps, az_steps = n.h.axes.az_steps;
    const int alt_dir = n.h.axes.alt_dir_flag, az_dir = n.h.axes.az_dir_flag;
    ASSERT_TRUE(park_possible(n.h.cal, n.h.frame));
    ASSERT_TRUE(park_telescope(n.h.cal, n.h.axes, n.h.frame, n.h.night));
    EXPECT_TRUE(park_present(read_settings_text(), "Scope Dob"));
    EXPECT_FALSE(tracking_is_on());

    // The next evening, with the PC's clock right; the calibration file
    // holds its six decimals.
    n.h.clock.advance(86400 - 236 + 1234.5);
    restart(n.h, n, std::round(dsal * 1e6) / 1e6, std::round(dsa * 1e6) / 1e6);
    n.user.key('y');
    n.user.line("");
    n.h.take_codes();
    offer_resume(n.h.cal, n.h.axes, n.h.frame, n.h.night);
    EXPECT_NE(n.user.transcript.find("Has the telescope stayed exactly where it was parked"), std::string::npos);
    EXPECT_NE(n.user.transcript.find("must be right to a few"), std::string::npos);
    ASSERT_EQ(n.h.frame.is_aligned, 1);
    EXPECT_TRUE(tracking_is_on());
    EXPECT_EQ(n.h.axes.alt_steps, alt_steps);
    EXPECT_EQ(n.h.axes.az_steps, az_steps);
    EXPECT_EQ(n.h.axes.alt_dir_flag, alt_dir);
    EXPECT_EQ(n.h.axes.az_dir_flag, az_dir);
    EXPECT_EQ(n.h.cal.DSAL, dsal);
    EXPECT_EQ(n.h.frame.latitude_deg, lat);
    // The controller is told the directions the flags hold.
    EXPECT_EQ(n.h.take_codes(), (std::vector<int>{alt_dir ? 5 : 6, az_dir ? 3 : 4}));
    // Used once.
    EXPECT_FALSE(park_present(read_settings_text(), "Scope Dob"));
    // And the pointing is the night before's.
    EXPECT_LT(goto_error(n.h, n, 18), 0.05);
    EXPECT_LT(goto_error(n.h, n, 4), 0.05);
}

// The controller is silent when the resumed night tells it the directions,
// and the user goes offline: the park has left the file, so the night still
// resumes, offline, instead of ending the start.
TEST(NightMemory, AResumeGoesOnOfflineWhenTheControllerIsSilent) {
    ObservedNight n(17.3);
    n.align(4, 12, '\0');
    ASSERT_EQ(n.h.frame.is_aligned, 1);
    const double dsal = n.h.cal.DSAL, dsa = n.h.cal.DSA;
    ASSERT_TRUE(park_telescope(n.h.cal, n.h.axes, n.h.frame, n.h.night));
    const double alt_steps = n.h.axes.alt_steps, az_steps = n.h.axes.az_steps;
    n.h.clock.advance(86400 + 61.5);
    restart(n.h, n, std::round(dsal * 1e6) / 1e6, std::round(dsa * 1e6) / 1e6);
    n.h.sim.silent = true;
    n.h.sim.clock = &n.h.clock;
    n.h.sim.seconds_per_read = 0.01;
    n.user.key('y');
    n.user.key('o');  // at the question about the silent controller
    n.user.line("");
    EXPECT_NO_THROW(offer_resume(n.h.cal, n.h.axes, n.h.frame, n.h.night));
    EXPECT_EQ(n.h.axes.port_offline, 1);
    EXPECT_EQ(n.h.frame.is_aligned, 1);
    EXPECT_EQ(n.h.axes.alt_steps, alt_steps);
    EXPECT_EQ(n.h.axes.az_steps, az_steps);
    EXPECT_NE(n.user.transcript.find("Resumed from the park"), std::string::npos) << n.user.transcript;
    EXPECT_FALSE(park_present(read_settings_text(), "Scope Dob"));
}

// A pointing model goes with the park: the resumed night has its points
// and points as the model did.
TEST(NightMemory, AParkKeepsThePointingModel) {
    ObservedNight n(17.3);
    n.align(4, 12, '\0');
    ASSERT_EQ(n.h.frame.is_aligned, 1);
    ASSERT_LT(goto_error(n.h, n, 18), 0.05);
    n.user.centre(star(18).ra_hours, star(18).dec_deg);
    start_pan(n.h.cal, n.h.axes, n.h.frame, n.h.night, PanLimits::mount);
    ASSERT_TRUE(
        add_model_point(n.h.cal, n.h.axes, n.h.frame, n.h.night,
                        centred_point(n.h.cal, n.h.axes, n.h.frame, "third", star(18).ra_hours, star(18).dec_deg)));
    ASSERT_TRUE(model_in_use());
    const InstalledModel before = installed_model();
    const double lat = n.h.frame.latitude_deg, dsal = n.h.cal.DSAL, dsa = n.h.cal.DSA;
    ASSERT_TRUE(park_telescope(n.h.cal, n.h.axes, n.h.frame, n.h.night));

    n.h.clock.advance(86400 + 777.25);
    restart(n.h, n, std::round(dsal * 1e6) / 1e6, std::round(dsa * 1e6) / 1e6);
    reset_pointing_model();
    n.user.key('y');
    n.user.line("");
    offer_resume(n.h.cal, n.h.axes, n.h.frame, n.h.night);
    ASSERT_EQ(n.h.frame.is_aligned, 1);
    ASSERT_TRUE(model_in_use()) << n.user.transcript;
    ASSERT_EQ(model_star_points().size(), 3u);
    EXPECT_TRUE(model_star_points()[0].alignment);
    EXPECT_EQ(model_star_points()[2].name, "third");
    const InstalledModel after = installed_model();
    EXPECT_NEAR(after.lst_offset_hours, before.lst_offset_hours, 1e-9);
    EXPECT_NEAR(after.terms.cone, before.terms.cone, 1e-9);
    EXPECT_NEAR(after.terms.alt_zero, before.terms.alt_zero, 1e-9);
    EXPECT_NEAR(n.h.frame.latitude_deg, lat, 1e-9);
    EXPECT_LT(goto_error(n.h, n, 4), 0.05);

    // A park whose points cannot be read resumes on the two-star road,
    // with no points.
    const auto terms = model_park_terms(n.h.axes);
    ASSERT_EQ(terms.size(), 4u);
    const std::string good = terms[1].second;
    const struct {
        const char* what;
        std::string latitude, point;
    } bad[] = {
        {"no number", "40", "1;nonsense"},
        {"a field short", "40", good.substr(0, good.rfind(',', good.rfind(',') - 1))},
        {"not a number", "40", "1,nan" + good.substr(good.find(',', 2))},
        {"declination beyond the pole", "40", "1,14.2,91,17.3,100,100,x"},
        {"a billion steps", "40", "1,14.2,19,17.3,2e9,100,x"},
        {"a flag that is no flag", "40", "7" + good.substr(1)},
        {"latitude beyond the pole", "95", good},
    };
    for (const auto& b : bad) {
        reset_pointing_model();
        model_resume(n.h.cal, n.h.axes, n.h.frame,
                     {{"ALIGNMENT_LATITUDE", b.latitude}, {"POINT", b.point}, terms[2], terms[3]});
        EXPECT_FALSE(model_in_use()) << b.what;
        EXPECT_TRUE(model_star_points().empty()) << b.what;
    }
}

TEST(NightMemory, AParkIsNotResumedWhenItCannotBeTrusted) {
    struct Case {
        const char* name;
        char answer;
        double later_s;                 // PC's clock after the park
        const char* key = nullptr;      // damaged key
        double dsa_factor = 1;          // the calibration file's DSA against the night's
        const char* told = "";
        const char* value = "12 steps";  // the damaged key's value
    } cases[] = {
        {"moved", 'n', 3600},
        {"the PC's clock before the park", 'y', -60, nullptr, 1, "before the park: the clock is wrong."},
        {"31 days on", 'y', 31 * 86400.0, nullptr, 1, "more than 30 days after the park."},
        {"30 days on is still fine", 'y', 30 * 86400.0 - 1, nullptr, 1, "Resumed from the park"},
        {"damaged", 'y', 3600, "PARK_AZ_STEPS", 1, "is damaged (PARK_AZ_STEPS):\nit is cleared."},
        {"recalibrated", 'y', 3600, nullptr, 1.05, "The calibration of this scope has changed since the park."},
        {"counters beyond the altitude axis", 'y', 3600, "PARK_ALT_STEPS", 1, "is damaged (PARK_ALT_STEPS):\nit is cleared.",
         "999999999"},
        {"counters beyond two turns", 'y', 3600, "PARK_AZ_STEPS", 1, "is damaged (PARK_AZ_STEPS):\nit is cleared.",
         "-999999999"},
        {"a trim of an hour an hour", 'y', 3600, "PARK_LST_TRIM", 1, "is damaged (PARK_LST_TRIM):\nit is cleared.",
         "0.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObservedNight n(17.3);
        n.align(4, 12, '\0');
        const double dsal = n.h.cal.DSAL, dsa = n.h.cal.DSA;
        ASSERT_TRUE(park_telescope(n.h.cal, n.h.axes, n.h.frame, n.h.night));
        if (c.key) {
            const std::string text = ini_set(read_settings_text(), "Scope Dob", c.key, c.value);
            update_settings_file([&](const std::string&) { return text; });
        }
        n.h.clock.advance(c.later_s);
        restart(n.h, n, dsal, dsa * c.dsa_factor);
        if (!c.key) n.user.key(c.answer);
        n.user.line("");
        offer_resume(n.h.cal, n.h.axes, n.h.frame, n.h.night);
        EXPECT_EQ(n.user.pending(), c.answer == 'n' ? 1u : 0u);
        EXPECT_NE(n.user.transcript.find(c.told), std::string::npos) << n.user.transcript;
        const bool resumed = std::string(c.told) == "Resumed from the park";
        EXPECT_EQ(n.h.frame.is_aligned, resumed ? 1 : 0);
        EXPECT_EQ(tracking_is_on(), resumed);
        EXPECT_FALSE(park_present(read_settings_text(), "Scope Dob"));  // cleared, yes or no
    }
}

// A park is used once. One that cannot be taken out of VX54.INI (a full
// disk, a read-only file, a file over 1 MB, a folder and file the user may
// not write) is told and not offered, so that no later start resumes it
// after the night's moves; once the file can be written, it is offered and
// cleared as any park. A file the user may write in a folder that takes no
// new file is cleared where it stands.
TEST(NightMemory, AParkThatCannotBeClearedIsNeverResumed) {
    struct Case {
        const char* what;
        std::function<void(const TempWorkDir&)> make, undo;
        bool unprivileged;  // as an ordinary user (file modes apply)
        bool offered;
    } cases[] = {
        {"a full disk", [](const TempWorkDir&) { set_atomic_write_fault([](const std::string&) { return 28; }); },
         [](const TempWorkDir&) { set_atomic_write_fault(nullptr); }, false, false},
        {"a read-only VX54.INI", [](const TempWorkDir& d) { chmod(d.ini_path().c_str(), 0444); },
         [](const TempWorkDir& d) { chmod(d.ini_path().c_str(), 0644); }, false, false},
        {"VX54.INI over 1 MB",
         [](const TempWorkDir& d) { std::ofstream(d.ini_path(), std::ios::app) << "; " << std::string(1 << 20, 'x') << "\n"; },
         [](const TempWorkDir& d) {
             const std::string t = d.read("config/vantorix/VX54.INI");
             std::ofstream(d.ini_path()) << t.substr(0, t.find("; xxx"));
         },
         false, false},
        {"a folder that takes no new file, a file not ours",
         [](const TempWorkDir& d) { chmod((d.path + "/config/vantorix").c_str(), 0555); },
         [](const TempWorkDir& d) { chmod((d.path + "/config/vantorix").c_str(), 0755); }, true, false},
        {"a folder that takes no new file, a file we may write",
         [](const TempWorkDir& d) {
             chmod(d.ini_path().c_str(), 0666);
             chmod((d.path + "/config/vantorix").c_str(), 0555);
             // An in-place save keeps the old text beside the state first.
             make_own_dir_of_unprivileged(d.path + "/state");
         },
         [](const TempWorkDir& d) { chmod((d.path + "/config/vantorix").c_str(), 0755); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObservedNight n(17.3);
        n.align(4, 12, '\0');
        const double dsal = n.h.cal.DSAL, dsa = n.h.cal.DSA;
        ASSERT_TRUE(park_telescope(n.h.cal, n.h.axes, n.h.frame, n.h.night));
        const std::string parked = read_settings_text();
        chmod(n.dir.path.c_str(), 0755);  // an ordinary user reaches the file
        c.make(n.dir);
        n.h.clock.advance(3600);
        // A start that answers yes if it is asked; bits: 1 asked, 2 resumed,
        // 4 told it cannot be cleared, 8 the park left in the file, 16 keys
        // left over.
        auto start = [&] {
            restart(n.h, n, dsal, dsa);
            if (c.offered) {
                n.user.key('y');
                n.user.line("");
            } else {
                n.user.line("");  // the failed save's message
                n.user.line("");  // the refusal
            }
            offer_resume(n.h.cal, n.h.axes, n.h.frame, n.h.night);
            const std::string& t = n.user.transcript;
            return (t.find("Has the telescope stayed exactly") != std::string::npos ? 1 : 0) |
                   (n.h.frame.is_aligned && tracking_is_on() ? 2 : 0) |
                   (t.find("but VX54.INI cannot be\nwritten to clear the park") != std::string::npos ? 4 : 0) |
                   (park_present(read_settings_text(), "Scope Dob") ? 8 : 0) | (n.user.pending() ? 16 : 0);
        };
        const int got = c.unprivileged ? run_unprivileged(start) : start();
        EXPECT_EQ(got, c.offered ? 1 | 2 : 4 | 8) << n.user.transcript;
        c.undo(n.dir);
        if (c.offered) continue;
        EXPECT_EQ(read_settings_text(), parked);
        // The file can be written again: the park is offered and, answered
        // no, cleared.
        restart(n.h, n, dsal, dsa);
        n.user.key('n');
        offer_resume(n.h.cal, n.h.axes, n.h.frame, n.h.night);
        EXPECT_NE(n.user.transcript.find("Has the telescope stayed exactly"), std::string::npos);
        EXPECT_FALSE(park_present(read_settings_text(), "Scope Dob"));
        EXPECT_EQ(n.h.frame.is_aligned, 0);
    }
}
