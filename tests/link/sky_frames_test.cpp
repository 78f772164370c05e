// Coordinates of the date against J2000.
#include <gtest/gtest.h>

#include <cmath>

#include "protocols/sky_frames.h"
#include "sky/time_scales.h"

TEST(SkyFrames, PrecessionSinceJ2000) {
    // 2027-01-02 0h UTC, 27 years after J2000. The classical annual rates
    // (m = 3.075 s, n = 20.04") give the shift to within nutation and the
    // annual aberration of the apparent place (20.5" at most, 1.5 s of RA
    // at these declinations).
    DateFrame f = date_frame(julian_date_from_unix(1798848000.0));
    EXPECT_NEAR(f.jd_utc, 2461407.5, 1e-9);
    struct Case {
        double ra, dec;
    } cases[] = {{0, 0}, {6, 20}, {18, -60}, {23.99, 89}};
    for (const auto& c : cases) {
        double ra, dec;
        j2000_to_date(f, c.ra, c.dec, ra, dec);
        double a = c.ra * M_PI / 12, d = c.dec * M_PI / 180;
        if (std::fabs(c.dec) < 80) {
            double dra_s = 27 * (3.075 + 1.336 * std::sin(a) * std::tan(d));
            double ddec_arcsec = 27 * 20.04 * std::cos(a);
            EXPECT_NEAR((ra - c.ra) * 3600, dra_s, 3.5) << c.ra << " " << c.dec;
            EXPECT_NEAR((dec - c.dec) * 3600, ddec_arcsec, 36.0) << c.ra << " " << c.dec;
        }
        EXPECT_GE(ra, 0);
        EXPECT_LT(ra, 24);
        // Back to J2000 without loss.
        double ra2, dec2;
        date_to_j2000(f, ra, dec, ra2, dec2);
        double dra = std::remainder(ra2 - c.ra, 24.0);
        EXPECT_NEAR(dra * 15 * std::cos(d), 0, 1e-9) << c.ra;
        EXPECT_NEAR(dec2, c.dec, 1e-9) << c.dec;
    }
}
