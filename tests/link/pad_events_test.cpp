// The page's keys at the main thread: read by the dialogue that is up as
// its own keys (counted in a pan, the nudge at the aligned main menu), and
// the page told what the console shows.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "align/catalog.h"
#include "align/tracking.h"
#include "drive/pan.h"
#include "link/pad_events.h"
#include "link/pad_server.h"
#include "shell/event_loop.h"
#include "shell/main_loop.h"
#include "state/pad_feed.h"
#include "platform/virtual_console.h"
#include "screen/screen.h"
#include "sky/lst_clock.h"
#include "sky/pointing.h"
#include "support/harness.h"
#include "support/temp_dir.h"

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

namespace {
// Aligned at latitude 40 with the sidereal clock at 17.3 hours (Lyra high
// in the east), 0.01 degree a step, the shipped catalogs loaded.
void aligned_here(Harness& h) {
    std::vector<std::string> problems;
    load_catalogs(VANTORIX_CATALOG_DIR, problems);
    h.cal.DSA = h.cal.DSAL = 0.01;
    h.cal.az_steps_per_rev = 36000;
    h.frame.latitude_deg = 40;
    set_clock_to_lst(17.3);
    h.frame.is_aligned = 1;
}


// The page's side of an ask: posted, and its reply (already given by the
// main loop when the test looks).
uint64_t ask(PadAsk::Kind kind, const std::string& text, size_t object = 0) {
    PadAsk a;
    a.kind = kind;
    a.text = text;
    a.object = object;
    EXPECT_TRUE(post_pad_ask(a));
    return a.serial;
}
// text, as it stands on a row from column from + 1 to the row's end.
std::string padded_to_80(const std::string& text, size_t from) { return text + std::string(80 - from - text.size(), ' '); }

PadReply reply_to(uint64_t serial) {
    PadReply r;
    EXPECT_TRUE(wait_pad_reply(serial, 0, r));
    return r;
}
}  // namespace

TEST(PadEvents, ThePagesSearchIsAnsweredAtTheMenuAndItsRowGoesAsTheConsolesChoice) {
    TempWorkDir dir;
    Harness h(false);
    PadKeys pad(h);
    set_pad_pages(1);
    aligned_here(h);
    // Asked before the menu is up: its first wait takes it.
    const uint64_t find = ask(PadAsk::Kind::find, "ring");
    PadReply listed;
    std::string after_find, after_goto, after_its_time;
    double off = 99;
    h.con.call([&] {
        listed = reply_to(find);
        after_find = h.con.row(PAD_NOTE_ROW);
        ASSERT_FALSE(listed.rows.empty());
        ask(PadAsk::Kind::go, "", listed.rows[0].object);
    });
    h.con.idle(1);
    h.con.call([&] {
        after_goto = h.con.row(PAD_NOTE_ROW);
        off = counters_off_deg(h, 18.893058, 33.02858);
    });
    h.con.advance(PAD_NOTE_S + 1);
    h.con.idle(1);
    h.con.call([&] { after_its_time = h.con.row(PAD_NOTE_ROW); });
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);

    EXPECT_EQ(listed.status, 200);
    ASSERT_EQ(listed.rows.size(), 1u);
    const PadFound& row = listed.rows[0];
    EXPECT_EQ(row.name, "Ring Nebula");
    EXPECT_EQ(row.numbers, "M57 NGC6720");
    EXPECT_EQ(row.type, "Planetary nebula");
    EXPECT_EQ(row.mag, "8.8");
    EXPECT_EQ(row.where, "70 E");
    EXPECT_EQ(listed.more, 0u);
    // The console stayed at its menu for the search; the goto went as the
    // console's own: M57 on the panel, the counters on it, tracking it.
    EXPECT_EQ(h.con.transcript.find("Found for"), std::string::npos);
    const size_t from_pad = h.con.transcript.find("\fGoto from the hand pad: M57 Ring Nebula");
    ASSERT_NE(from_pad, std::string::npos) << h.con.transcript;
    EXPECT_NE(h.con.transcript.find("\nSLEWING TELESCOPE", from_pad), std::string::npos);
    EXPECT_EQ(h.night.shown_object.catalog, "M");
    EXPECT_EQ(h.night.shown_object.number, 57);
    EXPECT_LT(off, 0.05);
    EXPECT_TRUE(tracking_is_on());
    // The console's line beside the panel's Pad field, until its time is up.
    EXPECT_EQ(after_find.substr(37), padded_to_80("Pad: 1  find 'ring': 1 found", 37));
    EXPECT_EQ(after_goto.substr(37), padded_to_80("Pad: 1  goto M57 Ring Nebula", 37));
    EXPECT_EQ(after_its_time.substr(37), padded_to_80("Pad: 1", 37));
}

TEST(PadEvents, NoMatchAndARowNoListGaveMoveNothingAndOpenNoDialogue) {
    TempWorkDir dir;
    Harness h(true);
    PadKeys pad(h);
    aligned_here(h);
    const uint64_t none = ask(PadAsk::Kind::find, "xqzvkw");
    PadReply no_match, not_listed;
    uint64_t go = 0;
    h.con.call([&] {
        no_match = reply_to(none);
        go = ask(PadAsk::Kind::go, "", 0);
    });
    h.con.idle(1);
    h.con.call([&] { not_listed = reply_to(go); });
    h.con.keys({'5', 'y'});
    main_loop(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(no_match.status, 404);
    EXPECT_EQ(no_match.message, "Nothing is named 'xqzvkw'.");
    EXPECT_TRUE(no_match.rows.empty());
    EXPECT_EQ(not_listed.status, 409);
    EXPECT_EQ(h.con.transcript.find("Nothing is named"), std::string::npos);  // no "Hit ret." at the console
    EXPECT_EQ(h.take_codes(), seq({}));
    EXPECT_EQ(h.axes.alt_steps, 0);
    EXPECT_EQ(h.axes.az_steps, 0);
}

TEST(PadEvents, ThePagesGotoMeetsTheConsolesQuestionsAndGuards) {
    struct Case {
        const char* what;
        const char* horizon;  // HORIZON.TXT, or none
        const char* find;
        const char* told;     // on the console, answered by the page's Enter
    } cases[] = {
        {"trees 80 degrees high all round", "0 80\n180 80\n", "ring", "Slew anyway? (y/n)"},
        {"the Sun from the search", nullptr, "sun", "No goto: that is within 15 degrees of the Sun"},
        {"below the horizon", nullptr, "canopus", "Target below horizon - Hit ret."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempWorkDir dir;
        if (c.horizon) std::ofstream("HORIZON.TXT") << c.horizon;
        Harness h(false);
        PadKeys pad(h);
        aligned_here(h);
        const uint64_t find = ask(PadAsk::Kind::find, c.find);
        h.con.call([&] {
            const PadReply r = reply_to(find);
            ASSERT_FALSE(r.rows.empty());
            ask(PadAsk::Kind::go, "", r.rows[0].object);
            post_pad_key(RETURN_KEY);  // the page's Enter: it answers, but never yes
        });
        h.con.idle(1);
        h.con.keys({'5', 'y'});
        main_loop(h.cal, h.axes, h.frame, h.night);
        EXPECT_NE(h.con.transcript.find(c.told), std::string::npos) << h.con.transcript;
        EXPECT_EQ(h.axes.alt_steps, 0);
        EXPECT_EQ(h.axes.az_steps, 0);
    }
}

namespace {
// The screens of a night at the console, as each key read finds them;
// with the page's line, asked to stand at every read.
const std::string LONG_NOTE = "goto NGC7000 North America Nebula and so on";
std::vector<ScreenModel> screens_of(const std::function<void(VirtualConsole&)>& script, bool note,
                                    std::string* transcript = nullptr) {
    TempWorkDir dir;
    Harness h(true);
    aligned_here(h);
    show_pad_pages(1);
    struct Watch : InputWait {
        bool note;
        std::vector<ScreenModel> shots;
        int wait_key(int timeout_ms, bool) override {
            if (note) show_pad_note(LONG_NOTE);
            shots.push_back(console_save_screen());
            return console_next_key(timeout_ms);
        }
    } watch;
    watch.note = note;
    set_input_wait(&watch);
    script(h.con);
    h.con.end_input();
    try {
        main_loop(h.cal, h.axes, h.frame, h.night);
    } catch (const InputEnded&) {
    }
    set_input_wait(nullptr);
    show_pad_note("");
    show_pad_pages(-1);
    if (transcript) *transcript = h.con.transcript;
    return watch.shots;
}
}  // namespace

// On every screen of the night the line for what the page did either stands
// whole in its room on row 24, where the screen without it is blank, or is
// not there at all: it covers no text, and no text covers part of it.
TEST(PadEvents, ThePagesLineOnTheConsoleMeetsNoTextOnAnyScreen) {
    const auto night = [](VirtualConsole& con) {
        con.keys({'1', '3', 'i', RETURN_KEY});            // the calibrations menu, the backlash's swing
        con.keys({'2', 'x'});                             // the alignment: its page, the star table
        con.line("5");
        con.keys({UP_KEY, F1_KEY});                       // centring the first star
        con.line("4");
        con.keys({RIGHT_KEY, F1_KEY});                    // the second
        con.line("");                                     // the fit, "Hit Ret to commence tracking."
        con.key('a');                                     // the model's screen
        con.line("m");
        con.line("");
        con.line("0");
        con.key('3');                                     // the slew menu, the Moon and the planets
        con.line("5");
        con.line("9");
        con.key('/');                                     // the search, its list
        con.line("ring");
        con.key(F1_KEY);
        con.keys({'o', F1_KEY});                          // the tour
        con.key('m');                                     // a direct goto, the flying align's offer
        con.line("57");
        con.key(F1_KEY);
        con.line("");
        con.keys({'4', UP_KEY, F1_KEY});                  // the manual pan
        con.keys({'5', 'n'});                             // the quit question
        con.keys({'1', '2'});                             // the altitude's encoding run
        con.line("1");
        con.keys({F1_KEY, F1_KEY, F1_KEY});
        con.line("");
    };
    std::string transcript;
    const std::vector<ScreenModel> plain = screens_of(night, false, &transcript);
    const std::vector<ScreenModel> noted = screens_of(night, true);
    for (const char* screen : {"CALIBRATIONS", "Current Backlash Steps", "2-STAR ALIGN", "Select reference star",
                               "Hit Ret to commence tracking.", "ADD A STAR TO THE POINTING MODEL", "Slew to Coordinate",
                               "Moon and planets", "Found for 'ring'", "TONIGHT'S TOUR", "Direct Goto",
                               "Manual Pan", "Quit program", "Altitude"})
        EXPECT_NE(transcript.find(screen), std::string::npos) << screen;
    ASSERT_EQ(plain.size(), noted.size());
    int beside = 0, alone = 0;  // reads where it stood beside the panel's field, and without the panel
    for (size_t i = 0; i < plain.size(); ++i) {
        const ScreenModel& a = plain[i];
        const ScreenModel& b = noted[i];
        SCOPED_TRACE("read " + std::to_string(i) + ":\n" + [&] {
            std::string s;
            for (int r = 1; r <= ScreenModel::ROWS; ++r) s += a.line(r) + "\n";
            return s;
        }());
        EXPECT_EQ(a.row(), b.row());
        EXPECT_EQ(a.col(), b.col());
        for (int r = 1; r < PAD_NOTE_ROW; ++r) EXPECT_EQ(a.line(r), b.line(r)) << "row " << r;
        const std::string& pa = a.line(PAD_NOTE_ROW);
        const std::string& pb = b.line(PAD_NOTE_ROW);
        if (pa == pb) continue;
        // Drawn: beside the panel's field, or alone from its column.
        const size_t col = pb.compare(45, 34, LONG_NOTE.substr(0, 34)) == 0 ? 45 : 37;
        const std::string shown = col == 45 ? LONG_NOTE.substr(0, 34) : ("Pad: " + LONG_NOTE).substr(0, 42);
        EXPECT_EQ(pb.substr(col, shown.size()), shown);
        EXPECT_EQ(pa.substr(0, col), pb.substr(0, col));
        EXPECT_EQ(pa.substr(col, 79 - col), std::string(79 - col, ' '));  // the room was blank
        EXPECT_EQ(pa[79], pb[79]);
        ++(col == 45 ? beside : alone);
    }
    EXPECT_GT(beside, 10);
    EXPECT_GT(alone, 5);
}
