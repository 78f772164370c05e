// The program's time scales: TT - UTC from ERFA's leap seconds, the Julian
// dates of clock readings, and the site's longitude from a sidereal time and
// a UTC time, against ERFA worked out here from the calendar date, and
// against what the road and the link worked out before they shared it.
#include <erfa.h>
#include <erfam.h>

#include <gtest/gtest.h>

#include <cmath>

#include "platform/calendar.h"
#include "platform/clock.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "sky/time_scales.h"
#include "support/harness.h"

namespace {
// Greenwich apparent sidereal time, hours, for a UTC calendar moment; TT is
// UTC + 32.184 s + the leap seconds ERFA's table gives for the day.
double erfa_gast_hours(int y, int mo, int d, int h, int mi, double s) {
    double u1, u2;
    EXPECT_GE(eraDtf2d("UTC", y, mo, d, h, mi, s, &u1, &u2), 0);  // 1: a year past the leap-second table
    double dat;
    EXPECT_GE(eraDat(y, mo, d, 0, &dat), 0);
    const double tt2 = u2 + (dat + 32.184) / 86400;
    return eraAnp(eraGst06a(u1, u2, u1, tt2)) * 12 / ERFA_DPI;
}

SYSTEMTIME at(int y, int mo, int d, int h, int mi, int s, int milli) { return make_systemtime(y, mo, d, h, mi, s, milli); }

// TT - UTC (seconds) by ERFA from the calendar moment itself, read as ERFA
// reads it (a leap second's day 86401 s long), then UTC to TAI to TT: TT's
// seconds since the day's start less the clock's.
double erfa_tt_minus_utc(int y, int mo, int d, int h, int mi, double s) {
    double u1, u2, a1, a2, t1, t2;
    EXPECT_GE(eraDtf2d("UTC", y, mo, d, h, mi, s, &u1, &u2), 0);
    EXPECT_GE(eraUtctai(u1, u2, &a1, &a2), 0);
    eraTaitt(a1, a2, &t1, &t2);
    return ((t1 - u1) + t2) * 86400 - (h * 3600 + mi * 60 + s);
}

// What the road and the link worked out before the time scales were theirs:
// TT as UTC + 69.184 s (37 leap seconds, right since 2017) and the day split
// at noon.
constexpr double OLD_TT_MINUS_UTC_DAYS = 69.184 / 86400.0;
double old_gast_rad(double jd_utc) {
    const double whole = std::floor(jd_utc), frac = jd_utc - whole;
    return eraGst06a(whole, frac, whole, frac + OLD_TT_MINUS_UTC_DAYS);
}
}  // namespace

TEST(TimeScales, LongitudeFromSiderealTimeAndUtcAgreesWithErfa) {
    struct Case {
        int y, mo, d, h, mi, s, milli;
        double longitude;  // east, degrees
    } cases[] = {
        {2027, 3, 1, 22, 15, 3, 250, -3.7},    // Madrid-ish, evening
        {2026, 12, 22, 6, 41, 23, 0, 149.1},    // Canberra-ish
        {2021, 6, 30, 23, 59, 59, 999, 0.0},    // Greenwich, day's last millisecond
        {2099, 1, 1, 0, 0, 0, 0, -179.99},      // just short of the date line, both ways
        {2040, 9, 15, 12, 0, 0, 500, 179.99},
        {2030, 5, 5, 3, 3, 3, 0, 24.9},
    };
    for (const Case& c : cases) {
        const double gast = erfa_gast_hours(c.y, c.mo, c.d, c.h, c.mi, c.s + c.milli / 1000.0);
        double lst = gast + c.longitude / 15;
        lst -= 24 * std::floor(lst / 24);
        const double jd = julian_date_of(at(c.y, c.mo, c.d, c.h, c.mi, c.s, c.milli));
        // To a thousandth of an arcsecond of longitude.
        EXPECT_NEAR(longitude_from_lst(lst, jd), c.longitude, 3e-7) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_NEAR(greenwich_apparent_sidereal_hours(jd), gast, 2e-8) << c.y << "-" << c.mo << "-" << c.d;
        // Back again: the sidereal time of the longitude.
        EXPECT_NEAR(std::remainder(lst_from_longitude(c.longitude, jd) - lst, 24.0), 0, 2e-8);
    }
}

TEST(TimeScales, ASecondOfUtcIsFifteenArcsecondsOfLongitude) {
    const double jd = julian_date_of(at(2027, 3, 1, 22, 0, 0, 0));
    const double lst = lst_from_longitude(10, jd);
    // The same sidereal time one second of the PC's clock later: the frame
    // seems to lie 1.0027 sidereal seconds (15.04") further west.
    EXPECT_NEAR((longitude_from_lst(lst, jd + 1.0 / 86400) - 10) * 3600, -15.041, 0.001);
}

TEST(TimeScales, UnixSecondsOfACalendarRecord) {
    EXPECT_DOUBLE_EQ(unix_seconds_of(at(1970, 1, 1, 0, 0, 0, 0)), 0);
    EXPECT_DOUBLE_EQ(unix_seconds_of(at(2027, 1, 1, 21, 0, 0, 500)), 1798761600.0 + 3600 * 21 + 0.5);
    EXPECT_DOUBLE_EQ(julian_date_of(at(2000, 1, 1, 12, 0, 0, 0)), 2451545.0);
}

TEST(LstClock, AnExactSetKeepsItsMilliseconds) {
    struct Case {
        double hours, reads;
    } cases[] = {{6.123456789, 6.123456789}, {25.5, 1.5}, {-0.25, 23.75}, {NAN, 0}};
    for (const Case& c : cases) {
        Harness h(false);
        set_clock_to_lst_exact(c.hours);
        EXPECT_NEAR(clock_lst_exact(h.frame), c.reads, 1e-9) << c.hours;
        h.clock.advance(3600);
        EXPECT_NEAR(clock_lst_exact(h.frame), std::fmod(c.reads + SIDEREAL_RATE, 24), 1e-9) << c.hours;
    }
}

// The clock's time of day across two leap seconds, a day with none and dates
// past the table's end (ERFA's status +1: a warning, its last value used).
// TT - UTC steps at 0h UTC, where the clock's day that ends in the leap
// second gives way to the next.
TEST(TimeScales, TtMinusUtcFollowsErfasLeapSeconds) {
    struct Case {
        int y, mo, d, h, mi, s, milli;
        double tt_minus_utc;
        bool past_table;  // past the end of any liberfa's table there is
    } cases[] = {
        {2015, 6, 30, 23, 59, 59, 999, 67.184, false},
        {2015, 7, 1, 0, 0, 0, 0, 68.184, false},
        {2016, 12, 31, 0, 0, 0, 0, 68.184, false},  // the leap second's day
        {2016, 12, 31, 12, 0, 0, 0, 68.184, false},
        {2016, 12, 31, 23, 59, 59, 0, 68.184, false},
        {2016, 12, 31, 23, 59, 59, 999, 68.184, false},
        {2017, 1, 1, 0, 0, 0, 0, 69.184, false},
        {2017, 1, 1, 0, 0, 0, 1, 69.184, false},
        {2026, 12, 25, 21, 0, 0, 0, 69.184, false},
        // The table's last value, 69.184 s while no leap second follows 2016's.
        {2027, 1, 1, 0, 0, 0, 0, 69.184, false},
        {2027, 3, 1, 22, 15, 3, 250, 69.184, false},
        {2100, 12, 31, 23, 59, 59, 0, 69.184, true},
    };
    for (const Case& c : cases) {
        const double jd = julian_date_of(at(c.y, c.mo, c.d, c.h, c.mi, c.s, c.milli));
        const TtDate tt = tt_of_utc(jd);
        const std::string when = std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d) + " " +
                                 std::to_string(c.h) + ":" + std::to_string(c.mi) + ":" + std::to_string(c.s) + "." +
                                 std::to_string(c.milli);
        EXPECT_NEAR(tt.tt_minus_utc_s, c.tt_minus_utc, 1e-6) << when;
        EXPECT_NEAR(tt.tt_minus_utc_s, erfa_tt_minus_utc(c.y, c.mo, c.d, c.h, c.mi, c.s + c.milli / 1000.0), 1e-4)
            << when;
        // The two parts: the UTC day's start, then the rest with TT - UTC.
        EXPECT_EQ(tt.jd1 - std::floor(tt.jd1), 0.5) << when;
        EXPECT_NEAR((tt.jd1 + tt.jd2 - jd) * 86400, c.tt_minus_utc, 1e-4) << when;
        EXPECT_NE(tt.table, LeapTable::unplaced) << when;
        if (c.past_table) {
            EXPECT_EQ(tt.table, LeapTable::dubious) << when;
        } else if (c.y <= 2026) {
            EXPECT_EQ(tt.table, LeapTable::listed) << when;  // every liberfa since 2.0 lists it
        }
    }
    // Debian 12's liberfa lists no year after 2026: 2027 on is "dubious", and
    // is taken all the same.
    double dat;
    if (eraDat(2027, 1, 1, 0, &dat) == 1) {
        EXPECT_EQ(tt_of_utc(julian_date_of(at(2027, 1, 1, 0, 0, 0, 0))).table, LeapTable::dubious);
    }
}

// A date ERFA cannot place (its negative status) takes the table's last
// TT - UTC and says so; it never stops the program, and the sidereal time
// and longitude of it are numbers or NaN, nothing worse.
TEST(TimeScales, ADateErfaCannotPlaceTakesTheTablesLastValue) {
    const double last = tt_of_utc(julian_date_of(at(2100, 12, 31, 0, 0, 0, 0))).tt_minus_utc_s;
    struct Case {
        double jd;
        bool tt_finite;
    } cases[] = {{-1e6, true}, {-68570, true}, {2e9, true}, {1e300, true}, {NAN, false}, {INFINITY, false}};
    for (const Case& c : cases) {
        const TtDate tt = tt_of_utc(c.jd);
        EXPECT_EQ(tt.table, LeapTable::unplaced) << c.jd;
        EXPECT_EQ(tt.tt_minus_utc_s, last) << c.jd;
        EXPECT_EQ(std::isfinite(tt.jd1 + tt.jd2), c.tt_finite) << c.jd;
        const double g = greenwich_apparent_sidereal_hours(c.jd);
        if (c.tt_finite && std::fabs(c.jd) < 1e7) {
            EXPECT_GE(g, 0) << c.jd;
            EXPECT_LE(g, 24) << c.jd;
        }
        (void)longitude_from_lst(12, c.jd);
        (void)lst_from_longitude(10, c.jd);
    }
    EXPECT_NEAR(last, 69.184, 1e-6);  // the table as it stands: 37 leap seconds
}

// The longitude and the local sidereal time each give the other back, with
// the sidereal time near 0 and 24 hours and the longitude near the date line,
// at moments spread over a day (Greenwich's sidereal time all round).
TEST(TimeScales, LongitudeAndSiderealTimeRoundTripAcrossMidnight) {
    const double lsts[] = {0, 1e-9, 1e-6, 0.01, 12, 23.99, 24 - 1e-6, 24 - 1e-9};
    const double longitudes[] = {-180 + 1e-9, -179.9999, -0.0001, 0, 0.0001, 179.9999, 180};
    const double start = julian_date_of(at(2027, 3, 1, 0, 0, 0, 0));
    for (int k = 0; k < 12; ++k) {
        const double jd = start + k / 12.0 + 0.0137;
        for (double lst : lsts) {
            const double lon = longitude_from_lst(lst, jd);
            EXPECT_GT(lon, -180) << lst << " " << k;
            EXPECT_LE(lon, 180) << lst << " " << k;
            const double back = lst_from_longitude(lon, jd);
            EXPECT_GE(back, 0) << lst << " " << k;
            EXPECT_LT(back, 24) << lst << " " << k;
            EXPECT_NEAR(std::remainder(back - lst, 24.0), 0, 1e-9) << lst << " " << k;
        }
        for (double lon : longitudes) {
            const double lst = lst_from_longitude(lon, jd);
            EXPECT_GE(lst, 0) << lon << " " << k;
            EXPECT_LT(lst, 24) << lon << " " << k;
            const double back = longitude_from_lst(lst, jd);
            EXPECT_GT(back, -180) << lon << " " << k;
            EXPECT_LE(back, 180) << lon << " " << k;
            EXPECT_NEAR(std::remainder(back - lon, 360.0), 0, 1e-8) << lon << " " << k;
        }
    }
}

// Since the 2017 leap second the shared time scales give what the road
// (TT as UTC + 69.184 s, split at noon) and the link (its own Greenwich
// sidereal time) each worked out themselves: the apparent place's frame,
// the sidereal time and the longitude, and the clock's Julian date (which the
// road took from the FILETIME count).
TEST(TimeScales, AgreeWithWhatTheRoadAndTheLinkWorkedOutBefore) {
    Harness h(false);
    SkySettings s;
    s.refraction = false;
    const double unix_dates[] = {
        1577836800.0 + 0.3 * 86400,        // 2020-01-01 07:12 UTC
        1798232400.0,                      // 2026-12-25 21:00 UTC
        1803939303.25,                     // 2027-03-01 22:15:03.25 UTC
        2226657600.5,                      // 2040-07-23 12:00:00.5 UTC
        4102444799.0,                      // 2099-12-31 23:59:59 UTC
    };
    for (double u : unix_dates) {
        h.clock.utc_seconds = u;
        // The clock's Julian date as the road had it from the FILETIME count
        // (1601-01-01 is 2305813.5), to the bit: a last bit that differs moves
        // the benches' figures where a fit is ill-conditioned.
        const double old_clock_jd =
            2305813.5 + static_cast<double>(filetime_from_systemtime(clock_utc_now())) / 864e9;
        const double jd = clock_julian_date();
        EXPECT_EQ(jd, old_clock_jd) << u;
        EXPECT_NEAR((julian_date_of(clock_utc_now()) - jd) * 86400, 0, 1e-4) << u;
        EXPECT_NEAR((jd - julian_date_from_unix(u)) * 86400, 0, 1e-3) << u;  // the clock keeps milliseconds

        // The road's frame of the date.
        const SkyFrame f = sky_frame(jd, s);
        ASSERT_TRUE(f.apparent) << u;
        const double whole = std::floor(jd);
        eraASTROM old;
        double old_eo;
        eraApci13(whole, jd - whole + OLD_TT_MINUS_UTC_DAYS, &old, &old_eo);
        EXPECT_NEAR(f.eo_rad, old_eo, 1e-15) << u;
        EXPECT_NEAR(f.astrom.pmt, old.pmt, 1e-12) << u;
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(f.astrom.eb[i], old.eb[i], 1e-13) << u;
            EXPECT_NEAR(f.astrom.v[i], old.v[i], 1e-15) << u;
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(f.astrom.bpn[i][j], old.bpn[i][j], 1e-15) << u;
        }

        // The link's longitude and the sidereal time behind it.
        const double gast_h = old_gast_rad(jd) * 12 / ERFA_DPI;
        EXPECT_NEAR(std::remainder(greenwich_apparent_sidereal_hours(jd) - gast_h, 24.0) * 3600, 0, 1e-6) << u;
        for (double lst : {0.5, 7.25, 23.9}) {
            const double old_lon = std::remainder(lst * 15.0 - old_gast_rad(jd) * ERFA_DR2D, 360.0);
            EXPECT_NEAR(std::remainder(longitude_from_lst(lst, jd) - old_lon, 360.0) * 3600, 0, 1e-5) << u;
        }
    }
}

TEST(TimeScales, LongitudeFromSiderealTime) {
    double jd = julian_date_from_unix(1798848000.0);
    // Greenwich mean sidereal time at 0h UT by the usual linear formula.
    double gmst = std::fmod(6.697374558 + 0.06570982441908 * (jd - 2451545.0), 24.0);
    EXPECT_NEAR(longitude_from_lst(gmst + 1, jd), 15, 0.01);
    EXPECT_NEAR(longitude_from_lst(gmst - 8.15, jd), -122.25, 0.01);
    EXPECT_NEAR(longitude_from_lst(std::fmod(gmst + 12.5, 24.0), jd), -172.5, 0.01);
}
