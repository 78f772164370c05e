// A model that can be trusted: fits that no mount gives are refused and the
// model in use kept, the point most likely wrong is the one the others
// predict worst, A and Exit/Save keep the calibration within its bound, and
// the mount's own terms are kept for the next nights.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "align/model_points.h"
#include "align/park.h"
#include "align/pointing_model.h"
#include "calib/cal_files.h"
#include "calib/calibrations_menu.h"
#include "calib/mount_terms.h"
#include "calib/scope_site.h"
#include "sky/mount_model.h"
#include "sky/pointing.h"
#include "support/harness.h"
#include "support/squeeze.h"
#include "support/temp_dir.h"
#include "support/true_sky.h"

namespace {
constexpr double BIN = 1.0 / 128;  // degrees per step on both axes
constexpr double LAT = 40;

MountTerms mount_errors(double alt_scale = -6e-4) {
    MountTerms t;
    t.cone = 0.1;
    t.nonperp = 0.05;
    t.alt_scale = alt_scale;
    return t;
}

std::string file_text(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A star named at one place of the true sky, the telescope centred on
// another (the same place for a good point).
ModelStarPoint centred(const MountFrame& frame, const true_sky::Sky& sky, const std::string& name, double alt, double az, double on_alt,
                       double on_az, double alt_scale = -6e-4) {
    ModelStarPoint p;
    p.name = name;
    sky.radec_at(alt, az, p.ra_app, p.dec_app);
    p.lst = clock_lst_exact(frame);
    double ca, cz;
    counted_angles(mount_errors(alt_scale), on_alt, on_az, ca, cz);
    p.alt_steps = ca / BIN;
    p.az_steps = cz / BIN;
    return p;
}

// Aligned on two stars (the second given as centred, to make a poor
// alignment), the scope's calibration file written.
struct ModelNight {
    TempWorkDir dir;
    Harness h{false};
    true_sky::Sky sky{h.clock, LAT, 6};
    double alt_scale = -6e-4;  // the mount's altitude scale against BIN
    explicit ModelNight(double second_off_deg = 0, double mount_alt_scale = -6e-4) : alt_scale(mount_alt_scale) {
        h.frame.is_aligned = 1;
        h.frame.latitude_deg = LAT;
        h.cal.DSA = h.cal.DSAL = BIN;
        h.cal.az_steps_per_rev = steps_per_rev_for(BIN);
        set_text(h.cal.scope_name, "Dob.CAL");
        save_cal_file(h.cal);
        set_clock_to_lst(6);
        align(second_off_deg);
    }
    void align(double second_off_deg = 0) {
        const ModelStarPoint a = centred(h.frame, sky, "first", 30, 60, 30, 60, alt_scale);
        const ModelStarPoint b = centred(h.frame, sky, "second", 40, 200, 40 + second_off_deg, 200, alt_scale);
        model_begin_alignment(h.frame, a.name, a.ra_app, a.dec_app, a.lst, b.name, b.ra_app, b.dec_app, b.lst);
        h.axes.alt_steps = b.alt_steps;
        h.axes.az_steps = b.az_steps;
        model_alignment_counters(h.cal, h.axes, h.frame, b.alt_steps - a.alt_steps, b.az_steps - a.az_steps,
                                 h.axes.az_folded_steps);
    }
    bool add(const std::string& name, double alt, double az, double on_alt, double on_az) {
        h.clock.advance(60);
        return add_model_point(h.cal, h.axes, h.frame, h.night, centred(h.frame, sky, name, alt, az, on_alt, on_az, alt_scale));
    }
    bool add(const std::string& name, double alt, double az) { return add(name, alt, az, alt, az); }
};

// What the road does with the model in use, for comparing before and after.
Horizontal road_at(const MountFrame& frame, double ra, double dec) { return sky_to_mount(ra, dec, 6.3, frame.latitude_deg); }
}  // namespace

// The bad points: each is refused (the model in use stays the one before,
// and the point stays, marked) or named, as the rules say; Exit/Save then
// leaves the calibration file as it was.
TEST(ModelTrust, BadPointsAreRefusedOrNamedAndTheModelInUseKept) {
    struct Bad {
        const char* what;
        int good;  // good points added after the alignment's two
        double second_off_deg;
        std::vector<std::array<double, 4>> bad;  // named at (alt, az), centred at (alt, az)
        bool refused;
        int named;  // the point named most likely wrong (1 first), 0 for none
        bool likely_other_star;
    } cases[] = {
        {"another star centred, 25 degrees away", 2, 0, {{50, 250, 35, 270}}, true, 5, true},
        {"a point 5 degrees off", 2, 0, {{45, 330, 50, 330}}, true, 5, true},
        {"two points on one star", 2, 0, {{50, 250, 20, 120}}, true, 5, true},
        {"three wild points", 0, 0, {{60, 100, 20, 300}, {25, 10, 70, 150}, {45, 280, 15, 40}}, true, 0, true},
        // Three points cannot say which is wrong; the one just added stands
        // far from where the two put it.
        {"a poor alignment, then a good star", 0, 3, {{65, 320, 65, 320}}, true, 3, true},
        {"a point 12' off: named, not refused", 3, 0, {{45, 330, 45.2, 330}}, false, 6, true},
        {"a point 5' off after two good: named", 2, 0, {{45, 330, 45.08, 330}}, false, 0, true},
        // From the alignment's two stars alone (or one more), a good star
        // high up stands some arcminutes from where they put it (3' and
        // 4.7' here, the alignment's second star centred 1.2' and 2.4'
        // low): the cone and out-of-square they leave out. Not another star
        // for that; one a quarter of a degree off is.
        {"a good star 76 degrees high after two", 0, -0.02, {{76, 140, 76, 140}}, false, 0, false},
        {"a good star 78 degrees high after three", 1, -0.04, {{78, 140, 78, 140}}, false, 0, false},
        {"a star 76 degrees high, 15' off, after two", 0, -0.02, {{76, 140, 76.25, 140}}, false, 0, true},
        // Any two of three points fit exactly: the newest is named, not an
        // alignment star the others happen to predict worse (a poor
        // alignment shows the same way: then align again).
        {"a third point 5 degrees off", 0, 0, {{60, 300, 65, 300}}, true, 3, true},
        {"a third point on another star, 20 degrees away", 0, 0, {{50, 100, 40, 115}}, true, 3, true},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.what);
        ModelNight n(c.second_off_deg);
        const std::pair<double, double> good[] = {{70, 300}, {20, 120}, {55, 10}};
        for (int i = 0; i < c.good; ++i) ASSERT_TRUE(n.add("good", good[i].first, good[i].second));
        const bool was_in_use = model_in_use();
        const double lat_before = n.h.frame.latitude_deg;
        double ra, dec;
        n.sky.radec_at(35, 150, ra, dec);
        const Horizontal before = road_at(n.h.frame, ra, dec);
        const std::string cal_before = file_text("Dob.CAL");

        for (const auto& b : c.bad) ASSERT_TRUE(n.add("bad", b[0], b[1], b[2], b[3]));
        const ModelJudgement& j = model_judgement();
        const size_t last = model_star_points().size() - 1;
        EXPECT_EQ(j.fault != ModelFault::none, c.refused) << "RMS " << last_model_fit().rms_arcmin;
        if (c.named) {
            EXPECT_EQ(j.most_likely_wrong + 1, c.named) << testing::PrintToString(j.left_out_arcmin);
        }
        if (c.named) {
            EXPECT_EQ(last_model_fit().worst + 1, c.named);
        }
        EXPECT_EQ(j.likely_other_star == static_cast<int>(last), c.likely_other_star)
            << testing::PrintToString(j.left_out_arcmin);
        EXPECT_EQ(model_star_points().size(), 2 + c.good + c.bad.size()) << "the points stay in the list";
        if (c.refused) {
            EXPECT_FALSE(model_star_points().back().in_model);
            EXPECT_EQ(model_in_use(), was_in_use);
            EXPECT_EQ(n.h.frame.latitude_deg, lat_before);
            const Horizontal after = road_at(n.h.frame, ra, dec);
            EXPECT_EQ(after.alt_deg, before.alt_deg);
            EXPECT_EQ(after.az_deg, before.az_deg);
            EXPECT_FALSE(model_scales_in_use() && model_scales_in_use() != was_in_use);
        }
        // The screen says why, and which point to drop.
        n.h.con.transcript.clear();
        n.h.con.line("");
        model_screen(n.h.cal, n.h.axes, n.h.frame, n.h.night);
        const std::string& screen = n.h.con.transcript;
        EXPECT_EQ(screen.find("Refused: ") != std::string::npos, c.refused) << screen;
        if (c.likely_other_star) {
            EXPECT_NE(screen.find("likely another star"), std::string::npos) << screen;
        }
        if (c.refused) {
            EXPECT_NE(screen.find("not used"), std::string::npos) << screen;
        }

        // A whatever the model says, then Exit/Save: the file as it was.
        n.h.con.line("A");
        n.h.con.line("");
        model_screen(n.h.cal, n.h.axes, n.h.frame, n.h.night);
        n.h.con.key('6');
        n.h.con.key('y');
        n.h.con.line("Dob");
        calibrations_menu(n.h.cal, n.h.axes, n.h.frame, n.h.night);
        if (c.refused) {
            EXPECT_EQ(file_text("Dob.CAL"), cal_before);
        }

        // D drops the point named: the fit of the rest is in use again (or,
        // from three, the alignment's two stars alone).
        if (c.named) {
            ASSERT_TRUE(drop_model_point(n.h.cal, n.h.axes, n.h.frame, n.h.night, static_cast<size_t>(c.named - 1)));
            EXPECT_EQ(model_judgement().fault, ModelFault::none);
            if (model_star_points().size() > 2) {
                EXPECT_TRUE(model_in_use());
                EXPECT_LT(last_model_fit().rms_arcmin, 1.0);
            } else {
                EXPECT_FALSE(model_in_use());
                EXPECT_EQ(n.h.frame.latitude_deg, lat_before);
            }
        }
    }
}

// With one bad point among good ones the fit that includes it shares its
// error out, and the largest residual can fall on a good point; left out in
// turn, the bad point is the one without which the others agree, and the
// one they predict worst.
TEST(ModelTrust, TheWorstPointIsTheOneWithoutWhichTheOthersAgree) {
    ModelNight n;
    for (auto [alt, az] : {std::pair{70.0, 300.0}, {20.0, 120.0}, {55.0, 10.0}}) ASSERT_TRUE(n.add("good", alt, az));
    ASSERT_TRUE(n.add("bad", 25, 250, 25.5, 251));
    const ModelJudgement& j = model_judgement();
    ASSERT_EQ(j.left_out_arcmin.size(), 6u);
    EXPECT_EQ(j.most_likely_wrong, 5);
    for (size_t i = 0; i < 5; ++i) EXPECT_LT(j.left_out_arcmin[i], j.left_out_arcmin[5]) << i;
}

// Of three points the newest is named, also when a drop leaves three: any
// two of them fit exactly, and leaving one out would name an alignment star
// here (the other two predict the first worse than the bad point).
TEST(ModelTrust, OfThreePointsTheNewestIsNamedAlsoAfterADrop) {
    ModelNight n;
    ASSERT_TRUE(n.add("bad", 50, 100, 40, 115));
    ASSERT_TRUE(n.add("good", 70, 300));
    ASSERT_TRUE(drop_model_point(n.h.cal, n.h.axes, n.h.frame, n.h.night, 3));
    ASSERT_EQ(model_star_points().size(), 3u);
    EXPECT_NE(model_judgement().fault, ModelFault::none);
    EXPECT_EQ(model_judgement().most_likely_wrong, 2) << testing::PrintToString(model_judgement().left_out_arcmin);
}

// A refused point left in the list is not among the points a new one is
// weighed against: a good star added after it is not "likely another star".
TEST(ModelTrust, ARefusedPointLeftInTheListDoesNotMakeTheNextOneAnotherStar) {
    ModelNight n;
    ASSERT_TRUE(n.add("bad", 50, 100, 40, 115));
    ASSERT_FALSE(model_star_points().back().in_model);
    ASSERT_TRUE(n.add("good", 70, 300));
    const ModelJudgement& j = model_judgement();
    EXPECT_EQ(j.most_likely_wrong, 2) << testing::PrintToString(j.left_out_arcmin);
    EXPECT_EQ(j.likely_other_star, -1) << testing::PrintToString(j.left_out_arcmin);
    // After three good ones, a point 12' off is still named, by how far it
    // stands from the points in use.
    ModelNight m;
    ASSERT_TRUE(m.add("bad", 50, 100, 40, 115));
    for (auto [alt, az] : {std::pair{70.0, 300.0}, {20.0, 120.0}, {55.0, 10.0}}) ASSERT_TRUE(m.add("good", alt, az));
    ASSERT_TRUE(m.add("off", 45, 330, 45.2, 330));
    EXPECT_EQ(model_judgement().likely_other_star, 6);
    EXPECT_GT(model_judgement().other_star_off_arcmin, 6);
}

// A refuses scales more than 2 % from the calibration's, over every A of
// the night: one A of 1.5 % goes through, a second 1.5 % on top of it (a
// later alignment's model) does not.
TEST(ModelTrust, AcceptedScalesStayWithinTwoPercentOfTheCalibration) {
    ModelNight n(0, 0.015);
    // Spread from 15 to 80 degrees high: the altitude scale is fixed well.
    const std::pair<double, double> spread[] = {{70, 300}, {20, 120}, {55, 10}, {15, 250}, {80, 90}};
    for (auto [alt, az] : spread) ASSERT_TRUE(n.add("good", alt, az));
    ASSERT_EQ(model_judgement().fault, ModelFault::none);
    ASSERT_TRUE(model_scales_in_use());
    ASSERT_NEAR(last_model_fit().terms.alt_scale, 0.015, 1e-3);
    ASSERT_TRUE(accept_model_scales(n.h.cal));
    const double dsal = n.h.cal.DSAL;
    EXPECT_NEAR(dsal / BIN, 1.015, 1e-3);

    // The same mount seen 1.5 % further off again: the fit is within its
    // bound, but A would bring the calibration 3 % from what it was.
    n.alt_scale = 1.015 * 1.015 - 1;
    n.align();
    for (auto [alt, az] : spread) ASSERT_TRUE(n.add("good", alt, az));
    ASSERT_EQ(model_judgement().fault, ModelFault::none) << last_model_fit().terms.cone << " "
                                                         << last_model_fit().terms.alt_scale << " "
                                                         << last_model_fit().rms_arcmin;
    ASSERT_TRUE(model_scales_in_use());
    n.h.con.transcript.clear();
    n.h.con.line("A");
    n.h.con.line("");
    model_screen(n.h.cal, n.h.axes, n.h.frame, n.h.night);
    EXPECT_NE(n.h.con.transcript.find("A refused: the scales would stand more than 2 % from the calibration's."),
              std::string::npos)
        << n.h.con.transcript;
    EXPECT_EQ(n.h.cal.DSAL, dsal);
    EXPECT_TRUE(model_scales_in_use()) << "the scales still act in the model";
    double save_dsal, save_dsa;
    EXPECT_FALSE(model_scales_for_saving(n.h.cal, save_dsal, save_dsa));
    EXPECT_EQ(save_dsal, dsal);
}

// The mount's terms are kept from a model of 5 points or more that is in
// use with all its points, and not from a smaller or a refused one.
TEST(ModelTrust, TheMountsTermsAreKeptOnlyFromATrustedModelOfFivePoints) {
    struct Case {
        const char* what;
        std::vector<std::array<double, 4>> points;  // named at, centred at
        bool kept;
    } cases[] = {
        {"four points", {{70, 300, 70, 300}, {20, 120, 20, 120}}, false},
        {"five points", {{70, 300, 70, 300}, {20, 120, 20, 120}, {55, 10, 55, 10}}, true},
        {"six points, the last refused", {{70, 300, 70, 300}, {20, 120, 20, 120}, {55, 10, 55, 10}, {45, 330, 50, 330}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModelNight n(0, 0);  // scales as calibrated: the terms are the mount's alone
        for (const auto& p : c.points) ASSERT_TRUE(n.add("p", p[0], p[1], p[2], p[3]));
        MountTermsRecord t;
        EXPECT_EQ(model_mount_terms_to_keep(n.h.cal, n.h.axes, t), c.kept);
        EXPECT_EQ(remember_mount_terms(n.h.cal, n.h.axes), "");
        MountTermsRecord back;
        std::string problem;
        EXPECT_EQ(load_mount_terms(n.h.cal.scope_name, back, problem) == MountTermsRead::ok, c.kept) << problem;
        if (c.kept) {
            // The mount's own (0.1, 0.05), but for the prior's pull towards
            // 0 on what five points fix loosely.
            EXPECT_NEAR(back.cone_deg, 0.1, 0.015);
            EXPECT_NEAR(back.nonperp_deg, 0.05, 0.01);
            EXPECT_EQ(back.date, iso_utc(n.h.clock.utc_seconds).substr(0, 10));
            ASSERT_NE(kept_mount_terms(), nullptr);
        }
    }
}

// The next night: the alignment's two stars alone, with the kept terms
// applied, point as well as the five-point model did; the terms are named
// on the model's screen, and F forgets them (after a y) here and in
// VX54.INI, back to the two-star road.
TEST(ModelTrust, KeptTermsCarryToTheNextAlignmentUntilForgotten) {
    ModelNight n(0, 0);
    for (auto [alt, az] : {std::pair{70.0, 300.0}, {20.0, 120.0}, {55.0, 10.0}}) ASSERT_TRUE(n.add("good", alt, az));
    ASSERT_EQ(remember_mount_terms(n.h.cal, n.h.axes), "");
    // Where the mount truly points for a target, against the road.
    const auto miss_arcmin = [&](double alt, double az) {
        double ra, dec;
        n.sky.radec_at(alt, az, ra, dec);
        read_clock(n.h.frame);
        const Horizontal m = sky_to_mount(ra, dec, n.h.frame.lst_hours, n.h.frame.latitude_deg);
        double t_alt, t_az;
        tube_direction(mount_errors(0), m.alt_deg, m.az_deg, t_alt, t_az);
        return 60 * std::hypot(t_alt - alt, std::remainder(t_az - az, 360.0) * std::cos(alt * M_PI / 180));
    };
    const std::pair<double, double> targets[] = {{75, 40}, {15, 300}, {45, 100}, {60, 250}};

    // A new night of the same scope: the terms read at start.
    const std::string date = iso_utc(n.h.clock.utc_seconds).substr(0, 10);
    model_forget_mount_terms();
    take_kept_mount_terms(n.h.cal);
    ASSERT_NE(kept_mount_terms(), nullptr);
    const double kept_cone = kept_mount_terms()->cone_deg, kept_nonperp = kept_mount_terms()->nonperp_deg;
    EXPECT_NEAR(kept_cone, 0.1, 0.015);
    ModelNight& next = n;
    next.align();
    double plain_worst = 0;
    ASSERT_FALSE(model_in_use()) << "the alignment itself applies them";
    for (auto [alt, az] : targets) plain_worst = std::max(plain_worst, miss_arcmin(alt, az));
    ASSERT_TRUE(model_apply_kept_terms(n.h.cal, n.h.axes, n.h.frame));
    EXPECT_TRUE(model_in_use());
    double kept_worst = 0;
    for (auto [alt, az] : targets) kept_worst = std::max(kept_worst, miss_arcmin(alt, az));
    EXPECT_LT(kept_worst, 0.5) << "two stars alone: " << plain_worst;
    EXPECT_GT(plain_worst, 2 * kept_worst);

    next.h.con.transcript.clear();
    next.h.con.line("F");
    next.h.con.key('n');
    next.h.con.line("F");
    next.h.con.key('y');
    next.h.con.line("");
    model_screen(n.h.cal, n.h.axes, n.h.frame, n.h.night);
    const std::string screen = squeeze_blanks(next.h.con.transcript);
    char named[96];
    std::snprintf(named, sizeof named, ": cone %+.3f, out of square %+.3f deg; F forgets", kept_cone, kept_nonperp);
    EXPECT_NE(screen.find("Mount terms from " + date + named), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("Forget the mount's terms kept from " + date + " (for a mount taken apart)? (y/n)"),
              std::string::npos);
    EXPECT_NE(screen.find("The mount's terms are forgotten: the next alignments start from two stars alone."),
              std::string::npos);
    EXPECT_EQ(kept_mount_terms(), nullptr);
    EXPECT_FALSE(model_in_use());
    MountTermsRecord back;
    std::string problem;
    EXPECT_EQ(load_mount_terms(n.h.cal.scope_name, back, problem), MountTermsRead::none);
}

// Damaged terms at start are named and not used; the night goes on.
TEST(ModelTrust, DamagedTermsAtStartAreNamedAndIgnored) {
    ModelNight n;
    update_settings_file([](const std::string& t) {
        return ini_set(ini_set(ini_set(t, "Scope Dob", "MOUNT_CONE", "47.876"), "Scope Dob", "MOUNT_NONPERP", "0.05"),
                       "Scope Dob", "MOUNT_DATE", "2027-03-01");
    });
    n.h.con.line("");
    take_kept_mount_terms(n.h.cal);
    EXPECT_EQ(kept_mount_terms(), nullptr);
    EXPECT_NE(squeeze_blanks(n.h.con.transcript)
                  .find("The mount's terms kept for this scope cannot be used: MOUNT_CONE in [Scope Dob] of VX54.INI is "
                        "beyond 1 degree. They are ignored: the alignments start from two stars alone."),
              std::string::npos)
        << n.h.con.transcript;
    EXPECT_EQ(n.h.con.pending(), 0u);
}

// A park and Exit/Save keep the terms as the quit question does, in the
// same write as the park.
TEST(ModelTrust, AParkAndExitSaveKeepTheTerms) {
    for (const char* how : {"park", "park, ending", "Exit/Save"}) {
        SCOPED_TRACE(how);
        ModelNight n(0, 0);
        for (auto [alt, az] : {std::pair{70.0, 300.0}, {20.0, 120.0}, {55.0, 10.0}}) ASSERT_TRUE(n.add("good", alt, az));
        const std::string h = how;
        if (h == "park") {
            ASSERT_TRUE(park_possible(n.h.cal, n.h.frame));
            ASSERT_TRUE(park_telescope(n.h.cal, n.h.axes, n.h.frame, n.h.night));
        } else if (h == "park, ending") {
            std::string problem;
            ASSERT_TRUE(park_telescope_quietly(n.h.cal, n.h.axes, n.h.frame, n.h.night, problem)) << problem;
        } else {
            n.h.con.key('6');
            n.h.con.key('y');
            n.h.con.line("Dob");
            calibrations_menu(n.h.cal, n.h.axes, n.h.frame, n.h.night);
        }
        MountTermsRecord t;
        std::string problem;
        ASSERT_EQ(load_mount_terms(n.h.cal.scope_name, t, problem), MountTermsRead::ok) << read_settings_text();
        EXPECT_NEAR(t.cone_deg, 0.1, 0.015);
        EXPECT_NEAR(t.nonperp_deg, 0.05, 0.01);
        EXPECT_EQ(read_settings_text().find("PARK_TIME=") != std::string::npos, h != "Exit/Save");
    }
}
