// The page's keys at the main thread: read by the dialogue that is up as
// its own keys (counted in a pan, the nudge at the aligned main menu), and
// the page told what the console shows.
#include <gtest/gtest.h>

#include "drive/pan.h"
#include "link/pad_server.h"
#include "shell/main_loop.h"
#include "state/pad_feed.h"
#include "support/harness.h"

namespace {
struct PadKeys {
    PadKeys() {
        reset_pad_feed();
        set_key_source(take_pad_event_key);
    }
    ~PadKeys() {
        set_key_source(nullptr);
        reset_pad_feed();
    }
};
}  // namespace

TEST(PadEvents, APanCountsThePagesKeysAsItsOwn) {
    Harness h(true);
    PadKeys pad;
    ms.DSA = ms.DSAL = 0.01;
    for (int k : {UP_KEY, F2_KEY, RIGHT_KEY, F1_KEY}) post_pad_key(k);
    cursor_key_pan(PanLimits::none);
    EXPECT_DOUBLE_EQ(ms.alt_steps, 256);
    EXPECT_DOUBLE_EQ(ms.az_steps, 8);
    EXPECT_EQ(h.take_codes(), seq({{2}, {5, 8}, {1}, {3, 9}, rep(3, 7)}));
    const PadView v = pad_view();
    EXPECT_EQ(v.screen, PadScreen::pan);
    EXPECT_EQ(v.prompt, "Hit F1 when done.");
    EXPECT_FALSE(v.coarse);
}

TEST(PadEvents, AtTheAlignedMainMenuADirectionIsTheNudge) {
    Harness h(true);
    PadKeys pad;
    ms.is_aligned = 1;
    post_pad_key(UP_KEY);
    h.con.keys({'5', 'y'});
    main_loop();
    EXPECT_EQ(h.take_codes(), seq({{1, 5}, rep(8, 20)}));
    EXPECT_DOUBLE_EQ(ms.alt_steps, 0);  // a nudge is not counted
}

TEST(PadEvents, ThePageSeesTheMainMenuAndItsPrompt) {
    for (bool aligned : {false, true}) {
        Harness h(false);
        PadKeys pad;
        ms.is_aligned = aligned;
        h.con.keys({'5', 'y'});
        PadScreen seen = PadScreen::other;
        std::string prompt;
        set_key_source([&](int& k) {
            const bool got = take_pad_event_key(k);
            if (pad_view().prompt.find("Enter Selection") != std::string::npos) {
                seen = pad_view().screen;
                prompt = pad_view().prompt;
            }
            return got;
        });
        main_loop();
        EXPECT_EQ(seen, aligned ? PadScreen::aligned_menu : PadScreen::main_menu);
        EXPECT_EQ(prompt, "Enter Selection (or cat# to slew):");
        EXPECT_EQ(pad_view().prompt, "Quit program - sure? (y/n)");
        EXPECT_EQ(pad_view().screen, PadScreen::other);
    }
}
