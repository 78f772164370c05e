// The screen frame: panel formats and field positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen.h"
#include "console/text_format.h"
#include "support/harness.h"

TEST(PanelFormat, HoursMinutes) {
    struct Case {
        double hours;
        const char* text;
    } cases[] = {{6.752, " 6, 45"}, {0, " 0,  0"}, {23.999, "23, 59"}, {12.5, "12, 30"}};
    for (const auto& c : cases) EXPECT_EQ(format_hours_minutes(c.hours), c.text) << c.hours;
}

TEST(PanelFormat, DeclinationRule) {
    struct Case {
        double deg;
        const char* text;
    } cases[] = {
        {-0.5, "  0,-30"},   {-16.72, "-16, 43"}, {45.5, "+45, 30"}, {0, "+0,  0"},
        {-0.995, "  0,-59"}, {-0.99, "  0,-59"},  {-1.0, "-1,  0"},  {89.999, "+89, 59"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_declination(c.deg), c.text) << c.deg;
}

TEST(StatusPanel, FieldsBeforeAlignment) {
    Harness h(false);
    set_text(h.cal.scope_name, "Lakes18");
    draw_screen(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.row(18).substr(37, 14), "Scope: Lakes18");
    // No latitude, RA or Dec before an alignment.
    EXPECT_EQ(h.con.row(19).substr(39, 41), "Lat:            Dec:                     ");
    EXPECT_EQ(h.con.row(18).substr(56, 24), "Ra:                     ");
    EXPECT_EQ(h.con.row(20).substr(55, 11), "Alt:   0.00");
    EXPECT_EQ(h.con.row(21).substr(39, 7), "Trk: Of");
    EXPECT_EQ(h.con.row(21).substr(56, 10), "Az:   0.00");
    EXPECT_EQ(h.con.row(22).substr(38, 12), "Port: Offlin");
    // The cursor is back below the banner.
    int r, c;
    h.con.get_cursor(r, c);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(c, 1);
}

TEST(StatusPanel, AlignedFieldsAndPort) {
    Harness h(true);
    h.axes.port_base = 0x378;
    h.frame.is_aligned = 1;
    h.frame.latitude_deg = 40.25;
    h.night.ra_hours = 6.752;
    h.night.dec_deg = -16.72;
    h.cal.DSAL = 0.01;
    h.axes.alt_steps = -1000;  // -10.00, six characters in a five-wide field
    draw_screen(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.row(19).substr(43, 9), "40.25    ");
    EXPECT_EQ(h.con.row(18).substr(61, 6), " 6, 45");
    EXPECT_EQ(h.con.row(19).substr(60, 7), "-16, 43");
    EXPECT_EQ(h.con.row(22).substr(44, 4), "0378");
    EXPECT_EQ(h.con.row(20).substr(61, 6), "-10.00");
    h.axes.alt_steps = 500;
    draw_alt_field(h.cal, h.axes);
    // The field is drawn at its full width: nothing of the wider value stays.
    EXPECT_EQ(h.con.row(20).substr(61, 7), " 5.00  ");
    // Past the zenith and back, in both fields.
    h.cal.DSA = 0.01;
    h.axes.alt_steps = 10051.6;
    h.axes.az_steps = -10000;
    draw_alt_field(h.cal, h.axes);
    draw_az_field(h.cal, h.axes);
    EXPECT_EQ(h.con.row(20).substr(61, 7), "100.52 ");
    EXPECT_EQ(h.con.row(21).substr(60, 7), "-100.00");
    h.axes.alt_steps = 7151.6;
    h.axes.az_steps = 500;
    draw_alt_field(h.cal, h.axes);
    draw_az_field(h.cal, h.axes);
    EXPECT_EQ(h.con.row(20).substr(61, 7), "71.52  ");  // no 6 left from 100.52
    EXPECT_EQ(h.con.row(21).substr(60, 7), "  5.00 ");
}

TEST(StatusPanel, LongScopeNameMeetsRaLabel) {
    Harness h(false);
    set_text(h.cal.scope_name, "ABCDEFGHIJKLMNOP");
    draw_screen(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.row(18).substr(44, 16), "ABCDEFGHIJKLRa:P");
}

TEST(CatalogPanel, NoObject) {
    Harness h(false);
    draw_screen(h.cal, h.axes, h.frame, h.night);
    show_main_menu(h.frame, h.night);
    EXPECT_EQ(h.con.row(17).substr(0, 5), "Cat: ");
    EXPECT_EQ(h.con.row(18).substr(0, 6), "Num:0 ");
    EXPECT_EQ(h.con.row(22).substr(0, 8), "Mag:0.0 ");
    EXPECT_EQ(h.con.row(24).substr(0, 25), "Ra :  0,  0   Dec: +0,  0");
    EXPECT_TRUE(h.con.shows("Enter Selection (or cat# to slew):"));
    int r, c;
    h.con.get_cursor(r, c);
    EXPECT_EQ(r, 13);
    EXPECT_EQ(c, 35);  // right after the selection prompt
}

TEST(Banner, RowsAndWidths) {
    Harness h(false);
    draw_screen(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.row(1), std::string(49, ' ') + std::string(31, '*'));
    EXPECT_EQ(h.con.row(2).substr(53, 20), "MERLAK  VANTORIX 5.4");
    EXPECT_EQ(h.con.row(3).substr(53, 24), "TELESCOPE CONTROL SYSTEM");
    EXPECT_EQ(h.con.row(5), h.con.row(1));
}

TEST(ScreenModel, TextRules) {
    Harness h(false);
    clear_screen();
    cprint("%s", std::string(85, 'x').c_str());  // wraps at column 80
    EXPECT_EQ(h.con.row(2).substr(0, 6), "xxxxx ");
    move_cursor(5, 10);
    cprint("abc");
    move_cursor(5, 1);
    cprint("Z\nY");  // the line break erases nothing
    EXPECT_EQ(h.con.row(5).substr(0, 12), "Z        abc");
    EXPECT_EQ(h.con.row(6).substr(0, 2), "Y ");
    move_cursor(24, 1);
    cprint("last\nscrolled");
    EXPECT_EQ(h.con.row(23).substr(0, 4), "last");
    EXPECT_EQ(h.con.row(24).substr(0, 8), "scrolled");
    EXPECT_EQ(h.con.row(1).substr(0, 5), "xxxxx");  // the first row scrolled off
}

TEST(StatusPanel, TrimStaysInItsField) {
    // A trim from a hand-edited settings file, too wide for the rest of row
    // 23, must not run on and scroll the screen.
    Harness h(false);
    h.cal.lst_trim = 2.5 / 3600;
    draw_screen(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.row(23).substr(54, 15), "Trim:  +2.5 s/h");
    h.cal.lst_trim = 1e300;
    draw_screen(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.row(1), std::string(49, ' ') + std::string(31, '*'));
    EXPECT_EQ(h.con.row(23).substr(54, 20), "Trim: +3.60e+303 s/h");
}

TEST(TextFormat, WrapWords) {
    struct Case {
        std::string text;
        size_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", 10, {"short"}},
        {"one two three", 7, {"one two", "three"}},
        {"one two three", 8, {"one two", "three"}},
        {"abcdefghij kl", 4, {"abcd", "efgh", "ij", "kl"}},
        {"", 5, {}},
        {"  lead", 10, {"lead"}},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_words(c.text, c.width), c.lines) << c.text;
}

// The lines of a file a user wrote: Windows line ends, a byte order mark, no
// line end at the end, blank lines kept where they stand.
TEST(TextFormat, TextLines) {
    struct Case {
        std::string text;
        bool bom;
        std::vector<std::string> lines;
    } cases[] = {
        {"", true, {}},
        {"a\nb\n", true, {"a", "b"}},
        {"a\r\nb", true, {"a", "b"}},
        {"\n\nc", true, {"", "", "c"}},
        {"\xEF\xBB\xBF" "180 10\r\n", true, {"180 10"}},
        {"\xEF\xBB\xBF" "name,ra", false, {"\xEF\xBB\xBF" "name,ra"}},
        {"x\n\xEF\xBB\xBF", true, {"x", "\xEF\xBB\xBF"}},
    };
    for (const auto& c : cases) EXPECT_EQ(text_lines(c.text, c.bom), c.lines) << c.text;
}
