// The calibrations menu and its Exit/Save.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "calib/calibrations_menu.h"
#include "screen/screen.h"
#include "support/harness.h"
#include "support/temp_dir.h"

namespace {
// The menu clears the screen with a form feed each time it is drawn, so counting them counts the
// draws.
int clears(const std::string& t) { return static_cast<int>(std::count(t.begin(), t.end(), '\f')); }

// Counts plain files directly in `dir`; subdirectories are neither counted nor searched.
int files_in(const std::string& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

// Four different values, so that two fields swapped in the saved file would show.
void calibrated(Harness& h) {
    set_text(h.cal.scope_name, "start");
    h.cal.DSAL = 0.0031;
    h.cal.DSA = 0.0012;
    h.cal.alt_backlash = 30;
    h.cal.az_backlash = 45;
}
}  // namespace

TEST(CalibrationsMenu, OtherBytesRedrawAndNoMeansNoSave) {
    // Anything but y or Y declines the save, including Return and a cursor key.
    for (int answer : {int('n'), int('N'), RETURN_KEY, RIGHT_KEY}) {
        TempWorkDir dir;
        Harness h(false);
        calibrated(h);
        h.con.keys({'0', UP_KEY, '6', answer});
        calibrations_menu(h.cal, h.axes, h.frame, h.night);
        // One clear for the first draw and one for each of the two redraws; the 6 goes to the
        // question without another.
        EXPECT_EQ(clears(h.con.transcript), 3);  // "0" and Up redraw once each
        EXPECT_NE(h.con.transcript.find("Enter Selection: 6Save changes to disk? (y/n)"), std::string::npos);
        EXPECT_STREQ(h.cal.scope_name, "start");
        EXPECT_EQ(files_in(dir.path), 0);
        EXPECT_EQ(poll_key(), 0);  // nothing left over for the main menu
    }
}

TEST(CalibrationsMenu, SaveWritesTheFileUnderTheNewName) {
    TempWorkDir dir;
    Harness h(false);
    calibrated(h);
    h.con.keys({'6', 'y'});
    h.con.line("Lakes18");
    calibrations_menu(h.cal, h.axes, h.frame, h.night);
    EXPECT_NE(h.con.transcript.find("6Save changes to disk? (y/n)y\nEnter scope name, ie- Lakes18: Lakes18\n\nSaving..."
                                    "Lakes18.CAL"),
              std::string::npos);
    // The order is altitude factor, azimuth factor, altitude backlash, azimuth backlash, with the
    // factors at six decimals.
    EXPECT_EQ(dir.read("Lakes18.CAL"), "0.003100,0.001200,30,45\n");
    EXPECT_STREQ(h.cal.scope_name, "Lakes18.CAL");
    draw_screen(h.cal, h.axes, h.frame, h.night);
    EXPECT_EQ(h.con.row(18).substr(37, 18), "Scope: Lakes18.CAL");

    // Saved again in the same run, in other letter case: the one file is
    // replaced and the name carries its extension once.
    h.cal.az_backlash = 50;
    h.con.keys({'6', 'Y'});
    h.con.line("LAKES18");
    calibrations_menu(h.cal, h.axes, h.frame, h.night);
    EXPECT_STREQ(h.cal.scope_name, "LAKES18.CAL");
    EXPECT_EQ(dir.read("Lakes18.CAL"), "0.003100,0.001200,30,50\n");
    // Reading under the first spelling and finding a single file shows that LAKES18 replaced
    // Lakes18.CAL instead of landing beside it.
    EXPECT_EQ(files_in(dir.path), 1);
}

// Of 33 typed characters the slash is refused with one beep, 27 are kept and the last 5 beep as
// well, which makes the 6 beeps. With .CAL added the name is 31 characters long.
TEST(CalibrationsMenu, NameEntryRefusesSlashAndLength) {
    TempWorkDir dir;
    Harness h(false);
    calibrated(h);
    h.con.keys({'6', 'y'});
    h.con.line("a/b" + std::string(30, 'x'));
    calibrations_menu(h.cal, h.axes, h.frame, h.night);
    const std::string name = "ab" + std::string(25, 'x');
    EXPECT_STREQ(h.cal.scope_name, (name + ".CAL").c_str());
    EXPECT_EQ(h.con.beeps, 6);
    EXPECT_TRUE(dir.exists(name + ".CAL"));
}

// No 6 follows in these scripts: the menu returns to its caller once the chosen procedure ends. If
// it came back for another selection, the read would run past the end of the script and throw.
TEST(CalibrationsMenu, EachEntryStartsItsProcedure) {
    struct Case {
        int key;
        std::vector<int> then;  // the quickest way out
        const char* title;
    } cases[] = {
        {'1', {'2'}, "Calibrate Az axis..."},
        {'2', {'2', RETURN_KEY}, "Calibrate Altitude axis..."},
        {'3', {RETURN_KEY}, "Calibrate Az backlash..."},
        {'4', {RETURN_KEY}, "Calibrate Altitude backlash..."},
        {'5', {'0', RETURN_KEY}, "LST time correction factor calibration..."},
    };
    for (const auto& c : cases) {
        TempWorkDir dir;
        Harness h(false);
        h.con.key(c.key);
        for (int k : c.then) h.con.key(k);
        calibrations_menu(h.cal, h.axes, h.frame, h.night);
        EXPECT_NE(h.con.transcript.find(c.title), std::string::npos) << c.title;
        // A calibration entry writes no .CAL file by itself; saving belongs to the question asked
        // after 6.
        EXPECT_EQ(files_in(dir.path), 0);
    }
}
