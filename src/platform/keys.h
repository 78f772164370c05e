// Key values, as every console delivers them.
//
// A key value is one integer per key press: an ordinary key gives its
// character code (Return 13); an extended key gives its prefix byte (0 or
// 224) in bits 0 to 7 and its scan code in bits 8 to 15.
#pragma once

constexpr int SCAN_UP = 72;
constexpr int SCAN_DOWN = 80;
constexpr int SCAN_LEFT = 75;
constexpr int SCAN_RIGHT = 77;
constexpr int SCAN_F1 = 59;
constexpr int SCAN_F2 = 60;

constexpr int RETURN_KEY = 13;
constexpr int BACKSPACE_KEY = 8;

constexpr int make_key(int prefix, int scan) { return prefix | (scan << 8); }
constexpr int scan_code(int key) { return (key >> 8) & 0xFF; }

// The keys as the console delivers them.
constexpr int UP_KEY = make_key(224, SCAN_UP);
constexpr int DOWN_KEY = make_key(224, SCAN_DOWN);
constexpr int LEFT_KEY = make_key(224, SCAN_LEFT);
constexpr int RIGHT_KEY = make_key(224, SCAN_RIGHT);
constexpr int F1_KEY = make_key(0, SCAN_F1);
constexpr int F2_KEY = make_key(0, SCAN_F2);
