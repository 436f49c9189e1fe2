/*
 * Sizes, places, blanks and colours a text console through a Console object that it uses but does
 * not own. The sizing, cursor and blanking methods first read the console's current state, check
 * the request against it and then pass it on; false means that a check or a console call failed.
 * The geometry last read is kept in the members, which record fills, so the getters show that
 * reading and not later changes made elsewhere. GotoXY and Clear turn 1-based window positions
 * into 0-based buffer positions with it.
 */
#include "ConsoleWindow.h"

#include <chrono>
#include <thread>

namespace {
void pause2ms() {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}
} // namespace

// The buffer comes first, because SetWindowSize refuses a window larger than the buffer: going
// from 25 to 30 rows works in this order only. Results are not looked at, so a refused step leaves
// that part as it was and the next one still runs.
ConsoleWindow::ConsoleWindow(int windowRows, int bufferRows, int x, int y, Console* console)
    : out_(console ? console : &ProcessConsole()) {
    SetBufferSize(80, bufferRows);
    SetWindowSize(80, windowRows);
    MoveWindow(x, y);
}

ConsoleWindow::ConsoleWindow(const char* title, Console* console)
    : out_(console ? console : &ProcessConsole()) {
    Refresh();
    if (title && *title) SetTitle(title);
}

bool ConsoleWindow::SetTitle(const char* title) {
    if (!out_ || !title || !*title) return false;
    return out_->SetTitle(title);
}

// The window's right and bottom are the last cells inside it, so width and height are one less
// than the cell count: 80 columns give 79. Code that needs a count adds 1.
void ConsoleWindow::record(const ConsoleInfo& info) {
    bufferColumns_ = info.columns;
    bufferRows_ = info.rows;
    windowWidth_ = info.window.right - info.window.left;
    windowHeight_ = info.window.bottom - info.window.top;
    windowLeft_ = info.window.left;
    windowTop_ = info.window.top;
}

bool ConsoleWindow::Refresh() {
    if (!out_) return false;
    ConsoleInfo info;
    if (!out_->GetInfo(&info)) return false;
    record(info);
    return true;
}

bool ConsoleWindow::SetBufferSize(int columns, int rows) {
    if (!out_) return false;
    ConsoleInfo info;
    if (!out_->GetInfo(&info)) return false;
    // the buffer can only be made larger than the window
    if (columns <= info.window.right || rows <= info.window.bottom) return false;
    if (!out_->SetBufferSize(columns, rows)) return false;
    // Read back instead of assumed, so that the members hold what the console really set. If this
    // read fails, the old values stay and the call still returns true.
    if (out_->GetInfo(&info)) record(info);
    pause2ms();
    return true;
}

bool ConsoleWindow::SetWindowSize(int columns, int rows) {
    if (!out_) return false;
    ConsoleInfo info;
    if (!out_->GetInfo(&info)) return false;
    if (columns < 1 || rows < 1 || columns - 1 >= info.columns || rows - 1 >= info.rows)
        return false;
    ConsoleRect w = info.window;
    w.right = columns - 1;
    w.bottom = w.top + rows - 1;
    // A window that would pass the end of the buffer is moved up with its height kept. With 50
    // buffer rows, top 40 and 20 rows, the bottom would be 59; it becomes 49 and the top 30.
    if (w.bottom > info.rows - 1) {
        w.bottom = info.rows - 1;
        w.top = w.bottom - rows + 1;
    }
    if (w.left < 0) w.left = 0;
    if (w.top < 0) w.top = 0;
    if (!out_->SetWindow(w)) return false;
    if (out_->GetInfo(&info)) record(info);
    pause2ms();
    return true;
}

// Works in desktop units, not cells. A negative coordinate keeps the present one, and with both
// negative the console is not asked at all.
bool ConsoleWindow::MoveWindow(int x, int y) {
    if (!out_) return false;
    if (x < 0 && y < 0) return true;
    ConsoleRect desk, win;
    if (!out_->DesktopRect(&desk) || !out_->WindowRect(&win)) return false;
    int width = win.right - win.left, height = win.bottom - win.top;
    if (x >= 0) {
        // Pulls the window back inside the right edge: x 900 with width 640 on a desktop 1000 wide
        // becomes 360.
        if (x + width > desk.right) x = desk.right - width;
    } else {
        x = win.left;
    }
    if (y >= 0) {
        // As for x, with 27 more kept free below: y 700 with height 400 on 800 becomes 373. The 27
        // is applied only when the window would pass the bottom.
        if (y + height > desk.bottom) y = desk.bottom - height - 27;
    } else {
        y = win.top;
    }
    return out_->MoveWindowTo(x, y);
}

bool ConsoleWindow::GotoXY(int column, int row, bool check) {
    if (!out_) return false;
    if (column < 1) column = 1;
    if (row < 1) row = 1;
    // The window may have been scrolled since the last call, and the origin used below must be the
    // present one.
    if (!Refresh()) return false;
    // With check the position must lie in the visible window; without it any cell of the buffer to
    // the right of or below the window's origin will do.
    if (check && (column > windowWidth_ + 1 || row > windowHeight_ + 1)) return false;
    int x = windowLeft_ + column - 1, y = windowTop_ + row - 1;
    if (x >= bufferColumns_ || y >= bufferRows_) return false;
    return out_->SetCursorPosition(x, y);
}

// A negative count blanks up to the window's last cell; a column or row below 1 stands for the
// cursor's. A count of 0 is refused.
bool ConsoleWindow::Clear(int count, int column, int row) {
    if (!out_ || count == 0) return false;
    ConsoleInfo info;
    if (!out_->GetInfo(&info)) return false;
    record(info);
    const int width = windowWidth_ + 1, height = windowHeight_ + 1;
    int col = column >= 1 ? column : info.cursorX - windowLeft_ + 1;
    int r = row >= 1 ? row : info.cursorY - windowTop_ + 1;
    // The rest of the first row plus the full rows below it: from 1,1 in an 80 by 25 window, 80 +
    // 24 * 80 = 2000.
    if (count < 1) count = (width - (col - 1)) + (height - r) * width;
    if (column == 1 && row == 1) out_->SetCursorPosition(windowLeft_, windowTop_);
    int x = windowLeft_ + col - 1, y = windowTop_ + r - 1;
    int line = width - (col - 1);
    // One fill per row, since the window can be narrower than the buffer and a single run would
    // spill outside it. The first row may be partial, later ones start at the left edge, and what
    // is left past the bottom row is dropped.
    while (count > 0 && y < windowTop_ + height) {
        int n = line < count ? line : count;
        if (n > 0 && !out_->FillBlanks(n, x, y)) return false;
        count -= n;
        x = windowLeft_;
        line = width;
        ++y;
    }
    return true;
}

// Unlike Clear, this takes 0-based buffer positions, and negative values stand for the cursor's.
// The cells are blanked in one run without stopping at the window's edge; a negative count means
// as many cells as the window holds.
bool ConsoleWindow::ClearLine(int count, int column, int row) {
    if (!out_) return false;
    ConsoleInfo info;
    if (!out_->GetInfo(&info)) return false;
    record(info);
    if (column < 0) column = info.cursorX;
    if (row < 0) row = info.cursorY;
    if (count < 0) count = (windowWidth_ + 1) * (windowHeight_ + 1);
    return out_->FillBlanks(count, column, row);
}

bool ConsoleWindow::SetColor(int colour) {
    if (!out_) return false;
    ConsoleInfo info;
    if (!out_->GetInfo(&info)) return false;
    // Replaces the low four bits and keeps the others: 0x1F with colour 0x0C gives 0x1C.
    return out_->SetTextAttribute(uint16_t((info.attributes & ~0x0F) | (colour & 0x0F)));
}

bool ConsoleWindow::SetAttributes(uint16_t attributes) {
    return out_ && out_->SetTextAttribute(attributes);
}

bool ConsoleWindow::SetWrap(bool on) {
    if (!out_) return false;
    uint32_t mode = 0;
    if (!out_->GetMode(&mode)) return false;
    // The mode is read first so that its other bits survive.
    mode = on ? (mode | Console::kWrapAtEol) : (mode & ~Console::kWrapAtEol);
    return out_->SetMode(mode);
}

// Negative shows the cursor at its present size and 0 hides it, keeping the size. A positive size
// is capped at 100 and leaves visibility alone, so a hidden cursor stays hidden until a negative
// call.
bool ConsoleWindow::SetCursor(int size) {
    if (!out_) return false;
    int current = 25;
    bool visible = true;
    if (!out_->GetCursorInfo(&current, &visible)) return false;
    if (size < 0) return out_->SetCursorInfo(current, true);
    if (size == 0) return out_->SetCursorInfo(current, false);
    return out_->SetCursorInfo(size > 100 ? 100 : size, visible);
}
