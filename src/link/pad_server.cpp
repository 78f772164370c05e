#include "link/pad_server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "align/sky_search.h"
#include "align/slew_menu.h"
#include "calib/cal_files.h"
#include "link/held_motion.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "protocols/sky_frames.h"
#include "sky/angles.h"
#include "sky/pointing.h"
#include "sky/time_scales.h"
#include "state/pad_feed.h"
#include "state/position_feed.h"

// The page, built into the program from src/link/pad_page/index.html.
extern const char* const PAD_PAGE_HTML;

namespace {
using Steady = std::chrono::steady_clock;

double real_unix_now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The length of the well-formed UTF-8 character that starts at s[i], or 0.
size_t utf8_length(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// A JSON string. The console's text is plain ASCII; a name of the user's
// catalog may have accents in UTF-8, kept; any other byte is a blank.
std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c <= 0x7e) {
            out += static_cast<char>(c);
        } else if (const size_t n = c >= 0x80 ? utf8_length(s, i) : 0) {
            out.append(s, i, n);
            i += n - 1;
        } else {
            out += ' ';
        }
    }
    return out + "\"";
}

std::string sexagesimal(double value, bool sign) {
    const bool minus = value < 0;
    long s = std::lround(std::fabs(value) * 3600.0);
    char text[24];
    std::snprintf(text, sizeof text, "%s%02ld:%02ld:%02ld", sign ? (minus ? "-" : "+") : "", s / 3600, s / 60 % 60,
                  s % 60);
    return text;
}

const char* screen_name(PadScreen s) {
    switch (s) {
        case PadScreen::pan: return "pan";
        case PadScreen::main_menu: return "main_menu";
        case PadScreen::aligned_menu: return "aligned_menu";
        case PadScreen::other: break;
    }
    return "other";
}

// Too many requests at once: the work is done on the accepting thread
// itself, so that no more connections are taken meanwhile and the kernel's
// queue pushes back; nothing piles up without bound.
thread_local bool t_on_accept_thread = false;

class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(size_t threads, int most) : pool_(threads), most_(most) {}
    void enqueue(std::function<void()> fn) override {
        if (pending_ >= most_) {
            t_on_accept_thread = true;
            fn();
            t_on_accept_thread = false;
            return;
        }
        ++pending_;
        pool_.enqueue([this, fn = std::move(fn)] {
            fn();
            --pending_;
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    std::atomic<int> pending_{0};
    const int most_;
};

// The key a held axis makes.
int key_of(bool alt, int sign) {
    if (alt) return sign > 0 ? UP_KEY : DOWN_KEY;
    return sign > 0 ? RIGHT_KEY : LEFT_KEY;
}

// The page's names of the directions, as the link's arrow buttons:
// up north, down south, Right turns the azimuth as 'w' does, Left as 'e'.
char arrow_of(const std::string& button) {
    if (button == "up") return 'n';
    if (button == "down") return 's';
    if (button == "right") return 'w';
    if (button == "left") return 'e';
    return 0;
}

// The page's names of the directions, as the console's line shows them.
const char* direction_text(const std::string& button) {
    if (button == "up") return "Up";
    if (button == "down") return "Down";
    if (button == "right") return "Right";
    return "Left";
}

std::string without_outer_blanks(const std::string& s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A row's object as the page names it back: decimal digits only.
bool object_number(const std::string& text, size_t& object) {
    if (text.empty() || text.size() > 9) return false;
    object = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        object = object * 10 + static_cast<size_t>(c - '0');
    }
    return true;
}

// The search's list for the page.
std::string found_json(const std::string& line, const PadReply& reply) {
    std::string j = "{\"found\":" + json_text(line) + ",\"rows\":[";
    for (size_t i = 0; i < reply.rows.size(); ++i) {
        const PadFound& r = reply.rows[i];
        if (i) j += ",";
        j += "{\"object\":" + std::to_string(r.object) + ",\"name\":" + json_text(r.name) +
             ",\"numbers\":" + json_text(r.numbers) + ",\"type\":" + json_text(r.type) +
             ",\"mag\":" + json_text(r.mag) + ",\"where\":" + json_text(r.where) + "}";
    }
    return j + "],\"more\":" + std::to_string(reply.more) + "}";
}
}  // namespace

struct PadServer::Impl {
    httplib::Server srv;
    std::thread listener, ticker;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::unique_ptr<PadGuard> guard;
    std::map<uint64_t, double> heard;  // each paired page's last word
    double due_alt = 0, due_az = 0;    // when each held axis makes its next key
    std::atomic<int> streams{0};
    std::atomic<bool> listen_ended{false};
    uint64_t last_controller = 0;  // the page whose command the console's line told last
    std::atomic<double> last_command{-1e9};  // monotonic seconds
    int bound_port = 0;
    std::string address;
    std::function<double()> mono, boot, unix_now;
    DateFrame frame;
    bool have_frame = false;

    void routes();
    std::string state_json();
    void tick();
    void key(const httplib::Request& req, httplib::Response& res);
    void ask_main_thread(PadAsk ask, httplib::Response& res);
    void stop_all_motion();
};

std::string PadServer::Impl::state_json() {
    const PositionSnapshot s = position_snapshot();
    const PadView v = pad_view();
    std::string ra, dec, lst;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const double unix_seconds = unix_now();
        const double jd = julian_date_from_unix(unix_seconds);
        if (!have_frame || std::fabs(jd - frame.jd_utc) > 1.0 / 1440) {
            frame = date_frame(jd);
            have_frame = true;
        }
        if (s.aligned) {
            double l = s.lst_hours + (boot() - s.boot_seconds) * s.lst_rate / 3600.0;
            l = fold(l, 24, 0, Upper::OUT);
            if (std::isnan(l)) l = 0;
            const Equatorial e = mount_to_sky(frame.road, s.alt_deg, s.az_deg, l, s.latitude_deg);
            ra = sexagesimal(fold(e.ra_hours, 24, 0, Upper::OUT), false);
            dec = sexagesimal(e.dec_deg, true);
            lst = sexagesimal(l, false);
        }
    }
    char numbers[96];
    double az = fold(s.az_deg, 360, 0, Upper::OUT);
    if (std::isnan(az)) az = 0;
    std::snprintf(numbers, sizeof numbers, "\"alt\":\"%.2f\",\"az\":\"%.2f\"", s.alt_deg, az);
    std::string j = "{";
    j += numbers;
    j += ",\"aligned\":" + std::string(s.aligned ? "true" : "false");
    j += ",\"ra\":" + json_text(ra) + ",\"dec\":" + json_text(dec) + ",\"lst\":" + json_text(lst);
    j += ",\"trk\":" + json_text(s.tracking ? "On" : "Off");
    j += ",\"slewing\":" + std::string(s.slewing ? "true" : "false");
    j += ",\"screen\":" + json_text(screen_name(v.screen));
    j += ",\"prompt\":" + json_text(v.prompt) + ",\"object\":" + json_text(v.object);
    j += ",\"coarse\":" + std::string(v.coarse ? "true" : "false");
    j += ",\"pages\":" + std::to_string(streams.load()) + "}";
    return j;
}

void PadServer::Impl::stop_all_motion() {
    change_pad_motion([](LinkMotion& m) {
        m.alt = m.az = 0;
        m.alt_owner = m.az_owner = 0;
    });
}

// The held directions: a key for each axis at the pace, and an axis whose
// page has fallen silent stops; so does every axis on a screen where a
// direction means nothing.
void PadServer::Impl::tick() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        const LinkMotion m = pad_motion();
        const double now = mono();
        double next = now + 1.0;
        const PadScreen screen = pad_view().screen;
        if (m.moving() && screen != PadScreen::pan && screen != PadScreen::aligned_menu) {
            stop_all_motion();
            continue;
        }
        for (int axis = 0; axis < 2; ++axis) {
            const bool alt = axis == 0;
            const int sign = alt ? m.alt : m.az;
            const uint64_t owner = alt ? m.alt_owner : m.az_owner;
            if (sign == 0) continue;
            auto h = heard.find(owner);
            if (h == heard.end() || now - h->second >= PAD_HOLD_SILENCE_S || now < h->second) {
                change_pad_motion([owner](LinkMotion& held) { release_client(held, owner); });
                continue;
            }
            double& due = alt ? due_alt : due_az;
            if (now >= due) {
                post_pad_key(key_of(alt, sign), true);
                due = now - due < PAD_REPEAT_MS / 1000.0 ? due + PAD_REPEAT_MS / 1000.0 : now + PAD_REPEAT_MS / 1000.0;
            }
            next = std::min(next, due);
            next = std::min(next, h->second + PAD_HOLD_SILENCE_S);
        }
        wake.wait_for(lock, std::chrono::duration<double>(std::max(0.0, next - mono())));
    }
}

void PadServer::Impl::key(const httplib::Request& req, httplib::Response& res) {
    auto answer = [&res](int status, const std::string& text) {
        res.status = status;
        res.set_content(text + "\n", "text/plain");
    };
    const std::string button = req.get_param_value("button");
    const std::string action = req.get_param_value("action");
    const double now = mono();
    std::unique_lock<std::mutex> lock(mutex);
    const uint64_t page = guard->page_of(req.get_header_value("X-Pad-Token"));
    if (page == 0) return answer(401, "Pair this page first: type the code the console shows.");
    if (button != "alive") last_command = now;
    heard[page] = now;
    if (button == "alive") {
        guard->heard(page, now);
        return answer(200, guard->controller() == page ? "In control." : "Watching.");
    }
    if (button == "handover") {
        if (guard->controller() == page) post_pad_note("page " + std::to_string(page) + " handed over");
        guard->hand_over(page);
        change_pad_motion([page](LinkMotion& m) { release_client(m, page); });
        return answer(200, "Handed over.");
    }
    if (!guard->take_control(page, now))
        return answer(409, "Another page controls the telescope: it can hand over, or after 10 s of its silence "
                           "this page may take over.");
    // The console's line says what the page did; a page that takes over
    // from another is named first.
    auto note = [this, page](const std::string& what) {
        const bool taken = last_controller != 0 && last_controller != page;
        last_controller = page;
        post_pad_note(taken ? "page " + std::to_string(page) + " in control: " + what : what);
    };
    const PadView v = pad_view();
    const bool slewing = position_snapshot().slewing;
    if (button == "stop") {
        // As the planetarium's stop: a running slew, every held motion, a
        // goto still waiting.
        stop_all_motion();
        stop_link_motion();
        post_link_request(LinkRequest{LinkRequest::STOP});
        note("Stop");
        return answer(200, "Stopped.");
    }
    auto refuse_here = [&] { answer(409, "That button means nothing on the console's screen now."); };
    if (const char arrow = arrow_of(button)) {
        const bool alt = arrow == 'n' || arrow == 's';
        if (action == "hold") return answer(200, "Held.");
        if (action == "up") {
            change_pad_motion([page, arrow](LinkMotion& m) { press_arrow(m, page, arrow, false); });
            return answer(200, "Let go.");
        }
        if (action != "down") return answer(400, "A direction is pressed (down), held (hold) or let go (up).");
        if (slewing || (v.screen != PadScreen::pan && v.screen != PadScreen::aligned_menu)) return refuse_here();
        change_pad_motion([page, arrow](LinkMotion& m) { press_arrow(m, page, arrow, true); });
        const int sign = arrow == 'n' || arrow == 'w' ? 1 : -1;
        (alt ? due_alt : due_az) = now + PAD_FIRST_REPEAT_MS / 1000.0;
        if (!post_pad_key(key_of(alt, sign))) return answer(503, "The console is busy: press again.");
        note(direction_text(button));
        wake.notify_all();
        return answer(200, "Pressed.");
    }
    // The single keys: the button, where it means something, its key and
    // its name on the console's line.
    struct Single {
        const char* button;
        bool here;
        int key;
        const char* said;
    };
    const Single singles[] = {
        {"f1", v.screen == PadScreen::pan || v.screen == PadScreen::other, F1_KEY, "F1"},
        {"f2", v.screen == PadScreen::pan, F2_KEY, "F2"},
        {"enter", v.screen == PadScreen::other, RETURN_KEY, "Enter"},
        {"track", v.screen == PadScreen::aligned_menu, 't', "Trk"},
    };
    for (const Single& k : singles) {
        if (button != k.button) continue;
        if (!k.here || slewing) return refuse_here();
        if (!post_pad_key(k.key)) return answer(503, "The console is busy: press again.");
        note(k.said);
        return answer(200, "Sent.");
    }
    if (button == "goto") {
        if (v.screen != PadScreen::aligned_menu || slewing) return refuse_here();
        const std::string text = without_outer_blanks(req.get_param_value("text"));
        const SearchStatus status = search_line_status(text);
        if (status != SearchStatus::FOUND) return answer(400, search_problem_text(status, text) + ".");
        if (is_direct_goto_entry(text)) {
            // Typed as at the main menu: the letter opens the direct goto,
            // the rest is its entry, Enter takes it; its messages and its
            // questions (the Sun's word) follow on the console.
            std::vector<int> keys(text.begin(), text.end());
            keys.push_back(RETURN_KEY);
            if (!post_pad_keys(keys)) return answer(503, "The console is busy: press again.");
            note("goto " + text);
            return answer(200, "Goto sent.");
        }
        // Anything else is a name for the search: the main menu gives its list.
        PadAsk ask;
        ask.kind = PadAsk::Kind::find;
        ask.text = text;
        lock.unlock();
        return ask_main_thread(ask, res);
    }
    if (button == "found") {
        if (v.screen != PadScreen::aligned_menu || slewing) return refuse_here();
        PadAsk ask;
        ask.kind = PadAsk::Kind::go;
        if (!object_number(req.get_param_value("object"), ask.object)) return answer(400, "No such row.");
        lock.unlock();
        return ask_main_thread(ask, res);
    }
    return answer(400, "No such button.");
}

// The main menu answers the search and goes to a row of its list: the
// same search and the same goto as at the keyboard, on the main thread.
// The page waits for the answer; a console that is not at the aligned main
// menu meanwhile leaves the ask undone.
void PadServer::Impl::ask_main_thread(PadAsk ask, httplib::Response& res) {
    auto answer = [&res](int status, const std::string& text) {
        res.status = status;
        res.set_content(text + "\n", "text/plain");
    };
    if (!post_pad_ask(ask)) return answer(503, "The console is busy: try again.");
    PadReply reply;
    if (!wait_pad_reply(ask.serial, PAD_ASK_WAIT_S, reply))
        return answer(503, "The console did not take it: the goto box works while the aligned main menu is up.");
    if (reply.rows.empty()) return answer(reply.status, reply.message);
    res.status = 200;
    res.set_content(found_json(ask.text, reply), "application/json");
}

void PadServer::Impl::routes() {
    srv.set_payload_max_length(1024);
    srv.set_read_timeout(2, 0);
    srv.set_write_timeout(2, 0);
    srv.set_keep_alive_max_count(1000);
    // The library watches an idle kept connection a hundred times a
    // second: one kept longer than the page's hold pings (4 a second) would
    // cost the laptop more than the whole pan loop. Its alive call every
    // 2 s connects anew.
    srv.set_keep_alive_timeout(1);
    // Small writes (a press's answer, one event of the stream) go at once.
    srv.set_tcp_nodelay(true);
    srv.new_task_queue = [] { return new BoundedPool(PAD_MAX_STREAMS + 10, 48); };
    // The library's default shares the port (SO_REUSEPORT): a port another
    // program holds must be told, as the link tells it, not shared.
    srv.set_socket_options([](int sock) {
        int one = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    });
    // Every request: this server's own name (no DNS rebinding), from its
    // own page (no other site's), and only what the page uses.
    srv.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (!pad_host_allowed(req.get_header_value("Host"), address, bound_port) ||
            !pad_origin_allowed(req.get_header_value("Origin"), req.get_header_value("Host"))) {
            res.status = 403;
            res.set_content("Not this server's page.\n", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        }
        res.set_header("Cache-Control", "no-store");
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("X-Frame-Options", "DENY");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto page = [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Security-Policy",
                       "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src "
                       "'self'; frame-ancestors 'none'");
        res.set_content(PAD_PAGE_HTML, "text/html; charset=utf-8");
    };
    srv.Get("/", page);
    srv.Get("/index.html", page);
    srv.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
        if (t_on_accept_thread || streams >= PAD_MAX_STREAMS) {
            res.status = 503;
            res.set_content("Too many pages watching.\n", "text/plain");
            return;
        }
        ++streams;
        set_pad_pages(streams);
        auto last = std::make_shared<std::string>();
        auto sent_at = std::make_shared<Steady::time_point>();
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, last, sent_at](size_t, httplib::DataSink& sink) {
                for (;;) {
                    {
                        std::unique_lock<std::mutex> lock(mutex);
                        if (stopping) return false;
                    }
                    std::string j = state_json();
                    const auto now = Steady::now();
                    if (j != *last || now - *sent_at >= std::chrono::milliseconds(PAD_STREAM_EVERY_MS)) {
                        *last = j;
                        *sent_at = now;
                        const std::string event = "data: " + j + "\n\n";
                        return sink.write(event.data(), event.size());
                    }
                    const bool busy = mono() - last_command < PAD_BUSY_S;
                    std::unique_lock<std::mutex> lock(mutex);
                    wake.wait_for(lock, std::chrono::milliseconds(busy ? PAD_STREAM_LOOK_MS : PAD_STREAM_IDLE_LOOK_MS),
                                  [this] { return stopping; });
                }
            },
            [this](bool) { set_pad_pages(--streams); });
    });
    srv.Post("/pair", [this](const httplib::Request& req, httplib::Response& res) {
        std::string token;
        double wait = 0;
        std::lock_guard<std::mutex> lock(mutex);
        switch (guard->pair(req.get_param_value("code"), mono(), token, wait)) {
            case PadGuard::Pairing::paired:
                post_pad_note("page " + std::to_string(guard->page_of(token)) + " paired");
                res.set_content(token, "text/plain");
                return;
            case PadGuard::Pairing::wrong:
                post_pad_note("a wrong pairing code");
                res.status = 403;
                res.set_content("Wrong code.\n", "text/plain");
                return;
            case PadGuard::Pairing::locked:
                res.status = 429;
                res.set_header("Retry-After", std::to_string(static_cast<int>(std::ceil(wait))));
                res.set_content("Too many wrong codes: try again in " + std::to_string(static_cast<int>(std::ceil(wait))) +
                                    " s.\n",
                                "text/plain");
                return;
            case PadGuard::Pairing::malformed:
                res.status = 400;
                res.set_content("The code is six digits.\n", "text/plain");
                return;
        }
    });
    srv.Post("/key", [this](const httplib::Request& req, httplib::Response& res) { key(req, res); });
}

PadServer::PadServer() : impl_(std::make_unique<Impl>()) {}
PadServer::~PadServer() { stop(); }

std::string PadServer::start() {
    std::string text;
    if (read_file_head(settings_path(), text, 1 << 20) != 0) text.clear();
    LinkConfig link;
    parse_link_config(text, link);  // its own problems are the link's to tell
    PadConfig cfg;
    std::string problem = parse_pad_config(text, link, cfg);
    if (!problem.empty()) return problem;
    if (cfg.port == 0) return {};
    return start(cfg);
}

std::string PadServer::start(const PadConfig& cfg) {
    stop();
    impl_ = std::make_unique<Impl>();
    Impl& m = *impl_;
    m.mono = monotonic_now ? monotonic_now : [] { return clock_monotonic_seconds(); };
    m.boot = boot_now ? boot_now : [] { return clock_boot_seconds(); };
    m.unix_now = unix_now ? unix_now : real_unix_now;
    RandomSource rnd = random;
    if (!rnd) {
        auto device = std::make_shared<std::random_device>();
        rnd = [device] { return static_cast<uint32_t>((*device)()); };
    }
    m.guard = std::make_unique<PadGuard>(make_pairing_code(rnd), rnd);
    // A name would be looked up in the DNS (and wait for its time-outs):
    // the address is numeric, as the link's.
    in6_addr numeric{};
    if (inet_pton(AF_INET, cfg.address.c_str(), &numeric) != 1 && inet_pton(AF_INET6, cfg.address.c_str(), &numeric) != 1)
        return "ADDRESS \"" + cfg.address + "\" in section [Web] of VX54.INI is not a numeric IP address " +
               "(for instance 127.0.0.1, or 0.0.0.0 for every network).";
    m.address = cfg.address;
    m.routes();
    const std::string where = "The hand pad's web server on " + cfg.address + " port " +
                              (cfg.port == ANY_PORT ? std::string("(any)") : std::to_string(cfg.port));
    errno = 0;
    if (cfg.port == ANY_PORT) {
        m.bound_port = m.srv.bind_to_any_port(cfg.address);
        if (m.bound_port <= 0) return where + ": " + (errno ? error_text(errno) : std::string("cannot listen")) + ".";
    } else {
        if (!m.srv.bind_to_port(cfg.address, cfg.port))
            return where + ": " + (errno ? error_text(errno) : std::string("cannot listen")) + ".";
        m.bound_port = cfg.port;
    }
    m.listener = std::thread([&m] {
        m.srv.listen_after_bind();
        m.listen_ended = true;
    });
    m.ticker = std::thread([&m] { m.tick(); });
    set_pad_on(true);
    return {};
}

void PadServer::stop() {
    Impl& m = *impl_;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.stopping = true;
    }
    m.wake.notify_all();
    if (m.listener.joinable()) {
        // The library's stop does nothing until its listener runs: a stop
        // right after the start waits the moment it takes to begin.
        while (!m.srv.is_running() && !m.listen_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m.srv.stop();
        m.listener.join();
    }
    if (m.ticker.joinable()) m.ticker.join();
    if (m.guard) {
        m.stop_all_motion();
        set_pad_on(false);
        set_pad_pages(0);
    }
}

bool PadServer::running() const { return impl_->listener.joinable(); }
int PadServer::port() const { return impl_->bound_port; }
std::string PadServer::code() const { return impl_->guard ? impl_->guard->code() : std::string(); }
std::string PadServer::url() const {
    const std::string& a = impl_->address;
    const bool v6 = a.find(':') != std::string::npos;
    const std::string host = a == "0.0.0.0" || a == "::" ? std::string("ADDRESS-OF-THIS-PC") : v6 ? "[" + a + "]" : a;
    return "http://" + host + ":" + std::to_string(impl_->bound_port) + "/";
}
