/*
 * Shows the night's log and takes notes on it. Each pass of night_log_screen reads the log file
 * afresh, draws it, and then either asks for a note or waits for a key; what comes of that is kept
 * in a message that the next pass draws. The first pass asks for a note at once. Rows come from
 * log_row, which fits a record to 79 columns, and read_note edits the typed line on the screen
 * itself.
 */
#include "log/log_screen.h"

#include <cstdio>

#include "calib/cal_files.h"
#include "console/keyboard.h"
#include "console/text_format.h"
#include "console/text_out.h"
#include "platform/console.h"
#include "platform/files.h"

namespace {
// Rows 3 to 12 list the last records; 13 and 14 tell a damaged log, 15 to
// 17 what was done; the note's line or the keys follow.
constexpr int FIRST_ROW = 3;
constexpr int ROWS = 10;

std::string file_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Text as the screen can show it: control bytes and what is not ASCII as '?'.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += c >= 32 && c <= 126 ? static_cast<char>(c) : '?';
    return out;
}

// Wraps to 79 columns and drops whatever goes beyond most_rows, so that a long message cannot run
// into the rows below it.
void print_lines(int row, const std::string& text, int most_rows) {
    int n = 0;
    for (const std::string& l : wrap_words(text, 79)) {
        if (n == most_rows) break;
        move_cursor(row + n++, 1);
        cprint("%s", l.c_str());
    }
}

void draw(const NightLog& log, const NightRead& night, const std::string& message) {
    clear_screen();
    move_cursor(1, 1);
    const size_t n = night.records.size();
    cprint("THE LOG OF THE NIGHT: %s, %zu record%s", file_name(log.path).c_str(), n, n == 1 ? "" : "s");
    if (n == 0) {
        move_cursor(FIRST_ROW, 1);
        cprint("Nothing yet: each goto that ends on its target and each object centred for the\npointing model "
               "is kept here, with your notes.");
    }
    // With 25 records from is 15, and records 15 to 24 fill rows 3 to 12; with ten or fewer the
    // list starts at the first.
    const size_t from = n > ROWS ? n - ROWS : 0;
    for (size_t i = from; i < n; ++i) {
        move_cursor(FIRST_ROW + static_cast<int>(i - from), 1);
        cprint("%s", log_row(night.records[i]).c_str());
    }
    // A read error hides the count of damaged lines; the cut and the unwritten records are added
    // behind either. Two rows of it are shown at most.
    std::string trouble;
    if (night.error)
        trouble = "Error# " + std::to_string(night.error) + " reading the log: " + error_text(night.error) + ".";
    else if (!night.damaged.empty())
        trouble = std::to_string(night.damaged.size()) + " damaged line" + (night.damaged.size() == 1 ? "" : "s") +
                  " of the log left out (" + night.damaged.front() + ").";
    if (night.cut)
        trouble += (trouble.empty() ? "" : " ") +
                   std::string("The log is larger than 16 MB: only its first 16 MB are read.");
    if (!log.unwritten.empty())
        trouble += (trouble.empty() ? "" : " ") + std::to_string(log.unwritten.size()) +
                   " record(s) not yet written: they go with the next.";
    if (!trouble.empty()) print_lines(13, trouble, 2);
    if (!message.empty()) print_lines(15, message, 3);
}
}  // namespace

std::string log_row(const LogRecord& r) {
    // Takes the eight characters after the T of log_time's form, hh:mm:ss; a shorter text is shown
    // whole.
    std::string time = r.utc.size() >= 19 ? r.utc.substr(11, 8) : r.utc;
    char head[32];
    std::snprintf(head, sizeof head, "%3d %s %-5s ", r.number, time.c_str(), log_kind_name(r.kind));
    std::string body;
    if (r.kind == LogKind::NOTE) {
        body = (r.refers_to ? "on " + std::to_string(r.refers_to) + ": " : std::string("on the night: ")) + r.text;
    } else {
        body = r.object;
        if (!r.name.empty()) body += " " + r.name;
        if (r.alt_deg && r.az_deg) {
            const std::string b = "  alt " + log_number(*r.alt_deg, 1) + " az " + log_number(*r.az_deg, 1);
            // The place stays on the row: the name gives way.
            const size_t room = 79 - std::string(head).size() - b.size();
            // The head usually takes 19 columns and "  alt 45.0 az 180.0" another 19, which leaves
            // 41 for the body: a longer one is cut to 38 and three dots.
            if (body.size() > room) body = body.substr(0, room - 3) + "...";
            body += b;
        }
    }
    // Made printable first, so that one byte is one column and the cut below cannot split a UTF-8
    // letter.
    std::string row = printable(head + body);
    if (row.size() > 79) row = row.substr(0, 76) + "...";
    return row;
}

void tell_log_problem(const std::string& problem) {
    if (problem.empty()) return;
    clear_screen();
    move_cursor(10, 1);
    for (const std::string& l : wrap_words(printable(problem), 79)) cprint("%s\n", l.c_str());
    cprint("Hit return...");
    wait_return();
}

NoteEntry read_note() {
    NoteEntry e;
    for (;;) {
        const int k = read_key();
        if (k == RETURN_KEY || k == '\n') {
            cprint("\n");
            return e;
        }
        if (k == BACKSPACE_KEY || k == 127) {
            // Nothing left to erase: without this the cursor would wander back over the prompt.
            if (e.text.empty()) continue;
            e.text.pop_back();
            int r, c;
            cursor_position(r, c);
            // At column 1 the character to erase is the last of the row above, where a long note
            // wrapped after column 80.
            if (c > 1)
                move_cursor(r, c - 1);
            else if (r > 1)
                move_cursor(r - 1, 80);
            // Read again, because printing the blank moves the cursor on and it must return to
            // where it landed.
            cursor_position(r, c);
            cprint(" ");
            move_cursor(r, c);
            continue;
        }
        if (k < 32 || k > 126) {
            ++e.refused_keys;
            console_beep();
            continue;
        }
        if (e.text.size() >= NOTE_MOST_CHARS) {
            ++e.beyond_length;
            console_beep();
            continue;
        }
        e.text.push_back(static_cast<char>(k));
        cprint("%c", static_cast<char>(k));
    }
}

void night_log_screen(NightLog& log, const std::string& scope, const OalSite& site) {
    std::string message;
    bool ask_note = true;
    for (;;) {
        const NightRead night = read_night_log(log.path);
        draw(log, night, message);
        // Drawn once; what follows fills it for the next pass.
        message.clear();
        if (ask_note) {
            ask_note = false;
            move_cursor(18, 1);
            // last_observation is 0 until there is a goto or model record; log_note then files the
            // note under the whole night.
            if (log.last_observation)
                cprint("Note on %d (%s), Enter alone: none:\n", log.last_observation,
                       printable(log.last_object.substr(0, 40)).c_str());
            else
                cprint("Note on the night, Enter alone: none:\n");
            const NoteEntry e = read_note();
            // A note of blanks alone says nothing.
            if (e.text.find_first_not_of(' ') != std::string::npos) {
                std::string problem;
                // Nonzero means the write failed and problem says why. The record stays in
                // log.unwritten, and the next draw counts it there.
                if (log_note(log, e.text, scope, problem))
                    message = problem;
                else
                    message = "The note is record " + std::to_string(log.last_number) + ".";
            }
            if (e.refused_keys)
                message += (message.empty() ? "" : " ") + std::to_string(e.refused_keys) +
                           " key(s) a note cannot hold (control keys, letters outside ASCII) were left out.";
            if (e.beyond_length)
                message += (message.empty() ? "" : " ") + std::string("A note holds ") +
                           std::to_string(NOTE_MOST_CHARS) + " characters: " + std::to_string(e.beyond_length) +
                           " more were not taken; type them as a note of their own (l).";
            continue;
        }
        move_cursor(19, 1);
        cprint("l: add a note   x: export the night as OpenAstronomyLog XML   Return: main menu");
        // Other keys are passed over without a redraw; l and x leave this loop only, and the outer
        // one reads and draws again.
        for (;;) {
            const int k = read_key();
            if (k == 'l' || k == 'L') {
                ask_note = true;
                break;
            }
            if (k == 'x' || k == 'X') {
                export_night(log.path, oal_settings_from(read_settings_text()), site, message);
                break;
            }
            if (k == RETURN_KEY || k == '\n' || k == F1_KEY) return;
        }
    }
}
