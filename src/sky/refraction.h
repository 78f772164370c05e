// Atmospheric refraction: how far the air lifts a star above its geometric
// altitude. Pure functions of a model made once from the pressure and the
// temperature.
#pragma once

struct Refraction {
    bool on = false;        // off: the air is taken as absent
    double refa_rad = 0;    // ERFA's two-term constants (eraRefco)
    double refb_rad = 0;
    double low_scale = 1;   // Bennett's low-altitude formula, scaled to the air
};

// The model for visible light (0.55 micrometres) and 50 % humidity at a
// pressure and a temperature; no refraction for a pressure of 0 or less.
Refraction standard_refraction(double pressure_hpa, double temperature_c);

// The lift in degrees of a star seen at an observed altitude: ERFA's
// A tan z + B tan^3 z from 15 degrees up, Bennett's formula below 5, a
// smooth blend between (the two-term formula grows without bound at the
// horizon). Below the horizon the lift stays at the horizon's. 0 when off.
double refraction_deg(const Refraction& r, double observed_alt_deg);

// Geometric altitude to the altitude a star is seen at, and back.
double observed_altitude(const Refraction& r, double geometric_alt_deg);
double geometric_altitude(const Refraction& r, double observed_alt_deg);
