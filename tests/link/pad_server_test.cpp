// The hand pad's server over loopback with a real HTTP client: what a page
// may see and do before and after pairing, what its buttons become at the
// main thread's side of the mailbox, and bad requests of every kind.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "link/pad_server.h"
#include "platform/keys.h"
#include "state/pad_feed.h"
#include "state/position_feed.h"
#include "support/loopback.h"

namespace {
using namespace std::chrono_literals;

// Each test gets a server of its own on loopback and plays both sides: press and pair speak HTTP
// as a page would, while keys, take_note and on_screen stand in for the main thread. The feeds
// between them are reached by free functions and outlive a test, so SetUp clears them before the
// server starts.
struct PadFixture : ::testing::Test {
    PadServer server;
    void SetUp() override {
        reset_pad_feed();
        reset_position_feed();
        // Seconds as a double from the steady clock, so a change of the wall clock during a run
        // cannot stretch or cut short a hold. Both clocks are given before start, and they are the
        // same one here.
        server.monotonic_now = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
        server.boot_now = server.monotonic_now;
        PadConfig cfg;
        // The port is not known beforehand, so everything that connects must ask server.port()
        // after start.
        cfg.port = ANY_PORT;
        ASSERT_EQ(server.start(cfg), "");
        ASSERT_TRUE(server.running());
    }
    void TearDown() override {
        // Stop comes before the reset, so that the server is no longer at work on the feed when it
        // is cleared.
        server.stop();
        reset_pad_feed();
    }
    // Each call makes a new client, so requests share no connection or headers. An answer that
    // stays away for three seconds gives an empty result, not a hung test.
    httplib::Client client() {
        httplib::Client c("127.0.0.1", server.port());
        c.set_read_timeout(3, 0);
        return c;
    }
    // Returns the body of the answer, which is the page's token. It uses EXPECT because gtest's
    // ASSERT macros return without a value and so need a void function; after a failure the caller
    // goes on with an empty text.
    std::string pair() {
        auto r = client().Post("/pair", httplib::Params{{"code", server.code()}});
        EXPECT_TRUE(r);
        if (!r) return {};
        EXPECT_EQ(r->status, 200) << r->body;
        return r->body;
    }
    // Empty action and text are left out of the form. The object is a pointer so that a test can
    // tell a missing field (nullptr) from one sent empty (""). No answer gives -1, which can match
    // no HTTP status.
    int press(const std::string& token, const std::string& button, const std::string& action = "",
              const std::string& text = "", const char* object = nullptr) {
        httplib::Params p{{"button", button}};
        if (!action.empty()) p.emplace("action", action);
        if (!text.empty()) p.emplace("text", text);
        if (object) p.emplace("object", object);
        auto r = client().Post("/key", httplib::Headers{{"X-Pad-Token", token}}, p);
        return r ? r->status : -1;
    }
    static void on_screen(PadScreen s) {
        PadView v;
        v.screen = s;
        post_pad_view(v);
    }
    // The console's line the server asked for last, "" for none.
    static std::string take_note() {
        std::string n;
        return take_pad_note(n) ? n : std::string();
    }
    // Reading empties the queue, so each call shows just what was typed since the last one. Tests
    // lean on this to tie keys to a single press.
    static std::vector<int> keys() {
        std::vector<int> out;
        int k;
        while (take_pad_key(k)) out.push_back(k);
        return out;
    }
};

// The first event of the stream.
std::string first_event(int port, const httplib::Headers& headers = {}) {
    // The stream has no end of its own to wait for, so the receiver returns false once a blank
    // line, the end of an event, has come. The pieces are gathered first, as the blank line may be
    // split between two of them. Stopping this way makes Get report a cancelled request, so its
    // result is not looked at.
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(3, 0);
    std::string got;
    c.Get("/events", headers, [&](const char* data, size_t n) {
        got.append(data, n);
        return got.find("\n\n") == std::string::npos;
    });
    return got;
}
}  // namespace

TEST_F(PadFixture, ServesItsPageAndAStreamToAnyoneButOnlyItsOwnFiles) {
    auto page = client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("vantorix hand pad"), std::string::npos);
    EXPECT_EQ(page->body.find("https://"), std::string::npos);  // nothing from elsewhere
    EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
    for (const char* path : {"/../../etc/passwd", "/etc/passwd", "/index.htm", "/events/x", "/%2e%2e/"}) {
        auto r = client().Get(path);
        // An answer in the 400s is wanted for each path: no file, and no failure inside the server
        // either.
        ASSERT_TRUE(r) << path;
        EXPECT_GE(r->status, 400) << path;
        EXPECT_LT(r->status, 500) << path;
    }
    on_screen(PadScreen::main_menu);
    PositionSnapshot s;
    s.alt_deg = 12.5;
    // -90 + 360 = 270, sent as the text "270.00"; the altitude 12.5 likewise goes out with two
    // decimals as "12.50".
    s.az_deg = -90;  // the counters' azimuth is shown folded
    post_position(s);
    const std::string e = first_event(server.port());
    EXPECT_EQ(e.rfind("data: {", 0), 0u) << e;
    EXPECT_NE(e.find("\"alt\":\"12.50\""), std::string::npos) << e;
    EXPECT_NE(e.find("\"az\":\"270.00\""), std::string::npos) << e;
    EXPECT_NE(e.find("\"screen\":\"main_menu\""), std::string::npos) << e;
}

TEST_F(PadFixture, WithoutTheCodeAPageMayOnlyWatch) {
    // Up is a valid button on this screen, so the 401s below come from the missing token and not
    // from the screen.
    on_screen(PadScreen::pan);
    EXPECT_EQ(press("", "up", "down"), 401);
    EXPECT_EQ(press("00000000000000000000000000000000", "up", "down"), 401);
    EXPECT_EQ(press(server.code(), "up", "down"), 401);  // the code is no token
    // The code is random and may itself be 000000; then 000001 is sent, so the guess is wrong in
    // every run.
    auto wrong = client().Post("/pair", httplib::Params{{"code", server.code() == "000000" ? "000001" : "000000"}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
    EXPECT_TRUE(keys().empty());
    // A cookie is no way in either.
    auto r = client().Post("/key", httplib::Headers{{"Cookie", "X-Pad-Token=" + server.code()}},
                           httplib::Params{{"button", "f1"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 401);
}

TEST_F(PadFixture, WrongCodesAreLimited) {
    const std::string wrong = server.code() == "000000" ? "000001" : "000000";
    for (int i = 0; i < PAD_WRONG_CODES; ++i) {
        auto r = client().Post("/pair", httplib::Params{{"code", wrong}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403);
    }
    // The right code is sent on purpose: once the limit is reached it is refused like a wrong one,
    // with 429 in place of 403.
    auto r = client().Post("/pair", httplib::Params{{"code", server.code()}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 429);
    EXPECT_FALSE(r->get_header_value("Retry-After").empty());
}

TEST_F(PadFixture, ForeignHostOrOriginIsRefused) {
    const std::string token = pair();
    const std::string port = std::to_string(server.port());
    // The headers replace or join those the client would send. The first two cases fail on the
    // Host, one by name and one by port; the third fails on the Origin alone. The last shows that
    // localhost passes when Host and Origin agree.
    struct Case {
        httplib::Headers headers;
        int status;
    } cases[] = {
        {{{"Host", "evil.example:" + port}}, 403},
        {{{"Host", "127.0.0.1:1"}}, 403},
        {{{"Origin", "http://evil.example"}}, 403},
        {{{"Origin", "http://127.0.0.1:" + port}}, 200},
        {{{"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}}, 200},
    };
    on_screen(PadScreen::other);
    for (auto& c : cases) {
        c.headers.emplace("X-Pad-Token", token);
        auto r = client().Post("/key", c.headers, httplib::Params{{"button", "enter"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << c.headers.begin()->second;
    }
    // Two Enters for the two cases answered 200; the three refused ones typed nothing, although
    // their token was good.
    EXPECT_EQ(keys(), (std::vector<int>{RETURN_KEY, RETURN_KEY}));
}

TEST_F(PadFixture, ButtonsAreTheKeysOfTheScreenAndNothingElsewhere) {
    const std::string token = pair();
    // Drops the line about the pairing, which would otherwise be taken for the first case's note.
    take_note();
    struct Case {
        PadScreen screen;
        const char* button;
        std::string text;
        // 409 means the button has no place on the screen shown, 400 that the request itself is
        // unusable: an unknown button or a text that cannot be searched for. The goto of m31 on
        // the pan screen gets 409 although its text is fine.
        int status;
        std::vector<int> keys;
        const char* note;  // the console's line for it, "" for none
    } cases[] = {
        {PadScreen::pan, "f1", "", 200, {F1_KEY}, "F1"},
        {PadScreen::pan, "f2", "", 200, {F2_KEY}, "F2"},
        {PadScreen::other, "f1", "", 200, {F1_KEY}, "F1"},
        {PadScreen::other, "enter", "", 200, {RETURN_KEY}, "Enter"},
        {PadScreen::other, "f2", "", 409, {}, ""},
        {PadScreen::aligned_menu, "track", "", 200, {'t'}, "Trk"},
        {PadScreen::main_menu, "track", "", 409, {}, ""},
        {PadScreen::aligned_menu, "f1", "", 409, {}, ""},
        // A direct goto's entry is typed at the main menu, and Enter.
        {PadScreen::aligned_menu, "goto", "ngc7000", 200, {'n', 'g', 'c', '7', '0', '0', '0', RETURN_KEY},
         "goto ngc7000"},
        {PadScreen::aligned_menu, "goto", " M31 ", 200, {'M', '3', '1', RETURN_KEY}, "goto M31"},
        {PadScreen::aligned_menu, "goto", "Jupiter", 200, {'J', 'u', 'p', 'i', 't', 'e', 'r', RETURN_KEY},
         "goto Jupiter"},
        // What the search cannot take is told, and nothing is typed.
        {PadScreen::aligned_menu, "goto", "", 400, {}, ""},
        {PadScreen::aligned_menu, "goto", " - ", 400, {}, ""},
        {PadScreen::aligned_menu, "goto", "m31\r5", 400, {}, ""},
        {PadScreen::aligned_menu, "goto", "ri\x01ng", 400, {}, ""},
        {PadScreen::aligned_menu, "goto", std::string(300, 'a'), 400, {}, ""},
        {PadScreen::pan, "goto", "m31", 409, {}, ""},
        {PadScreen::pan, "found", "", 409, {}, ""},
        {PadScreen::aligned_menu, "reboot", "", 400, {}, ""},
    };
    for (const auto& c : cases) {
        on_screen(c.screen);
        EXPECT_EQ(press(token, c.button, "", c.text), c.status) << c.button << " " << c.text;
        // Keys and note are checked for the refused cases too, so a refusal that still typed or
        // logged something would fail here. Both calls also empty their feed for the next case.
        EXPECT_EQ(keys(), c.keys) << c.button << " " << c.text;
        EXPECT_EQ(take_note(), c.note) << c.button << " " << c.text;
    }
    // The search's refusals are its own texts.
    on_screen(PadScreen::aligned_menu);
    auto r = client().Post("/key", httplib::Headers{{"X-Pad-Token", token}},
                           httplib::Params{{"button", "goto"}, {"text", std::string(300, 'a')}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "A search takes at most 60 characters: nothing was searched for.\n");
    // Directions only where they move something.
    for (PadScreen s : {PadScreen::other, PadScreen::main_menu}) {
        on_screen(s);
        EXPECT_EQ(press(token, "left", "down"), 409);
    }
    EXPECT_FALSE(pad_motion().moving());
    on_screen(PadScreen::aligned_menu);
    // Directions work on this screen, so it is the unknown action that earns the 400, not the 409
    // of the loop above.
    EXPECT_EQ(press(token, "left", "sideways"), 400);
    EXPECT_EQ(press(token, "left", "down"), 200);
    // The press itself types one key at once, without waiting for the first repeat.
    EXPECT_EQ(keys(), (std::vector<int>{LEFT_KEY}));
    EXPECT_EQ(take_note(), "Left");
    EXPECT_EQ(press(token, "left", "up"), 200);
    EXPECT_FALSE(pad_motion().moving());
    EXPECT_EQ(take_note(), "");  // a let-go is no new action
}

// The main menu, on a thread of its own here: it answers the page's asks
// as the program's main menu does, from a list it was given.
struct AskingMenu {
    // Written by the menu's thread without a lock. That holds because the test reads it through
    // stop(), which joins the thread before copying.
    std::vector<PadAsk> asked;
    std::atomic<bool> done{false};
    std::thread thread;
    AskingMenu() {
        // Started in the constructor's body, when asked and done are already built, as the thread
        // uses both from its first turn.
        thread = std::thread([this] {
            while (!done) {
                PadAsk a;
                if (!take_pad_ask(a)) {
                    std::this_thread::sleep_for(2ms);
                    continue;
                }
                asked.push_back(a);
                PadReply r;
                // Three answers: a go is confirmed by a message, the text "ring" finds one row
                // with two more left unlisted, and any other text gets 404.
                if (a.kind == PadAsk::Kind::go) {
                    r.message = "Goto M57 Ring Nebula.";
                } else if (a.text == "ring") {
                    r.rows.push_back({1234, "Ring Nebula", "M57 NGC6720", "Planetary nebula", "8.8", "70 E"});
                    r.more = 2;
                } else {
                    r.status = 404;
                    r.message = "Nothing is named '" + a.text + "'.";
                }
                // The reply carries the serial of the ask it belongs to.
                reply_pad_ask(a.serial, r);
            }
        });
    }
    // What it was asked, once it has stopped.
    std::vector<PadAsk> stop() {
        done = true;
        // stop() runs twice when a test calls it and the destructor follows; joining a thread a
        // second time would throw, hence the check.
        if (thread.joinable()) thread.join();
        return asked;
    }
    // Covers a test that leaves early through a failed ASSERT: destroying a std::thread that is
    // still joinable ends the whole program.
    ~AskingMenu() { stop(); }
};

TEST_F(PadFixture, AnyOtherTextIsSearchedForByTheMainMenuAndARowOfItsListIsAGoto) {
    const std::string token = pair();
    on_screen(PadScreen::aligned_menu);
    const httplib::Headers headers{{"X-Pad-Token", token}};
    std::vector<PadAsk> asked;
    {
        // The test's own thread is blocked inside each request, so someone else has to answer the
        // ask meanwhile. Without this menu the request would end in 503, as in the next test.
        AskingMenu menu;
        auto found = client().Post("/key", headers, httplib::Params{{"button", "goto"}, {"text", "ring"}});
        ASSERT_TRUE(found);
        EXPECT_EQ(found->status, 200);
        EXPECT_EQ(found->get_header_value("Content-Type"), "application/json");
        EXPECT_EQ(found->body, "{\"found\":\"ring\",\"rows\":[{\"object\":1234,\"name\":\"Ring Nebula\","
                               "\"numbers\":\"M57 NGC6720\",\"type\":\"Planetary nebula\",\"mag\":\"8.8\","
                               "\"where\":\"70 E\"}],\"more\":2}");
        auto none = client().Post("/key", headers, httplib::Params{{"button", "goto"}, {"text", "xyz"}});
        ASSERT_TRUE(none);
        EXPECT_EQ(none->status, 404);
        EXPECT_EQ(none->body, "Nothing is named 'xyz'.\n");
        EXPECT_EQ(press(token, "found", "", "", "1234"), 200);
        // The empty object is sent as an empty field, not left out. The last one is all digits but
        // ten of them long, and is refused as well.
        for (const char* bad : {"", "x", "12a", "-1", "1234567890"}) EXPECT_EQ(press(token, "found", "", "", bad), 400) << bad;
        // Without the token nothing is asked.
        EXPECT_EQ(press("", "found", "", "", "1234"), 401);
        EXPECT_EQ(press("", "goto", "", "ring"), 401);
        asked = menu.stop();
    }
    // Ring, xyz and the row 1234. The five bad objects and the two requests without a token were
    // turned away before they reached the menu.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, PadAsk::Kind::find);
    EXPECT_EQ(asked[0].text, "ring");
    EXPECT_EQ(asked[1].text, "xyz");
    EXPECT_EQ(asked[2].kind, PadAsk::Kind::go);
    EXPECT_EQ(asked[2].object, 1234u);
    EXPECT_TRUE(keys().empty());  // nothing was typed at the console
}

TEST_F(PadFixture, AnAskTheMainMenuDoesNotTakeIsWithdrawnAndNeverActsLater) {
    const std::string token = pair();
    on_screen(PadScreen::aligned_menu);
    // No AskingMenu runs here, so the server has to give up by itself, and within the client's
    // three seconds, or press would return -1.
    EXPECT_EQ(press(token, "found", "", "", "5"), 503);
    PadAsk late;
    EXPECT_FALSE(take_pad_ask(late));
}

TEST_F(PadFixture, AHeldDirectionRepeatsUntilLetGoOrSilent) {
    const std::string token = pair();
    on_screen(PadScreen::pan);
    ASSERT_EQ(press(token, "up", "down"), 200);
    std::vector<int> got;
    // The page says it still holds; the reader takes what comes.
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(100ms);
        // The queue has to be read as the hold goes on, because a repeat is dropped while an
        // earlier one lies unread.
        for (int k : keys()) got.push_back(k);
        // Says "hold" in rounds 1, 3 and 5, about every 200 ms, which is often enough to keep the
        // hold alive.
        if (i % 2 == 1) {
            ASSERT_EQ(press(token, "up", "hold"), 200);
        }
    }
    // One key comes from the press, so three mean at least two repeats in some 600 ms. Only a
    // lower bound is checked, as the timing varies with the machine's load.
    EXPECT_GE(got.size(), 3u);
    for (int k : got) EXPECT_EQ(k, UP_KEY);
    ASSERT_EQ(press(token, "up", "up"), 200);
    std::this_thread::sleep_for(250ms);
    // Throws away what was queued before the let-go took effect; after that a further 250 ms must
    // stay silent.
    keys();
    std::this_thread::sleep_for(250ms);
    EXPECT_TRUE(keys().empty());

    // Pressed and never heard of again (a phone locked, a browser killed).
    ASSERT_EQ(press(token, "right", "down"), 200);
    EXPECT_TRUE(pad_motion().moving());
    // Waits up to 1.6 s for the silence to end the hold. The keys are read all the while, so the
    // quiet checked afterwards is not just a repeat held back by an unread one.
    for (int i = 0; i < 16 && pad_motion().moving(); ++i) {
        std::this_thread::sleep_for(100ms);
        keys();
    }
    EXPECT_FALSE(pad_motion().moving());
    keys();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(keys().empty());

    // A screen where directions mean nothing stops the hold too.
    ASSERT_EQ(press(token, "down", "down"), 200);
    on_screen(PadScreen::other);
    // Polls for up to half a second, since the hold is ended some time after the new screen is
    // posted and not within the call.
    for (int i = 0; i < 10 && pad_motion().moving(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(pad_motion().moving());
}

TEST_F(PadFixture, OnePageControlsTheOthersWatch) {
    const std::string a = pair();
    EXPECT_EQ(take_note(), "page 1 paired");
    const std::string b = pair();
    EXPECT_EQ(take_note(), "page 2 paired");
    on_screen(PadScreen::other);
    // Pairing gives no control by itself: page 1 gets it with this first button, and from then on
    // page 2 is refused.
    EXPECT_EQ(press(a, "enter"), 200);
    EXPECT_EQ(take_note(), "Enter");
    EXPECT_EQ(press(b, "enter"), 409);
    EXPECT_EQ(press(b, "alive"), 200);  // watching is no control
    EXPECT_EQ(press(b, "enter"), 409);
    EXPECT_EQ(take_note(), "");
    EXPECT_EQ(press(a, "handover"), 200);
    EXPECT_EQ(take_note(), "page 1 handed over");
    EXPECT_EQ(press(b, "enter"), 200);
    // Control has passed from one page to another, so the line names the new page; page 1's first
    // press was logged as plain "Enter".
    EXPECT_EQ(take_note(), "page 2 in control: Enter");
    EXPECT_EQ(press(a, "enter"), 409);
    // One Enter from each page while it was in control. The three refused presses typed nothing.
    EXPECT_EQ(keys(), (std::vector<int>{RETURN_KEY, RETURN_KEY}));
    // A wrong code is told on the console too.
    auto wrong = client().Post("/pair", httplib::Params{{"code", server.code() == "000000" ? "000001" : "000000"}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(take_note(), "a wrong pairing code");
}

TEST_F(PadFixture, StopEndsTheHoldAndAsksTheSlewToStop) {
    const std::string token = pair();
    on_screen(PadScreen::aligned_menu);
    ASSERT_EQ(press(token, "up", "down"), 200);
    // Clears a request that may be left from before, so that the one found below must come from
    // the stop button.
    take_stop_request();
    EXPECT_EQ(press(token, "stop"), 200);
    EXPECT_FALSE(pad_motion().moving());
    EXPECT_TRUE(take_stop_request());
    EXPECT_EQ(take_note(), "Stop");
}

TEST_F(PadFixture, BadRequestsGetAnAnswerAndTheServerGoesOn) {
    const std::string token = pair();
    // A body over the bound.
    auto big = client().Post("/key", httplib::Headers{{"X-Pad-Token", token}}, std::string(100000, 'a'),
                             "application/x-www-form-urlencoded");
    // The server may close the connection while the client is still sending, and then there is no
    // answer to read. If one arrives, it must be 413.
    if (big) {
        EXPECT_EQ(big->status, 413);
    }
    // Raw bytes that are no HTTP, a header line too long, a request cut off.
    for (const std::string& raw : {std::string("\x16\x03\x01garbage\r\n\r\n"),
                                   "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX: " + std::string(20000, 'x') + "\r\n\r\n",
                                   std::string("POST /pair HTTP/1.1\r\nContent-Length: 50\r\n\r\ncode=1")}) {
        // A plain socket, because the HTTP client would not send such broken requests.
        int fd = connect_to(server.port());
        ASSERT_GE(fd, 0);
        timeval tv{4, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        // MSG_NOSIGNAL keeps a connection already closed by the server from killing the test with
        // SIGPIPE.
        send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
        // Tells the server that no more will come. The last request promises 50 bytes and sends 6,
        // so this is what shows it to be cut off.
        shutdown(fd, SHUT_WR);
        char buf[256];
        ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
        // Closing without a word is accepted too. An answer must start with "HTTP/1.1 ", nine
        // characters, so buf[9] is the first digit of the status and has to be a 4.
        if (n > 0) {
            buf[n] = 0;
            EXPECT_EQ(std::string(buf, 9), "HTTP/1.1 ") << raw.substr(0, 20);
            EXPECT_EQ(buf[9], '4') << buf;
        }
        close(fd);
    }
    // A flood of connections that say nothing, then one that does.
    std::vector<int> idle;
    for (int i = 0; i < 40; ++i) {
        int fd = connect_to(server.port());
        if (fd >= 0) idle.push_back(fd);
    }
    for (int fd : idle) close(fd);
    auto r = client().Get("/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // Streams beyond the bound are told so.
    std::vector<std::thread> watchers;
    std::atomic<int> refused{0};
    // Two more watchers than the bound, all at once. Each accepted one reads up to eight pieces to
    // keep its place taken while the others try, and then breaks off, which leaves no response; so
    // just the refused ones are counted.
    for (int i = 0; i < PAD_MAX_STREAMS + 2; ++i)
        watchers.emplace_back([&] {
            httplib::Client c("127.0.0.1", server.port());
            c.set_read_timeout(1, 0);
            int got = 0;
            auto res = c.Get("/events", [&](const char*, size_t) { return ++got < 8; });
            if (res && res->status == 503) ++refused;
        });
    for (auto& t : watchers) t.join();
    EXPECT_GE(refused.load(), 2);
    EXPECT_EQ(press(token, "stop"), 200);
}

TEST(PadServerStart, ATakenPortIsNamed) {
    reset_pad_feed();
    PadServer first, second;
    PadConfig cfg;
    cfg.port = ANY_PORT;
    ASSERT_EQ(first.start(cfg), "");
    // The first server still holds this port, so the second start must fail and name it in its
    // text.
    cfg.port = first.port();
    const std::string problem = second.start(cfg);
    EXPECT_NE(problem.find("port " + std::to_string(cfg.port)), std::string::npos) << problem;
    EXPECT_FALSE(second.running());
    PadConfig bad;
    bad.address = "not-an-address";  // told at once, never looked up in the DNS
    bad.port = ANY_PORT;
    EXPECT_NE(second.start(bad).find("is not a numeric IP address"), std::string::npos);
    EXPECT_FALSE(second.running());
    first.stop();
    reset_pad_feed();
}

TEST(PadFeed, AHeldRepeatWaitsForTheLastToBeRead) {
    reset_pad_feed();
    int woken = 0;
    // The listener refers to a local variable, so it has to be removed before the test returns.
    set_pad_key_listener([&] { ++woken; });
    EXPECT_TRUE(post_pad_key(UP_KEY, true));
    // A dropped repeat still returns true: the key is already waiting, so nothing is lost. It does
    // not wake the listener.
    EXPECT_TRUE(post_pad_key(UP_KEY, true));  // dropped: one unread already
    EXPECT_TRUE(post_pad_key(F1_KEY));
    int k;
    ASSERT_TRUE(take_pad_key(k));
    EXPECT_EQ(k, UP_KEY);
    EXPECT_TRUE(post_pad_key(UP_KEY, true));
    std::vector<int> rest;
    while (take_pad_key(k)) rest.push_back(k);
    EXPECT_EQ(rest, (std::vector<int>{F1_KEY, UP_KEY}));
    // Four posts but three wakings: the first Up, F1, and the Up posted after the first was read.
    EXPECT_EQ(woken, 3);
    // Posted without the repeat flag, so equal keys are all queued and not dropped. After these
    // hundred the queue has no room, and the next post returns false.
    for (int i = 0; i < 100; ++i) post_pad_key('x');
    EXPECT_FALSE(post_pad_key('y'));  // full: told, not grown
    set_pad_key_listener(nullptr);
    reset_pad_feed();
}
