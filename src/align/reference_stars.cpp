#include "align/reference_stars.h"

#include <cmath>

#include "drive/pan.h"
#include "shell/keyboard.h"
#include "shell/mount_state.h"
#include "shell/screen.h"
#include "sky/sexagesimal.h"

// Positions J2000 at epoch 2000 and proper motions from the Hipparcos-based
// star data of kstars-data (tools/catalog-facts/reference-stars.csv, made by
// tools/make_star_data; a test holds the two together). The printed rows
// give the same places to the minute.
const ReferenceStar REFERENCE_STARS[20] = {
    {" 1   Sirius      Canis Major     -1.46(dbl)   6 45  -16 43", 6.752569, -16.71314, -546.0, -1223.1},
    {" 2   Canopus     Carina          -0.72        6 24  -52 42", 6.399192, -52.69572, 17.5, 28.4},
    {" 3   Rigil Kent  Centaurus       -0.27       14 40  -60 50", 14.661361, -60.83515, -3678.2, 481.8},
    {" 4   Arcturus    Bootes          -0.04       14 16  +19 11", 14.261208, 19.18727, -1096.7, -1996.5},
    {" 5   Vega        Lyra            +0.03       18 37  +38 47", 18.615607, 38.78299, 201.0, 287.5},
    {" 6   Capella     Auriga          +0.08        5 17  +46 00", 5.278138, 45.99903, 75.5, -427.1},
    {" 7   Rigel       Orion           +0.12        5 15  - 8 12", 5.242298, -8.20164, -1.9, -1.9},
    {" 8   Procyon     Canis Minor     +0.38        7 39  + 5 14", 7.655149, 5.22751, -716.6, -1034.6},
    {" 9   Archernar   Eridanus        +0.46        1 38  -57 14", 1.628542, -57.23666, 85.3, -36.8},
    {"10   Betelgeuse  Orion           +0.50(var)   5 55  + 7 24", 5.919525, 7.40704, 28.1, 10.1},
    {"11   Hadar       Centaurus       +0.61       14 04  -60 22", 14.063734, -60.37298, -37.0, -30.5},
    {"12   Altair      Aquila          +0.77       19 51  + 8 52", 19.846301, 8.86738, 537.6, 388.0},
    {"13   Aldebaran   Taurus          +0.85(var)   4 36  +16 31", 4.598667, 16.50976, 65.2, -189.5},
    {"14   Antares     Scorpius        +0.96(var)  16 29  -26 26", 16.490130, -26.43195, -13.0, -23.9},
    {"15   Spica       Virgo           +0.98       13 25  -11 10", 13.419890, -11.16124, -47.2, -31.6},
    {"16   Pollux      Gemini          +1.14        7 45  +28.02", 7.755379, 28.02631, -636.0, -34.1},
    {"17   Fomalhaut   Piscis Austri.  +1.16       22 58  -29 37", 22.960785, -29.62184, 333.9, -161.8},
    {"18   Deneb       Cygnus          +1.25       20 41  +45 17", 20.690532, 45.28033, -0.1, 1.6},
    {"19   Mimosa      Crux            +1.25       12 47  -59 41", 12.795366, -59.68873, -44.5, -11.8},
    {"20   Regulus     Leo             +1.35       10 08  +11 58", 10.139572, 11.96719, -246.7, 6.6},
};

void reference_star_position(const ReferenceStar& s, const SkyFrame& f, double& ra_hours, double& dec_deg) {
    ra_hours = s.ra_hours;
    dec_deg = s.dec_deg;
    if (!f.proper_motion) return;
    // Julian years since J2000.0; over a century the motion stays straight
    // to far better than an arcsecond for these stars.
    const double years = (f.jd_utc - 2451545.0) / 365.25;
    const double mas_to_deg = 1.0 / 3.6e6;
    const double c = std::cos(s.dec_deg * 3.14159265358979323846 / 180);
    dec_deg = s.dec_deg + s.pm_dec_mas_yr * mas_to_deg * years;
    ra_hours = s.ra_hours + s.pm_ra_cosdec_mas_yr * mas_to_deg / c * years / 15;
}

namespace {
void print_table() {
    cprint("ref  Star name   Constellation   Magnitude     Ra    Dec\n");
    cprint("___  _________   _____________   __________  _h__m  __d__m\n");
    for (const ReferenceStar& s : REFERENCE_STARS) cprint("%s\n", s.row);
    cprint("21   Other ref obj - have epoch 2000 coordinates ready\n");
    cprint("Select reference star, no selection=main menu: ");
}
}  // namespace

int select_reference_star() {
    clear_screen();
    print_table();
    int entry = 0;
    if (read_int(entry) < 1) return 0;
    for (;;) {
        ms.is_aligned = 0;
        if (entry >= 1 && entry <= 21) break;
        clear_screen();
        print_table();
        if (read_int(entry) < 1) return 0;
    }
    if (entry <= 20) {
        reference_star_position(REFERENCE_STARS[entry - 1], current_sky_frame(), ms.ra_hours, ms.dec_deg);
    } else {
        ms.ra_hours = enter_sexagesimal("Enter Ra (H,M):");
        ms.dec_deg = enter_sexagesimal("Enter Dec(H,M):");
    }
    draw_screen();
    cprint("\nUsing cursor keys, move to reference star then center it.\n");
    start_pan();
    return entry;
}
