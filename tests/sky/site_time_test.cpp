// The site's longitude from a sidereal time and a UTC time, against ERFA's
// own Greenwich apparent sidereal time worked out here from the date.
#include <erfa.h>
#include <erfam.h>

#include <gtest/gtest.h>

#include <cmath>

#include "platform/calendar.h"
#include "sky/lst_clock.h"
#include "sky/site_time.h"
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
}  // namespace

TEST(SiteTime, LongitudeFromSiderealTimeAndUtcAgreesWithErfa) {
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

TEST(SiteTime, ASecondOfUtcIsFifteenArcsecondsOfLongitude) {
    const double jd = julian_date_of(at(2027, 3, 1, 22, 0, 0, 0));
    const double lst = lst_from_longitude(10, jd);
    // The same sidereal time one second of the PC's clock later: the frame
    // seems to lie 1.0027 sidereal seconds (15.04") further west.
    EXPECT_NEAR((longitude_from_lst(lst, jd + 1.0 / 86400) - 10) * 3600, -15.041, 0.001);
}

TEST(SiteTime, UnixSecondsOfACalendarRecord) {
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
        EXPECT_NEAR(clock_lst_exact(), c.reads, 1e-9) << c.hours;
        h.clock.advance(3600);
        EXPECT_NEAR(clock_lst_exact(), std::fmod(c.reads + SIDEREAL_RATE, 24), 1e-9) << c.hours;
    }
}
