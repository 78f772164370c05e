// The reference star table and the choice of a star.
#include <string>

#include "align/reference_stars.h"
#include "support/harness.h"

namespace {
size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

const char* const TABLE_HEAD =
    "ref  Star name   Constellation   Magnitude     Ra    Dec\n"
    "___  _________   _____________   __________  _h__m  __d__m\n";
const char* const TABLE_TAIL =
    "21   Other ref obj - have epoch 2000 coordinates ready\n"
    "Select reference star, no selection=main menu: ";
}  // namespace

TEST(ReferenceStars, TablePrintedAsOneText) {
    Harness h(false);
    h.con.line("5");
    h.con.key(F1_KEY);
    ASSERT_EQ(select_reference_star(), 5);

    std::string table = TABLE_HEAD;
    for (const ReferenceStar& s : REFERENCE_STARS) {
        EXPECT_EQ(std::string(s.row).size(), 58u) << s.row;
        table += s.row;
        table += "\n";
    }
    table += TABLE_TAIL;
    EXPECT_EQ(h.con.transcript.substr(0, table.size() + 1), "\f" + table);
    EXPECT_NE(table.find("16   Pollux      Gemini          +1.14        7 45  +28.02\n"), std::string::npos);
    // Then the main screen, the centring text and the pan's help.
    EXPECT_NE(h.con.transcript.find("\nUsing cursor keys, move to reference star then center it.\nF2 to change Pan size."),
              std::string::npos);
}

TEST(ReferenceStars, Choices) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // typed lines; a pan ended by F1 follows when a star is chosen
        int result;
        double ra, dec;
        int aligned_after;
        size_t tables;
    } cases[] = {
        {"Vega", {"5"}, 5, 18.616, 38.78, 0, 1},
        {"Pollux's loaded value", {"16"}, 16, 7.75, 28.03, 0, 1},
        {"own star", {"21", "6,45", "-16,43"}, 21, 6.75, -(16 + 43 / 60.0), 0, 1},
        {"out of range asks again", {"0", "22", "-3", "1"}, 1, 6.752, -16.72, 0, 4},
        {"blank lines are no answer", {"", "  ", "2"}, 2, 6.399, -52.7, 0, 1},
        {"no number: nothing changes", {"abc"}, 0, 1.5, 2.5, 1, 1},
        {"no number after a bad one: only the alignment is cleared", {"40", "x"}, 0, 1.5, 2.5, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(false);
        ms.is_aligned = 1;
        ms.ra_hours = 1.5;
        ms.dec_deg = 2.5;
        ms.alt_steps = 100;
        for (const std::string& l : c.lines) h.con.line(l);
        if (c.result) h.con.key(F1_KEY);
        EXPECT_EQ(select_reference_star(), c.result);
        EXPECT_EQ(h.con.pending(), 0u);
        EXPECT_DOUBLE_EQ(ms.ra_hours, c.ra);
        EXPECT_DOUBLE_EQ(ms.dec_deg, c.dec);
        EXPECT_EQ(ms.is_aligned, c.aligned_after);
        EXPECT_EQ(ms.alt_steps, 100);
        EXPECT_EQ(count(h.con.transcript, "Select reference star"), c.tables);
        EXPECT_EQ(count(h.con.transcript, "Using cursor keys"), c.result ? 1u : 0u);
    }
}

TEST(ReferenceStars, OwnStarPromptsFollowTheTable) {
    Harness h(false);
    h.con.line("21");
    h.con.line("6,45");
    h.con.line("-16,43");
    h.con.key(F1_KEY);
    select_reference_star();
    EXPECT_NE(h.con.transcript.find("main menu: 21\nEnter Ra (H,M):6,45\nEnter Dec(H,M):-16,43\n\f"),
              std::string::npos);
}

TEST(ReferenceStars, CentringPanFollowsTheTelescope) {
    Harness h;  // the simulated Steplink answers
    h.con.line("4");
    h.con.keys({UP_KEY, UP_KEY, RIGHT_KEY, F2_KEY, LEFT_KEY, F1_KEY});
    select_reference_star();
    EXPECT_EQ(ms.alt_steps, 512);
    EXPECT_EQ(ms.az_steps, 256 - 8);
    EXPECT_DOUBLE_EQ(ms.ra_hours, 14.261);  // not aligned: the pan leaves the star's position
}
