/*
 * Implements the console in memory: keys come from a queue, text goes into a grid of cells, and
 * the getters return what the setters stored. info_ holds the buffer size, window, cursor and
 * current attributes, and its size must match cells_. Write stores text at the cursor with the
 * current attributes and moves it on, without scrolling.
 */
#include "MemoryConsole.h"

MemoryConsole::MemoryConsole(int columns, int rows) {
    info_.columns = columns;
    info_.rows = rows;
    info_.window = {0, 0, columns - 1, rows - 1};
    cells_.resize(size_t(columns) * size_t(rows));
}

int MemoryConsole::GetKey() {
    // Returns -1 at once on an empty queue, where a real terminal would wait.
    if (keys_.empty()) return -1;
    int k = keys_.front();
    keys_.pop_front();
    return k;
}

std::string MemoryConsole::Row(int y) const {
    std::string s;
    // A row outside the buffer gives an empty string.
    if (y < 0 || y >= info_.rows) return s;
    for (int x = 0; x < info_.columns; ++x) s += at(x, y).c;
    return s;
}

uint16_t MemoryConsole::AttributeAt(int x, int y) const {
    return at(x, y).a;
}

void MemoryConsole::Fill(char c) {
    for (auto& cell : cells_) cell.c = c;
}

bool MemoryConsole::GetInfo(ConsoleInfo* info) {
    if (!info) return false;
    *info = info_;
    return true;
}

bool MemoryConsole::SetBufferSize(int columns, int rows) {
    // the buffer can never be smaller than the window
    if (columns <= info_.window.right || rows <= info_.window.bottom) return false;
    std::vector<Cell> grown(size_t(columns) * size_t(rows));
    for (int y = 0; y < rows && y < info_.rows; ++y)
        for (int x = 0; x < columns && x < info_.columns; ++x)
            grown[size_t(y) * size_t(columns) + size_t(x)] = at(x, y);
    // The old cells and size stay in place until the copy is done, because at() reads the old
    // layout. Cells beyond the old size keep their default value.
    cells_ = std::move(grown);
    info_.columns = columns;
    info_.rows = rows;
    return true;
}

bool MemoryConsole::SetWindow(const ConsoleRect& w) {
    if (w.left < 0 || w.top < 0 || w.right >= info_.columns || w.bottom >= info_.rows ||
        w.right < w.left || w.bottom < w.top)
        return false;
    info_.window = w;
    return true;
}

bool MemoryConsole::SetCursorPosition(int x, int y) {
    if (x < 0 || y < 0 || x >= info_.columns || y >= info_.rows) return false;
    info_.cursorX = x;
    info_.cursorY = y;
    return true;
}

bool MemoryConsole::FillBlanks(int count, int x, int y) {
    if (x < 0 || y < 0 || x >= info_.columns || y >= info_.rows) return false;
    // Runs on into the next row and stops at the buffer's end: in 80 columns, 5 blanks from x = 78
    // cover 78 and 79, then 0 to 2 below. Attributes and cursor stay unchanged.
    for (; count > 0 && y < info_.rows; --count) {
        at(x, y).c = ' ';
        if (++x == info_.columns) x = 0, ++y;
    }
    return true;
}

bool MemoryConsole::SetTextAttribute(uint16_t attributes) {
    info_.attributes = attributes;
    return true;
}

bool MemoryConsole::GetMode(uint32_t* mode) {
    if (!mode) return false;
    *mode = mode_;
    return true;
}

bool MemoryConsole::SetMode(uint32_t mode) {
    mode_ = mode;
    return true;
}

bool MemoryConsole::GetCursorInfo(int* size, bool* visible) {
    if (!size || !visible) return false;
    *size = cursorSize_;
    *visible = cursorVisible_;
    return true;
}

bool MemoryConsole::SetCursorInfo(int size, bool visible) {
    if (size < 1 || size > 100) return false;
    cursorSize_ = size;
    cursorVisible_ = visible;
    return true;
}

bool MemoryConsole::SetTitle(const std::string& title) {
    title_ = title;
    return true;
}

void MemoryConsole::Write(const std::string& text) {
    for (char c : text) {
        if (c == '\r') {
            info_.cursorX = 0;
            continue;
        }
        if (c == '\n') {
            info_.cursorX = 0;
            // On the last row the cursor stays there, so later text overwrites that row.
            if (info_.cursorY + 1 < info_.rows) ++info_.cursorY;
            continue;
        }
        if (c == '\a') continue;
        Cell& cell = at(info_.cursorX, info_.cursorY);
        cell.c = c;
        cell.a = info_.attributes;
        if (info_.cursorX + 1 < info_.columns) {
            ++info_.cursorX;
        } else if (mode_ & kWrapAtEol) {
            info_.cursorX = 0;
            if (info_.cursorY + 1 < info_.rows) ++info_.cursorY;
        }
    }
}

bool MemoryConsole::DesktopRect(ConsoleRect* r) {
    if (!r) return false;
    *r = desktop_;
    return true;
}

bool MemoryConsole::WindowRect(ConsoleRect* r) {
    if (!r) return false;
    *r = pixels_;
    return true;
}

bool MemoryConsole::MoveWindowTo(int x, int y) {
    // Keeps the size: {10, 10, 110, 60} moved to (0, 0) becomes {0, 0, 100, 50}.
    int w = pixels_.right - pixels_.left, h = pixels_.bottom - pixels_.top;
    pixels_ = {x, y, x + w, y + h};
    return true;
}
