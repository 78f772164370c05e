/*
 * Applies text and cursor moves to a grid of characters, with 0-based positions inside, and marks
 * changed rows in dirty_ so that a drawer can repaint just those.
 */
#include "platform/screen_model.h"

#include <algorithm>

void ScreenModel::clear() {
    for (auto& l : lines_) l.assign(COLS, ' ');
    row_ = col_ = 0;
    dirty_ = (1u << ROWS) - 1;
}

void ScreenModel::move_cursor(int row, int col) {
    row_ = std::clamp(row, 1, ROWS) - 1;
    col_ = std::clamp(col, 1, COLS) - 1;
}

// Called after each step down, so row_ is at most ROWS here and a single shift is enough.
void ScreenModel::scroll_if_needed() {
    if (row_ < ROWS) return;
    for (int r = 0; r + 1 < ROWS; ++r) lines_[r] = lines_[r + 1];
    lines_[ROWS - 1].assign(COLS, ' ');
    row_ = ROWS - 1;
    dirty_ = (1u << ROWS) - 1;
}

void ScreenModel::write(std::string_view text) {
    for (char ch : text) {
        if (ch == '\n') {
                    col_ = 0;
            ++row_;
            scroll_if_needed();
            continue;
        }
        if (ch == '\r') {
            col_ = 0;
                    continue;
        }
        if (ch == '\b') {
                    if (col_ > 0) --col_;
            continue;
        }
        unsigned char uc = static_cast<unsigned char>(ch);
        // This works on bytes: a two-byte UTF-8 character becomes two question marks and takes two
        // columns.
        if (uc < 32 || uc >= 127) ch = '?';
        lines_[row_][col_] = ch;
        dirty_ |= 1u << row_;
        // As on the PC console, filling column 80 moves the cursor to the
        // start of the next row at once.
        if (++col_ == COLS) {
            // Wrapping here keeps col_ a valid index for the next character. After 80 characters
            // from column 1, a following "\n" moves down once more and leaves an empty row.
            col_ = 0;
            ++row_;
            scroll_if_needed();
        }
    }
}
