// The main thread's side of the hand pad: what the console shows goes to
// the page, and the page's keys come back to the dialogue that reads keys.
#include "drive/pan.h"
#include "link/pad_server.h"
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
// columns left of the panel count on the panel's rows.
std::string prompt_line() {
    const ScreenModel s = console_save_screen();
    for (int r = s.row(); r >= 1; --r) {
        std::string text = s.line(r);
        if (r >= 17 && panel_shown()) text = text.substr(0, 36);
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
}  // namespace

bool take_pad_event_key(const Axes& axes, const MountFrame& frame, const Night& night, int& key) {
    PadView v;
    if (pan_running()) v.screen = PadScreen::pan;
    else if (main_menu_shown()) v.screen = frame.is_aligned ? PadScreen::aligned_menu : PadScreen::main_menu;
    v.prompt = prompt_line();
    v.object = object_name(night);
    v.coarse = axes.pan_size == 2;
    post_pad_view(v);
    show_pad_pages(pad_pages());
    return take_pad_key(key);
}
