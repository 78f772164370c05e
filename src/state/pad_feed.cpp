#include "state/pad_feed.h"

#include <atomic>
#include <deque>
#include <mutex>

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
constexpr size_t MAX_KEYS = 32;  // a goto's name and its Enter fit
}  // namespace

void post_pad_view(const PadView& v) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (v.screen == g_view.screen && v.prompt == g_view.prompt && v.object == g_view.object &&
        v.coarse == g_view.coarse)
        return;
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

bool take_pad_key(int& key) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_keys.empty()) return false;
    key = g_keys.front();
    g_keys.pop_front();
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
    g_listener = std::move(listener);
}

void change_pad_motion(const std::function<void(LinkMotion&)>& change) {
    std::lock_guard<std::mutex> lock(g_mutex);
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
}
