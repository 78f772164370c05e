/*
 * Carries keys, notes and questions from the page's threads to the main thread, and the console's
 * view and the replies back, under one mutex, with two atomics beside it. Keys and notes wake the
 * reader through the listener set here, an ask through the position feed's. An ask goes through
 * post_pad_ask, take_pad_ask and reply_pad_ask, while wait_pad_reply blocks until the reply with
 * its serial is in.
 */
#include "state/pad_feed.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace {
std::mutex g_mutex;
PadView g_view;
std::deque<int> g_keys;
bool g_repeat_unread = false;  // a held direction's repeat waits in g_keys
int g_repeat_key = 0;
std::function<void()> g_listener;
LinkMotion g_motion;
std::atomic<int> g_pages{0};
std::atomic<bool> g_on{false};
constexpr size_t MAX_KEYS = 40;  // a direct goto's entry and its Enter fit
std::optional<std::string> g_note;
// The one ask: posted, then taken, then replied to.
std::optional<PadAsk> g_ask;
bool g_ask_taken = false;
uint64_t g_ask_serial = 0;
uint64_t g_reply_serial = 0;
PadReply g_reply;
std::condition_variable g_replied;
}  // namespace

void post_pad_note(const std::string& text) {
    std::function<void()> tell;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_note = text;
        // Copied under the lock and called after it: a listener that reads the feed would
        // otherwise lock g_mutex twice on one thread.
        tell = g_listener;
    }
    if (tell) tell();  // the console shows it at once, whatever dialogue waits
}

bool take_pad_note(std::string& text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_note) return false;
    text = *g_note;
    g_note.reset();
    return true;
}

bool post_pad_ask(PadAsk& ask) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_ask) return false;
        // Written into the caller's ask before the copy, so both sides hold the number that
        // wait_pad_reply needs.
        ask.serial = ++g_ask_serial;
        g_ask = ask;
        g_ask_taken = false;
    }
    wake_main_thread();
    return true;
}

bool wait_pad_reply(uint64_t serial, double seconds, PadReply& reply) {
    std::unique_lock<std::mutex> lock(g_mutex);
    const auto replied = [serial] { return g_reply_serial == serial; };
    const auto wait = std::chrono::duration<double>(seconds);
    // The predicate also catches a reply that came before the wait began, and sends a wakeup
    // without this serial back to waiting. With seconds = 2, a taken ask can hold the caller for
    // about 4.
    if (!g_replied.wait_for(lock, wait, replied)) {
        const bool mine = g_ask && g_ask->serial == serial;
        if (mine && !g_ask_taken) {
            g_ask.reset();  // withdrawn: the main menu never saw it
            return false;
        }
        // Taken: its reply follows at once (a search of a few milliseconds).
        if (!g_replied.wait_for(lock, wait, replied)) {
            // Frees the slot, so that post_pad_ask accepts a new ask after this one got no reply
            // in time.
            if (g_ask && g_ask->serial == serial) g_ask.reset();
            return false;
        }
    }
    reply = g_reply;
    return true;
}

bool take_pad_ask(PadAsk& ask) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_ask || g_ask_taken) return false;
    ask = *g_ask;
    g_ask_taken = true;
    return true;
}

void reply_pad_ask(uint64_t serial, const PadReply& reply) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A late reply to an ask already given up must not clear a newer one that waits in the
        // slot.
        if (g_ask && g_ask->serial == serial) g_ask.reset();
        g_reply_serial = serial;
        g_reply = reply;
    }
    g_replied.notify_all();
}

void post_pad_view(const PadView& v) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (v.screen == g_view.screen && v.prompt == g_view.prompt && v.object == g_view.object &&
        v.coarse == g_view.coarse)
        return;
    // The count goes on from the stored view; the serial in v is ignored.
    const uint64_t serial = g_view.serial + 1;
    g_view = v;
    g_view.serial = serial;
}

PadView pad_view() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_view;
}

bool post_pad_key(int key, bool repeat) {
    std::function<void()> tell;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Reported as posted, since false would mean a full queue.
        if (repeat && g_repeat_unread) return true;  // the last one is still to be read: no burst
        if (g_keys.size() >= MAX_KEYS) return false;
        g_keys.push_back(key);
        if (repeat) {
            g_repeat_unread = true;
            g_repeat_key = key;
        }
        tell = g_listener;
    }
    if (tell) tell();
    return true;
}

bool post_pad_keys(const std::vector<int>& keys) {
    std::function<void()> tell;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // All or none: with 38 keys waiting, 2 more fit and 3 are refused, so half an entry is
        // never queued.
        if (g_keys.size() + keys.size() > MAX_KEYS) return false;
        for (int k : keys) g_keys.push_back(k);
        tell = g_listener;
    }
    if (tell) tell();
    return true;
}

bool take_pad_key(int& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_keys.empty()) return false;
    key = g_keys.front();
    g_keys.pop_front();
    // The flag holds while a key of the repeat's value is still queued. With 5, 7 waiting and 7
    // the repeat, taking 5 leaves it set and taking 7 clears it; a plain press of 7 further back
    // would keep it set.
    if (g_repeat_unread) {
        g_repeat_unread = false;
        for (int k : g_keys)
            if (k == g_repeat_key) g_repeat_unread = true;
    }
    return true;
}

bool pad_keys_waiting() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return !g_keys.empty();
}

void set_pad_key_listener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A post that copied the old listener just before may still call it after this returns.
    g_listener = std::move(listener);
}

void change_pad_motion(const std::function<void(LinkMotion&)>& change) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Runs under g_mutex, so the change must not call back into this feed.
    change(g_motion);
}

LinkMotion pad_motion() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_motion;
}

void set_pad_pages(int n) { g_pages = n; }
int pad_pages() { return g_pages; }
void set_pad_on(bool on) { g_on = on; }
bool pad_on() { return g_on; }

void reset_pad_feed() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_view = PadView{};
    g_keys.clear();
    g_repeat_unread = false;
    g_repeat_key = 0;
    g_motion = LinkMotion{};
    g_pages = 0;
    g_on = false;
    g_note.reset();
    g_ask.reset();
    g_ask_taken = false;
    // g_ask_serial goes on counting, and since the first ask gets 1, a reply serial of 0 matches
    // none.
    g_reply_serial = 0;
    g_reply = PadReply{};
}
