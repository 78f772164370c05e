#include "align/reference_stars.h"

#include <cmath>
#include <string>

#include "drive/pan.h"
#include "console/keyboard.h"
#include "state/mount_state.h"
#include "screen/screen.h"
#include "console/text_format.h"
#include "console/text_out.h"
#include "console/sexagesimal.h"
#include "sky/lst_clock.h"
#include "sky/site.h"
#include "sky/time_scales.h"

// Positions J2000 at epoch 2000 and proper motions from the Hipparcos-based
// star data of kstars-data, moved from the catalogue's epoch 1991.25 to
// 2000.0 with ERFA (tools/catalog-facts/reference-stars.csv, made by
// tools/make_star_data; a test holds the two together, another holds them
// to published epoch-2000 positions). The printed rows give the same places
// to the minute.
const ReferenceStar REFERENCE_STARS[20] = {
    {" 1   Sirius      Canis Major     -1.46(dbl)   6 45  -16 43", 6.752477, -16.71611, -546.0, -1223.1},
    {" 2   Canopus     Carina          -0.72        6 24  -52 42", 6.399197, -52.69565, 17.5, 28.4},
    {" 3   Rigil Kent  Centaurus       -0.27       14 40  -60 50", 14.660138, -60.83398, -3678.1, 482.8},
    {" 4   Arcturus    Bootes          -0.04       14 16  +19 11", 14.261020, 19.18242, -1096.7, -1996.5},
    {" 5   Vega        Lyra            +0.03       18 37  +38 47", 18.615649, 38.78369, 201.0, 287.5},
    {" 6   Capella     Auriga          +0.08        5 17  +46 00", 5.278156, 45.99799, 75.5, -427.1},
    {" 7   Rigel       Orion           +0.12        5 15  - 8 12", 5.242298, -8.20164, -1.9, -1.9},
    {" 8   Procyon     Canis Minor     +0.38        7 39  + 5 14", 7.655032, 5.22500, -716.6, -1034.6},
    {" 9   Archernar   Eridanus        +0.46        1 38  -57 14", 1.628568, -57.23675, 85.3, -36.8},
    {"10   Betelgeuse  Orion           +0.50(var)   5 55  + 7 24", 5.919530, 7.40706, 28.1, 10.1},
    {"11   Hadar       Centaurus       +0.61       14 04  -60 22", 14.063722, -60.37305, -37.0, -30.5},
    {"12   Altair      Aquila          +0.77       19 51  + 8 52", 19.846389, 8.86832, 537.6, 388.0},
    {"13   Aldebaran   Taurus          +0.85(var)   4 36  +16 31", 4.598678, 16.50930, 65.2, -189.5},
    {"14   Antares     Scorpius        +0.96(var)  16 29  -26 26", 16.490128, -26.43201, -13.0, -23.9},
    {"15   Spica       Virgo           +0.98       13 25  -11 10", 13.419882, -11.16132, -47.2, -31.6},
    {"16   Pollux      Gemini          +1.14        7 45  +28.02", 7.755262, 28.02623, -636.0, -34.1},
    {"17   Fomalhaut   Piscis Austri.  +1.16       22 58  -29 37", 22.960847, -29.62223, 333.9, -161.8},
    {"18   Deneb       Cygnus          +1.25       20 41  +45 17", 20.690532, 45.28033, -0.1, 1.6},
    {"19   Mimosa      Crux            +1.25       12 47  -59 41", 12.795352, -59.68876, -44.5, -11.8},
    {"20   Regulus     Leo             +1.35       10 08  +11 58", 10.139531, 11.96721, -246.7, 6.6},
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

std::optional<Body> planet_of_entry(int entry) {
    if (entry < FIRST_PLANET_ENTRY || entry > LAST_PLANET_ENTRY) return std::nullopt;
    return static_cast<Body>(static_cast<int>(Body::mercury) + entry - FIRST_PLANET_ENTRY);
}

void planet_place_now(const MountFrame& frame, Body b, double& ra_apparent, double& dec_apparent, double& ra_j2000,
                      double& dec_j2000) {
    const SkyFrame& f = current_sky_frame();
    const Site site = observer_site(frame, f.jd_utc, clock_lst_exact(frame));
    const BodyPlace p = body_place(b, f.jd_utc, site);
    ra_apparent = p.ra_hours;
    dec_apparent = p.dec_deg;
    apparent_to_j2000(f, p.ra_hours, p.dec_deg, ra_j2000, dec_j2000);
}

namespace {
// The planets for p: with a site known, those above the horizon now.
void print_planets(const MountFrame& frame) {
    const double jd = clock_julian_date();
    const Site site = observer_site(frame, jd, clock_lst_exact(frame));
    cprint("Planets for the alignment (the Moon is not one: its place needs the site):\n\n");
    int shown = 0;
    for (int e = FIRST_PLANET_ENTRY; e <= LAST_PLANET_ENTRY; ++e) {
        const Body b = *planet_of_entry(e);
        if (!sky_date_usable(jd)) break;
        if (site.known) {
            const double alt = body_altitude(b, jd, site);
            if (alt <= 0) continue;
            cprint("%d   %-8s  alt %2.0f\n", e, body_name(b), alt);
        } else {
            cprint("%d   %s\n", e, body_name(b));
        }
        ++shown;
    }
    if (!sky_date_usable(jd)) cprint("None: the PC's clock gives no date from 2020 to 2100.\n");
    else if (shown == 0) cprint("None is up now.\n");
    else if (!site.known) cprint("\n(No site is known yet: check that the one you choose is up.)\n");
    cprint("\nSelect a planet, no selection=star table: ");
}

bool is_p(const std::string& line) {
    const size_t a = line.find_first_not_of(' ');
    return a != std::string::npos && (line[a] == 'p' || line[a] == 'P') &&
           line.find_first_not_of(' ', a + 1) == std::string::npos;
}

// The selection: a number, or 0 for a line that holds none. As the prompt
// says, an empty selection (a bare Enter) is no selection too. A p shows
// the planets; their number (or none, back to the table) is the selection.
int read_selection_line(const MountFrame& frame, int& entry, bool& planet) {
    planet = false;
    const std::string line = read_text(MAX_LINE);
    if (!is_p(line)) return parse_int(line, entry);
    clear_screen();
    print_planets(frame);
    const std::string pick = read_text(MAX_LINE);
    int n = 0;
    if (parse_int(pick, n) == 1 && planet_of_entry(n) && sky_date_usable(clock_julian_date())) {
        entry = n;
        planet = true;
        return 1;
    }
    entry = -1;  // the table again
    return 1;
}
}  // namespace

StarChoice choose_reference_star(MountFrame& frame, Night& night, int chosen_first) {
    clear_screen();
    print_table();
    show_star_advice(frame, chosen_first);
    int entry = 0;
    bool planet = false;  // chosen from the planets' list (their numbers mean nothing at the table)
    if (read_selection_line(frame, entry, planet) < 1) return {};
    for (;;) {
        frame.is_aligned = 0;
        if ((entry >= 1 && entry <= 21) || planet) break;
        clear_screen();
        print_table();
        show_star_advice(frame, chosen_first);
        if (read_selection_line(frame, entry, planet) < 1) return {};
    }
    StarChoice c{entry};
    if (const std::optional<Body> b = planet_of_entry(entry)) {
        double ra, dec;
        planet_place_now(frame, *b, ra, dec, c.ra_hours, c.dec_deg);
        night.ra_hours = c.ra_hours;
        night.dec_deg = c.dec_deg;
    } else if (entry <= 20) {
        reference_star_position(REFERENCE_STARS[entry - 1], current_sky_frame(), c.ra_hours, c.dec_deg);
        night.ra_hours = c.ra_hours;
        night.dec_deg = c.dec_deg;
    } else {
        night.ra_hours = c.ra_hours = enter_sexagesimal("Enter Ra (H,M):");
        night.dec_deg = c.dec_deg = enter_sexagesimal("Enter Dec(H,M):");
    }
    return c;
}

void centre_reference_star(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night) {
    draw_screen(cal, axes, frame, night);
    cprint("\nUsing cursor keys, move to reference star then center it.\n");
    start_pan(cal, axes, frame, night, PanLimits::none);  // the counters give no altitude before the alignment
}

StarChoice select_reference_star(const Calibration& cal, Axes& axes, MountFrame& frame, Night& night,
                                 int chosen_first) {
    const StarChoice c = choose_reference_star(frame, night, chosen_first);
    if (c.entry != 0) centre_reference_star(cal, axes, frame, night);
    return c;
}

namespace {
constexpr double PI = 3.14159265358979323846, D2R = PI / 180;
// The pair's separation is best well beyond the least 45 degrees, but the
// slew to the second star lands off by up to twice a change of the
// tripod's tilt times the sine of half their difference in azimuth: each
// degree of azimuth between them beyond 75 costs as much as ten degrees of
// height away from the best, so such a pair is suggested only when every
// pair nearer in azimuth stands far worse.
constexpr double BEST_ALT_DEG = 35, BEST_APART_DEG = 60, MOST_AZ_APART_DEG = 75, AZ_EXCESS_WEIGHT = 10;

double apart_deg(const StarPlace& a, const StarPlace& b) {
    const double c = std::sin(a.alt_deg * D2R) * std::sin(b.alt_deg * D2R) +
                     std::cos(a.alt_deg * D2R) * std::cos(b.alt_deg * D2R) * std::cos((a.az_deg - b.az_deg) * D2R);
    return std::acos(c > 1 ? 1 : c < -1 ? -1 : c) / D2R;
}

double score(const StarPlace& a, const StarPlace& b) {
    const double az_apart = std::fabs(std::remainder(a.az_deg - b.az_deg, 360.0));
    return std::fabs(a.alt_deg - BEST_ALT_DEG) + std::fabs(b.alt_deg - BEST_ALT_DEG) +
           0.5 * std::fabs(apart_deg(a, b) - BEST_APART_DEG) +
           AZ_EXCESS_WEIGHT * std::fmax(0.0, az_apart - MOST_AZ_APART_DEG);
}
// Rows of the table on the screen: the header's two, then the stars.
constexpr int FIRST_STAR_ROW = 3, ADVICE_COL = 61;
}  // namespace

StarAdvice advise_stars(const SkyFrame& f, double lst_hours, double latitude_deg, int chosen_first) {
    StarAdvice a;
    for (int i = 0; i < 20; ++i) {
        double ra, dec;
        reference_star_position(REFERENCE_STARS[i], f, ra, dec);
        const Horizontal h = sky_to_mount(f, ra, dec, lst_hours, latitude_deg);
        StarPlace& p = a.place[i];
        p.alt_deg = h.alt_deg;
        p.az_deg = h.az_deg - 360 * std::floor(h.az_deg / 360);
        p.well_placed = p.alt_deg >= ADVICE_LOWEST_DEG && p.alt_deg <= ADVICE_HIGHEST_DEG;
    }
    const bool fixed = chosen_first >= 1 && chosen_first <= 20;
    double best = INFINITY;
    if (fixed) a.first = chosen_first;
    for (int i = 0; i < 20; ++i) {
        if (fixed && i != chosen_first - 1) continue;
        if (!fixed && !a.place[i].well_placed) continue;
        for (int j = 0; j < 20; ++j) {
            if (j == i || !a.place[j].well_placed || (!fixed && j < i)) continue;
            if (apart_deg(a.place[i], a.place[j]) < ADVICE_LEAST_APART_DEG) continue;
            const double s = score(a.place[i], a.place[j]);
            if (s < best) {
                best = s;
                a.first = i + 1;
                a.second = j + 1;
            }
        }
    }
    return a;
}

const char* compass_point(double az_deg) {
    static const char* const POINTS[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    const double a = az_deg - 360 * std::floor(az_deg / 360);
    return POINTS[static_cast<int>(std::floor(a / 45 + 0.5)) % 8];
}

std::string advice_cell(const StarAdvice& a, int entry) {
    if (entry < 1 || entry > 20) return {};
    const StarPlace& p = a.place[entry - 1];
    if (p.alt_deg < 0) return {};
    const char* mark = entry == a.first ? " 1st" : entry == a.second ? " 2nd" : "";
    return format_text("%2.0f %-2s %c%s", std::floor(p.alt_deg + 0.5), compass_point(p.az_deg),
                       p.well_placed ? '*' : ' ', mark);
}

void show_star_advice(const MountFrame& frame, int chosen_first) {
    if (!frame.site_known) return;
    const double jd = clock_julian_date();
    if (!sky_date_usable(jd)) return;
    const StarAdvice a = advise_stars(current_sky_frame(), lst_from_longitude(frame.site_longitude_deg, jd),
                                      frame.site_latitude_deg, chosen_first);
    int row, col;
    cursor_position(row, col);
    move_cursor(1, ADVICE_COL);
    cprint("Now: alt dir");
    move_cursor(2, ADVICE_COL);
    cprint("* 20-50 high");
    for (int e = 1; e <= 20; ++e) {
        const std::string cell = advice_cell(a, e);
        if (cell.empty()) continue;
        move_cursor(FIRST_STAR_ROW + e - 1, ADVICE_COL);
        cprint("%s", cell.c_str());
    }
    move_cursor(row, col);
}

