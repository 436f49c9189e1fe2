/*
 * Drives a terminal by escape sequences while keeping its own record of buffer size, window,
 * cursor, colours and mode, so the getters answer from memory. The constructor switches terminal
 * input to raw mode, and Restore undoes that from the destructor, at exit or on a signal. Input
 * bytes go from readInput into the key decoder, and KeyHit and GetKey take finished keys from
 * there. When output is not a terminal, escape drops its text, but the record is still updated and
 * Write still prints.
 */
#include "TerminalConsole.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {
// Set only once raw mode is on, and cleared by the destructor so that the exit and signal handlers
// never reach a destroyed console.
TerminalConsole* gActive = nullptr; // the console whose terminal must be restored

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void restoreAtExit() {
    if (gActive) gActive->Restore();
}

// Restores the terminal first, then raises the same signal with its default action, so the process
// still ends by that signal and its parent sees the true cause.
void restoreOnSignal(int sig) {
    if (gActive) gActive->Restore();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
} // namespace

TerminalConsole::TerminalConsole(int inFd, int outFd)
    : in_(inFd), out_(outFd), inTty_(isatty(inFd)), outTty_(isatty(outFd)) {
    winsize ws{};
    if (outTty_ && ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        info_.columns = ws.ws_col;
        info_.rows = ws.ws_row;
        // Window edges are inclusive: 80 columns give right = 79.
        info_.window = {0, 0, ws.ws_col - 1, ws.ws_row - 1};
    }
    if (inTty_ && tcgetattr(in_, &saved_) == 0) {
        termios raw = saved_;
        // Without ICANON bytes arrive before Enter is pressed, and without ECHO they are not
        // printed. ISIG is left alone, so Ctrl-C still raises SIGINT.
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        // ICRNL off keeps Enter as 13 instead of 10; IXON off lets Ctrl-S and Ctrl-Q arrive as
        // keys instead of pausing output.
        raw.c_iflag &= ~tcflag_t(ICRNL | IXON);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(in_, TCSANOW, &raw) == 0) {
            raw_ = true;
            gActive = this;
            std::atexit(restoreAtExit);
            for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(sig, restoreOnSignal);
        }
    }
}

TerminalConsole::~TerminalConsole() {
    Restore();
    if (gActive == this) gActive = nullptr;
}

void TerminalConsole::Restore() {
    if (outTty_) {
        // Colours, cursor visibility and line wrapping are not part of saved_, so they are reset
        // by escapes to the usual defaults.
        std::fputs("\x1b[0m\x1b[?25h\x1b[?7h", stdout);
        std::fflush(stdout);
    }
    if (raw_) {
        tcsetattr(in_, TCSANOW, &saved_);
        // Restore can run again from the destructor or at exit; clearing the flag keeps the
        // settings from being put back twice.
        raw_ = false;
    }
}

// Waits up to timeoutMs (0 does not wait, -1 waits without limit) and feeds the bytes of one read
// to the decoder. False means a timeout, a failed poll or the end of input; only the last sets
// inputEnded_.
bool TerminalConsole::readInput(int timeoutMs) {
    if (inputEnded_) return false;
    pollfd p{in_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[256];
    ssize_t n = read(in_, buf, sizeof buf);
    if (n <= 0) {
        inputEnded_ = true;
        // No later byte can complete a sequence now, so the decoder is given a time past the gap
        // and releases a waiting Esc at once.
        keys_.Tick(nowMs() + KeyDecoder::kEscGapMs);
        return false;
    }
    keys_.Feed(buf, size_t(n), nowMs());
    return true;
}

bool TerminalConsole::KeyHit() {
    if (keys_.HasKey()) return true;
    // Takes in everything that has already arrived, without blocking.
    while (readInput(0)) {
    }
    // Ticking after the reads gives the rest of a split sequence its chance before a waiting Esc
    // is judged to be alone.
    keys_.Tick(nowMs());
    return keys_.HasKey();
}

int TerminalConsole::GetKey() {
    for (;;) {
        if (keys_.HasKey()) return keys_.Next();
        if (inputEnded_) {
            keys_.Tick(nowMs() + KeyDecoder::kEscGapMs);
            return keys_.HasKey() ? keys_.Next() : -1;
        }
        // With a sequence begun, wait only for the gap, so that the Tick below can turn a lone Esc
        // into key 27. Otherwise sleep until input comes.
        readInput(keys_.Pending() ? KeyDecoder::kEscGapMs : -1);
        keys_.Tick(nowMs());
    }
}

void TerminalConsole::escape(const std::string& s) {
    if (!outTty_) return;
    std::fputs(s.c_str(), stdout);
    std::fflush(stdout);
}

bool TerminalConsole::GetInfo(ConsoleInfo* info) {
    if (!info) return false;
    *info = info_;
    return true;
}

bool TerminalConsole::SetBufferSize(int columns, int rows) {
    if (columns < 1 || rows < 1) return false;
    // Only the record changes; no escape is sent.
    info_.columns = columns;
    info_.rows = rows;
    return true;
}

bool TerminalConsole::SetWindow(const ConsoleRect& w) {
    // Right and bottom belong to the window, so they must be below the buffer size, and a window
    // of one cell has left equal to right.
    if (w.left < 0 || w.top < 0 || w.right >= info_.columns || w.bottom >= info_.rows ||
        w.right < w.left || w.bottom < w.top)
        return false;
    info_.window = w;
    // ask the terminal for the window's size (xterm)
    escape("\x1b[8;" + std::to_string(w.bottom - w.top + 1) + ";" +
           std::to_string(w.right - w.left + 1) + "t");
    return true;
}

bool TerminalConsole::SetCursorPosition(int x, int y) {
    if (x < 0 || y < 0 || x >= info_.columns || y >= info_.rows) return false;
    info_.cursorX = x;
    info_.cursorY = y;
    // The escape counts from 1 and from the window's corner: with window.top at 5, buffer row 7 is
    // terminal row 3.
    escape("\x1b[" + std::to_string(y - info_.window.top + 1) + ";" +
           std::to_string(x - info_.window.left + 1) + "H");
    return true;
}

// The run continues over line ends and stops at the last buffer row. With 80 columns, 100 blanks
// from x = 70 fill 10 cells, then 80, then 10.
bool TerminalConsole::FillBlanks(int count, int x, int y) {
    if (x < 0 || y < 0 || x >= info_.columns || y >= info_.rows) return false;
    // Saves the cursor, which the matching escape at the end puts back. The literal is split
    // because 7 is a hex digit and would otherwise be read as part of \x1b.
    std::string s = "\x1b"
                    "7";
    while (count > 0 && y < info_.rows) {
        int n = std::min(count, info_.columns - x);
        s += "\x1b[" + std::to_string(y - info_.window.top + 1) + ";" +
             std::to_string(x - info_.window.left + 1) + "H" + std::string(size_t(n), ' ');
        count -= n;
        x = 0;
        ++y;
    }
    escape(s + "\x1b"
               "8");
    return true;
}

std::string TerminalConsole::AttributeEscape(uint16_t a) {
    // console colour bits are blue 1, green 2, red 4; ANSI numbers red 1, green 2, blue 4
    auto ansi = [](int bits) { return ((bits & 1) << 2) | (bits & 2) | ((bits & 4) >> 2); };
    // For 0x1E the foreground bits 6 (green and red) become 3 and the background bit 1 (blue)
    // becomes 4; bit 0x08 makes the text bright, giving 93 and 44.
    int fg = ansi(a & 7), bg = ansi((a >> 4) & 7);
    // The leading 0 clears earlier attributes, so the result depends on this word alone.
    std::string s = "\x1b[0;";
    s += std::to_string((a & 0x08) ? 90 + fg : 30 + fg) + ";";
    s += std::to_string((a & 0x80) ? 100 + bg : 40 + bg) + "m";
    return s;
}

bool TerminalConsole::SetTextAttribute(uint16_t attributes) {
    info_.attributes = attributes;
    escape(AttributeEscape(attributes));
    return true;
}

bool TerminalConsole::GetMode(uint32_t* mode) {
    if (!mode) return false;
    *mode = mode_;
    return true;
}

bool TerminalConsole::SetMode(uint32_t mode) {
    mode_ = mode;
    escape((mode & kWrapAtEol) ? "\x1b[?7h" : "\x1b[?7l");
    return true;
}

bool TerminalConsole::GetCursorInfo(int* size, bool* visible) {
    if (!size || !visible) return false;
    *size = cursorSize_;
    *visible = cursorVisible_;
    return true;
}

bool TerminalConsole::SetCursorInfo(int size, bool visible) {
    if (size < 1 || size > 100) return false;
    cursorSize_ = size;
    cursorVisible_ = visible;
    // A terminal has no cursor height in percent: from 50 up it gets a block, below that an
    // underline.
    escape(std::string(visible ? "\x1b[?25h" : "\x1b[?25l") +
           (size >= 50 ? "\x1b[2 q" : "\x1b[4 q"));
    return true;
}

bool TerminalConsole::SetTitle(const std::string& title) {
    escape("\x1b]0;" + title + "\x07");
    return true;
}

void TerminalConsole::Write(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

bool TerminalConsole::DesktopRect(ConsoleRect* r) {
    if (!r) return false;
    *r = {0, 0, 1920, 1080};
    return true;
}

bool TerminalConsole::WindowRect(ConsoleRect* r) {
    if (!r) return false;
    winsize ws{};
    // Assumes cells of 8 by 16 pixels unless the terminal reports its pixel size; 80 by 25 cells
    // give 640 by 400. The position is the one last passed to MoveWindowTo, not one read back.
    int w = 8 * (info_.window.right - info_.window.left + 1);
    int h = 16 * (info_.window.bottom - info_.window.top + 1);
    if (outTty_ && ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel && ws.ws_ypixel)
        w = ws.ws_xpixel, h = ws.ws_ypixel;
    *r = {windowX_, windowY_, windowX_ + w, windowY_ + h};
    return true;
}

bool TerminalConsole::MoveWindowTo(int x, int y) {
    windowX_ = x;
    windowY_ = y;
    escape("\x1b[3;" + std::to_string(x) + ";" + std::to_string(y) + "t");
    return true;
}

Console& ProcessConsole() {
    // Built on the first call, which is also when the terminal goes raw; a program that never asks
    // for the console leaves the terminal alone.
    static TerminalConsole console(STDIN_FILENO, STDOUT_FILENO);
    return console;
}

bool ConsoleKeyHit() {
    return ProcessConsole().KeyHit();
}
int ConsoleGetKey() {
    return ProcessConsole().GetKey();
}
