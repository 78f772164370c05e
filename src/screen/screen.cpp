#include "screen/screen.h"

#include <cmath>
#include <string>

#include "platform/console.h"
#include "state/mount_state.h"
#include "console/text_format.h"
#include "sky/lst_clock.h"

namespace {
int g_link_clients = 0;
// The screen clear after which draw_screen drew the panel; the panel's
// fields are drawn only while no clear has come since (other screens
// carry no panel, and their text stands where its fields would go).
bool g_panel_drawn = false;
unsigned long g_panel_clear = 0;

struct CursorKeeper {
    int row, col;
    CursorKeeper() { console_get_cursor(row, col); }
    ~CursorKeeper() { console_move_cursor(row, col); }
};

// The Alt and Az fields are drawn at their full width, so that a shorter
// value never leaves a digit of a longer one standing (100.52 then 71.52).
constexpr size_t ALT_FIELD_WIDTH = 6, AZ_FIELD_WIDTH = 7, PAN_FIELD_WIDTH = 7;

std::string padded(std::string text, size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

void put(int row, int col, const std::string& text) {
    console_move_cursor(row, col);
    console_write(text);
}


// Whole part toward zero, held within the int range so that no value a
// user can reach makes the conversion undefined.
int trunc_int(double v) {
    if (!(v == v)) return 0;
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}
}  // namespace

bool panel_shown() { return g_panel_drawn && g_panel_clear == screen_clears(); }

namespace {
bool g_menu_drawn = false;
unsigned long g_menu_clear = 0;
}  // namespace

bool main_menu_shown() { return g_menu_drawn && g_menu_clear == screen_clears() && panel_shown(); }

std::string format_hours_minutes(double hours) {
    int whole = trunc_int(hours);
    int minutes = trunc_int((hours - whole) * 6000.0) / 100;
    return format_text("%2d,%3d", whole, minutes);
}

std::string format_declination(double d) {
    int whole = trunc_int(d);
    if (-1 < d && d < 0) return format_text("%3d,%3d", whole, trunc_int((d - whole) * 6000.0) / 100);
    return format_text("%+2d,%3d", whole, trunc_int(std::fabs(d - whole) * 6000.0) / 100);
}

void draw_lat_field(const MountFrame& frame) {
    if (!panel_shown()) return;
    if (frame.latitude_deg != 0) put(19, 44, format_text("%.2f    ", frame.latitude_deg));
}
void draw_alt_field(const Calibration& cal, const Axes& axes) {
    if (!panel_shown()) return;
    put(20, 62, padded(format_text("%5.2f", cal.DSAL * axes.alt_steps), ALT_FIELD_WIDTH));
}
void draw_az_field(const Calibration& cal, const Axes& axes) {
    if (!panel_shown()) return;
    put(21, 61, padded(format_text("%6.2f", cal.DSA * axes.az_steps), AZ_FIELD_WIDTH));
}
void draw_ra_field(const MountFrame& frame, const Night& night) {
    if (!panel_shown()) return;
    if (frame.is_aligned) put(18, 62, format_hours_minutes(night.ra_hours));
}
void draw_dec_field(const MountFrame& frame, const Night& night) {
    if (!panel_shown()) return;
    if (frame.is_aligned) put(19, 61, format_declination(night.dec_deg));
}
void draw_live_position(const Calibration& cal, const Axes& axes, const MountFrame& frame, double ra_hours,
                        double dec_deg) {
    if (!panel_shown()) return;
    CursorKeeper keep;
    draw_alt_field(cal, axes);
    draw_az_field(cal, axes);
    if (!frame.is_aligned) return;
    put(18, 62, format_hours_minutes(ra_hours));
    put(19, 61, format_declination(dec_deg));
}

void draw_trk_field(const Night& night) {
    if (!panel_shown()) return;
    put(21, 45, night.tracking == 0 ? "Off" : night.tracking == 2 ? "Lag" : "On ");
}

void draw_pan_field(const char* text) {
    if (!panel_shown()) return;
    // At the field's full width, as Alt and Az: "Fine  " after "Coarse)"
    // leaves no ")" standing.
    put(20, 45, padded(text, PAN_FIELD_WIDTH));
}

void draw_trk_port_fields(const Axes& axes, const Night& night) {
    if (!panel_shown()) return;
    draw_trk_field(night);
    put(22, 45, axes.port_offline ? std::string("Offline") : format_text("%04X", axes.port_base));
}

void draw_lst_field(const MountFrame& frame) {
    if (!panel_shown()) return;
    if (!frame.is_aligned) return;
    int s = trunc_int(clock_lst_reading(frame) * 3600.0 + 1e-6);
    put(22, 61, format_text("%02d:%02d:%02d", s / 3600 % 24, s / 60 % 60, s % 60));
}

void refresh_clock_field(const MountFrame& frame) {
    if (!panel_shown()) return;
    CursorKeeper keep;
    draw_lst_field(frame);
    draw_link_field();
}

void draw_trim_field(const Calibration& cal) {
    if (!panel_shown()) return;
    // The field has the rest of row 23; a trim too wide for it (from a
    // hand-edited settings file) is shown in exponent form, since a longer
    // text would run on into row 24 and scroll the whole screen.
    const double per_hour = cal.lst_trim * 3600.0;
    std::string text = format_text("%+5.1f s/h", per_hour);
    if (text.size() > 19) text = format_text("%+.2e s/h", per_hour);
    put(23, 61, text);
}

void draw_link_field() {
    if (!panel_shown()) return;
    // Row 23 under "Port:": blank when no planetarium program is connected.
    put(23, 38, g_link_clients > 0 ? format_text("Link:%2d", g_link_clients > 9 ? 9 : g_link_clients) : std::string(7, ' '));
}

void draw_sun_field(bool near) {
    if (!panel_shown()) return;
    CursorKeeper keep;
    put(17, 38, near ? "SUN" : "   ");
}

void set_link_clients_shown(int n) { g_link_clients = n; }

namespace {
int g_pad_pages = -1;

void draw_pad_field() {
    if (!panel_shown() || g_pad_pages < 0) return;
    put(24, 38, format_text("Pad:%2d", g_pad_pages > 9 ? 9 : g_pad_pages));
}
}  // namespace

void show_pad_pages(int n) {
    if (n == g_pad_pages) return;
    g_pad_pages = n;
    CursorKeeper keep;
    draw_pad_field();
}

namespace {
// The line drawn for the page, as it stands on the screen, and where.
std::string g_note;
int g_note_col = 0;
unsigned long g_note_clear = 0;

constexpr int NOTE_PANEL_COL = 46;  // after "Pad: n" and two blanks
constexpr int NOTE_ALONE_COL = 38;  // the Pad field's own column

// The line drawn is still there, cell for cell.
bool note_still_there(const ScreenModel& s) {
    return s.line(PAD_NOTE_ROW).compare(static_cast<size_t>(g_note_col - 1), g_note.size(), g_note) == 0;
}
}  // namespace

int pad_note_column() {
    if (g_note.empty() || g_note_clear != screen_clears()) return 0;
    return g_note_col;
}

bool draw_pad_note(const std::string& action) {
    if (g_pad_pages < 0) return false;
    const bool panel = panel_shown();
    const int col = panel ? NOTE_PANEL_COL : NOTE_ALONE_COL;
    const size_t width = static_cast<size_t>(PAD_NOTE_LAST_COL - col + 1);
    std::string text = panel ? action : "Pad: " + action;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    if (text.size() > width) text.resize(width);
    const ScreenModel s = console_save_screen();
    // Not where the user types, nor over any text but the line before.
    if (s.row() == PAD_NOTE_ROW) return false;
    const int own = pad_note_column();
    const bool own_there = own != 0 && note_still_there(s);
    const std::string& row = s.line(PAD_NOTE_ROW);
    for (int c = col; c <= PAD_NOTE_LAST_COL; ++c) {
        const bool mine = own_there && c >= own && c < own + static_cast<int>(g_note.size());
        if (!mine && row[static_cast<size_t>(c - 1)] != ' ') return false;
    }
    CursorKeeper keep;
    put(PAD_NOTE_ROW, col, padded(text, width));  // the blanks end a longer line before
    g_note = text;
    g_note_col = col;
    g_note_clear = screen_clears();
    return true;
}

void erase_pad_note() {
    if (pad_note_column() != 0 && note_still_there(console_save_screen())) {
        CursorKeeper keep;
        put(PAD_NOTE_ROW, g_note_col, std::string(g_note.size(), ' '));
    }
    g_note.clear();
}

void refresh_panel(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night) {
    if (!panel_shown()) return;
    draw_lat_field(frame);
    draw_alt_field(cal, axes);
    draw_az_field(cal, axes);
    draw_ra_field(frame, night);
    draw_dec_field(frame, night);
    draw_trk_port_fields(axes, night);
    draw_lst_field(frame);
    draw_trim_field(cal);
    draw_link_field();
    draw_pad_field();
}

void draw_panel_labels(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night) {
    put(18, 38, format_text("Scope: %s", cal.scope_name));
    put(19, 40, "Lat:");
    put(20, 40, "Pan:");
    put(21, 40, "Trk:");
    put(18, 57, "Ra:");
    put(19, 56, "Dec:");
    put(20, 56, "Alt:");
    put(21, 57, "Az:");
    put(22, 39, "Port:");
    put(22, 56, "LST:");
    put(23, 55, "Trim:");
    refresh_panel(cal, axes, frame, night);
}

void draw_screen(const Calibration& cal, const Axes& axes, const MountFrame& frame, const Night& night) {
    clear_screen();
    g_panel_drawn = true;
    g_panel_clear = screen_clears();
    const std::string stars(31, '*');
    put(1, 1, std::string(49, ' ') + stars);
    put(2, 1, std::string(53, ' ') + "MERLAK  VANTORIX 5.4");
    put(3, 1, std::string(53, ' ') + "TELESCOPE CONTROL SYSTEM");
    put(4, 1, std::string(55, ' ') + "All rights reserved.");
    put(5, 1, std::string(49, ' ') + stars);
    console_move_cursor(6, 1);
    CursorKeeper keep;
    draw_panel_labels(cal, axes, frame, night);
}

void draw_catalog_labels() {
    CursorKeeper keep;
    console_move_cursor(17, 1);
    console_write(
        "Cat:         \nNum:       \nNam:             \nCon:           \nDes:                 \nMag:     \nUa#:    \n");
}

void draw_catalog_fields(const Night& night) {
    CursorKeeper keep;
    const CatalogObject& o = night.shown_object;
    if (!o.catalog.empty()) put(17, 6, o.catalog);
    put(18, 5, format_text("%d", o.number));
    put(19, 6, o.name);
    put(20, 6, o.constellation);
    put(21, 6, o.description);
    put(22, 5, format_text("%.1f", o.mag_tenths * 0.1));
    put(23, 6, o.chart);
    put(24, 1, "Ra : " + format_hours_minutes(o.ra_millihours * 0.001) + "   Dec: " +
                   format_declination(o.dec_centideg * 0.01));
}

void show_main_menu(const MountFrame& frame, const Night& night) {
    g_menu_drawn = true;
    g_menu_clear = screen_clears();
    console_write(
        "**** MAIN MENU ****\n1. Calibrations.\n2. Two-Star alignment.\n3. Slew to targets.\n4. Manual pan.\n5. "
        "Quit.\n\nEnter Selection (or cat# to slew):");
    if (frame.is_aligned) {
        CursorKeeper keep;
        put(7, 30, "a. Add a star to the pointing model.");
        put(8, 30, "l. A note in the night's log.");
        put(9, 30, "/. Find an object by name.");
        put(10, 30, "o. Tonight's tour; . next, , previous.");
    }
    draw_catalog_labels();
    draw_catalog_fields(night);
}
