// Key values, the one-byte reads with their pending scan code, and the line
// entries.
#include <gtest/gtest.h>

#include "console/keyboard.h"
#include "support/harness.h"

// Checks console input by queueing keys or lines on the harness's console first and calling the
// read functions afterwards, so nothing here waits for a person. Results are judged by the
// returned values and, where echo matters, by the console's transcript or rows. Half-read extended
// keys and unread input carry over from one read to the next, so the order of calls within a test
// is part of what it checks. The number parsers are also run directly on strings, without a
// console.
TEST(KeyValues, ExtendedKeysCarryTheirScanCode) {
    // The low byte is what a one-byte read returns first, the high byte is the scan code: 19936 is
    // 77 * 256 + 224. F1 has 0 as its low byte.
    EXPECT_EQ(RIGHT_KEY, 224 + 77 * 256);
    EXPECT_EQ(scan_code(RIGHT_KEY), SCAN_RIGHT);
    EXPECT_EQ(F1_KEY, 59 * 256);
    EXPECT_EQ(scan_code('H'), 0);  // the letter H (72) is not the Up key
}

TEST(KeyReads, OneByteReadLeavesTheScanCodeForTheNextRead) {
    Harness h(false);
    h.con.keys({UP_KEY, F1_KEY, 'a'});
    // Three keys take five reads, because each extended key is handed out in two halves.
    EXPECT_EQ(read_byte_echo(), 224);
    EXPECT_EQ(read_key(), SCAN_UP);
    EXPECT_EQ(read_byte_noecho(), 0);
    EXPECT_EQ(read_byte_echo(), SCAN_F1);
    EXPECT_EQ(read_byte_echo(), 'a');
    EXPECT_EQ(h.con.transcript, "a");  // only the ordinary key was echoed
}

TEST(KeyReads, PollKeyDoesNotWait) {
    Harness h(false);
    EXPECT_EQ(poll_key(), 0);
    h.con.key(F1_KEY);
    EXPECT_EQ(poll_key(), F1_KEY);
}

TEST(NumberEntry, Formats) {
    struct Case {
        const char* line;
        int count_d;
        int d;
        int count_f;
        double f;
    } cases[] = {
        {"5", 1, 5, 1, 5.0},
        {"  -3 rest", 1, -3, 1, -3.0},
        {"abc", 0, 0, 0, 0},
        {"+7.25", 1, 7, 1, 7.25},
        {"1e3", 1, 1, 1, 1000.0},
        {"nan", 0, 0, 0, 0},
        {"inf", 0, 0, 0, 0},
        {"99999999999999999999", 1, 2147483647, 1, 1e20},
        {"-99999999999999999999", 1, -2147483647 - 1, 1, -1e20},
        {"1e999", 1, 1, 1, 1.7976931348623157e308},
        {"0,5", 1, 0, 1, 0.0},
    };
    // The parsers return how many values they read, so a 0 beside a count of 0 is a filler that is
    // not compared. "1e3" gives 1 as an integer, which stops at the e, but 1000 as a real. Numbers
    // out of range are clamped to the type's limit.
    for (const auto& c : cases) {
        int d = 0;
        double f = 0;
        EXPECT_EQ(parse_int(c.line, d), c.count_d) << c.line;
        if (c.count_d) {
            EXPECT_EQ(d, c.d) << c.line;
        }
        EXPECT_EQ(parse_real(c.line, f), c.count_f) << c.line;
        if (c.count_f) {
            EXPECT_DOUBLE_EQ(f, c.f) << c.line;
        }
    }
}

TEST(NumberEntry, WholeAndMinutes) {
    struct Case {
        const char* line;
        int count;
        int whole;
        double minutes;
    } cases[] = {
        {"6,45", 2, 6, 45},  {"-16,-43", 2, -16, -43}, {"6, 45.5", 2, 6, 45.5},
        {"6 ,45", 1, 6, 0},  {"6", 1, 6, 0},           {"x6,45", 0, 0, 0},
        {"-0,30", 2, 0, 30},
    };
    // A blank may follow the comma but not precede it: "6 ,45" stops after the 6 and returns 1. An
    // int has no negative zero, so "-0,30" yields 0 and 30.
    for (const auto& c : cases) {
        int w = 0;
        double m = 0;
        EXPECT_EQ(parse_int_real(c.line, w, m), c.count) << c.line;
        if (c.count >= 1) {
            EXPECT_EQ(w, c.whole) << c.line;
        }
        if (c.count == 2) {
            EXPECT_DOUBLE_EQ(m, c.minutes) << c.line;
        }
    }
}

TEST(NumberEntry, SkipsBlankLinesAndDiscardsTheRest) {
    Harness h(false);
    h.con.line("");
    h.con.line("   ");
    h.con.line("5 and more");
    h.con.line("next");
    int v = 0;
    EXPECT_EQ(read_int(v), 1);
    EXPECT_EQ(v, 5);
    // The rest of the line went with it: the next entry reads a new line.
    EXPECT_EQ(read_text(27), "next");
}

TEST(NumberEntry, LettersConsumeTheLine) {
    Harness h(false);
    h.con.line("abc");
    h.con.line("7");
    int v = 0;
    EXPECT_EQ(read_int(v), 0);
    EXPECT_EQ(read_int(v), 1);
    EXPECT_EQ(v, 7);
}

TEST(TextEntry, RefusesBeyondItsLengthAndRefusedCharacters) {
    Harness h(false);
    h.con.type(std::string(40, 'x'));
    h.con.type("/");
    h.con.key(BACKSPACE_KEY);
    h.con.line("y");
    std::string s = read_text(27, "/");
    EXPECT_EQ(s, std::string(26, 'x') + "y");
    // Of the 40 x's 27 fit and 13 beep, and the slash adds one more, making 14. The backspace then
    // frees the place that y takes.
    EXPECT_EQ(h.con.beeps, 40 - 27 + 1);
}

TEST(TextEntry, EchoesAndEndsTheRow) {
    Harness h(false);
    h.con.line("Lakes18");
    read_text(27);
    EXPECT_EQ(h.con.row(1).substr(0, 8), "Lakes18 ");
    int r, c;
    h.con.get_cursor(r, c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 1);
}

TEST(TextEntry, LongPastedLineCannotOverrun) {
    Harness h(false);
    h.con.line(std::string(10000, '7'));
    int v = 0;
    EXPECT_EQ(read_int(v), 1);
    EXPECT_EQ(v, 2147483647);  // the number entry's line holds at most 80 characters
}

TEST(InputEnd, EveryReadReportsIt) {
    for (int kind = 0; kind < 5; ++kind) {
        Harness h(false);
        // No Return follows the digits, so the line entries meet the end of input halfway through
        // a line and must throw rather than return 12.
        h.con.type("12");
        h.con.end_input();
        int v;
        switch (kind) {
            case 0: EXPECT_THROW(read_int(v), InputEnded); break;
            case 1: EXPECT_THROW(read_text(10), InputEnded); break;
            case 2: EXPECT_THROW(wait_return(), InputEnded); break;
            case 3:
                read_byte_echo();
                read_byte_echo();
                EXPECT_THROW(read_byte_echo(), InputEnded);
                break;
            case 4:
                read_key();
                read_key();
                // An empty queue gives 0, but ended input throws, so a polling loop cannot mistake
                // the end for a pause.
                EXPECT_THROW(poll_key(), InputEnded);
                break;
        }
    }
}

TEST(KeyReads, EscapeCheckKeepsOtherKeys) {
    Harness h(false);
    h.con.keys({'m', UP_KEY});
    EXPECT_FALSE(poll_escape());
    h.con.key(F1_KEY);
    // F1 counts as Esc here, and the check removes it: the last poll finds nothing.
    EXPECT_TRUE(poll_escape());
    // What was typed before the Esc is still there, in order.
    EXPECT_EQ(read_byte_echo(), 'm');
    EXPECT_EQ(read_key(), UP_KEY);
    EXPECT_EQ(poll_key(), 0);
}

// Whatever read comes after a one-byte read of an extended key gets its scan
// code first, without waiting and without echo; the main menu's read does
// not wait for it. A line read forgets it, and a one-key answer takes it
// along.
TEST(KeyReads, EveryReadTakesThePendingScanCodeFirst) {
    struct Next {
        const char* name;
        int (*read)();
    } nexts[] = {
        {"read_key", [] { return read_key(); }},
        {"poll_key", [] { return poll_key(); }},
        {"poll_key_wait", [] { return poll_key_wait(500); }},
        {"read_byte_echo", [] { return read_byte_echo(); }},
        {"read_byte_noecho", [] { return read_byte_noecho(); }},
        {"read_byte_or_wake", [] { return read_byte_or_wake(10); }},
    };
    for (const Next& n : nexts) {
        SCOPED_TRACE(n.name);
        Harness h(false);
        h.con.keys({RIGHT_KEY, 'z'});
        EXPECT_EQ(read_byte_noecho(), 224);
        EXPECT_EQ(n.read(), SCAN_RIGHT);
        EXPECT_EQ(read_key(), 'z');
        // Right's scan code 77 is also the letter M, so an echoing read that treated it as typed
        // text would show up here.
        EXPECT_EQ(h.con.transcript, "");
    }
    {
        Harness h(false);
        h.con.key(LEFT_KEY);
        h.con.line("ab");
        EXPECT_EQ(read_byte_echo(), 224);
        EXPECT_EQ(read_text(10), "ab");
        // The 0 shows that the line read dropped the scan code instead of postponing it.
        EXPECT_EQ(poll_key(), 0);
    }
    {
        Harness h(false);
        h.con.keys({DOWN_KEY, 'y'});
        EXPECT_EQ(read_reply_byte(true), 224);
        // Getting y here proves that the first answer used up both halves of Down.
        EXPECT_EQ(read_reply_byte(true), 'y');
        EXPECT_EQ(h.con.transcript, "y");
    }
}
