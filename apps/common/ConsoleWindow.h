// An 80-column full-screen text console: buffer and window size, placement on the desktop,
// window-relative 1-based cursor positions, blanking, colours, wrapping and cursor shape.
#pragma once

#include "console/Console.h"

#include <cstdint>

class ConsoleWindow {
public:
    ConsoleWindow(int windowRows, int bufferRows, int x, int y, Console* console = nullptr);
    // Takes the console as it is (neither sized nor moved) and gives it a title unless empty.
    explicit ConsoleWindow(const char* title, Console* console = nullptr);

    // False for no or empty text, else whether the console took the title.
    bool SetTitle(const char* title);

    bool SetBufferSize(int columns, int rows);
    bool SetWindowSize(int columns, int rows);
    bool MoveWindow(int x, int y);
    bool GotoXY(int column, int row, bool check = false);
    bool Clear(int count, int column, int row);
    bool ClearLine(int count, int column, int row);
    bool SetColor(int colour);
    bool SetAttributes(uint16_t attributes);
    bool SetWrap(bool on);
    bool SetCursor(int size);
    bool Refresh();

    int BufferColumns() const { return bufferColumns_; }
    int BufferRows() const { return bufferRows_; }
    int WindowWidth() const { return windowWidth_; }   // last column minus first
    int WindowHeight() const { return windowHeight_; } // last row minus first
    int WindowLeft() const { return windowLeft_; }
    int WindowTop() const { return windowTop_; }

private:
    void record(const ConsoleInfo& info);

    Console* out_;
    int32_t bufferColumns_ = 0, bufferRows_ = 0;
    int32_t windowWidth_ = 0, windowHeight_ = 0;
    int32_t windowLeft_ = 0, windowTop_ = 0;
};
