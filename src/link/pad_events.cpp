// The main thread's side of the hand pad: what the console shows goes to
// the page, and the page's keys come back to the dialogue that reads keys.
#include "link/pad_events.h"

#include <algorithm>
#include <vector>

#include "align/sky_search.h"
#include "console/text_format.h"
#include "console/text_out.h"
#include "drive/pan.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "screen/screen.h"
#include "state/mount_state.h"
#include "state/pad_feed.h"

namespace {
std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The line the user answers: the cursor's row, or the nearest row above it
// with text (a pan's cursor stands below "Hit F1 when done."). Only the
// columns left of the panel count on the panel's rows, and the line for
// what the page did is none of it.
std::string prompt_line() {
    const ScreenModel s = console_save_screen();
    const int note_col = pad_note_column();
    for (int r = s.row(); r >= 1; --r) {
        std::string text = s.line(r);
        if (r >= 17 && panel_shown()) text = text.substr(0, 36);
        if (r == PAD_NOTE_ROW && note_col > 0) text = text.substr(0, static_cast<size_t>(note_col - 1));
        text = trimmed(text);
        if (!text.empty()) return text;
    }
    return {};
}

std::string object_name(const Night& night) {
    const CatalogObject& o = night.shown_object;
    if (o.catalog.empty() || o.number == 0) return {};
    std::string n = o.catalog + " " + std::to_string(o.number);
    if (!o.name.empty()) n += " " + trimmed(o.name);
    return n;
}

// The console's line for what the page did, while it lives.
std::string g_note;
double g_note_until = 0;

void keep_note() {
    if (g_note.empty()) return;
    const double now = clock_monotonic_seconds();
    if (now >= g_note_until || now < g_note_until - PAD_NOTE_S) {
        erase_pad_note();
        g_note.clear();
        return;
    }
    // Drawn again on a new screen, where it finds room.
    if (pad_note_column() == 0) draw_pad_note(g_note);
}

// The objects of the last list given to a page: a goto names one of them.
std::vector<size_t> g_listed;

std::string first_word(const std::string& s) { return s.substr(0, s.find(' ')); }
}  // namespace

void show_pad_note(const std::string& action) {
    if (action.empty()) {
        erase_pad_note();
        g_note.clear();
        return;
    }
    g_note = action;
    g_note_until = clock_monotonic_seconds() + PAD_NOTE_S;
    draw_pad_note(g_note);
}

int pad_note_work() {
    keep_note();
    if (g_note.empty()) return -1;
    return std::max(0, static_cast<int>((g_note_until - clock_monotonic_seconds()) * 1000) + 1);
}

bool take_pad_event_key(const Axes& axes, const MountFrame& frame, const Night& night, int& key) {
    show_pad_pages(pad_pages());
    std::string note;
    if (take_pad_note(note)) show_pad_note(note);
    keep_note();
    PadView v;
    if (pan_running()) v.screen = PadScreen::pan;
    else if (main_menu_shown()) v.screen = frame.is_aligned ? PadScreen::aligned_menu : PadScreen::main_menu;
    v.prompt = prompt_line();
    v.object = object_name(night);
    v.coarse = axes.pan_size == 2;
    post_pad_view(v);
    return take_pad_key(key);
}

bool take_pad_asks(Tonight& tonight, MountFrame& frame, Night& night, std::optional<Target>& target) {
    target.reset();
    PadAsk ask;
    if (!take_pad_ask(ask)) return false;
    PadReply reply;
    if (!frame.is_aligned) {
        reply.status = 409;
        reply.message = "The goto box works once the telescope is aligned.";
        reply_pad_ask(ask.serial, reply);
        return false;
    }
    if (ask.kind == PadAsk::Kind::find) {
        const FoundList found = find_by_name(tonight, frame, ask.text);
        g_listed.clear();
        if (found.status != SearchStatus::FOUND) {
            reply.status = found.status == SearchStatus::NO_MATCH ? 404 : 400;
            reply.message = search_problem_text(found.status, ask.text) + ".";
        }
        for (const FoundRow& row : found.rows) {
            const SkyObject& o = tonight.index.objects[row.object];
            reply.rows.push_back({row.object, o.name, o.numbers, o.type,
                                  o.mag == MAG_NONE ? std::string() : format_text("%.1f", o.mag), row.where});
            g_listed.push_back(row.object);
        }
        reply.more = found.total - found.rows.size();
        reply_pad_ask(ask.serial, reply);
        show_pad_note(found.total ? format_text("find '%s': %zu found", ask.text.c_str(), found.total)
                                  : format_text("find '%s': nothing", ask.text.c_str()));
        return false;
    }
    if (std::find(g_listed.begin(), g_listed.end(), ask.object) == g_listed.end() ||
        ask.object >= tonight.index.objects.size()) {
        reply.status = 409;
        reply.message = "That row is of a list no longer given: search again.";
        reply_pad_ask(ask.serial, reply);
        return false;
    }
    const SkyObject& o = tonight.index.objects[ask.object];
    const std::string number = first_word(o.numbers);
    const std::string what = number.empty() ? o.name : number + " " + o.name;
    reply.message = "Goto " + what + ": the console shows what follows.";
    reply_pad_ask(ask.serial, reply);
    // A screen of its own, as the console's search has its list: "SLEWING
    // TELESCOPE" or a body's refusal stands there, a dialogue the page's
    // Enter answers.
    clear_screen();
    move_cursor(12, 1);
    cprint("Goto from the hand pad: %s", what.c_str());
    show_pad_note("goto " + what);
    target = go_to_found(tonight, frame, night, ask.object);
    return true;
}
