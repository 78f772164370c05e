#include "align/reference_stars.h"

#include "drive/pan.h"
#include "shell/keyboard.h"
#include "shell/mount_state.h"
#include "shell/screen.h"
#include "sky/sexagesimal.h"

const ReferenceStar REFERENCE_STARS[20] = {
    {" 1   Sirius      Canis Major     -1.46(dbl)   6 45  -16 43", 6.752, -16.72},
    {" 2   Canopus     Carina          -0.72        6 24  -52 42", 6.399, -52.7},
    {" 3   Rigil Kent  Centaurus       -0.27       14 40  -60 50", 14.67, -60.83},
    {" 4   Arcturus    Bootes          -0.04       14 16  +19 11", 14.261, 19.18},
    {" 5   Vega        Lyra            +0.03       18 37  +38 47", 18.616, 38.78},
    {" 6   Capella     Auriga          +0.08        5 17  +46 00", 5.278, 46.0},
    {" 7   Rigel       Orion           +0.12        5 15  - 8 12", 5.242, -8.2},
    {" 8   Procyon     Canis Minor     +0.38        7 39  + 5 14", 7.655, 5.23},
    {" 9   Archernar   Eridanus        +0.46        1 38  -57 14", 1.629, -57.24},
    {"10   Betelgeuse  Orion           +0.50(var)   5 55  + 7 24", 5.919, 7.41},
    {"11   Hadar       Centaurus       +0.61       14 04  -60 22", 14.07, -60.37},
    {"12   Altair      Aquila          +0.77       19 51  + 8 52", 19.846, 8.87},
    {"13   Aldebaran   Taurus          +0.85(var)   4 36  +16 31", 4.599, 16.51},
    {"14   Antares     Scorpius        +0.96(var)  16 29  -26 26", 16.49, -26.42},
    {"15   Spica       Virgo           +0.98       13 25  -11 10", 13.42, -11.16},
    {"16   Pollux      Gemini          +1.14        7 45  +28.02", 7.75, 28.03},
    {"17   Fomalhaut   Piscis Austri.  +1.16       22 58  -29 37", 22.961, -29.62},
    {"18   Deneb       Cygnus          +1.25       20 41  +45 17", 20.69, 45.28},
    {"19   Mimosa      Crux            +1.25       12 47  -59 41", 12.78, -59.68},
    {"20   Regulus     Leo             +1.35       10 08  +11 58", 10.139, 11.97},
};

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
        ms.ra_hours = REFERENCE_STARS[entry - 1].ra_hours;
        ms.dec_deg = REFERENCE_STARS[entry - 1].dec_deg;
    } else {
        ms.ra_hours = enter_sexagesimal("Enter Ra (H,M):");
        ms.dec_deg = enter_sexagesimal("Enter Dec(H,M):");
    }
    draw_screen();
    cprint("\nUsing cursor keys, move to reference star then center it.\n");
    start_pan();
    return entry;
}
