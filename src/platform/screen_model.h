// The logical screen both console backends keep: 80 columns by 24 rows, a
// cursor, and the program's text rules. Text wraps at column 80; "\n" moves
// to column 1 of the next row without erasing; writing past the last row
// scrolls the screen up.
#pragma once

#include <array>
#include <string>
#include <string_view>

class ScreenModel {
public:
    static constexpr int COLS = 80;
    static constexpr int ROWS = 24;

    ScreenModel() { clear(); }
    void clear();
    void move_cursor(int row, int col);  // 1-based, clamped to the screen
    void write(std::string_view text);
    int row() const { return row_ + 1; }
    int col() const { return col_ + 1; }
    // Row r (1-based) as 80 characters.
    const std::string& line(int r) const { return lines_[r - 1]; }
    // Counts every row as changed (after the model was put back whole).
    void touch_all() { dirty_ = (1u << ROWS) - 1; }
    // Rows changed since the last take_dirty(), as a bit per row.
    unsigned take_dirty() {
        unsigned d = dirty_;
        dirty_ = 0;
        return d;
    }

private:
    void scroll_if_needed();
    std::array<std::string, ROWS> lines_;
    int row_ = 0, col_ = 0;
    unsigned dirty_ = 0;
};
