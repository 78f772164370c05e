// The page's keys at the main thread: read by the dialogue that is up as
// its own keys (counted in a pan, the nudge at the aligned main menu), and
// the page told what the console shows.
#include <gtest/gtest.h>

#include "drive/pan.h"
#include "link/pad_server.h"
#include "shell/event_loop.h"
#include "shell/main_loop.h"
#include "state/pad_feed.h"
#include "support/harness.h"

namespace {
// The program's wait, with the pad on: its keys come through it.
struct PadKeys {
    EventLoop loop{nullptr};
    explicit PadKeys(Harness& h) {
        reset_pad_feed();
        loop.hear_pad([&h](int& key) { return take_pad_event_key(h.axes, h.frame, h.night, key); });
        set_input_wait(&loop);
    }
    ~PadKeys() {
        set_input_wait(nullptr);
        reset_pad_feed();
    }
};
}  // namespace

TEST(PadEvents, APanCountsThePagesKeysAsItsOwn) {
    Harness h(true);
    PadKeys pad(h);
    h.cal.DSA = h.cal.DSAL = 0.01;
    for (int k : {UP_KEY, F2_KEY, RIGHT_KEY, F1_KEY}) post_pad_key(k);
    cursor_key_pan(h.cal, h.axes, h.frame, h.night, PanLimits::none);
    EXPECT_DOUBLE_EQ(h.axes.alt_steps, 256);
    EXPECT_DOUBLE_EQ(h.axes.az_steps, 8);
    EXPECT_EQ(h.take_codes(), seq({{2}, {5, 8}, {1}, {3, 9}, rep(3, 7)}));
    const PadView v = pad_view();
    EXPECT_EQ(v.screen, PadScreen::pan);
    EXPECT_EQ(v.prompt, "Hit F1 when done.");
    EXPECT_FALSE(v.coarse);
}

TEST(PadEvents, AtTheAlignedMainMenuADirectionIsTheNudge) {
    Harness h(true);
    PadKeys pad(h);
    h.frame.is_aligned = 1;
    post_pad_key(UP_KEY);
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.take_codes(), seq({{1, 5}, rep(8, 20)}));
    EXPECT_DOUBLE_EQ(h.axes.alt_steps, 0);  // a nudge is not counted
}

TEST(PadEvents, ThePageSeesTheMainMenuAndItsPrompt) {
    for (bool aligned : {false, true}) {
        Harness h(false);
        PadKeys pad(h);
        h.frame.is_aligned = aligned;
        PadScreen seen = PadScreen::other;
        std::string prompt;
        h.con.call([&] {
            // The menu waits for its key: the page has it.
            seen = pad_view().screen;
            prompt = pad_view().prompt;
        });
        h.con.keys({'5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night);
        EXPECT_EQ(seen, aligned ? PadScreen::aligned_menu : PadScreen::main_menu);
        EXPECT_EQ(prompt, "Enter Selection (or cat# to slew):");
        EXPECT_EQ(pad_view().prompt, "Quit program - sure? (y/n)");
        EXPECT_EQ(pad_view().screen, PadScreen::other);
    }
}
