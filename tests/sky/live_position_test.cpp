// What the network link is told of the telescope's position.
#include <cmath>

#include "sky/live_position.h"
#include "sky/lst_clock.h"
#include "state/position_feed.h"
#include "support/harness.h"

// The link runs the sidereal clock on from the snapshot's boot time, so the
// snapshot holds the clock's exact value at that time, not its reading to
// the whole second: the RA of every position the link reports rests on it.
TEST(LivePosition, TheLinksSiderealTimeIsTheClocksOwn) {
    Harness h(false);
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = 40;
    h.cal.DSAL = h.cal.DSA = 0.001;
    h.axes.alt_steps = 40000;
    h.axes.az_steps = 120000;
    for (double fraction : {0.1, 0.5, 0.9}) {
        set_clock_to_lst_exact(8 + (12.0 + fraction) / 3600);
        publish_position(h.cal, h.axes, h.frame, h.night);
        h.clock.advance(0.3);  // a client asks a moment later
        const PositionSnapshot s = position_snapshot();
        const double link_lst = s.lst_hours + (clock_boot_seconds() - s.boot_seconds) * s.lst_rate / 3600;
        EXPECT_NEAR((link_lst - clock_lst_exact(h.frame)) * 3600, 0, 1e-3) << fraction;
    }
}
