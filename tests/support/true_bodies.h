// The true places of the Sun, the Moon and the planets for benchmarks,
// from liberfa alone (eraMoon98; eraPlan94 with light time and eraAb;
// eraPnm06a; the observer's WGS84 place at ERFA's sidereal time), never
// from the program's bodies code: topocentric apparent places of the date.
#pragma once

#include <erfa.h>
#include <erfam.h>

#include <cmath>

#include "sky/bodies.h"

// A body's topocentric apparent place of the date from liberfa alone.
inline void true_body_place(Body b, double jd_utc, double lat, double lon, double& ra_hours, double& dec_deg) {
    double u1 = std::floor(jd_utc - 0.5) + 0.5, u2 = jd_utc - u1, a1, a2, t1, t2;
    eraUtctai(u1, u2, &a1, &a2);
    eraTaitt(a1, a2, &t1, &t2);
    constexpr double C = 173.1446326846693;  // au a day
    double pvh[2][3], pvb[2][3], g[3];
    eraEpv00(t1, t2, pvh, pvb);
    if (b == Body::moon) {
        double pv[2][3];
        eraMoon98(t1, t2, pv);
        const double tau = eraPm(pv[0]) / C;
        for (int k = 0; k < 3; ++k) g[k] = pv[0][k] - tau * pv[1][k];
    } else {
        double p[3] = {0, 0, 0};
        if (b != Body::sun) {
            // eraPlan94's numbers: 3 is the Earth-Moon barycentre.
            const int n = b == Body::mercury ? 1 : b == Body::venus ? 2 : static_cast<int>(b) - static_cast<int>(Body::mars) + 4;
            double tau = 0;
            for (int i = 0; i < 3; ++i) {
                double pv[2][3];
                eraPlan94(t1, t2 - tau, n, pv);
                eraCp(pv[0], p);
                double d[3];
                eraPmp(p, pvh[0], d);
                tau = eraPm(d) / C;
            }
        }
        double d[3], u[3], v[3], ab[3];
        eraPmp(p, pvh[0], d);
        const double r = eraPm(d);
        eraSxp(1 / r, d, u);
        eraSxp(1 / C, pvb[1], v);
        eraAb(u, v, eraPm(pvh[0]), std::sqrt(1 - eraPm(v) * eraPm(v)), ab);
        eraSxp(r, ab, g);
    }
    double rnpb[3][3], date[3], itrs[3], obs[3];
    eraPnm06a(t1, t2, rnpb);
    eraRxp(rnpb, g, date);
    eraGd2gc(1, lon * ERFA_DD2R, lat * ERFA_DD2R, 0, itrs);
    const double gst = eraGst06a(u1, u2, t1, t2);
    obs[0] = (std::cos(gst) * itrs[0] - std::sin(gst) * itrs[1]) / ERFA_DAU;
    obs[1] = (std::sin(gst) * itrs[0] + std::cos(gst) * itrs[1]) / ERFA_DAU;
    obs[2] = itrs[2] / ERFA_DAU;
    double t[3], ra, dec;
    eraPmp(date, obs, t);
    eraC2s(t, &ra, &dec);
    ra_hours = eraAnp(ra) * 12 / ERFA_DPI;
    dec_deg = dec * ERFA_DR2D;
}

